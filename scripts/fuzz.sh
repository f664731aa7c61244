#!/usr/bin/env bash
# Builds the template engine's libFuzzer target with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer) into build/fuzz/ and runs it.
#
#   scripts/fuzz.sh [seconds]     fuzz for that long (default 60)
#
# New inputs collect in build/fuzz/corpus/ (kept between runs); the seeds
# in fuzz/corpus/tmpl/ are only read. A crash leaves its input in
# build/fuzz/ (crash-*, timeout-*, leak-*); replay it with
# build/fuzz/tmpl_fuzz <file>.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-60}"
[[ "$seconds" =~ ^[0-9]+$ ]] || lv_die "usage: $0 [seconds]"
cxx="${LV_FUZZ_CXX:-clang++}"
command -v "$cxx" >/dev/null || lv_die "$cxx not found (Debian: apt-get install clang)"

out="$LV_ROOT/build/fuzz"
mkdir -p "$out/obj" "$out/corpus"

flags=(-std=c++2b -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I"$LV_ROOT/src")
# clang 14 cannot compile libstdc++ 12's <expected>; the stand-in covers
# what the engine uses.
probe="$out/expected_probe.cpp"
printf '#include <expected>\n#include <string>\nstd::expected<int, std::string> F() { return 1; }\n' >"$probe"
if ! "$cxx" -std=c++2b -fsyntax-only "$probe" 2>/dev/null; then
  flags+=(-I"$LV_ROOT/fuzz/compat")
fi

sources=("$LV_ROOT"/src/tmpl/*.cpp "$LV_ROOT/src/base/error.cpp" "$LV_ROOT/fuzz/tmpl_fuzz.cpp")
lv_say "building $out/tmpl_fuzz with $cxx"
# An object is rebuilt when its source or any engine header is newer.
headers=("$LV_ROOT"/src/tmpl/*.h "$LV_ROOT/src/base/error.h" "$LV_ROOT/fuzz/compat/expected")
stale=()
for f in "${sources[@]}"; do
  o="$out/obj/$(basename "$f" .cpp).o"
  if [[ ! "$o" -nt "$f" || -n "$(find "${headers[@]}" -newer "$o" 2>/dev/null)" ]]; then
    stale+=("$f")
  fi
done
if ((${#stale[@]})); then
  # Two compile jobs at most: the machine is shared.
  printf '%s\n' "${stale[@]}" | xargs -P 2 -I{} sh -c \
    'out=$1; f=$2; shift 2; exec "$@" -c "$f" -o "$out/obj/$(basename "$f" .cpp).o"' \
    sh "$out" {} "$cxx" "${flags[@]}"
fi
"$cxx" "${flags[@]}" "$out"/obj/*.o -lfmt -o "$out/tmpl_fuzz"

lv_say "fuzzing for ${seconds}s"
"$out/tmpl_fuzz" "$out/corpus" "$LV_ROOT/fuzz/corpus/tmpl" \
  -dict="$LV_ROOT/fuzz/tmpl.dict" -max_total_time="$seconds" -max_len=4096 \
  -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/" -print_final_stats=1
