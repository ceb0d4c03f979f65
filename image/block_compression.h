// SPDX-License-Identifier: MIT
// The library's own BC1 (DXT1) and BC3 (DXT5) encoder, for textures the texture library hands to
// the driver ready compressed. Pixel work only: no GL. Internal to the libraries; not installed.
#ifndef GLIMMERPANE_IMAGE_BLOCK_COMPRESSION_H
#define GLIMMERPANE_IMAGE_BLOCK_COMPRESSION_H

#include <cstddef>

namespace glimmerpane {

// Bytes of the BC1 (components 3) or BC3 (components 4) blocks of a width x height picture:
// 8 or 16 bytes per 4 x 4 block, partial edge blocks counted whole. 0 for any other component
// count, a size below 1, or a total that does not fit a std::size_t.
std::size_t compressedBytes(int width, int height, int components);

// Encodes a width x height picture of `components` (3: RGB, 4: RGBA) bytes per pixel, rows back to
// back from the first row in memory, into `blocks` (compressedBytes of room): BC1 for 3
// components, BC3 (alpha block then colour block) for 4; blocks in rows, the first row of blocks
// from the first rows in memory; partial edge blocks padded by repeating the edge pixels.
// Thread-safe, allocates nothing, keeps no state. Does nothing where compressedBytes is 0.
//
// Every colour block is in the four-colour mode (first endpoint above the second), or has equal
// endpoints and every index 0, so that decoders agree whichever rule they apply to BC3's colour
// block. Every alpha block with distinct endpoints is in the eight-value mode.
void compressBlocks(const unsigned char* pixels, int width, int height, int components,
                    unsigned char* blocks);

}  // namespace glimmerpane

#endif
