#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent: when every
# package is already present it returns at once without touching apt.
#
#   scripts/install-deps.sh          server build + run
#   scripts/install-deps.sh --test   also the test, browser and benchmark tools
#   scripts/install-deps.sh --bench  also the load-benchmark tools (nginx, wrk)
set -euo pipefail

server_pkgs=(
  g++ cmake ninja-build pkg-config ccache tzdata ca-certificates
  libboost-dev libpqxx-dev libpq-dev libhiredis-dev libyaml-cpp-dev nlohmann-json3-dev
  libre2-dev libabsl-dev libcrypt-dev libssl-dev zlib1g-dev libfmt-dev
  libturbojpeg0-dev libpng-dev libgif-dev libwebp-dev libstb-dev libsystemd-dev
  postgresql postgresql-contrib iproute2 nodejs npm
)
test_pkgs=(
  libgtest-dev libgmock-dev libbenchmark-dev redis-server
  chromium fonts-noto-cjk curl
  nginx openssl
)

bench_pkgs=(libbenchmark-dev nginx-light wrk linux-perf)

want=("${server_pkgs[@]}")
case "${1:-}" in
  --test) want+=("${test_pkgs[@]}") ;;
  --bench) want+=("${bench_pkgs[@]}") ;;
esac

# One dpkg-query for all: a call per package costs seconds.
# It fails when any package is unknown to dpkg; its output still counts.
installed=" $({ dpkg-query -W -f='${Package}:${Status}\n' "${want[@]}" 2>/dev/null || true; } |
  awk -F: '$2 == "install ok installed" { printf "%s ", $1 }')"
missing=()
for p in "${want[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

# node/npm may come from outside Debian on some machines; accept them as they are.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if (( ${#missing[@]} == 0 )); then
  exit 0
fi

echo "[install] installing: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null 2>&1 || { echo "error: run as root or install sudo" >&2; exit 1; }
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
