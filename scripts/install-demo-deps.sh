#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and running the demo needs on a fresh Debian 12 machine; with --headless
# also what running it with no display needs (a virtual X server and the screenshot tools).
# Packages already present are skipped, so a second run is quick and needs no network.
#
#   scripts/install-demo-deps.sh [--headless]
set -euo pipefail

packages=(
  # build
  g++ cmake make
  # GL, the window toolkit and the software renderer
  freeglut3-dev libgl-dev libgl1-mesa-dri libx11-dev
)
case "${1:-}" in
  --headless) packages+=(xvfb xauth x11-apps netpbm) ;;
  "") ;;
  *) echo "usage: $0 [--headless]" >&2; exit 2 ;;
esac

"$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" "${packages[@]}"
