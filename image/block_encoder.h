// SPDX-License-Identifier: MIT
// Between the block encoder's driver (block_compression.cpp), which cuts a picture into blocks and
// writes their bytes, and its kernels, which choose the endpoints and indices of a batch of blocks
// at a time: the portable one and the x86-64 SIMD ones, which give the same blocks. Internal to the
// image library; not installed.
#ifndef GLIMMERPANE_IMAGE_BLOCK_ENCODER_H
#define GLIMMERPANE_IMAGE_BLOCK_ENCODER_H

#include <cstdint>

namespace glimmerpane::blocks {

constexpr int kBatchBlocks = 8;
constexpr int kBlockPixels = 16;

// The pixels of kBatchBlocks blocks, pixel by pixel (pixel 4y + x of a block, y counted from its
// first row in memory) and block by block, each pixel whole: red, green, blue, alpha (anything for
// an RGB picture). Block k of the batch is lane k of every vector the SIMD kernels load, which
// split the channels themselves; the driver copies whole pixels, not bytes.
struct BlockBatch {
  alignas(32) unsigned char pixels[kBlockPixels][kBatchBlocks][4];
};

// The fields of each block of a batch, ready to be written.
struct EncodedBatch {
  std::uint32_t colourEnds[2][kBatchBlocks];     // 5-6-5 codes, the first the larger unless equal
  std::uint32_t colourIndices[2][kBatchBlocks];  // two bits a pixel, eight pixels each

  std::uint32_t alphaEnds[2][kBatchBlocks];     // the first the larger unless equal
  std::uint32_t alphaIndices[4][kBatchBlocks];  // three bits a pixel, four pixels each
};

// Encodes every block of `batch`, the alpha blocks too when `withAlpha`.
using BatchEncoder = void (*)(const BlockBatch& batch, bool withAlpha, EncodedBatch* encoded);

void encodeBatchPortable(const BlockBatch& batch, bool withAlpha, EncodedBatch* encoded);
#if defined(__x86_64__)
void encodeBatchSse41(const BlockBatch& batch, bool withAlpha, EncodedBatch* encoded);
void encodeBatchAvx2(const BlockBatch& batch, bool withAlpha, EncodedBatch* encoded);
#endif

}  // namespace glimmerpane::blocks

#endif
