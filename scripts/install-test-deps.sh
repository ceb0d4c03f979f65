#!/usr/bin/env bash
# Installs what building and testing Glimmerpane needs on a fresh Debian 12 machine. Packages
# already present are skipped, so a second run is quick and needs no network.
set -euo pipefail

packages=(
  # build
  g++ cmake make pkg-config libgtest-dev libgmock-dev
  # GL, the window toolkit and the software renderer
  freeglut3-dev libgl-dev libgl1-mesa-dri libx11-dev
  # a display for the GL tests, screenshots and call traces
  xvfb xauth x11-apps netpbm apitrace
  # independent encoders and decoders used as test oracles
  python3 python3-pil imagemagick
  # the fuzz targets: clang with libFuzzer and its sanitizer runtimes (g++ brings its own)
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo to install ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
