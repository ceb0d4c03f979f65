// SPDX-License-Identifier: MIT
// stb_dxt, the batch benchmark's baseline encoder, over whole pictures laid out as the library's
// encoder takes and gives them (image/block_compression.h), so that both make the same blocks
// from the same pixels and one decoder reads them.
#ifndef GLIMMERPANE_BENCH_STB_DXT_BLOCKS_H
#define GLIMMERPANE_BENCH_STB_DXT_BLOCKS_H

namespace glimmerpane::bench {

enum class StbQuality { kNormal, kHigh };

// BC1 for 3 components, BC3 for 4, into compressedBytes(width, height, components) of `blocks`;
// partial edge blocks repeat their edge pixels.
void compressWithStb(const unsigned char* pixels, int width, int height, int components,
                     StbQuality quality, unsigned char* blocks);

}  // namespace glimmerpane::bench

#endif
