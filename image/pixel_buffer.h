// SPDX-License-Identifier: MIT
// Small utilities over decoded pixel buffers: host byte order, 16-bit byte swap, red/blue
// exchange and row reversal. Standard library only: none of these makes a GL call or needs a GL
// context, and none keeps any state between calls.
#ifndef GLIMMERPANE_IMAGE_PIXEL_BUFFER_H
#define GLIMMERPANE_IMAGE_PIXEL_BUFFER_H

#include <glimmerpane/image/export.h>

#include <cstddef>
#include <cstdint>

// Returns true when the host stores multi-byte integers most significant byte first, false when
// least significant byte first. Cannot fail.
GLIMMERPANE_IMAGE_API bool isBigEndianHost();

// Exchanges the two bytes of the 16-bit value at `value` (which must not be null), in place.
// Returns nothing and cannot fail.
GLIMMERPANE_IMAGE_API void swapBytes16(std::uint16_t* value);

// For `pixelCount` pixels starting at `pixels`, `stride` bytes apart, exchanges byte 0 and byte 2
// of each pixel (blue-green-red becomes red-green-blue and back; byte 1 and any fourth byte stay).
// `stride` must be at least 3 so that byte 2 of every pixel lies inside the buffer; a smaller
// stride leaves the buffer untouched. Returns nothing; the buffer must hold
// (pixelCount - 1) x stride + 3 bytes.
GLIMMERPANE_IMAGE_API void swapRedBlue(unsigned char* pixels, std::size_t pixelCount,
                                       std::size_t stride);

// Reverses the order of `rowCount` rows of `rowBytes` bytes each, in place, so that a buffer with
// the top row first gets the bottom row first, and back. The middle row of an odd count stays
// where it is. Returns true on success, including when there is nothing to move (fewer than two
// rows, or empty rows); returns false, leaving the rows untouched, only when the one-row scratch
// buffer cannot be allocated.
GLIMMERPANE_IMAGE_API bool flipRows(unsigned char* pixels, std::size_t rowBytes,
                                    std::size_t rowCount);

#endif
