#!/usr/bin/env bash
# Runs every test.
#
#   scripts/test.sh [filter]
#
# Phases, each timed: install missing packages (with the test tools); build
# everything into build/test, Debug with AddressSanitizer and
# UndefinedBehaviorSanitizer; start the private PostgreSQL cluster `test`
# (--fast --trust) and Redis instance `test` on free loopback ports; run the
# C++ tests through CTest; run the browser tests in tests/e2e when that folder
# has a package.json. Whatever it started is stopped on exit, and it exits
# non-zero when any phase fails.
#
# A filter is a CTest regular expression (ctest -R); with one the browser
# tests are skipped unless LV_E2E=1.
#
# What the tests get in their environment:
#   LV_TEST_PG      libpq DSN of the cluster's `postgres` database, as superuser
#   LV_TEST_REDIS   127.0.0.1:<port> of the Redis instance
#   LV_SOURCE_DIR   the project root
#   LV_BINARY       (browser tests) build/test/lumenvale, the sanitizer build:
#                   browser traffic is checked by the sanitizers too, and no
#                   second build is needed
#   LV_CHROMIUM     /usr/bin/chromium, Debian's browser (never a downloaded one)
#
# Runs in one checkout share the build folder and the `test` instances, so a
# second run waits for the first. LV_JOBS sets the build's jobs (default: the
# CPUs, at most one per 1.5 GiB of available memory).
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$LV_ROOT"

(( $# <= 1 )) || { sed -n '4p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
filter="${1:-}"

mkdir -p .local
exec 9>.local/test.lock
if ! flock -n 9; then
  lv_say "another test run in this checkout is going on: waiting for it"
  flock 9
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:check_initialization_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
if [[ -f tests/lsan.supp ]]; then
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$LV_ROOT/tests/lsan.supp}"
fi

summary=()
failed=0

# phase [--keep-going] <name> <command...>: runs the command with errexit in
# force, records its time and result. A failure ends the run unless
# --keep-going. (phase itself must not sit in an `||` list: bash would switch
# errexit off inside it.)
phase() {
  local keep_going=0
  if [[ "$1" == --keep-going ]]; then keep_going=1; shift; fi
  local name="$1" t0="$SECONDS" rc
  shift
  lv_say "== $name"
  set +e
  (set -e; "$@")
  rc=$?
  set -e
  local took=$(( SECONDS - t0 ))
  if (( rc == 0 )); then
    summary+=("$(printf '%-9s %5ss  ok' "$name" "$took")")
  else
    summary+=("$(printf '%-9s %5ss  FAILED (exit %s)' "$name" "$took" "$rc")")
    failed=1
  fi
  lv_say "== $name took ${took}s"
  if (( rc != 0 && !keep_going )); then exit "$rc"; fi
}

finish() {
  local rc=$?
  bash scripts/redis.sh stop test || true
  bash scripts/pg.sh stop test || true
  echo
  if (( ${#summary[@]} )); then printf '[test] %s\n' "${summary[@]}"; fi
  if (( rc == 0 && failed == 0 )); then
    echo "[test] all passed"
  else
    echo "[test] FAILED"
    (( rc != 0 )) || rc=1
  fi
  exit "$rc"
}
trap finish EXIT
trap 'lv_say interrupted; exit 130' INT TERM

build() {
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMENVALE_SANITIZE=ON \
    --log-level=WARNING
  cmake --build build/test -j "$(lv_build_jobs)"
}

services() {
  # The daemons must not inherit the lock, or they would hold it after we exit.
  exec 9>&-
  bash scripts/pg.sh start test --fast --trust
  bash scripts/redis.sh start test >/dev/null
}

unit() {
  local args=(--test-dir build/test --output-on-failure -j 2 --timeout 300)
  if [[ -n "$filter" ]]; then args+=(-R "$filter" --no-tests=error); fi
  ctest "${args[@]}"
}

e2e() {
  cd tests/e2e
  # Reinstall only when the manifest or lock changed since the last install.
  if [[ ! -f node_modules/.package-lock.json || package.json -nt node_modules/.package-lock.json ||
        (-f package-lock.json && package-lock.json -nt node_modules/.package-lock.json) ]]; then
    if [[ -f package-lock.json ]]; then
      npm ci --no-audit --no-fund
    else
      npm install --no-audit --no-fund
    fi
  fi
  npm test
}

phase packages bash scripts/install-deps.sh --test
phase vendor bash scripts/vendor-assets.sh
phase build build
phase services services

pg_port="$(eval "$(bash scripts/pg.sh env test)" && echo "$PGPORT")"
export LV_TEST_PG="host=127.0.0.1 port=$pg_port user=postgres dbname=postgres sslmode=disable"
redis_port="$(bash scripts/redis.sh port test)"
export LV_TEST_REDIS="127.0.0.1:$redis_port"
export LV_SOURCE_DIR="$LV_ROOT"
lv_say "LV_TEST_PG=$LV_TEST_PG LV_TEST_REDIS=$LV_TEST_REDIS"

# From here on a failing phase does not stop the others: all results count.
phase --keep-going unit unit

if [[ -f tests/e2e/package.json && (-z "$filter" || "${LV_E2E:-0}" == 1) ]]; then
  export LV_BINARY="$LV_ROOT/build/test/lumenvale"
  export LV_CHROMIUM=/usr/bin/chromium
  export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
  phase --keep-going e2e e2e
fi
