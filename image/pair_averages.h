// SPDX-License-Identifier: MIT
// The 2 x 2 averages that make a mipmap level of 1- to 4-byte pixels, for all but its last row
// and column: portable, and with SSE2 (4 bytes) or SSSE3 (3 bytes) where the kernel choice
// allows them. Internal to the libraries; not installed.
#ifndef GLIMMERPANE_IMAGE_PAIR_AVERAGES_H
#define GLIMMERPANE_IMAGE_PAIR_AVERAGES_H

#include <cstddef>

namespace glimmerpane::mip {

// Writes `pairs` pixels, each the average of two neighbouring pixels of `row0` and the two below
// them in `row1`, every byte on its own, rounded to nearest. `out` may be `row0`, for halving in
// place: each output pixel is written after its sources are read, and nothing past the last.
using PairAverager = void (*)(const unsigned char* row0, const unsigned char* row1,
                              std::size_t pairs, unsigned char* out);

// The averager of `pixelBytes` (1 to 4) bytes for the kernel set usableKernelSet() allows now.
PairAverager pairAveragerFor(std::size_t pixelBytes);

}  // namespace glimmerpane::mip

#endif
