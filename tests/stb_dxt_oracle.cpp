// SPDX-License-Identifier: MIT
#include "tests/stb_dxt_oracle.h"

#include <algorithm>

#if defined(GLIMMERPANE_HAVE_STB_DXT)
// Its implementation uses memcpy without including the header that declares it.
#include <cstring>
#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>
#endif

namespace glimmerpane::test {

#if defined(GLIMMERPANE_HAVE_STB_DXT)
// Cuts a picture into 4x4 blocks for stb_dxt to compress one by one, or, built without that
// library, reports it unavailable and leaves the output untouched.
bool stbDxtAvailable() {
  return true;
}

void compressWithStbDxt(const unsigned char* pixels, int width, int height, int components,
                        unsigned char* blocks, bool highQuality) {
  const int mode = highQuality ? STB_DXT_HIGHQUAL : STB_DXT_NORMAL;
  for (int by = 0; by < height; by += 4) {
    for (int bx = 0; bx < width; bx += 4) {
      unsigned char block[64];
      for (int i = 0; i < 16; ++i) {
        // Clamping repeats the last column and row where a block overhangs the picture: at width
        // 5, the block at bx 4 reads x = 4 throughout.
        const int x = std::min(bx + i % 4, width - 1), y = std::min(by + i / 4, height - 1);
        const unsigned char* pixel = pixels + (static_cast<long>(y) * width + x) * components;
        std::copy_n(pixel, components, block + 4 * i);
        // stb_dxt takes four bytes per pixel even when it ignores alpha.
        if (components == 3) block[4 * i + 3] = 255;
      }
      stb_compress_dxt_block(blocks, block, components == 4, mode);
      // A 5x4 picture makes two blocks, so `blocks` needs 32 bytes with alpha, 16 without.
      blocks += components == 4 ? 16 : 8;
    }
  }
}
#else
bool stbDxtAvailable() {
  return false;
}

void compressWithStbDxt(const unsigned char*, int, int, int, unsigned char*, bool) {}
#endif

}  // namespace glimmerpane::test
