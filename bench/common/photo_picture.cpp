// SPDX-License-Identifier: MIT
#include "bench/common/photo_picture.h"

#include <algorithm>
#include <cstdint>

namespace glimmerpane::bench {
namespace {

// Six levels per channel make 216 colours, which fit one palette.
constexpr int kLevels = 6;
// Channel values are 16-bit fixed point while they are made.
constexpr std::int64_t kOne = 65536;
// The smooth field is interpolated over a lattice of this many cells across the picture, so a
// channel crosses a few levels from one side to the other, as light does over a scene.
constexpr int kCellsAcross = 6;
// The grain, at most about a quarter of a level either way: it makes pixels near a level's edge
// flicker between two levels, which is where the short packets come from. Chosen so that 24-bit
// run-length packets cover 3 to 4 pixels on average and the file keeps 0.5 to 0.6 of its raw size.
constexpr std::int64_t kGrain = 3072;

// A well-mixed 32-bit hash of a lattice point or pixel, so that the picture is the same on every
// run and every machine.
std::uint32_t hashPoint(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
  std::uint32_t h = (x * 0x9E3779B1u) ^ ((y + 0x7F4A7C15u) * 0x85EBCA77u) ^ (salt * 0xC2B2AE3Du);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// 3t^2 - 2t^3 for t in [0, kOne]: the lattice's interpolation weight, flat at both ends, so that
// no crease shows along the cell edges.
std::int64_t smoothStep(std::int64_t t) {
  return t * t / kOne * (3 * kOne - 2 * t) / kOne;
}

std::int64_t latticeValue(int i, int j, int channel) {
  return hashPoint(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j),
                   static_cast<std::uint32_t>(channel)) &
         0xFFFF;
}

// A smooth value in [0, kOne) for one channel: random lattice values blended across each cell.
std::int64_t smoothValue(int x, int y, int cell, int channel) {
  const int i = x / cell, j = y / cell;
  const std::int64_t sx = smoothStep(std::int64_t{x % cell} * kOne / cell);
  const std::int64_t sy = smoothStep(std::int64_t{y % cell} * kOne / cell);
  const std::int64_t top =
      latticeValue(i, j, channel) * (kOne - sx) + latticeValue(i + 1, j, channel) * sx;
  const std::int64_t bottom =
      latticeValue(i, j + 1, channel) * (kOne - sx) + latticeValue(i + 1, j + 1, channel) * sx;
  return (top / kOne * (kOne - sy) + bottom / kOne * sy) / kOne;
}

std::int64_t grainAt(int x, int y, int channel) {
  const std::uint32_t h = hashPoint(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                    static_cast<std::uint32_t>(channel + kLevels));
  return static_cast<std::int64_t>(h % (2 * kGrain + 1)) - kGrain;
}

int levelAt(int x, int y, int cell, int channel) {
  const std::int64_t value = smoothValue(x, y, cell, channel) + grainAt(x, y, channel);
  return static_cast<int>(std::clamp<std::int64_t>(value * kLevels / kOne, 0, kLevels - 1));
}

// Index (red level x 6 + green level) x 6 + blue level. Alpha falls with the blue level, so that
// 32-bit files carry a real alpha channel that changes exactly where the colour does.
void fillColours(Picture* picture) {
  constexpr int kStep = 255 / (kLevels - 1);
  for (int index = 0; index < kLevels * kLevels * kLevels; ++index) {
    unsigned char* entry = picture->colours.data() + index * 4;
    const int blue = index % kLevels;
    entry[0] = static_cast<unsigned char>(index / (kLevels * kLevels) * kStep);
    entry[1] = static_cast<unsigned char>(index / kLevels % kLevels * kStep);
    entry[2] = static_cast<unsigned char>(blue * kStep);
    entry[3] = static_cast<unsigned char>(255 - blue * 24);
  }
}

}  // namespace

Picture makePhotoPicture(int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const int cell = std::max(1, width / kCellsAcross);
  unsigned char* out = picture.indices.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int index = 0;
      for (int channel = 0; channel < 3; ++channel) {
        index = index * kLevels + levelAt(x, y, cell, channel);
      }
      *out++ = static_cast<unsigned char>(index);
    }
  }
  fillColours(&picture);
  return picture;
}

}  // namespace glimmerpane::bench
