// SPDX-License-Identifier: MIT
// stb_image is compiled here, with the benchmark's optimisation flags, so that it runs as fast
// as this compiler makes it; it is not our code, so its warnings are not ours to fix.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
