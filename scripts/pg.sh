#!/usr/bin/env bash
# Private PostgreSQL clusters for the run and test commands.
#
#   pg.sh start <name> [--fast] [--trust] [--port P]
#   pg.sh stop <name>
#   pg.sh status <name>
#   pg.sh env <name>                               prints `export PG...` lines for eval
#   pg.sh ensure-db <name> <user> <password|-> <dbname>   (- : password on stdin)
#
# A cluster lives in .local/<name>/postgres/ (git-ignored):
#   data/          the cluster itself
#   socket/        its only unix socket folder, mode 0700
#   postgres.log   server log
#   port           the TCP port it listens on, on 127.0.0.1 only
#
# start is idempotent: on a running cluster with the same settings it does
# nothing; when the settings differ (other port, --fast, --trust) it restarts
# the cluster with the new ones. An existing data folder is always reused.
# Without --port it keeps the previous port when free, else picks a free one.
#
#   --fast   fsync, synchronous_commit and full_page_writes off: a crash can
#            lose or corrupt data. For throw-away test clusters only.
#   --trust  no password on 127.0.0.1. Test clusters only: tests connect as
#            the superuser without a password, and the cluster is private to
#            this machine's loopback for the length of a test run.
# Without --trust, TCP logins need a scram-sha-256 password (see ensure-db).
#
# PostgreSQL refuses to run as root. As root the cluster is owned by and run
# as the `postgres` system user; as anyone else it is run as that user.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() {
  sed -n '4,8p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# Runs a command as the cluster owner, from / (the caller's folder may be
# closed to that user).
as_owner() {
  if (( EUID == 0 )); then
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

ensure_owner_account() {
  (( EUID == 0 )) || return 0
  id -u postgres >/dev/null 2>&1 && return 0
  # The postgresql package creates it; a machine without it gets the same.
  useradd --system --user-group --home-dir /var/lib/postgresql --no-create-home \
    --shell /bin/bash postgres
}

# Sets DIR (the instance folder) for cluster $1.
#
# The data folder and all its parents must be traversable by the cluster
# owner. When the project itself is not (a checkout under /root, mode 0700,
# say), the cluster goes to /var/tmp/lumenvale-<hash of project path>/<name>/
# instead; the hash keeps clusters of different checkouts apart. A cluster
# found in either place is used where it is.
resolve_dir() {
  local local_dir top
  local_dir="$(lv_local_dir "$1")/postgres"
  top="/var/tmp/lumenvale-$(printf '%s' "$LV_ROOT" | sha256sum | cut -c1-12)"
  if (( EUID != 0 )) || [[ -f "$local_dir/data/PG_VERSION" ]]; then
    DIR="$local_dir"
  elif [[ -f "$top/$1/postgres/data/PG_VERSION" ]]; then
    DIR="$top/$1/postgres"
  elif as_owner test -x "$(dirname "$local_dir")"; then
    DIR="$local_dir"
  else
    DIR="$top/$1/postgres"
    lv_say "the postgres user cannot enter $LV_ROOT: cluster '$1' goes to $DIR"
    # /var/tmp is shared: refuse a folder someone else planted there.
    if [[ -e "$top" || -L "$top" ]] && { [[ -L "$top" ]] || [[ "$(stat -c %u "$top")" != 0 ]]; }; then
      lv_die "$top exists but is not a root-owned folder; remove it"
    fi
    (umask 022 && mkdir -p "$top/$1")
  fi
}

# Sets BIN to the server binaries: those that made the data folder, else the
# newest installed version.
resolve_bin() {
  local v
  if [[ -f "$DIR/data/PG_VERSION" ]]; then
    v="$(<"$DIR/data/PG_VERSION")"
    BIN="/usr/lib/postgresql/$v/bin"
    [[ -x "$BIN/pg_ctl" ]] || lv_die "$DIR/data was made by PostgreSQL $v, but $BIN is missing"
    return
  fi
  # shellcheck disable=SC2012  # fixed, plain version folder names
  BIN="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
  [[ -n "$BIN" && -x "$BIN/initdb" ]] ||
    lv_die "PostgreSQL server not installed: run scripts/install-deps.sh"
}

# Writes stdin to file $1, owned by the cluster owner, mode 0600.
write_owned() {
  cat >"$1"
  chmod 600 "$1"
  if (( EUID == 0 )); then chown postgres: "$1"; fi
}

is_running() {
  [[ -f "$DIR/data/PG_VERSION" ]] && as_owner "$BIN/pg_ctl" status -D "$DIR/data" >/dev/null 2>&1
}

init_cluster() {
  mkdir -p "$DIR"
  if (( EUID == 0 )); then chown postgres: "$DIR"; fi
  chmod 700 "$DIR"
  as_owner mkdir -p -m 700 "$DIR/socket"
  local nosync=()
  if [[ "$FAST" == 1 ]]; then nosync=(--no-sync); fi
  lv_say "creating cluster '$NAME' in $DIR/data"
  # Authentication is replaced by our own pg_hba.conf before every start.
  as_owner "$BIN/initdb" -D "$DIR/data" -U postgres --auth=trust -E UTF8 \
    --locale=C.UTF-8 "${nosync[@]}" >"$DIR/initdb.log" 2>&1 ||
    { cat "$DIR/initdb.log" >&2; lv_die "initdb failed"; }
  echo "include_if_exists = 'lumenvale.conf'" >>"$DIR/data/postgresql.conf"
}

# Settings of this start; rewritten every time so flags never linger.
server_conf() {
  local sock="${DIR//\'/\'\'}/socket"
  cat <<EOF
# Written by scripts/pg.sh before every start; change the script, not this file.
listen_addresses = '127.0.0.1'
port = $PORT
unix_socket_directories = '$sock'
unix_socket_permissions = 0700
max_connections = 200
EOF
  if [[ "$FAST" == 1 ]]; then
    cat <<EOF
# --fast: test cluster, durability traded for speed.
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
  fi
}

hba_conf() {
  local host_method=scram-sha-256
  if [[ "$TRUST" == 1 ]]; then host_method=trust; fi
  cat <<EOF
# Written by scripts/pg.sh before every start; change the script, not this file.
# The unix socket sits in a 0700 folder that only the cluster owner (and root)
# can enter, so trust there is no wider than the files themselves.
local  all  all                 trust
host   all  all  127.0.0.1/32   $host_method
EOF
}

cmd_start() {
  local want_port="" tries
  FAST=0 TRUST=0
  while (( $# )); do
    case "$1" in
      --fast) FAST=1 ;;
      --trust) TRUST=1 ;;
      --port) [[ "${2:-}" =~ ^[0-9]+$ ]] || lv_die "--port needs a number"; want_port="$2"; shift ;;
      *) usage ;;
    esac
    shift
  done
  ensure_owner_account
  resolve_dir "$NAME"
  resolve_bin
  [[ -f "$DIR/data/PG_VERSION" ]] || init_cluster

  local old_port="" running=0
  old_port="$(cat "$DIR/port" 2>/dev/null || true)"
  if is_running; then running=1; fi
  if [[ -n "$want_port" ]]; then
    PORT="$want_port"
  elif (( running )); then
    PORT="$old_port"
  else
    PORT="$(lv_free_port "$old_port")"
  fi

  if (( running )); then
    if [[ "$(server_conf)" == "$(cat "$DIR/data/lumenvale.conf")" &&
          "$(hba_conf)" == "$(cat "$DIR/data/pg_hba.conf")" ]]; then
      lv_say "cluster '$NAME' already running on 127.0.0.1:$PORT"
      return 0
    fi
    lv_say "cluster '$NAME' runs with other settings: restarting it"
    as_owner "$BIN/pg_ctl" -D "$DIR/data" -m fast -w -t 60 stop >/dev/null
  fi

  for tries in 1 2 3; do
    if lv_port_in_use "$PORT"; then
      [[ -z "$want_port" ]] || lv_die "port $PORT is taken by another program (another checkout's cluster?)"
      PORT="$(lv_free_port)"
    fi
    server_conf | write_owned "$DIR/data/lumenvale.conf"
    hba_conf | write_owned "$DIR/data/pg_hba.conf"
    echo "$PORT" >"$DIR/port"
    if as_owner "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/postgres.log" -w -t 60 start >/dev/null; then
      lv_say "cluster '$NAME' running on 127.0.0.1:$PORT (data in $DIR/data)"
      return 0
    fi
    # Lost a race for the port with another program: pick again.
    [[ -z "$want_port" ]] && lv_port_in_use "$PORT" && (( tries < 3 )) && continue
    break
  done
  tail -n 20 "$DIR/postgres.log" >&2 || true
  lv_die "cluster '$NAME' failed to start (log: $DIR/postgres.log)"
}

# Sets DIR, BIN and PORT for an existing, running cluster or fails.
need_running() {
  resolve_dir "$NAME"
  resolve_bin
  is_running || lv_die "cluster '$NAME' is not running (scripts/pg.sh start $NAME)"
  PORT="$(<"$DIR/port")"
}

cmd_stop() {
  resolve_dir "$NAME"
  if [[ ! -f "$DIR/data/PG_VERSION" ]]; then
    lv_say "no cluster '$NAME'"
    return 0
  fi
  resolve_bin
  if is_running; then
    as_owner "$BIN/pg_ctl" -D "$DIR/data" -m fast -w -t 60 stop >/dev/null
    lv_say "cluster '$NAME' stopped"
  else
    lv_say "cluster '$NAME' is not running"
  fi
}

cmd_status() {
  resolve_dir "$NAME"
  if [[ -f "$DIR/data/PG_VERSION" ]]; then resolve_bin; fi
  if is_running; then
    echo "cluster '$NAME' running on 127.0.0.1:$(<"$DIR/port"), data in $DIR/data"
  else
    echo "cluster '$NAME' not running"
    return 3
  fi
}

# For `eval "$(scripts/pg.sh env run)"; psql`: the superuser over the socket.
cmd_env() {
  need_running
  printf 'export PGHOST=%q PGPORT=%q PGUSER=postgres PGDATABASE=postgres\n' \
    "$DIR/socket" "$PORT"
}

# Creates (or updates the password of) a login role and a database it owns.
# Values travel to psql in its environment, not its command line (which every
# local user can read), and reach SQL only as quoted literals/identifiers.
cmd_ensure_db() {
  (( $# == 3 )) || usage
  local password="$2"
  # "-" reads the password from the first line of stdin, keeping it off the
  # process list.
  if [[ "$password" == - ]]; then IFS= read -r password || true; fi
  set -- "$1" "$password" "$3"
  [[ -n "$1" && -n "$2" && -n "$3" ]] || lv_die "ensure-db: user, password and database must be non-empty"
  need_running
  if ! LV_DB_USER="$1" LV_DB_PASSWORD="$2" LV_DB_NAME="$3" \
    as_owner "$BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$DIR/socket" -p "$PORT" \
      -U postgres -d postgres >/dev/null <<'SQL'
-- A failing statement would be logged with its text, password included.
SET log_min_error_statement = panic;
\getenv lv_user LV_DB_USER
\getenv lv_password LV_DB_PASSWORD
\getenv lv_db LV_DB_NAME
SELECT format('CREATE ROLE %I', :'lv_user')
 WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = :'lv_user') \gexec
SELECT format('ALTER ROLE %I LOGIN PASSWORD %L', :'lv_user', :'lv_password') \gexec
SELECT format('CREATE DATABASE %I OWNER %I ENCODING %L TEMPLATE template0',
              :'lv_db', :'lv_user', 'UTF8')
 WHERE NOT EXISTS (SELECT FROM pg_database WHERE datname = :'lv_db') \gexec
SQL
  then
    lv_die "ensure-db: could not set up role '$1' and database '$3'"
  fi
  lv_say "database '$3' ready for role '$1' on 127.0.0.1:$PORT"
}

(( $# >= 2 )) || usage
CMD="$1" NAME="$2"
shift 2
lv_check_name "$NAME"
case "$CMD" in
  start) cmd_start "$@" ;;
  stop) cmd_stop ;;
  status) cmd_status ;;
  env) cmd_env ;;
  ensure-db) cmd_ensure_db "$@" ;;
  *) usage ;;
esac
