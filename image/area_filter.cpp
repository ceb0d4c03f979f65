// SPDX-License-Identifier: MIT
#include "image/area_filter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "image/linear_light.h"

namespace glimmerpane::area {
namespace {

// The source pixels each output pixel of one side covers, and the share of each, flattened so
// that one side needs three allocations whatever its length.
struct Taps {
  // The three vectors below hold one entry per output pixel; its weights are the count entries of
  // weights that start at offset.
  std::vector<int> first;
  std::vector<int> count;
  std::vector<std::size_t> offset;
  std::vector<float> weights;
};

// Maps each output pixel to the span [begin, end) of the source and weights each source pixel by
// its overlap with it. From 5 pixels to 2 the scale is 2.5: output 0 takes pixels 0 to 2 with
// weights 0.4, 0.4 and 0.2, output 1 takes pixels 2 to 4 with 0.2, 0.4 and 0.4, so pixel 2 is
// shared. The target must be at least 1.
Taps tapsOf(int source, int target) {
  Taps taps;
  taps.first.resize(static_cast<std::size_t>(target));
  taps.count.resize(static_cast<std::size_t>(target));
  taps.offset.resize(static_cast<std::size_t>(target));
  const double scale = static_cast<double>(source) / target;
  for (int out = 0; out < target; ++out) {
    const double begin = out * scale;
    // The last span ends exactly at the source's edge, whatever rounding the product would bring.
    const double end = out + 1 == target ? source : (out + 1) * scale;
    const int first = static_cast<int>(std::floor(begin));
    const int last = std::min(source, static_cast<int>(std::ceil(end)));
    const auto index = static_cast<std::size_t>(out);
    taps.first[index] = first;
    taps.count[index] = last - first;
    taps.offset[index] = taps.weights.size();
    for (int pixel = first; pixel < last; ++pixel) {
      const double covered = std::min<double>(end, pixel + 1) - std::max<double>(begin, pixel);
      // Dividing by the span's length makes the weights sum to 1 but for rounding, so a flat area
      // keeps its value.
      taps.weights.push_back(static_cast<float>(covered / (end - begin)));
    }
  }
  return taps;
}

// Adds one source row into the running sums, which stay in coded units, or hold light for the
// first three components when lightComponents is not 0.
void addWeightedRow(const unsigned char* row, std::size_t rowBytes, std::size_t pixelBytes,
                    int lightComponents, float weight, float* sums) {
  if (lightComponents == 0) {
    for (std::size_t i = 0; i < rowBytes; ++i) sums[i] += weight * static_cast<float>(row[i]);
    return;
  }
  const float* lightOf = light::lightOfCoded();
  for (std::size_t pixel = 0; pixel < rowBytes; pixel += pixelBytes) {
    for (std::size_t k = 0; k < 3; ++k) sums[pixel + k] += weight * lightOf[row[pixel + k]];
    if (pixelBytes == 4) sums[pixel + 3] += weight * static_cast<float>(row[pixel + 3]);
  }
}

// Adding a half before the cast truncates rounds to nearest: 66.6 becomes 67.
unsigned char roundedByte(float value) {
  return static_cast<unsigned char>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

}  // namespace

Extent fitWithin(int width, int height, int cap) {
  if (width <= cap && height <= cap) return {width, height};
  const auto shorterOf = [cap](int shorter, int longer) {
    // Half the divisor is added to round: 300 x 200 with a cap of 100 gives (20000 + 150) / 300 =
    // 67. The product is taken in long long because it can exceed an int.
    const long long scaled = (static_cast<long long>(shorter) * cap + longer / 2) / longer;
    return static_cast<int>(std::max(1LL, scaled));
  };
  if (width >= height) return {cap, shorterOf(height, width)};
  return {shorterOf(width, height), cap};
}

// Filters in two passes per output row: source rows are first blended vertically into sums, then
// sums is blended horizontally into pixels.
void scaleDown(const unsigned char* pixels, int width, int height, int components, Extent to,
               bool linearLight, unsigned char* out) {
  const Taps columns = tapsOf(width, to.width);
  const Taps rows = tapsOf(height, to.height);
  const auto pixelBytes = static_cast<std::size_t>(components);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelBytes;
  // Components below this one are light; the rest (alpha, grey) are averaged as they are.
  const int lightComponents = linearLight && components >= 3 ? 3 : 0;
  // One row at the full source width is enough, since each output row is finished before the next
  // begins.
  std::vector<float> sums(rowBytes);
  for (int y = 0; y < to.height; ++y) {
    const auto outRow = static_cast<std::size_t>(y);
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (int tap = 0; tap < rows.count[outRow]; ++tap) {
      const float weight = rows.weights[rows.offset[outRow] + static_cast<std::size_t>(tap)];
      const unsigned char* row =
          pixels + static_cast<std::size_t>(rows.first[outRow] + tap) * rowBytes;
      addWeightedRow(row, rowBytes, pixelBytes, lightComponents, weight, sums.data());
    }
    unsigned char* target = out + outRow * static_cast<std::size_t>(to.width) * pixelBytes;
    for (int x = 0; x < to.width; ++x) {
      const auto outColumn = static_cast<std::size_t>(x);
      for (int k = 0; k < components; ++k) {
        // Light is encoded back to sRGB only after both passes, so no rounding to bytes happens in
        // between.
        float value = 0;
        for (int tap = 0; tap < columns.count[outColumn]; ++tap) {
          const auto source = static_cast<std::size_t>(columns.first[outColumn] + tap);
          value += columns.weights[columns.offset[outColumn] + static_cast<std::size_t>(tap)] *
                   sums[source * pixelBytes + static_cast<std::size_t>(k)];
        }
        *target++ = k < lightComponents ? light::encodeSrgb(value) : roundedByte(value);
      }
    }
  }
}

}  // namespace glimmerpane::area
