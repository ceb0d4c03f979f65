// SPDX-License-Identifier: MIT
// libFuzzer target for the block encoder. The first byte of an input gives the picture's width
// (1 to 32) and whether it has alpha, the rest are its pixels, as many whole rows as there are.
// The pixels and the blocks lie in buffers of exactly their size, so that AddressSanitizer
// reports any access outside them. Every block, decoded, must be no worse than its own extremes
// as endpoints (per channel minimum and maximum colour, minimum and maximum alpha), every colour
// block in the four-colour mode or flat, and every lower kernel set must give the same blocks.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/memory_file.h"
#include "image/block_compression.h"
#include "image/kernel_choice.h"
#include "tests/block_decoder.h"

namespace {

using glimmerpane::fuzz::abortWith;
using glimmerpane::test::DecodedBlock;

struct Picture {
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<std::uint8_t> pixels;
};

// The block at (bx, by) of `pixels`, padded as the encoder pads, as red, green, blue and alpha.
DecodedBlock blockAt(const std::vector<std::uint8_t>& pixels, const Picture& picture, int bx,
                     int by) {
  DecodedBlock block{};
  const auto bytes = static_cast<std::size_t>(picture.components);
  for (std::size_t i = 0; i < 16; ++i) {
    const int x = std::min(4 * bx + static_cast<int>(i % 4), picture.width - 1);
    const int y = std::min(4 * by + static_cast<int>(i / 4), picture.height - 1);
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                            static_cast<std::size_t>(x)) *
                           bytes;
    for (std::size_t c = 0; c < bytes; ++c) block[4 * i + c] = pixels[at + c];
    if (bytes == 3) block[4 * i + 3] = 255;
  }
  return block;
}

std::vector<std::uint8_t> encode(const Picture& picture) {
  std::vector<std::uint8_t> blocks(
      glimmerpane::compressedBytes(picture.width, picture.height, picture.components));
  glimmerpane::compressBlocks(picture.pixels.data(), picture.width, picture.height,
                              picture.components, blocks.data());
  return blocks;
}

void checkBlocks(const Picture& picture, const std::vector<std::uint8_t>& blocks) {
  const std::size_t step = picture.components == 4 ? 16 : 8;
  const int across = (picture.width + 3) / 4, down = (picture.height + 3) / 4;
  // Decoding a whole-block picture keeps every decoded pixel, the padding's too.
  const std::vector<std::uint8_t> decoded =
      glimmerpane::test::decodeBlocks(blocks.data(), 4 * across, 4 * down, picture.components);
  const Picture padded = {4 * across, 4 * down, picture.components, {}};
  for (int by = 0; by < down; ++by) {
    for (int bx = 0; bx < across; ++bx) {
      const std::uint8_t* colour =
          &blocks[static_cast<std::size_t>(by * across + bx) * step + step - 8];
      const unsigned c0 = colour[0] | unsigned{colour[1]} << 8;
      const unsigned c1 = colour[2] | unsigned{colour[3]} << 8;
      const bool noIndices = (colour[4] | colour[5] | colour[6] | colour[7]) == 0;
      if (!(c0 > c1 || (c0 == c1 && noIndices)))
        abortWith("a colour block not in the 4-colour mode");
      const DecodedBlock source = blockAt(picture.pixels, picture, bx, by);
      const DecodedBlock result = blockAt(decoded, padded, bx, by);
      if (glimmerpane::test::blockColourError(source, result) >
          glimmerpane::test::extremesColourError(source)) {
        abortWith("a colour block worse than its extremes as endpoints");
      }
      if (picture.components == 4 && glimmerpane::test::blockAlphaError(source, result) >
                                         glimmerpane::test::extremesAlphaError(source)) {
        abortWith("an alpha block worse than its extremes as endpoints");
      }
    }
  }
}

void expectSameWithEveryKernelSet(const Picture& picture, const std::vector<std::uint8_t>& best) {
  using glimmerpane::KernelSet;
  constexpr KernelSet kLowerSets[] = {KernelSet::kSse41, KernelSet::kPortable};
  for (const KernelSet set : kLowerSets) {
    if (set >= glimmerpane::processorKernelSet()) continue;
    glimmerpane::limitKernels(set);
    const std::vector<std::uint8_t> lower = encode(picture);
    glimmerpane::limitKernels(KernelSet::kAvx2);
    if (lower != best) abortWith("two kernel sets gave different blocks");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Picture picture;
  picture.width = data[0] % 32 + 1;
  picture.components = data[0] & 0x80 ? 4 : 3;
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width * picture.components);
  picture.height = static_cast<int>((size - 1) / rowBytes);
  if (picture.height == 0) return 0;
  picture.pixels.assign(data + 1, data + 1 + rowBytes * static_cast<std::size_t>(picture.height));
  const std::vector<std::uint8_t> blocks = encode(picture);
  checkBlocks(picture, blocks);
  expectSameWithEveryKernelSet(picture, blocks);
  return 0;
}
