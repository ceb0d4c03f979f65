#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the decode benchmark needs, builds it (Release, -O2, as distributions and most
# users build), runs it, and renders the report from its figures: build-bench/decode-N.tsv for
# run N, then build-bench/bench-results.md and build-bench/bench-chart.png, with the batch
# benchmark's figures (build-bench/batch-N.tsv, from scripts/run-batch-bench.sh) when there are
# any. The target check goes to standard output; one full run takes about 8 minutes.
#
#   scripts/run-bench.sh [--runs N] [--cpu N] [--publish] [-- BENCHMARK OPTIONS...]
#
# --runs N runs the benchmark N times (the targets are judged on the median of the runs, no run
# more than 5% short); --cpu N pins the runs to CPU N (recommended on a shared machine);
# --publish writes the report and chart into docs/ and the figures table into README.md. Other
# options go to the benchmark (see bench/decode/main.cpp). Wuffs joins the peers when its
# single-file release is at ../shared/baselines/wuffs-v0.4.c beside the repository.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

runs=1
pin=()
publish=0
arguments=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --cpu) pin=(taskset -c "$2"); shift 2 ;;
    --publish) publish=1; shift ;;
    --) shift; arguments+=("$@"); break ;;
    *) arguments+=("$1"); shift ;;
  esac
done

# stb_image is required; SDL2_image and DevIL are further peers; gnuplot draws the chart and
# Debian's python3 renders the report.
packages=(g++ cmake make pkg-config libstb-dev libsdl2-image-dev libdevil-dev gnuplot-nox python3)
"$root/scripts/install-packages.sh" "${packages[@]}"

wuffs_option=()
wuffs="$root/../shared/baselines/wuffs-v0.4.c"
if [ -f "$wuffs" ]; then
  wuffs_option=("-DGLIMMERPANE_BENCH_WUFFS_SOURCE=$(cd "$(dirname "$wuffs")" && pwd)/wuffs-v0.4.c")
else
  echo "No $wuffs: the benchmark runs without Wuffs" >&2
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DGLIMMERPANE_BUILD_BENCH=ON -DGLIMMERPANE_BUILD_TESTS=OFF -DGLIMMERPANE_BUILD_DEMO=OFF \
  "${wuffs_option[@]}" >&2
cmake --build "$build" -j "$jobs" --target glimmerpane-bench >&2

rm -f "$build"/decode-*.tsv
status=0
for run in $(seq 1 "$runs"); do
  echo "Decode benchmark, run $run of $runs" >&2
  "${pin[@]}" "$build/bench/glimmerpane-bench" "${arguments[@]}" --tsv "$build/decode-$run.tsv" \
    || status=$?
done

shopt -s nullglob
batch=("$build"/batch-*.tsv)
out=(--out "$build")
[ "$publish" = 1 ] && out=(--out "$root/docs" --readme "$root/README.md")
/usr/bin/python3 "$root/scripts/bench_report.py" --decode "$build"/decode-*.tsv \
  --batch "${batch[@]}" "${out[@]}" --chart-script "$root/scripts/bench-chart.gp"
echo "Report: ${out[1]}/bench-results.md" >&2
exit "$status"
