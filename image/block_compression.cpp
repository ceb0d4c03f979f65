// SPDX-License-Identifier: MIT
// The block encoder's driver: cuts the picture into 4 x 4 blocks, a batch of them at a time,
// lets the best kernel the processor allows encode each batch, and writes the blocks' bytes.
#include "image/block_compression.h"

#include <algorithm>
#include <cstdint>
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
  if (kernelsUsable(KernelSet::kAvx2)) return &blocks::encodeBatchAvx2;
  if (kernelsUsable(KernelSet::kSse41)) return &blocks::encodeBatchSse41;
#endif
  return &blocks::encodeBatchPortable;
}

// The picture as the driver walks it.
struct Picture {
  const unsigned char* pixels;
  std::size_t width;
  std::size_t height;
  std::size_t components;

  const unsigned char* row(std::size_t y) const { return pixels + y * width * components; }
};

// Copies the block whose first pixel is (x, y) into lane `lane` of `batch`, repeating the last
// column and row of the picture where the block reaches past them.
void gatherBlock(const Picture& picture, std::size_t x, std::size_t y, int lane,
                 BlockBatch* batch) {
  for (std::size_t dy = 0; dy < kBlockSide; ++dy) {
    const unsigned char* row = picture.row(std::min(y + dy, picture.height - 1));
    for (std::size_t dx = 0; dx < kBlockSide; ++dx) {
      const unsigned char* pixel = row + std::min(x + dx, picture.width - 1) * picture.components;
      const std::size_t i = dy * kBlockSide + dx;
      for (std::size_t c = 0; c < picture.components; ++c) batch->channels[c][i][lane] = pixel[c];
    }
  }
}

// Fills the lanes from `count` on with copies of the last block, so that every lane holds real
// pixels whatever a kernel does with them.
void repeatLastBlock(int count, BlockBatch* batch) {
  for (auto& channel : batch->channels) {
    for (auto& pixel : channel) std::fill(pixel + count, pixel + kBatchBlocks, pixel[count - 1]);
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
  const Picture picture = {pixels, static_cast<std::size_t>(width),
                           static_cast<std::size_t>(height), static_cast<std::size_t>(components)};
  const bool withAlpha = components == 4;
  const std::size_t blocksAcross = (picture.width + kBlockSide - 1) / kBlockSide;
  BlockBatch batch{};
  EncodedBatch encoded;
  for (std::size_t y = 0; y < picture.height; y += kBlockSide) {
    for (std::size_t first = 0; first < blocksAcross; first += kBatchBlocks) {
      const int count = static_cast<int>(std::min<std::size_t>(kBatchBlocks, blocksAcross - first));
      for (int lane = 0; lane < count; ++lane) {
        gatherBlock(picture, (first + static_cast<std::size_t>(lane)) * kBlockSide, y, lane,
                    &batch);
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
