// SPDX-License-Identifier: MIT
#include "image/pixel_buffer.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/host_byte_order.h"

// Three in-place byte-moving helpers and a byte order query, none calling another; only flipRows
// allocates, so only it reports failure.
bool isBigEndianHost() {
  return !glimmerpane::kLittleEndianHost;
}

// The shifts work in int and the cast drops the excess: 0x1234 gives 0x123412, stored as 0x3412.
void swapBytes16(std::uint16_t* value) {
  *value = static_cast<std::uint16_t>((*value >> 8) | (*value << 8));
}

void swapRedBlue(unsigned char* pixels, std::size_t pixelCount, std::size_t stride) {
  if (stride < 3) return;
  unsigned char* pixel = pixels;
  for (std::size_t i = 0; i < pixelCount; ++i, pixel += stride) {
    const unsigned char red = pixel[2];
    pixel[2] = pixel[0];
    pixel[0] = red;
  }
}

bool flipRows(unsigned char* pixels, std::size_t rowBytes, std::size_t rowCount) {
  // Zero rows would wrap rowCount - 1 below, and malloc(0) may return null, which would read as
  // failure.
  if (rowCount < 2 || rowBytes == 0) return true;
  std::unique_ptr<unsigned char, decltype(&std::free)> scratch(
      static_cast<unsigned char*>(std::malloc(rowBytes)), &std::free);
  if (!scratch) return false;
  // Five rows swap 0 with 4 and 1 with 3, then stop at 2.
  for (std::size_t top = 0, bottom = rowCount - 1; top < bottom; ++top, --bottom) {
    unsigned char* upper = pixels + top * rowBytes;
    unsigned char* lower = pixels + bottom * rowBytes;
    std::memcpy(scratch.get(), upper, rowBytes);
    std::memcpy(upper, lower, rowBytes);
    std::memcpy(lower, scratch.get(), rowBytes);
  }
  return true;
}
