#!/usr/bin/env bash
# Installs what the decode benchmark needs, builds it (Release) and runs it; the report, in
# markdown, goes to standard output. Arguments are passed to the benchmark (see bench/bench_main.cpp).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

# stb_image is required; SDL2_image and DevIL are further baselines.
packages=(g++ cmake make pkg-config libstb-dev libsdl2-image-dev libdevil-dev)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Run as root or install sudo to install ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update >&2
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLIMMERPANE_BUILD_BENCH=ON \
  -DGLIMMERPANE_BUILD_TESTS=OFF -DGLIMMERPANE_BUILD_DEMO=OFF >&2
cmake --build "$build" -j "$jobs" --target glimmerpane-bench >&2
"$build/bench/glimmerpane-bench" "$@"
