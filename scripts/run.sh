#!/usr/bin/env bash
# Runs the site.
#
#   scripts/run.sh          install missing packages, build Release, start the site
#   scripts/run.sh stop     stop the private PostgreSQL cluster the site used
#
# The database comes from config.yaml (made from config.example.yaml when
# missing), .env and DATABASE_* variables, with the server's own precedence.
# When it names 127.0.0.1 or localhost on port 54320, the example's private
# port, this script starts (or reuses) the durable private cluster `run` on
# that port and makes sure the configured role and database exist; any other
# database is used as it is. Ctrl-C stops the server only; the cluster keeps
# running for the next start until `scripts/run.sh stop`.
#
# LV_JOBS sets the build's parallel jobs (default: the CPUs, at most one per
# 1.5 GiB of available memory).
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$LV_ROOT"

readonly PRIVATE_PG_PORT=54320

# Prints config.yaml's value of <section>.<key> (a direct child of a top-level
# section), without quotes or trailing comment. Enough YAML for the flat
# scalars this script needs; the server itself uses a real YAML parser.
yaml_get() {
  awk -v sec="$1" -v key="$2" '
    function unquote(v,   q, out, i, c) {
      q = substr(v, 1, 1)
      if (q != "\"" && q != "\047") {
        sub(/[ \t]+#.*$/, "", v); sub(/[ \t\r]+$/, "", v)
        if (v == "~" || v == "null") v = ""
        return v
      }
      out = ""
      for (i = 2; i <= length(v); i++) {
        c = substr(v, i, 1)
        if (q == "\047" && c == q) {
          if (substr(v, i + 1, 1) != q) break
          i++
        } else if (q == "\"" && c == "\\") {
          i++; c = substr(v, i, 1)
          if (c == "n") c = "\n"; else if (c == "t") c = "\t"
        } else if (c == q) {
          break
        }
        out = out c
      }
      return out
    }
    /^[ \t]*(#.*)?\r?$/ { next }
    /^[^ \t]/ { insec = ($0 ~ ("^" sec ":[ \t]*(#.*)?\r?$")); indent = 0; next }
    insec {
      match($0, /^[ \t]+/)
      if (!indent) indent = RLENGTH
      if (RLENGTH != indent) next
      line = substr($0, RLENGTH + 1)
      if (index(line, key ":") != 1) next
      v = substr(line, length(key) + 2)
      sub(/^[ \t]+/, "", v)
      print unquote(v)
      exit
    }' "$3"
}

# Prints the first non-empty value of $1 in .env, read the way the server
# reads it: trimmed lines, "#" comments, split at the first "=", no quoting.
dotenv_get() {
  [[ -f .env ]] || return 0
  local line k v
  while IFS= read -r line || [[ -n "$line" ]]; do
    line="${line#"${line%%[![:space:]]*}"}"
    line="${line%"${line##*[![:space:]]}"}"
    [[ -z "$line" || "$line" == \#* || "$line" != *=* ]] && continue
    k="${line%%=*}" v="${line#*=}"
    k="${k%"${k##*[![:space:]]}"}"
    v="${v#"${v%%[![:space:]]*}"}"
    if [[ "$k" == "$1" && -n "$v" ]]; then
      printf '%s' "$v"
      return 0
    fi
  done <.env
}

# Prints <section>.<key> as the server will see it: a non-empty environment
# variable SECTION_KEY, else .env, else config.yaml.
setting() {
  local var="${1^^}_${2^^}" v
  v="${!var:-}"
  [[ -n "$v" ]] || v="$(dotenv_get "$var")"
  [[ -n "$v" ]] || v="$(yaml_get "$1" "$2" config.yaml)"
  printf '%s' "$v"
}

case "${1:-}" in
  stop) exec bash scripts/pg.sh stop run ;;
  "") ;;
  *) sed -n '4,5p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac

bash scripts/install-deps.sh
bash scripts/vendor-assets.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENVALE_TESTS=OFF \
  --log-level=WARNING
cmake --build build/release --target lumenvale -j "$(lv_build_jobs)"

if [[ ! -f config.yaml ]]; then
  [[ -f config.example.yaml ]] || lv_die "config.example.yaml is missing"
  # It will hold the database password: keep it private.
  (umask 077 && cp config.example.yaml config.yaml)
  lv_say "created config.yaml from config.example.yaml"
fi

db_host="$(setting database host)"
db_port="$(setting database port)"
if [[ ("$db_host" == 127.0.0.1 || "$db_host" == localhost) && "$db_port" == "$PRIVATE_PG_PORT" ]]; then
  db_user="$(setting database user)"
  db_password="$(setting database password)"
  db_name="$(setting database dbname)"
  [[ -n "$db_user" && -n "$db_password" && -n "$db_name" ]] ||
    lv_die "database.user, database.password and database.dbname must be set (config.yaml)"
  bash scripts/pg.sh start run --port "$PRIVATE_PG_PORT"
  printf '%s\n' "$db_password" | bash scripts/pg.sh ensure-db run "$db_user" - "$db_name"
else
  lv_say "using the configured database at ${db_host:-(default host)}:${db_port:-(default port)}"
fi

echo "Lumenvale: http://127.0.0.1:$(setting server port)/"
# The server reads config.yaml, .env and templates/ from its working folder.
exec ./build/release/lumenvale
