#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the decode benchmark needs, builds it twice and runs both builds: at -O2, as
# distributions and most users build (the figures that count), and at -O3 (CMake's Release). The
# report, in markdown, goes to standard output: the -O2 run with its comparison against the -O3
# one, then the -O3 run. The chart of the -O2 run (4096 x 4096 photograph-like pictures, fresh
# pages) goes to build-bench/bench-chart.png.
#
#   scripts/run-bench.sh [--cpu N] [BENCHMARK ARGUMENTS...]
#
# --cpu N pins both runs to CPU N (recommended on a shared machine). Other arguments are passed
# to the benchmark (see bench/bench_main.cpp). Wuffs joins the baselines when its single-file
# release is at ../shared/baselines/wuffs-v0.4.c beside the repository.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

pin=()
arguments=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--cpu" ] && [ $# -ge 2 ]; then
    pin=(taskset -c "$2")
    shift 2
  else
    arguments+=("$1")
    shift
  fi
done

# stb_image is required; SDL2_image and DevIL are further baselines; gnuplot draws the chart.
packages=(g++ cmake make pkg-config libstb-dev libsdl2-image-dev libdevil-dev gnuplot-nox)
"$root/scripts/install-packages.sh" "${packages[@]}"

wuffs_option=()
wuffs="$root/../shared/baselines/wuffs-v0.4.c"
if [ -f "$wuffs" ]; then
  wuffs_option=("-DGLIMMERPANE_BENCH_WUFFS_SOURCE=$(cd "$(dirname "$wuffs")" && pwd)/wuffs-v0.4.c")
else
  echo "No $wuffs: the benchmark runs without Wuffs" >&2
fi

# build_at LEVEL: the benchmark and everything it compiles, at -OLEVEL.
build_at() {
  cmake -S "$root" -B "$build/O$1" -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O$1 -DNDEBUG" -DGLIMMERPANE_BUILD_BENCH=ON \
    -DGLIMMERPANE_BUILD_TESTS=OFF -DGLIMMERPANE_BUILD_DEMO=OFF "${wuffs_option[@]}" >&2
  cmake --build "$build/O$1" -j "$jobs" --target glimmerpane-bench >&2
}
build_at 2
build_at 3

status=0
"${pin[@]}" "$build/O3/bench/glimmerpane-bench" "${arguments[@]}" --data "$build/O3.tsv" \
  >"$build/O3.md" || status=$?
"${pin[@]}" "$build/O2/bench/glimmerpane-bench" "${arguments[@]}" --data "$build/O2.tsv" \
  --compare-with "$build/O3.tsv" >"$build/O2.md" || status=$?

echo "## Built with -O2 (the figures that count)"
echo
cat "$build/O2.md"
echo "## Built with -O3"
echo
cat "$build/O3.md"

# The chart's rows: the 4096 x 4096 photograph-like files; its bars: the decoders that read
# files and have a time.
awk -F'\t' '/^#/ || $1 == "file" || ($2 == "photo" && $3 == 4096)' "$build/O2.tsv" \
  >"$build/chart.tsv"
# Columns 7 to the last but one are the decoders (see bench/data_file.h).
decoders=$(awk -F'\t' '
  $1 == "file" { for (i = 7; i < NF; ++i) name[i] = $i; last = NF - 1; next }
  /^#/ { next }
  { for (i = 7; i < NF; ++i) if ($i != "-") timed[i] = 1 }
  END {
    for (i = 7; i <= last; ++i) if ((i in timed) && name[i] !~ /-memory$/) printf "%s ", name[i]
  }' "$build/chart.tsv")
if [ -n "$decoders" ]; then
  gnuplot -e "data='$build/chart.tsv'; decoders='$decoders'; output='$build/bench-chart.png'" \
    -e "heading='Decode speed, 4096 x 4096 photograph-like pictures, fresh pages, -O2'" \
    "$root/scripts/bench-chart.gp"
  echo "Chart: $build/bench-chart.png" >&2
fi
exit "$status"
