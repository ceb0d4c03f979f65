// SPDX-License-Identifier: MIT
#include "tests/texel_checks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace glimmerpane::test {
namespace {

std::size_t toSize(int value) {
  return static_cast<std::size_t>(value);
}

std::size_t at(const Picture& picture, int x, int y) {
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
          static_cast<std::size_t>(x)) *
         static_cast<std::size_t>(picture.components);
}

// The source pixels output pixel `out` of a side of `extent` covers: [first, last].
void footprint(int extent, int out, int* first, int* last) {
  const int outputs = std::max(1, extent / 2);
  *first = extent == 1 ? 0 : 2 * out;
  *last = out == outputs - 1 ? extent - 1 : 2 * out + 1;
}

struct Colour {
  int r;
  int g;
  int b;
};

Colour expand565(unsigned value) {
  const auto r = static_cast<int>((value >> 11) & 31);
  const auto g = static_cast<int>((value >> 5) & 63);
  const auto b = static_cast<int>(value & 31);
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

int mix(int a, int b, int weightA, int weightB) {
  const int total = weightA + weightB;
  return (a * weightA + b * weightB + total / 2) / total;
}

Colour mixColours(Colour a, Colour b, int weightA, int weightB) {
  return {mix(a.r, b.r, weightA, weightB), mix(a.g, b.g, weightA, weightB),
          mix(a.b, b.b, weightA, weightB)};
}

unsigned le16(const std::uint8_t* bytes) {
  return bytes[0] | (unsigned{bytes[1]} << 8);
}

// The 16 colours of a BC1 colour block, row by row; `alwaysFour` for BC3, whose colours never use
// the three-colour mode.
void decodeColours(const std::uint8_t* block, bool alwaysFour, Colour* out) {
  const unsigned value0 = le16(block);
  const unsigned value1 = le16(block + 2);
  Colour palette[4] = {expand565(value0), expand565(value1), {}, {}};
  if (alwaysFour || value0 > value1) {
    palette[2] = mixColours(palette[0], palette[1], 2, 1);
    palette[3] = mixColours(palette[0], palette[1], 1, 2);
  } else {
    palette[2] = mixColours(palette[0], palette[1], 1, 1);
    palette[3] = {0, 0, 0};
  }
  const std::uint32_t indices = le16(block + 4) | (std::uint32_t{le16(block + 6)} << 16);
  for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
}

void decodeAlphas(const std::uint8_t* block, int* out) {
  const int a0 = block[0];
  const int a1 = block[1];
  int palette[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
  if (a0 > a1) {
    for (int i = 1; i <= 6; ++i) palette[i + 1] = mix(a0, a1, 7 - i, i);
  } else {
    for (int i = 1; i <= 4; ++i) palette[i + 1] = mix(a0, a1, 5 - i, i);
    palette[7] = 255;
  }
  std::uint64_t indices = 0;
  for (int i = 0; i < 6; ++i) indices |= std::uint64_t{block[2 + i]} << (8 * i);
  for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (3 * i)) & 7];
}

}  // namespace

Picture makePhotoLike(int width, int height, int components, std::uint32_t seed) {
  Picture picture{width, height, components,
                  Bytes(toSize(width) * toSize(height) * toSize(components))};
  std::uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = (x + 0.5) / width;
      const double v = (y + 0.5) / height;
      for (int k = 0; k < components; ++k) {
        noise = noise * 1664525u + 1013904223u;
        double value = 0;
        if (k == 3) {
          value = 255 * (0.5 + 0.45 * std::sin(3.1 * u + 2.3 * v + seed));
        } else {
          value = 128 + 70 * std::sin(5.0 * u + 3.0 * k + seed) * std::cos(4.0 * v - k) +
                  30 * std::sin(0.37 * x + 0.23 * y + k) + static_cast<int>(noise >> 29) - 4;
        }
        picture.pixels[at(picture, x, y) + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
      }
    }
  }
  return picture;
}

Picture boxHalved(const Picture& above) {
  Picture next{std::max(1, above.width / 2), std::max(1, above.height / 2), above.components, {}};
  next.pixels.resize(toSize(next.width) * toSize(next.height) * toSize(next.components));
  for (int y = 0; y < next.height; ++y) {
    for (int x = 0; x < next.width; ++x) {
      int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
      footprint(above.width, x, &x0, &x1);
      footprint(above.height, y, &y0, &y1);
      const int count = (x1 - x0 + 1) * (y1 - y0 + 1);
      for (int k = 0; k < above.components; ++k) {
        int sum = 0;
        for (int sy = y0; sy <= y1; ++sy) {
          for (int sx = x0; sx <= x1; ++sx) sum += above.pixels[at(above, sx, sy) + toSize(k)];
        }
        next.pixels[at(next, x, y) + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>((sum + count / 2) / count);
      }
    }
  }
  return next;
}

std::vector<Picture> boxChain(const Picture& level0) {
  std::vector<Picture> chain = {level0};
  while (chain.back().width > 1 || chain.back().height > 1)
    chain.push_back(boxHalved(chain.back()));
  return chain;
}

double psnr(const Picture& a, const Picture& b, int first, int count) {
  double squares = 0;
  const std::size_t pixels = static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height);
  for (std::size_t p = 0; p < pixels; ++p) {
    for (int k = first; k < first + count; ++k) {
      const double d = static_cast<double>(a.pixels[p * toSize(a.components) + toSize(k)]) -
                       static_cast<double>(b.pixels[p * toSize(b.components) + toSize(k)]);
      squares += d * d;
    }
  }
  if (squares == 0) return 99;
  const double mse = squares / (static_cast<double>(pixels) * count);
  return 10 * std::log10(255.0 * 255.0 / mse);
}

Picture decodeBlocks(const Bytes& blocks, int width, int height, int components) {
  Picture picture{width, height, components, {}};
  picture.pixels.resize(toSize(width) * toSize(height) * toSize(components));
  const std::size_t blockBytes = components == 4 ? 16 : 8;
  const int blocksAcross = (width + 3) / 4;
  const int blocksDown = (height + 3) / 4;
  if (blocks.size() < blockBytes * toSize(blocksAcross) * toSize(blocksDown)) return {};
  for (int by = 0; by < blocksDown; ++by) {
    for (int bx = 0; bx < blocksAcross; ++bx) {
      const std::uint8_t* block = blocks.data() + blockBytes * toSize(by * blocksAcross + bx);
      int alphas[16] = {};
      if (components == 4) decodeAlphas(block, alphas);
      Colour colours[16];
      decodeColours(block + (components == 4 ? 8 : 0), components == 4, colours);
      for (int i = 0; i < 16; ++i) {
        const int x = bx * 4 + i % 4;
        const int y = by * 4 + i / 4;
        if (x >= width || y >= height) continue;
        std::uint8_t* pixel = picture.pixels.data() + at(picture, x, y);
        pixel[0] = static_cast<std::uint8_t>(colours[i].r);
        pixel[1] = static_cast<std::uint8_t>(colours[i].g);
        pixel[2] = static_cast<std::uint8_t>(colours[i].b);
        if (components == 4) pixel[3] = static_cast<std::uint8_t>(alphas[i]);
      }
    }
  }
  return picture;
}

}  // namespace glimmerpane::test
