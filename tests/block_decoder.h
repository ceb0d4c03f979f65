// SPDX-License-Identifier: MIT
// A small decoder of BC1 and BC3 blocks, independent of the encoder, and the error measures the
// encoder's tests, fuzz target and measurements hold its blocks to. Standard library only.
#ifndef GLIMMERPANE_TESTS_BLOCK_DECODER_H
#define GLIMMERPANE_TESTS_BLOCK_DECODER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace glimmerpane::test {

// The 16 pixels of one decoded block, red, green, blue and alpha each, pixel 4y + x.
using DecodedBlock = std::array<std::uint8_t, 64>;

// Decodes an 8-byte BC1 colour block: the four-colour mode when its first endpoint is the larger,
// thirds rounded to nearest; the three-colour mode otherwise (halfway rounded up, index 3 black).
// With `alwaysFourColours`, as BC3's colour block is read, the four-colour mode whatever the order.
// Alpha is set to 255.
DecodedBlock decodeColourBlock(const std::uint8_t* block, bool alwaysFourColours);

// Writes into `block` the alpha of an 8-byte BC3 alpha block: eight values (sevenths rounded to
// nearest) when its first endpoint is the larger, six (fifths) and 0 and 255 otherwise.
void decodeAlphaBlock(const std::uint8_t* alphaBlock, DecodedBlock* block);

// Decodes the BC1 (components 3) or BC3 (components 4) blocks of a width x height picture into
// pixels of `components` bytes, rows from the first row of blocks on.
std::vector<std::uint8_t> decodeBlocks(const std::uint8_t* blocks, int width, int height,
                                       int components);

// The squared error over red, green and blue (or alpha) of two blocks.
double blockColourError(const DecodedBlock& a, const DecodedBlock& b);
double blockAlphaError(const DecodedBlock& a, const DecodedBlock& b);

// What the encoder may only improve on: the squared colour error of `block` with its own
// per-channel minimum and maximum, each rounded to the nearest 5-6-5 value (ties to the lower), as
// the endpoints of a four-colour block and every pixel given the nearest of its colours; and the
// squared alpha error with its minimum and maximum alpha as the endpoints of an eight-value block.
double extremesColourError(const DecodedBlock& block);
double extremesAlphaError(const DecodedBlock& block);

// The summed squared error of two pictures of `components` bytes per pixel over the channels
// from `firstChannel` on (0: red, 3: alpha), `channelCount` of them.
double squaredError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                    int components, int firstChannel, int channelCount);

// 10 log10(255^2 / mean squared error) over the channels counted; 99 for identical pictures.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int components,
            int firstChannel, int channelCount);

}  // namespace glimmerpane::test

#endif
