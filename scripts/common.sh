# shellcheck shell=bash
# Helpers shared by pg.sh, redis.sh, run.sh and test.sh. Source it; it
# defines functions and LV_ROOT (the project root) and runs nothing else.

LV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)"

lv_die() { echo "error: $*" >&2; exit 1; }
lv_say() { echo "[$(basename "$0" .sh)] $*" >&2; }

# True when something listens on 127.0.0.1/0.0.0.0/[::] TCP port $1.
lv_port_in_use() {
  if command -v ss >/dev/null 2>&1; then
    [[ -n "$(ss -Htln "sport = :$1")" ]]
  else
    # No iproute2: a connect attempt tells as well for loopback.
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
  fi
}

# Prints a free TCP port from the dynamic range, preferring $1 when given and
# free (so a restarted instance keeps its address).
lv_free_port() {
  local p
  if [[ -n "${1:-}" ]] && ! lv_port_in_use "$1"; then echo "$1"; return; fi
  for _ in $(seq 1 200); do
    p=$(( 20000 + RANDOM % 30000 ))
    if ! lv_port_in_use "$p"; then echo "$p"; return; fi
  done
  lv_die "no free TCP port found"
}

# Creates the project-local folder for instance $1 (.local/<name>, git-ignored)
# with world-traversable parents, whatever the caller's umask, and prints it.
lv_local_dir() {
  local d="$LV_ROOT/.local/$1"
  (umask 022 && mkdir -p "$d")
  echo "$d"
}

# Instance names become folder names: keep them plain.
lv_check_name() {
  [[ "${1:-}" =~ ^[A-Za-z0-9_-]+$ ]] || lv_die "instance name must match [A-Za-z0-9_-]+ (got '${1:-}')"
}

# How many compile jobs this machine affords: the CPUs this process may use
# (nproc follows the affinity mask), and no more than one per 1.5 GiB of
# available memory (a sanitizer compile of one file can take a gigabyte).
# LV_JOBS, when set, wins.
lv_build_jobs() {
  if [[ -n "${LV_JOBS:-}" ]]; then echo "$LV_JOBS"; return; fi
  local cpus mem_kib by_memory
  cpus="$(nproc 2>/dev/null || echo 1)"
  mem_kib="$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || true)"
  by_memory=$(( ${mem_kib:-1572864} / 1572864 ))
  if (( by_memory < cpus )); then cpus=$by_memory; fi
  if (( cpus < 1 )); then cpus=1; fi
  echo "$cpus"
}
