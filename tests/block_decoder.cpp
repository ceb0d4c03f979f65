// SPDX-License-Identifier: MIT
#include "tests/block_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace glimmerpane::test {
namespace {

// Unpacks compressed 4 x 4 blocks into bytes and sums squared differences between pixels.
// decodeBlocks drives the unpacking: it takes the blocks in order, has decodeColourBlock build the
// pixels, lets decodeAlphaBlock replace their alpha where there are four components, and copies
// the part inside the picture. The two extremes functions work from plain pixels instead and build
// their palettes directly, without packing a block. No state is kept between calls, and block
// pointers come without a length, so callers must supply enough bytes.
unsigned readLe16(const std::uint8_t* bytes) {
  return static_cast<unsigned>(bytes[0] | bytes[1] << 8);
}

// The top bits of each level are repeated in the freed low bits, so the full range is reached: red
// 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
std::array<unsigned, 3> expand565(unsigned code) {
  const unsigned red = code >> 11, green = code >> 5 & 63, blue = code & 31;
  return {red << 3 | red >> 2, green << 2 | green >> 4, blue << 3 | blue >> 2};
}

// The level of `bits` bits whose expansion is nearest `value`, by trying every level.
unsigned nearestLevel(unsigned value, unsigned bits) {
  unsigned best = 0;
  // Above the largest possible distance, 255, so level 0 is always taken first.
  int bestDistance = 256;
  for (unsigned level = 0; level < (1u << bits); ++level) {
    // The same widening as expand565, for `bits` from 4 to 8; with fewer, the unsigned shift count
    // would wrap.
    const unsigned expanded = level << (8 - bits) | level >> (2 * bits - 8);
    const int distance = std::abs(static_cast<int>(expanded) - static_cast<int>(value));
    // Strictly less, so a tie keeps the lower level: 4 lies midway between 0 and 8, the first two
    // 5-bit values, and gives level 0.
    if (distance < bestDistance) {
      best = level;
      bestDistance = distance;
    }
  }
  return best;
}

unsigned nearestCode(unsigned red, unsigned green, unsigned blue) {
  return nearestLevel(red, 5) << 11 | nearestLevel(green, 6) << 5 | nearestLevel(blue, 5);
}

// Squared distance of the pixel (red, green, blue) at `pixel` to the nearest palette colour.
double nearestSquaredDistance(const std::uint8_t* pixel,
                              const std::array<std::array<unsigned, 3>, 4>& palette) {
  double best = 1e30;
  for (const auto& colour : palette) {
    double distance = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const double d = static_cast<double>(pixel[c]) - colour[c];
      distance += d * d;
    }
    best = std::min(best, distance);
  }
  return best;
}

}  // namespace

DecodedBlock decodeColourBlock(const std::uint8_t* block, bool alwaysFourColours) {
  const unsigned code0 = readLe16(block), code1 = readLe16(block + 2);
  const auto c0 = expand565(code0), c1 = expand565(code1);
  std::array<std::array<unsigned, 3>, 4> palette = {c0, c1, {}, {}};
  // The packed codes are compared, not the expanded colours; equal codes select the three-colour
  // mode.
  const bool fourColours = alwaysFourColours || code0 > code1;
  for (std::size_t c = 0; c < 3; ++c) {
    if (fourColours) {
      // Adding 1 before dividing by 3 rounds to nearest: endpoints 8 and 0 give 17 / 3 = 5 and 9 /
      // 3 = 3.
      palette[2][c] = (2 * c0[c] + c1[c] + 1) / 3;
      palette[3][c] = (c0[c] + 2 * c1[c] + 1) / 3;
    } else {
      palette[2][c] = (c0[c] + c1[c] + 1) / 2;
      palette[3][c] = 0;
    }
  }
  // Two bits per pixel, pixel 0 in the lowest.
  const std::uint32_t indices = static_cast<std::uint32_t>(readLe16(block + 4)) |
                                static_cast<std::uint32_t>(readLe16(block + 6)) << 16;
  DecodedBlock decoded{};
  for (std::size_t i = 0; i < 16; ++i) {
    const auto& colour = palette[indices >> (2 * i) & 3];
    for (std::size_t c = 0; c < 3; ++c) decoded[4 * i + c] = static_cast<std::uint8_t>(colour[c]);
    decoded[4 * i + 3] = 255;
  }
  return decoded;
}

void decodeAlphaBlock(const std::uint8_t* alphaBlock, DecodedBlock* block) {
  const unsigned a0 = alphaBlock[0], a1 = alphaBlock[1];
  // Entries 6 and 7 keep 0 and 255 only in the six-value mode; the eight-value loop overwrites
  // them.
  std::array<unsigned, 8> palette = {a0, a1, 0, 0, 0, 0, 0, 255};
  if (a0 > a1) {
    // Adding 3 rounds sevenths to nearest: 255 and 0 with k = 1 give 1533 / 7 = 219.
    for (unsigned k = 1; k < 7; ++k) palette[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
  } else {
    for (unsigned k = 1; k < 5; ++k) palette[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
  }
  // Three-bit indices cross byte borders (pixel 2 uses bits 6 to 8), so all 48 bits are gathered
  // first.
  std::uint64_t indices = 0;
  for (int i = 0; i < 6; ++i) indices |= std::uint64_t{alphaBlock[2 + i]} << (8 * i);
  for (std::size_t i = 0; i < 16; ++i) {
    (*block)[4 * i + 3] = static_cast<std::uint8_t>(palette[indices >> (3 * i) & 7]);
  }
}

std::vector<std::uint8_t> decodeBlocks(const std::uint8_t* blocks, int width, int height,
                                       int components) {
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  const auto bytes = static_cast<std::size_t>(components);
  std::vector<std::uint8_t> pixels(w * h * bytes);
  // Sizes that are not multiples of 4 still use whole blocks: a width of 5 reads two per row, and
  // the second yields one column.
  for (std::size_t by = 0; by < h; by += 4) {
    for (std::size_t bx = 0; bx < w; bx += 4) {
      DecodedBlock block;
      if (components == 4) {
        block = decodeColourBlock(blocks + 8, true);
        // Must follow decodeColourBlock, whose result replaces the whole block, alpha included. In
        // the input the alpha half comes first.
        decodeAlphaBlock(blocks, &block);
        blocks += 16;
      } else {
        block = decodeColourBlock(blocks, false);
        blocks += 8;
      }
      for (std::size_t y = by; y < std::min(by + 4, h); ++y) {
        for (std::size_t x = bx; x < std::min(bx + 4, w); ++x) {
          const std::size_t i = (y - by) * 4 + (x - bx);
          // With three components this leaves out the decoded alpha.
          std::copy_n(&block[4 * i], bytes, &pixels[(y * w + x) * bytes]);
        }
      }
    }
  }
  return pixels;
}

double blockColourError(const DecodedBlock& a, const DecodedBlock& b) {
  double sum = 0;
  for (std::size_t i = 0; i < 64; ++i) {
    if (i % 4 == 3) continue;
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
  }
  return sum;
}

double blockAlphaError(const DecodedBlock& a, const DecodedBlock& b) {
  double sum = 0;
  for (std::size_t i = 3; i < 64; i += 4) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
  }
  return sum;
}

// The extremes are taken per channel, so an endpoint may be a colour no pixel has. The palette
// formulas must stay equal to the four-colour ones in decodeColourBlock, or the result stops being
// comparable with decoded blocks.
double extremesColourError(const DecodedBlock& block) {
  std::array<unsigned, 3> low = {255, 255, 255}, high = {0, 0, 0};
  for (std::size_t i = 0; i < 16; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      low[c] = std::min<unsigned>(low[c], block[4 * i + c]);
      high[c] = std::max<unsigned>(high[c], block[4 * i + c]);
    }
  }
  const auto c0 = expand565(nearestCode(high[0], high[1], high[2]));
  const auto c1 = expand565(nearestCode(low[0], low[1], low[2]));
  std::array<std::array<unsigned, 3>, 4> palette = {c0, c1, {}, {}};
  for (std::size_t c = 0; c < 3; ++c) {
    palette[2][c] = (2 * c0[c] + c1[c] + 1) / 3;
    palette[3][c] = (c0[c] + 2 * c1[c] + 1) / 3;
  }
  double sum = 0;
  for (std::size_t i = 0; i < 16; ++i) sum += nearestSquaredDistance(&block[4 * i], palette);
  return sum;
}

double extremesAlphaError(const DecodedBlock& block) {
  unsigned low = 255, high = 0;
  for (std::size_t i = 3; i < 64; i += 4) {
    low = std::min<unsigned>(low, block[i]);
    high = std::max<unsigned>(high, block[i]);
  }
  double sum = 0;
  for (std::size_t i = 3; i < 64; i += 4) {
    double best = 1e30;
    for (unsigned k = 0; k < 8; ++k) {
      // k = 0 gives `high` and k = 7 gives `low`, so these are the eight values of
      // decodeAlphaBlock in another order. A block of constant alpha gives an error of 0.
      const double value = static_cast<double>(((7 - k) * high + k * low + 3) / 7);
      const double d = static_cast<double>(block[i]) - value;
      best = std::min(best, d * d);
    }
    sum += best;
  }
  return sum;
}

double squaredError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                    int components, int firstChannel, int channelCount) {
  double sum = 0;
  const auto step = static_cast<std::size_t>(components);
  // Stops at the last whole pixel both buffers have. `components` must be at least 1 for the loop
  // to advance, and the channels counted must lie within one pixel.
  for (std::size_t p = 0; p + step <= std::min(a.size(), b.size()); p += step) {
    for (int c = firstChannel; c < firstChannel + channelCount; ++c) {
      const auto channel = p + static_cast<std::size_t>(c);
      const double d = static_cast<double>(a[channel]) - static_cast<double>(b[channel]);
      sum += d * d;
    }
  }
  return sum;
}

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int components,
            int firstChannel, int channelCount) {
  // The count comes from `a` alone, so both pictures must be non-empty and equal in size. For
  // example, 16 bytes of 4 components with 3 channels counted make 12 values.
  const double values = static_cast<double>(a.size()) / components * channelCount;
  const double meanSquare = squaredError(a, b, components, firstChannel, channelCount) / values;
  // Avoids dividing by zero, keeping the result finite for identical pictures.
  if (meanSquare == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / meanSquare);
}

}  // namespace glimmerpane::test
