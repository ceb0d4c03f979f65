// SPDX-License-Identifier: MIT
#include "fuzz/converted_pixels.h"

#include <cstring>

namespace glimmerpane::fuzz {
namespace {

// One pixel of `from` components (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA) as `to` ones.
void convertPixel(const unsigned char* in, std::size_t from, unsigned char* out, std::size_t to) {
  const bool colour = from >= 3;
  const unsigned red = in[0], green = colour ? in[1] : in[0], blue = colour ? in[2] : in[0];
  const unsigned alpha = from == 2 ? in[1] : from == 4 ? in[3] : 255;
  const unsigned grey = colour ? (red * 77 + green * 150 + blue * 29) >> 8 : red;
  const unsigned values[4][4] = {
      {grey}, {grey, alpha}, {red, green, blue}, {red, green, blue, alpha}};
  for (std::size_t c = 0; c < to; ++c) out[c] = static_cast<unsigned char>(values[to - 1][c]);
}

// TGA grey, 5-5-5 colour (pixels or map entries of 15 and 16 bits) and 16-bit indices.
bool isTgaOfItsOwn(const std::uint8_t* data, std::size_t size) {
  if (size < 18) return false;
  const unsigned type = data[2], entryBits = data[7], depth = data[16];
  const auto fiveFiveFive = [](unsigned bits) { return bits == 15 || bits == 16; };
  if (type == 3 || type == 11) return true;
  if (type == 2 || type == 10) return fiveFiveFive(depth);
  return (type == 1 || type == 9) && (fiveFiveFive(entryBits) || depth == 16);
}

// A BMP the reader by name reads as a load by content does: a Windows header (40 bytes or
// more), no compression, 8, 24 or 32 bits; the rest are the variants only a load by content reads.
bool isBmpReadByName(const std::uint8_t* data, std::size_t size) {
  if (size < 34) return true;
  const auto headerBytes = static_cast<unsigned>(data[14] | data[15] << 8 | data[16] << 16);
  const auto bits = static_cast<unsigned>(data[28] | data[29] << 8);
  const bool compressed = (data[30] | data[31] | data[32] | data[33]) != 0;
  return headerBytes >= 40 && !compressed && (bits == 8 || bits == 24 || bits == 32);
}

}  // namespace

bool readAsByName(const std::uint8_t* data, std::size_t size, ImageFormat format) {
  if (format == ImageFormat::kNone) return false;
  if (format == ImageFormat::kTga) return !isTgaOfItsOwn(data, size);
  if (format == ImageFormat::kBmp) return isBmpReadByName(data, size);
  if (format != ImageFormat::kPcx) return true;
  return size > 65 && data[2] != 0 && data[3] == 8 && data[65] != 2 && data[65] <= 4;
}

// Row by row; with components 0 each row is as stored, of however many components.
bool matchesConverted(const PixelRows& stored, const PixelRows& converted, int askedComponents,
                      bool topRowFirst) {
  const std::size_t width = stored.width, height = stored.height;
  const std::size_t from = stored.components, to = converted.components;
  unsigned char expected[4] = {};
  for (std::size_t y = 0; y < height; ++y) {
    const std::size_t row = topRowFirst ? height - 1 - y : y;
    const unsigned char* in = stored.pixels + y * width * from;
    const unsigned char* out = converted.pixels + row * width * to;
    if (askedComponents == 0) {
      if (std::memcmp(in, out, width * from) != 0) return false;
      continue;
    }
    for (std::size_t x = 0; x < width; ++x) {
      convertPixel(in + x * from, from, expected, to);
      if (std::memcmp(expected, out + x * to, to) != 0) return false;
    }
  }
  return true;
}

const char* nameFor(ImageFormat format, const char* unknown) {
  switch (format) {
    case ImageFormat::kTga:
      return "fuzz.tga";
    case ImageFormat::kBmp:
      return "fuzz.bmp";
    case ImageFormat::kPcx:
      return "fuzz.pcx";
    case ImageFormat::kNone:
      break;
  }
  return unknown;
}

}  // namespace glimmerpane::fuzz
