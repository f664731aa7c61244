#!/usr/bin/env bash
# Builds one libFuzzer target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build/fuzz/ and runs it.
#
#   scripts/fuzz.sh <target> [seconds]   fuzz that target for that long (default 60)
#   scripts/fuzz.sh [seconds]            the template engine (target tmpl)
#
# Targets: tmpl (the template engine), image (picture decoding and the
# crop/scale/encode path), form (multipart and URL-encoded bodies), binding
# (JSON binding with rules), router (target splitting, decoding, matching),
# cookie (Cookie and Set-Cookie), range (the Range header), ua (the
# User-Agent classifier), shortcode (shortcodes and excerpts), search (the
# search text analysis), config (config.yaml and .env lines).
#
# CI replays every target over fuzz/corpus/<target>/ and
# tests/fixtures/fuzz/<target>/ (inputs worth keeping: findings and a
# minimized corpus) with the ordinary test build; see tests/CMakeLists.txt.
#
# New inputs collect in build/fuzz/corpus/<target>/ (kept between runs); the
# seeds in fuzz/corpus/<target>/ are only read. A crash leaves its input in
# build/fuzz/ (<target>-crash-*, -timeout-*, -leak-*, -oom-*); replay it
# with build/fuzz/<target>_fuzz <file>.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage="usage: $0 [tmpl|image|form|binding|router|cookie|range|ua|shortcode|search|config] [seconds]"
target=tmpl
if [[ "${1:-}" =~ ^[a-z]+$ ]]; then
  target="$1"
  shift
fi
seconds="${1:-60}"
[[ "$seconds" =~ ^[0-9]+$ && $# -le 1 ]] || lv_die "$usage"

# Per target: the sources compiled in, the headers whose change rebuilds
# them, the libraries linked and the fuzzer options.
case "$target" in
  tmpl)
    sources=("$LV_ROOT"/src/tmpl/*.cpp)
    headers=("$LV_ROOT"/src/tmpl/*.h)
    libs=(-lfmt)
    options=(-dict="$LV_ROOT/fuzz/tmpl.dict" -max_len=4096)
    ;;
  image)
    sources=("$LV_ROOT"/src/image/*.cpp)
    headers=("$LV_ROOT"/src/image/*.h)
    libs=(-lwebp -lturbojpeg -lpng -lgif)
    # Room for a real header, palette and some compressed rows.
    options=(-max_len=16384)
    ;;
  form)
    sources=("$LV_ROOT"/src/http/{form,request}.cpp)
    headers=("$LV_ROOT"/src/http/{form,request}.h)
    libs=()
    options=(-max_len=4096)
    ;;
  binding | router)
    sources=("$LV_ROOT"/src/http/{binding,router,context,cookie,request}.cpp
             "$LV_ROOT"/src/base/{log,local_time}.cpp)
    headers=("$LV_ROOT"/src/http/{binding,router,context,cookie,request}.h)
    libs=(-lfmt $(pkg-config --libs absl_time))
    options=(-max_len=2048)
    ;;
  cookie)
    sources=("$LV_ROOT"/src/http/cookie.cpp)
    headers=("$LV_ROOT"/src/http/cookie.h)
    libs=()
    options=(-max_len=1024)
    ;;
  range)
    sources=("$LV_ROOT"/src/http/byte_range.cpp)
    headers=("$LV_ROOT"/src/http/byte_range.h)
    libs=()
    options=(-max_len=256)
    ;;
  ua)
    sources=("$LV_ROOT"/src/session/user_agent.cpp)
    headers=("$LV_ROOT"/src/session/user_agent.h)
    libs=()
    options=(-max_len=1024)
    ;;
  shortcode)
    sources=("$LV_ROOT"/src/features/posts/{shortcode_service,excerpt}.cpp
             "$LV_ROOT"/src/common/text_util.cpp)
    headers=("$LV_ROOT"/src/features/posts/{shortcode_service,excerpt}.h
             "$LV_ROOT"/src/common/text_util.h "$LV_ROOT"/src/model/shortcode.h)
    libs=($(pkg-config --libs re2))
    options=(-max_len=4096)
    ;;
  search)
    sources=("$LV_ROOT"/src/fts/*.cpp)
    headers=("$LV_ROOT"/src/fts/*.h)
    libs=()
    options=(-max_len=2048)
    ;;
  config)
    sources=("$LV_ROOT"/src/config/{config,dotenv}.cpp "$LV_ROOT"/src/base/{log,local_time}.cpp)
    headers=("$LV_ROOT"/src/config/{config,dotenv}.h)
    libs=(-lfmt $(pkg-config --libs yaml-cpp absl_time))
    options=(-max_len=4096)
    ;;
  *) lv_die "unknown target '$target'; $usage" ;;
esac
sources+=("$LV_ROOT/src/base/error.cpp" "$LV_ROOT/fuzz/${target}_fuzz.cpp")
headers+=("$LV_ROOT/src/base/error.h" "$LV_ROOT/fuzz/compat/expected")

cxx="${LV_FUZZ_CXX:-clang++}"
command -v "$cxx" >/dev/null || lv_die "$cxx not found (Debian: apt-get install clang)"

out="$LV_ROOT/build/fuzz"
obj="$out/obj/$target"
mkdir -p "$obj" "$out/corpus/$target"

flags=(-std=c++2b -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I"$LV_ROOT/src")
# clang 14 cannot compile libstdc++ 12's <expected>; the stand-in covers
# what the engine uses.
probe="$out/expected_probe.cpp"
printf '#include <expected>\n#include <string>\nstd::expected<int, std::string> F() { return 1; }\n' >"$probe"
if ! "$cxx" -std=c++2b -fsyntax-only "$probe" 2>/dev/null; then
  flags+=(-I"$LV_ROOT/fuzz/compat")
fi

lv_say "building $out/${target}_fuzz with $cxx"
# An object is rebuilt when its source or any of the target's headers is newer.
stale=()
for f in "${sources[@]}"; do
  o="$obj/$(basename "$f" .cpp).o"
  if [[ ! "$o" -nt "$f" || -n "$(find "${headers[@]}" -newer "$o" 2>/dev/null)" ]]; then
    stale+=("$f")
  fi
done
if ((${#stale[@]})); then
  # Two compile jobs at most: the machine is shared.
  printf '%s\n' "${stale[@]}" | xargs -P 2 -I{} sh -c \
    'obj=$1; f=$2; shift 2; exec "$@" -c "$f" -o "$obj/$(basename "$f" .cpp).o"' \
    sh "$obj" {} "$cxx" "${flags[@]}"
fi
objects=()
for f in "${sources[@]}"; do objects+=("$obj/$(basename "$f" .cpp).o"); done
"$cxx" "${flags[@]}" "${objects[@]}" "${libs[@]}" -o "$out/${target}_fuzz"

lv_say "fuzzing $target for ${seconds}s"
"$out/${target}_fuzz" "$out/corpus/$target" "$LV_ROOT/fuzz/corpus/$target" \
  "${options[@]}" -max_total_time="$seconds" \
  -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/$target-" -print_final_stats=1
