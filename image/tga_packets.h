// SPDX-License-Identifier: MIT
// TGA run-length packets (image types 9 and 10) expanded into their rows: a packet header's low
// seven bits count its pixels less one, its top bit says whether one stored pixel is repeated
// (a run) or that many follow (a literal packet). Packets may run on from one row into the next.
// Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_TGA_PACKETS_H
#define GLIMMERPANE_IMAGE_TGA_PACKETS_H

#include "image/byte_cursor.h"
#include "image/pixel_conversion.h"
#include "image/row_placement.h"

namespace glimmerpane {

enum class PacketResult { kComplete, kTruncated, kBadIndex };

// Expands packets from `in` until every pixel of `rows` is written, each pixel through
// `conversion`; the surplus of a packet that runs past the last pixel is dropped.
PacketResult expandTgaPackets(ByteCursor& in, const RowPlacement& rows,
                              PixelConversion& conversion);

}  // namespace glimmerpane

#endif
