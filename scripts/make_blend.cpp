// SPDX-License-Identifier: MIT
// Writes the demo's picture: a 256 x 256 32-bit TGA whose alpha fades from an opaque centre to
// clear corners, with an upward arrow and a bar along the top edge so that a picture drawn
// upside down or mirrored is seen at once.
//
//   glimmerpane-make-blend OUTPUT.tga
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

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

void put16(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

std::vector<std::uint8_t> encodeTga() {
  std::vector<std::uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0};
  put16(out, 0);
  put16(out, 0);
  put16(out, kSize);
  put16(out, kSize);
  out.push_back(32);
  out.push_back(0x08);  // eight alpha bits, bottom row stored first
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const Rgba p = pixelAt(x, y);
      out.insert(out.end(), {p.b, p.g, p.r, p.a});
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.tga\n", argv[0]);
    return 2;
  }
  const std::vector<std::uint8_t> bytes = encodeTga();
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
