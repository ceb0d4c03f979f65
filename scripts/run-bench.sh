#!/usr/bin/env bash
# Installs what the decode benchmark needs, builds it (Release) and runs it; the report, in
# markdown, goes to standard output. Arguments are passed to the benchmark (see bench/bench_main.cpp).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

# stb_image is required; SDL2_image and DevIL are further baselines.
packages=(g++ cmake make pkg-config libstb-dev libsdl2-image-dev libdevil-dev)
"$root/scripts/install-packages.sh" "${packages[@]}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLIMMERPANE_BUILD_BENCH=ON \
  -DGLIMMERPANE_BUILD_TESTS=OFF -DGLIMMERPANE_BUILD_DEMO=OFF >&2
cmake --build "$build" -j "$jobs" --target glimmerpane-bench >&2
"$build/bench/glimmerpane-bench" "$@"
