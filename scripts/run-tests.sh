#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the tests need, builds everything with warnings as errors and runs every test;
# then runs every test again in the sanitizer build, the batch loaders' tests in a
# ThreadSanitizer build, and each fuzz target (the three readers, the input type they share, the
# probe by content, loadImage and the block encoder) for a short, bounded time from its seed
# corpus. Any failure or finding fails the script.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-tests"
sanitize="$root/build-sanitize"
tsan="$root/build-tsan"
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

"$root/scripts/install-test-deps.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLIMMERPANE_WERROR=ON
cmake --build "$build" -j "$jobs"
# The differential tests must not skip quietly here: the oracles were installed above.
GLIMMERPANE_REQUIRE_ORACLES=1 ctest --test-dir "$build" --output-on-failure -j "$jobs"

# AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer over the same tests.
cmake -S "$root" -B "$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMMERPANE_WERROR=ON \
  -DGLIMMERPANE_SANITIZE=ON
cmake --build "$sanitize" -j "$jobs"
GLIMMERPANE_REQUIRE_ORACLES=1 ctest --test-dir "$sanitize" --output-on-failure -j "$jobs"

# ThreadSanitizer over the batch loaders, the only code that runs on several threads, and the
# block encoder, which they run on their workers; only their tests and the libraries are built.
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMMERPANE_WERROR=ON \
  -DGLIMMERPANE_TSAN=ON
cmake --build "$tsan" -j "$jobs" --target batch_image_tests batch_texture_tests encoder_tests
ctest --test-dir "$tsan" --output-on-failure -j "$jobs" --no-tests=error -L "batch|encoder"

# 20 seconds per target: enough to pass through every decoder from the seeds, short enough for
# every submission.
"$root/scripts/run-fuzz.sh" all 20
