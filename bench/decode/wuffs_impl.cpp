// SPDX-License-Identifier: MIT
// Wuffs is compiled here, with the benchmark's optimisation flags, as its own examples build it;
// it is not our code, so its warnings are not ours to fix.
#define WUFFS_IMPLEMENTATION
#include "bench/decode/wuffs_api.h"
