#!/usr/bin/env bash
# Private Redis instances for the test command (and for trying Redis-backed
# sessions by hand).
#
#   redis.sh start <name>     prints the port on stdout
#   redis.sh stop <name>
#   redis.sh port <name>      prints the port of a running instance
#
# An instance listens on 127.0.0.1 only, on a free port (the previous one when
# still free), without persistence, and keeps its pid, log and port files in
# .local/<name>/redis/ (git-ignored). No password: it is reachable from this
# machine only and holds nothing that outlives it. start is idempotent.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() {
  sed -n '5,7p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# True when the recorded instance answers PING.
is_running() {
  local port
  port="$(cat "$DIR/port" 2>/dev/null)" || return 1
  [[ -f "$DIR/redis.pid" ]] && kill -0 "$(<"$DIR/redis.pid")" 2>/dev/null &&
    [[ "$(redis-cli -h 127.0.0.1 -p "$port" ping 2>/dev/null)" == PONG ]]
}

cmd_start() {
  command -v redis-server >/dev/null || lv_die "redis-server not installed: run scripts/install-deps.sh --test"
  if is_running; then
    lv_say "redis '$NAME' already running on 127.0.0.1:$(<"$DIR/port")"
    cat "$DIR/port"
    return 0
  fi
  local port
  port="$(lv_free_port "$(cat "$DIR/port" 2>/dev/null || true)")"
  rm -f "$DIR/redis.pid"
  echo "$port" >"$DIR/port"
  redis-server --bind 127.0.0.1 --port "$port" --protected-mode yes \
    --save '' --appendonly no --daemonize yes --dir "$DIR" \
    --pidfile "$DIR/redis.pid" --logfile "$DIR/redis.log" >/dev/null
  # --daemonize returns before the server listens.
  for _ in $(seq 1 50); do
    if is_running; then
      lv_say "redis '$NAME' running on 127.0.0.1:$port"
      echo "$port"
      return 0
    fi
    sleep 0.1
  done
  tail -n 20 "$DIR/redis.log" >&2 || true
  lv_die "redis '$NAME' failed to start (log: $DIR/redis.log)"
}

cmd_stop() {
  if ! is_running; then
    lv_say "redis '$NAME' is not running"
    return 0
  fi
  local pid
  pid="$(<"$DIR/redis.pid")"
  redis-cli -h 127.0.0.1 -p "$(<"$DIR/port")" shutdown nosave >/dev/null 2>&1 || true
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || { lv_say "redis '$NAME' stopped"; return 0; }
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  lv_say "redis '$NAME' killed"
}

cmd_port() {
  is_running || lv_die "redis '$NAME' is not running (scripts/redis.sh start $NAME)"
  cat "$DIR/port"
}

(( $# == 2 )) || usage
NAME="$2"
lv_check_name "$NAME"
DIR="$(lv_local_dir "$NAME")/redis"
(umask 077 && mkdir -p "$DIR")
case "$1" in
  start) cmd_start ;;
  stop) cmd_stop ;;
  port) cmd_port ;;
  *) usage ;;
esac
