#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the batch benchmark needs, builds it (Release, -O2 as users build) and runs it on
# a virtual X server, as the end-to-end tests run, pinned with taskset to the CPUs given (four by
# default, where the targets are set): with the default worker count and with 1, 2 and 4
# workers, on fresh and on kept pages (see bench/common/timing.h); then compressed textures from
# the driver, stb_dxt and the library's encoder, with and without mipmaps, and the one-core
# encoder table on the photograph-like picture and Debian python3-skimage's photographs (written
# once as TGA files into build-bench/photos, outside the timing), and the upload layouts (one RGB
# picture uploaded in each layout, every file's upload alone as the flag form and as the options
# path hand it over, and the uncompressed options path against the flag form with 4 workers, on
# fresh and kept pages). Run N's figures go to
# build-bench/batch-N.tsv (batch-LABEL-N.tsv with --label), beside the decode benchmark's, and the
# batch targets' check, over every batch-*.tsv there, to standard output; scripts/run-bench.sh
# then puts both benchmarks in one report.
#
#   scripts/run-batch-bench.sh [--runs N] [--cpus LIST] [--label NAME] [-- BENCHMARK OPTIONS...]
#
# --cpus takes taskset's list (default 0-3), to keep the runs away from other work on the machine;
# --label keeps other runs' figures, for a run on other CPUs, e.g. every core:
#   scripts/run-batch-bench.sh --cpus 0-7 --label all -- --parts compressed --compressed-workers 0
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

runs=1
cpus=0-3
label=
arguments=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --label) label=$2-; shift 2 ;;
    --) shift; arguments+=("$@"); break ;;
    *) arguments+=("$1"); shift ;;
  esac
done

# libstb-dev: stb_dxt, the encoders' baseline; python3-skimage: the photographs, which Pillow
# (python3-pil) converts.
packages=(g++ cmake make pkg-config freeglut3-dev libgl-dev libgl1-mesa-dri libx11-dev xvfb xauth
  python3 libstb-dev python3-skimage python3-pil)
"$root/scripts/install-packages.sh" "${packages[@]}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DGLIMMERPANE_BUILD_BENCH=ON -DGLIMMERPANE_BUILD_TESTS=OFF -DGLIMMERPANE_BUILD_DEMO=OFF >&2
cmake --build "$build" -j "$jobs" --target glimmerpane-batch-bench >&2

photos="$build/photos"
if [ ! -f "$photos/rocket.rgba.tga" ]; then
  /usr/bin/python3 "$root/scripts/bench_photos.py" /usr/lib/python3/dist-packages/skimage/data \
    "$photos"
fi

rm -f "$build/batch-$label"[0-9]*.tsv
for run in $(seq 1 "$runs"); do
  echo "Batch benchmark, run $run of $runs, CPUs $cpus" >&2
  xvfb-run -a -s "-screen 0 640x480x24" taskset -c "$cpus" "$build/bench/glimmerpane-batch-bench" \
    --photos "$photos" "${arguments[@]}" --tsv "$build/batch-$label$run.tsv"
done
/usr/bin/python3 "$root/scripts/bench_report.py" --batch "$build"/batch-*.tsv
