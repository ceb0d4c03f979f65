// SPDX-License-Identifier: MIT
#include "tests/texel_checks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "tests/block_decoder.h"

namespace glimmerpane::test {
namespace {

// Makes repeatable test pictures and computes from them what textures are measured against. A
// Picture is one packed array, which the generator and the box filter both address through at.
// boxChain applies boxHalved level after level, and footprint picks the source pixels of each
// output pixel. decodedPicture turns compressed blocks back into a Picture that psnr can score,
// and tgaOfPicture wraps a picture as a file.
std::size_t toSize(int value) {
  return static_cast<std::size_t>(value);
}

// Index of the pixel's first component; callers add the component number. With width 5 and 3
// components, pixel (2, 1) starts at (5 + 2) * 3 = 21.
std::size_t at(const Picture& picture, int x, int y) {
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
          static_cast<std::size_t>(x)) *
         static_cast<std::size_t>(picture.components);
}

// The source pixels output pixel `out` of a side of `extent` covers: [first, last].
void footprint(int extent, int out, int* first, int* last) {
  // A side of 5 has 2 outputs, covering 0 to 1 and 2 to 4; a side of 1 keeps one output, covering
  // 0 to 0.
  const int outputs = std::max(1, extent / 2);
  *first = extent == 1 ? 0 : 2 * out;
  *last = out == outputs - 1 ? extent - 1 : 2 * out + 1;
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
        // Unsigned arithmetic wraps, so the sequence repeats for a seed. Alpha uses up a step too,
        // so colour noise differs between 3 and 4 components.
        noise = noise * 1664525u + 1013904223u;
        double value = 0;
        if (k == 3) {
          value = 255 * (0.5 + 0.45 * std::sin(3.1 * u + 2.3 * v + seed));
        } else {
          // The top three bits less 4 give noise of -4 to 3, so colour stays within about 24 to
          // 231 and the clamp does not flatten it.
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
        // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
        next.pixels[at(next, x, y) + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>((sum + count / 2) / count);
      }
    }
  }
  return next;
}

std::vector<Picture> boxChain(const Picture& level0) {
  std::vector<Picture> chain = {level0};
  // A side that reaches 1 stays there while the other shrinks: 5 x 2, 2 x 1, 1 x 1.
  while (chain.back().width > 1 || chain.back().height > 1)
    chain.push_back(boxHalved(chain.back()));
  return chain;
}

double psnr(const Picture& a, const Picture& b, int first, int count) {
  return psnr(a.pixels, b.pixels, a.components, first, count);
}

Picture decodedPicture(const Bytes& blocks, int width, int height, int components) {
  const std::size_t blockBytes = components == 4 ? 16 : 8;
  const std::size_t needed = blockBytes * toSize((width + 3) / 4) * toSize((height + 3) / 4);
  // Partial blocks count as whole, so 5 x 4 with 3 components needs 16 bytes; surplus bytes are
  // accepted.
  if (blocks.size() < needed) return {};
  return {width, height, components, decodeBlocks(blocks.data(), width, height, components)};
}

Bytes tgaOfPicture(const Picture& picture) {
  TgaImage image;
  image.header.width = static_cast<std::uint16_t>(picture.width);
  image.header.height = static_cast<std::uint16_t>(picture.height);
  image.header.pixelDepth = static_cast<std::uint8_t>(picture.components * 8);
  image.pixels = picture.pixels;
  // With fewer components, i + 2 would fall outside the pixel.
  if (picture.components >= 3) {
    for (std::size_t i = 0; i < image.pixels.size();
         i += static_cast<std::size_t>(picture.components)) {
      std::swap(image.pixels[i], image.pixels[i + 2]);
    }
  }
  return encodeTga(image);
}

}  // namespace glimmerpane::test
