// SPDX-License-Identifier: MIT
// Writes the demo's picture: a 256 x 256 32-bit TGA whose alpha fades from an opaque centre to
// clear corners, with an upward arrow and a bar along the top edge so that a picture drawn
// upside down or mirrored is seen at once.
//
//   glimmerpane-make-blend OUTPUT.tga
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/writers/test_file_writers.h"

namespace {

constexpr int kSize = 256;

struct Rgba {
  std::uint8_t r, g, b, a;
};

std::uint8_t clampByte(double value) {
  if (value < 0) return 0;
  if (value > 255) return 255;
  return static_cast<std::uint8_t>(value);
}

// x grows to the right and y grows upwards, both from 0 to kSize - 1.
bool insideArrow(int x, int y) {
  const int shaftHalfWidth = 14;
  const int centre = 96;  // left of the middle, so a mirrored picture shows too
  if (y >= 40 && y < 150 && std::abs(x - centre) <= shaftHalfWidth) return true;
  const int headHeight = 60;
  const int headTop = 210;
  const int fromTop = headTop - y;
  return y >= 150 && fromTop >= 0 && std::abs(x - centre) <= fromTop * 50 / headHeight;
}

Rgba pixelAt(int x, int y) {
  const double u = x / double(kSize - 1);
  const double v = y / double(kSize - 1);
  Rgba p{clampByte(40 + 200 * u), clampByte(60 + 160 * v), clampByte(220 - 150 * u), 255};
  if (insideArrow(x, y)) p = {250, 250, 240, 255};
  if (y >= kSize - 24) p = {255, 210, 0, 255};
  const double dx = u - 0.5;
  const double dy = v - 0.5;
  const double distance = std::sqrt(dx * dx + dy * dy) / std::sqrt(0.5);
  p.a = clampByte(255 * (1.15 - distance));
  return p;
}

glimmerpane::test::Bytes encodeBlend() {
  glimmerpane::test::TgaImage image;
  image.header.width = kSize;
  image.header.height = kSize;
  image.header.pixelDepth = 32;
  image.header.descriptor = 0x08;  // eight alpha bits, bottom row stored first
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const Rgba p = pixelAt(x, y);
      image.pixels.insert(image.pixels.end(), {p.b, p.g, p.r, p.a});
    }
  }
  return glimmerpane::test::encodeTga(image);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.tga\n", argv[0]);
    return 2;
  }
  if (!glimmerpane::test::writeBytesToFile(encodeBlend(), argv[1])) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
