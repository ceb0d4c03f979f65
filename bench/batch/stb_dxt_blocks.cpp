// SPDX-License-Identifier: MIT
#include "bench/batch/stb_dxt_blocks.h"

#include <stb_dxt.h>

#include <algorithm>
#include <cstddef>

namespace glimmerpane::bench {
namespace {

// stb_dxt takes every block as 16 four-byte pixels, so RGB pixels get an opaque alpha byte.
void gatherBlock(const unsigned char* pixels, int width, int height, int components, int left,
                 int top, unsigned char* rgba) {
  const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
  for (int y = 0; y < 4; ++y) {
    // Clamping to the last row and column fills a partial block: with height 6 and top 4 the rows
    // read are 4, 5, 5, 5, so no read leaves the picture.
    const unsigned char* row =
        pixels + static_cast<std::size_t>(std::min(top + y, height - 1)) * stride;
    for (int x = 0; x < 4; ++x) {
      const unsigned char* pixel = row + static_cast<std::size_t>(std::min(left + x, width - 1)) *
                                             static_cast<std::size_t>(components);
      unsigned char* out = rgba + (y * 4 + x) * 4;
      out[0] = pixel[0];
      out[1] = pixel[1];
      out[2] = pixel[2];
      out[3] = components == 4 ? pixel[3] : 255;
    }
  }
}

}  // namespace

// Takes 3 or 4 components, since three colour bytes are read from each pixel. Blocks go out left
// to right, then top to bottom, without gaps: a 6 x 6 RGB picture gives 2 x 2 blocks of 8 bytes,
// 32 in all.
void compressWithStb(const unsigned char* pixels, int width, int height, int components,
                     StbQuality quality, unsigned char* blocks) {
  const int alpha = components == 4 ? 1 : 0;
  const int mode = quality == StbQuality::kHigh ? STB_DXT_HIGHQUAL : STB_DXT_NORMAL;
  // Must match what the encoder writes for this alpha flag, 8 colour bytes plus 8 more for alpha,
  // or blocks would overlap or leave gaps.
  const std::size_t blockBytes = alpha ? 16 : 8;
  unsigned char rgba[64];
  for (int top = 0; top < height; top += 4) {
    for (int left = 0; left < width; left += 4) {
      gatherBlock(pixels, width, height, components, left, top, rgba);
      stb_compress_dxt_block(blocks, rgba, alpha, mode);
      blocks += blockBytes;
    }
  }
}

}  // namespace glimmerpane::bench
