// SPDX-License-Identifier: MIT
// What the texture tests hold textures against: a plain reference box chain, PSNR and decoded
// BC1 and BC3 blocks (by the tests' own decoder, block_decoder.h) of whole pictures, and smooth
// pictures with fine detail that compress as photographs do.
#ifndef GLIMMERPANE_TESTS_TEXEL_CHECKS_H
#define GLIMMERPANE_TESTS_TEXEL_CHECKS_H

#include <cstdint>
#include <vector>

#include "tests/writers/test_file_writers.h"

namespace glimmerpane::test {

// Tightly packed pixels, bottom row first, as the readers deliver them.
struct Picture {
  int width = 0;
  int height = 0;
  int components = 0;
  Bytes pixels;
};

// Smooth colour fields with a fine ripple and a little noise, alpha (the fourth component) a
// smooth ramp; the same for the same arguments.
Picture makePhotoLike(int width, int height, int components, std::uint32_t seed);

// An uncompressed true-colour TGA (type 2) of the picture, bottom row first: its pixels as they
// are, blue and red swapped for 3 and 4 components (2 makes 16-bit pixels, 1 an 8-bit one).
Bytes tgaOfPicture(const Picture& picture);

// The level below `above`, each output pixel the rounded mean of its source pixels: a pair along
// each side, the lone pixel of a side of 1, and everything left over for the last pixel of an
// odd side. Written plainly, as the reference the library's filter is held to.
Picture boxHalved(const Picture& above);

// Level 0 and every level below it down to 1 x 1.
std::vector<Picture> boxChain(const Picture& level0);

// 10 log10(255^2 / MSE) over `count` components from `first` of every pixel; 99 for identical
// pixels. The pictures must have the same shape.
double psnr(const Picture& a, const Picture& b, int first, int count);

// The picture that BC1 blocks (components 3) or BC3 blocks (components 4) of a width x height
// texture decode to; an empty picture when there are too few blocks.
Picture decodedPicture(const Bytes& blocks, int width, int height, int components);

}  // namespace glimmerpane::test

#endif
