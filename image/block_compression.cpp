// SPDX-License-Identifier: MIT
// The block encoder's driver: cuts the picture into 4 x 4 blocks, a batch of them at a time,
// lets the best kernel the processor allows encode each batch, and writes the blocks' bytes.
#include "image/block_compression.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "image/block_encoder.h"
#include "image/kernel_choice.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glimmerpane {
namespace {

using blocks::BlockBatch;
using blocks::EncodedBatch;
using blocks::kBatchBlocks;

constexpr std::size_t kBlockSide = 4;

blocks::BatchEncoder chooseBatchEncoder() {
#if defined(__x86_64__)
  const KernelSet usable = usableKernelSet();
  if (usable >= KernelSet::kAvx2) return &blocks::encodeBatchAvx2;
  if (usable >= KernelSet::kSse41) return &blocks::encodeBatchSse41;
#endif
  return &blocks::encodeBatchPortable;
}

// The four rows of a row of blocks, the last row of the picture repeated where they reach past it.
struct BlockRows {
  const unsigned char* row[kBlockSide];
};

BlockRows blockRowsAt(const unsigned char* pixels, std::size_t rowBytes, std::size_t height,
                      std::size_t y) {
  BlockRows rows;
  for (std::size_t dy = 0; dy < kBlockSide; ++dy) {
    rows.row[dy] = pixels + std::min(y + dy, height - 1) * rowBytes;
  }
  return rows;
}

// Copies the block whose first column is `x` into lane `lane` of `batch`, repeating the last
// column of the picture where the block reaches past it. Fixed-size copies, which compilers make
// single moves.
template <std::size_t kComponents>
void gatherBlock(const BlockRows& rows, std::size_t x, std::size_t width, int lane,
                 BlockBatch* batch) {
  std::size_t offsets[kBlockSide];
  for (std::size_t dx = 0; dx < kBlockSide; ++dx) {
    offsets[dx] = std::min(x + dx, width - 1) * kComponents;
  }
  for (std::size_t dy = 0; dy < kBlockSide; ++dy) {
    for (std::size_t dx = 0; dx < kBlockSide; ++dx) {
      std::memcpy(batch->pixels[dy * kBlockSide + dx][lane], rows.row[dy] + offsets[dx],
                  kComponents);
    }
  }
}

// Copies four whole 4-byte-pixel blocks side by side, the first at column `x`, into lanes `lane` to
// `lane` + 3: a row of them is four vectors of four pixels, which a 4 x 4 transpose turns into four
// vectors of one pixel of each block, the batch's order. A sixteenth of the moves of one pixel at
// a time, which took an eighth of an RGBA picture's time. SSE2 is part of every x86-64 processor.
constexpr int kGatheredBlocks = 4;
#if defined(__SSE2__)
constexpr bool kHasFourBlockGather = true;

void gatherFourBlocks(const BlockRows& rows, std::size_t x, int lane, BlockBatch* batch) {
  for (std::size_t dy = 0; dy < kBlockSide; ++dy) {
    const auto* row = reinterpret_cast<const __m128i*>(rows.row[dy] + x * 4);
    const __m128i block0 = _mm_loadu_si128(row), block1 = _mm_loadu_si128(row + 1);
    const __m128i block2 = _mm_loadu_si128(row + 2), block3 = _mm_loadu_si128(row + 3);
    const __m128i low01 = _mm_unpacklo_epi32(block0, block1);
    const __m128i high01 = _mm_unpackhi_epi32(block0, block1);
    const __m128i low23 = _mm_unpacklo_epi32(block2, block3);
    const __m128i high23 = _mm_unpackhi_epi32(block2, block3);
    const __m128i columns[kBlockSide] = {
        _mm_unpacklo_epi64(low01, low23), _mm_unpackhi_epi64(low01, low23),
        _mm_unpacklo_epi64(high01, high23), _mm_unpackhi_epi64(high01, high23)};
    for (std::size_t dx = 0; dx < kBlockSide; ++dx) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(batch->pixels[dy * kBlockSide + dx][lane]),
                       columns[dx]);
    }
  }
}
#else
constexpr bool kHasFourBlockGather = false;

void gatherFourBlocks(const BlockRows&, std::size_t, int, BlockBatch*) {}
#endif

// Copies the `count` blocks from block column `first` into the batch's first lanes; whole RGBA
// blocks four at a time when `fourAtOnce`, which the portable kernel set leaves off so that the
// tests compare the two copies.
void gatherBatch(const BlockRows& rows, std::size_t first, int count, std::size_t width,
                 int components, bool fourAtOnce, BlockBatch* batch) {
  int lane = 0;
  if (fourAtOnce && components == 4) {
    for (; lane + kGatheredBlocks <= count; lane += kGatheredBlocks) {
      const std::size_t x = (first + static_cast<std::size_t>(lane)) * kBlockSide;
      if (x + kGatheredBlocks * kBlockSide > width) break;
      gatherFourBlocks(rows, x, lane, batch);
    }
  }
  for (; lane < count; ++lane) {
    const std::size_t x = (first + static_cast<std::size_t>(lane)) * kBlockSide;
    if (components == 4) {
      gatherBlock<4>(rows, x, width, lane, batch);
    } else {
      gatherBlock<3>(rows, x, width, lane, batch);
    }
  }
}

// Fills the lanes from `count` on with copies of the last block, so that every lane holds real
// pixels whatever a kernel does with them.
void repeatLastBlock(int count, BlockBatch* batch) {
  for (auto& pixel : batch->pixels) {
    for (int lane = count; lane < kBatchBlocks; ++lane) {
      std::memcpy(pixel[lane], pixel[count - 1], sizeof pixel[lane]);
    }
  }
}

unsigned char* writeLittleEndian(unsigned char* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) *out++ = static_cast<unsigned char>(value >> (8 * i));
  return out;
}

unsigned char* writeAlphaBlock(const EncodedBatch& encoded, int lane, unsigned char* out) {
  std::uint64_t indices = 0;
  for (int quarter = 0; quarter < 4; ++quarter) {
    indices |= std::uint64_t{encoded.alphaIndices[quarter][lane]} << (12 * quarter);
  }
  out = writeLittleEndian(out, encoded.alphaEnds[0][lane], 1);
  out = writeLittleEndian(out, encoded.alphaEnds[1][lane], 1);
  return writeLittleEndian(out, indices, 6);
}

unsigned char* writeColourBlock(const EncodedBatch& encoded, int lane, unsigned char* out) {
  out = writeLittleEndian(out, encoded.colourEnds[0][lane], 2);
  out = writeLittleEndian(out, encoded.colourEnds[1][lane], 2);
  out = writeLittleEndian(out, encoded.colourIndices[0][lane], 2);
  return writeLittleEndian(out, encoded.colourIndices[1][lane], 2);
}

}  // namespace

std::size_t compressedBytes(int width, int height, int components) {
  if (width < 1 || height < 1 || (components != 3 && components != 4)) return 0;
  const std::uint64_t across = (static_cast<std::uint64_t>(width) + 3) / 4;
  const std::uint64_t down = (static_cast<std::uint64_t>(height) + 3) / 4;
  // Each count is below 2^30, so their product with 16 cannot overflow 64 bits.
  const std::uint64_t bytes = across * down * (components == 3 ? 8u : 16u);
  if (bytes > std::numeric_limits<std::size_t>::max()) return 0;
  return static_cast<std::size_t>(bytes);
}

void compressBlocks(const unsigned char* pixels, int width, int height, int components,
                    unsigned char* blocks) {
  if (compressedBytes(width, height, components) == 0) return;
  const blocks::BatchEncoder encode = chooseBatchEncoder();
  const bool fourAtOnce = kHasFourBlockGather && usableKernelSet() != KernelSet::kPortable;
  const auto columns = static_cast<std::size_t>(width), rowCount = static_cast<std::size_t>(height);
  const bool withAlpha = components == 4;
  const std::size_t rowBytes = columns * static_cast<std::size_t>(components);
  const std::size_t blocksAcross = (columns + kBlockSide - 1) / kBlockSide;
  BlockBatch batch{};
  EncodedBatch encoded;
  for (std::size_t y = 0; y < rowCount; y += kBlockSide) {
    const BlockRows rows = blockRowsAt(pixels, rowBytes, rowCount, y);
    for (std::size_t first = 0; first < blocksAcross; first += kBatchBlocks) {
      const int count = static_cast<int>(std::min<std::size_t>(kBatchBlocks, blocksAcross - first));
      gatherBatch(rows, first, count, columns, components, fourAtOnce, &batch);
      if (count < kBatchBlocks) repeatLastBlock(count, &batch);
      encode(batch, withAlpha, &encoded);
      for (int lane = 0; lane < count; ++lane) {
        if (withAlpha) blocks = writeAlphaBlock(encoded, lane, blocks);
        blocks = writeColourBlock(encoded, lane, blocks);
      }
    }
  }
}

}  // namespace glimmerpane
