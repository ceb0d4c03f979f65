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
      for (int lane = 0; lane < count; ++lane) {
        const std::size_t x = (first + static_cast<std::size_t>(lane)) * kBlockSide;
        if (withAlpha) {
          gatherBlock<4>(rows, x, columns, lane, &batch);
        } else {
          gatherBlock<3>(rows, x, columns, lane, &batch);
        }
      }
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
