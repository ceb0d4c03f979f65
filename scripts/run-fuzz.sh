#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets (clang-14, libFuzzer, AddressSanitizer with LeakSanitizer,
# UndefinedBehaviorSanitizer) and runs one target, or every target, for a given time, starting
# from the seed corpus that fuzz/make_seed_corpus writes. Prints the executions per second and any
# findings of each target; exits non-zero if any target found something.
#
#   scripts/run-fuzz.sh [TARGET] [SECONDS]
#
# TARGET is a reader's format (tga, bmp, pcx), input_file (the input type the readers share),
# content (the probe by content), load (loadImage), encoder (the block encoder) or "all" (the
# default); SECONDS defaults to 20 per target.
# GLIMMERPANE_FUZZ_JOBS (default 1) targets run at once. The build goes to
# GLIMMERPANE_FUZZ_BUILD_DIR (default build-fuzz); each target's corpus grows across runs in its
# corpus/TARGET, and its findings land in findings/TARGET.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${GLIMMERPANE_FUZZ_BUILD_DIR:-$root/build-fuzz}
target=${1:-all}
seconds=${2:-20}
parallel=${GLIMMERPANE_FUZZ_JOBS:-1}
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
names=(tga bmp pcx input_file content load encoder)

if [ "$target" = all ]; then
  targets=("${names[@]}")
elif [[ " ${names[*]} " == *" $target "* ]]; then
  targets=("$target")
else
  echo "usage: $0 [${names[*]// /|}|all] [SECONDS]" >&2
  exit 2
fi

CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGLIMMERPANE_BUILD_FUZZ=ON -DGLIMMERPANE_BUILD_TESTS=OFF -DGLIMMERPANE_BUILD_TEXTURE=OFF \
  -DGLIMMERPANE_WERROR=ON >/dev/null
binary_of() {
  case $1 in
    input_file) echo input_file_fuzzer ;;
    content) echo content_probe_fuzzer ;;
    load) echo load_image_fuzzer ;;
    encoder) echo block_encoder_fuzzer ;;
    *) echo "$1_reader_fuzzer" ;;
  esac
}
binaries=()
for name in "${targets[@]}"; do binaries+=("$(binary_of "$name")"); done
cmake --build "$build" -j "$jobs" --target make_seed_corpus "${binaries[@]}" >/dev/null

# Runs one target; its summary goes to TARGET.summary in the build, its full log next to it.
fuzz_one() {
  local name=$1
  local seeds="$build/seeds/$name" corpus="$build/corpus/$name"
  local findings="$build/findings/$name" log="$build/$name.log"
  rm -rf "$seeds" "$findings"
  mkdir -p "$seeds" "$corpus" "$findings"
  "$build/fuzz/make_seed_corpus" "$name" "$seeds"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1
                 -artifact_prefix="$findings/")
  # loadImage starts where the choice by content does, so it shares that dictionary.
  local dict="$root/fuzz/${name/#load/content}.dict"
  [ -f "$dict" ] && options+=(-dict="$dict")
  local status=0
  "$build/fuzz/$(binary_of "$name")" "${options[@]}" "$corpus" "$seeds" >"$log" 2>&1 ||
    status=$?
  local runs rate found
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  found=$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | sort)
  {
    if [ "$status" -eq 0 ] && [ -z "$found" ]; then
      echo "$name: ${runs:-?} runs in ${seconds} s, ${rate:-?} exec/s," \
        "$(find "$corpus" -type f | wc -l) inputs in the corpus, no findings"
    else
      echo "$name: FINDING after ${runs:-?} runs (${rate:-?} exec/s), fuzzer exit status $status"
      [ -n "$found" ] && echo "$found" | sed 's/^/  reproducer: /'
      grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz target:|.*runtime error:)' "$log" |
        sed 's/^/  /' || true
      echo "  full log: $log"
    fi
  } >"$build/$name.summary"
  [ "$status" -eq 0 ] && [ -z "$found" ]
}

failed=0
running=0
for name in "${targets[@]}"; do
  fuzz_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
for name in "${targets[@]}"; do cat "$build/$name.summary"; done
exit "$failed"
