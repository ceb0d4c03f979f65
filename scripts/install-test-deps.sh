#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and testing Glimmerpane needs on a fresh Debian 12 machine. Packages
# already present are skipped.
set -euo pipefail

packages=(
  # build
  g++ cmake make pkg-config libgtest-dev libgmock-dev
  # GL, the window toolkit and the software renderer
  freeglut3-dev libgl-dev libgl1-mesa-dri libx11-dev
  # GL loaders, whose headers the texture header is compiled against in either include order
  libglew-dev libepoxy-dev
  # a display for the GL tests, screenshots and call traces
  xvfb xauth x11-apps netpbm apitrace
  # the manual page's rendering check
  groff-base man-db
  # independent encoders and decoders used as test oracles
  python3 python3-pil imagemagick
  # the block encoder's quality oracle, stb_dxt
  libstb-dev
  # the fuzz targets: clang with libFuzzer and its sanitizer runtimes (g++ brings its own)
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
)

"$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" "${packages[@]}"
