// SPDX-License-Identifier: MIT
// stb_dxt is compiled here, with the benchmark's optimisation flags, so that it runs as fast as
// this compiler makes it; it is not our code, so its warnings are not ours to fix.
// Its implementation calls memcpy without including the header that declares it.
#include <string.h>

#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>
