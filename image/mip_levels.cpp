// SPDX-License-Identifier: MIT
#include "image/mip_levels.h"

#include <algorithm>

#include "image/linear_light.h"
#include "image/pair_averages.h"

namespace glimmerpane::mip {
namespace {

// Where one output pixel (or row) takes its source pixels from, along one side.
struct Span {
  // Index of the first source pixel; sourceSpan counts from 0 and gives a `count` of 1, 2 or 3.
  int first;
  int count;
};

// Output pixel `out` of a side of `extent` source pixels: a pair, a single pixel where the side
// is 1, and the last three where the side is odd.
Span sourceSpan(int extent, int out) {
  if (extent == 1) return {0, 1};
  // A side of 5 has two outputs: 0 takes pixels 0 and 1, and 1 takes 2, 3 and 4. Without the third
  // pixel, pixel 4 would be dropped.
  const bool lastOfOdd = extent % 2 == 1 && out == extent / 2 - 1;
  return {2 * out, lastOfOdd ? 3 : 2};
}

// Output pixels that take a plain pair along a side of `extent`.
int pairedOutputs(int extent) {
  // The formula below would give -1 for a side of 1, which halveLevel would turn into a huge
  // unsigned pair count.
  if (extent == 1) return 0;
  // An odd side gives up its last output to the three-pixel span: 6 has 3 pairs, 5 has 1, and 3
  // has none.
  return extent / 2 - extent % 2;
}

// Any block of up to 3 x 3 source pixels: the edges of odd sides and levels one pixel high.
void averageBlock(const unsigned char* pixels, std::size_t rowBytes, int components, Span columns,
                  Span rows, unsigned char* out) {
  const int count = columns.count * rows.count;
  for (int k = 0; k < components; ++k) {
    int sum = 0;
    for (int y = rows.first; y < rows.first + rows.count; ++y) {
      const unsigned char* row = pixels + static_cast<std::size_t>(y) * rowBytes;
      for (int x = columns.first; x < columns.first + columns.count; ++x) {
        sum += row[static_cast<std::size_t>(x) * static_cast<std::size_t>(components) +
                   static_cast<std::size_t>(k)];
      }
    }
    // Adding half of `count`, which is 1 to 9, rounds to nearest: nine bytes summing to 14 give 18
    // / 9 = 2. For four pixels this equals the pair averager's (sum + 2) >> 2, so both paths
    // agree. In place, this write can only cover byte `k` of a pixel, which the later components
    // don't read.
    out[k] = static_cast<unsigned char>((sum + count / 2) / count);
  }
}

// averageBlock with red, green and blue summed as light.
void averageBlockInLinearLight(const float* lightOf, const unsigned char* pixels,
                               std::size_t rowBytes, int components, Span columns, Span rows,
                               unsigned char* out) {
  const int count = columns.count * rows.count;
  float light[3] = {0, 0, 0};
  int alpha = 0;
  for (int y = rows.first; y < rows.first + rows.count; ++y) {
    const unsigned char* pixel =
        pixels + static_cast<std::size_t>(y) * rowBytes +
        static_cast<std::size_t>(columns.first) * static_cast<std::size_t>(components);
    for (int x = 0; x < columns.count; ++x, pixel += components) {
      for (int k = 0; k < 3; ++k) light[k] += lightOf[pixel[k]];
      if (components == 4) alpha += pixel[3];
    }
  }
  // Written only after the whole block is summed, since `out` may lie on its first pixel. Half
  // black and half white gives light 0.5, coded as 188, where averaging the coded bytes gives 128.
  for (int k = 0; k < 3; ++k) out[k] = light::encodeSrgb(light[k] / static_cast<float>(count));
  if (components == 4) out[3] = static_cast<unsigned char>((alpha + count / 2) / count);
}

using LevelHalver = void (*)(const unsigned char*, int, int, int, unsigned char*);

void buildChainWith(LevelHalver halve, const unsigned char* pixels, int width, int height,
                    int components, unsigned char* chain) {
  const unsigned char* above = pixels;
  unsigned char* level = chain;
  for (int index = 1; index < levelCount(width, height); ++index) {
    // The halver gets the size of the level it reads and works out the next one itself. Halving a
    // rounded-down side again gives the same result as levelExtent from the full side, so the
    // sizes agree.
    halve(above, levelExtent(width, index - 1), levelExtent(height, index - 1), components, level);
    above = level;
    // These steps must match the sum in chainBytes. For 5 x 3 at 3 components, level 1 is 2 x 1 in
    // 6 bytes and level 2 starts at byte 6, 9 bytes in all.
    level += static_cast<std::size_t>(levelExtent(width, index)) *
             static_cast<std::size_t>(levelExtent(height, index)) *
             static_cast<std::size_t>(components);
  }
}

}  // namespace

int levelCount(int width, int height) {
  int levels = 1;
  // The longer side decides, as the shorter one waits at 1: 5 x 3 goes 5, 2, 1, so three levels.
  for (int side = std::max(width, height); side > 1; side /= 2) ++levels;
  return levels;
}

int levelExtent(int extent, int level) {
  // The shift rounds down and can reach 0 on the shorter side: 600 >> 10 is 0, held at 1.
  return std::max(1, extent >> level);
}

std::uint64_t chainBytes(int width, int height, int components) {
  std::uint64_t bytes = 0;
  for (int level = 1; level < levelCount(width, height); ++level) {
    // Each factor is widened before multiplying, so the product isn't formed in int.
    bytes += static_cast<std::uint64_t>(levelExtent(width, level)) *
             static_cast<std::uint64_t>(levelExtent(height, level)) *
             static_cast<std::uint64_t>(components);
  }
  return bytes;
}

void halveLevel(const unsigned char* pixels, int width, int height, int components,
                unsigned char* next) {
  const int nextWidth = levelExtent(width, 1);
  const int nextHeight = levelExtent(height, 1);
  const auto pixelBytes = static_cast<std::size_t>(components);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelBytes;
  const std::size_t nextRowBytes = static_cast<std::size_t>(nextWidth) * pixelBytes;
  const int pairs = pairedOutputs(width);
  // The plain 2 x 2 case, which covers all but the last row and column of every level.
  const PairAverager averagePairs = pairAveragerFor(pixelBytes);
  // Rows go from the top down, which in-place halving relies on: output rows then cover only
  // source rows already used.
  for (int y = 0; y < nextHeight; ++y) {
    const Span rows = sourceSpan(height, y);
    unsigned char* out = next + static_cast<std::size_t>(y) * nextRowBytes;
    int x = 0;
    if (rows.count == 2) {
      const unsigned char* row0 = pixels + static_cast<std::size_t>(rows.first) * rowBytes;
      averagePairs(row0, row0 + rowBytes, static_cast<std::size_t>(pairs), out);
      // The block loop finishes the row: nothing for an even width, the last output for an odd
      // one. Rows made from one or three source rows start it at 0 instead.
      x = pairs;
    }
    for (; x < nextWidth; ++x) {
      averageBlock(pixels, rowBytes, components, sourceSpan(width, x), rows,
                   out + static_cast<std::size_t>(x) * pixelBytes);
    }
  }
}

void buildChain(const unsigned char* pixels, int width, int height, int components,
                unsigned char* chain) {
  buildChainWith(halveLevel, pixels, width, height, components, chain);
}

void halveLevelInLinearLight(const unsigned char* pixels, int width, int height, int components,
                             unsigned char* next) {
  // The light path reads three colour bytes from every pixel, so smaller pixels would run into
  // their neighbours.
  if (components < 3) return halveLevel(pixels, width, height, components, next);
  const int nextWidth = levelExtent(width, 1);
  const int nextHeight = levelExtent(height, 1);
  const auto pixelBytes = static_cast<std::size_t>(components);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelBytes;
  const float* lightOf = light::lightOfCoded();
  for (int y = 0; y < nextHeight; ++y) {
    const Span rows = sourceSpan(height, y);
    unsigned char* out =
        next + static_cast<std::size_t>(y) * static_cast<std::size_t>(nextWidth) * pixelBytes;
    // Every output takes the block path here, because the pair averagers sum coded bytes, not
    // light.
    for (int x = 0; x < nextWidth; ++x, out += pixelBytes) {
      averageBlockInLinearLight(lightOf, pixels, rowBytes, components, sourceSpan(width, x), rows,
                                out);
    }
  }
}

void buildChainInLinearLight(const unsigned char* pixels, int width, int height, int components,
                             unsigned char* chain) {
  buildChainWith(halveLevelInLinearLight, pixels, width, height, components, chain);
}

}  // namespace glimmerpane::mip
