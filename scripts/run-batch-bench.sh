#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the batch benchmark needs, builds it (Release, -O2 as users build) and runs it on
# a virtual X server, as the end-to-end tests run: once with every core and the default worker
# count, then pinned with taskset to 1, 2 and 4 cores with that many workers (where the machine
# has them); all of that with fresh pages, as at a program's start-up, and again with the pages
# the allocator keeps (see bench/batch_bench.cpp). The report, in markdown, goes to standard
# output.
#
#   scripts/run-batch-bench.sh [FIRST_CORE] [-- BENCHMARK OPTIONS]
#
# FIRST_CORE (default 0) is the first of the cores the pinned runs take, to keep them away from
# other work on the machine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-batch-bench"
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
first=0
if [ $# -gt 0 ] && [ "$1" != "--" ]; then first=$1; shift; fi
[ $# -gt 0 ] && [ "$1" = "--" ] && shift

packages=(g++ cmake make pkg-config freeglut3-dev libgl-dev libgl1-mesa-dri libx11-dev xvfb xauth)
"$root/scripts/install-packages.sh" "${packages[@]}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DGLIMMERPANE_BUILD_BENCH=ON -DGLIMMERPANE_BUILD_TESTS=OFF -DGLIMMERPANE_BUILD_DEMO=OFF >&2
cmake --build "$build" -j "$jobs" --target glimmerpane-batch-bench >&2
bench="$build/bench/glimmerpane-batch-bench"

files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
run() { xvfb-run -a -s "-screen 0 640x480x24" "$@" --dir "$files"; }

for pages in fresh kept; do
  echo "## Every core, $pages pages"
  echo
  run "$bench" --workers 0 --pages "$pages" "$@"
  cores=$(nproc)
  for workers in 1 2 4; do
    [ $((first + workers)) -le "$cores" ] || continue
    echo "## Pinned to $workers of $cores cores, $pages pages"
    echo
    run taskset -c "$first-$((first + workers - 1))" "$bench" --workers "$workers" --pages "$pages" "$@"
  done
done
