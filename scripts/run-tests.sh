#!/usr/bin/env bash
# Installs what the tests need, builds everything with warnings as errors and runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-tests"
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

"$root/scripts/install-test-deps.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLIMMERPANE_WERROR=ON
cmake --build "$build" -j "$jobs"
# The differential tests must not skip quietly here: the oracles were installed above.
GLIMMERPANE_REQUIRE_ORACLES=1 ctest --test-dir "$build" --output-on-failure -j "$jobs"
