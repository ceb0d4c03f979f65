// SPDX-License-Identifier: MIT
#include "image/mip_levels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/texel_checks.h"

namespace glimmerpane::test {
namespace {

struct ChainShape {
  int width;
  int height;
  int levels;
  std::uint64_t rgbaChainBytes;
};

TEST(MipLevelsTest, ChainsRunDownToOnePixel) {
  const ChainShape shapes[] = {
      {1, 1, 1, 0},
      {2, 1, 2, 4},
      {3, 5, 3, 4 * (1 * 2 + 1)},
      {1, 9, 4, 4 * (4 + 2 + 1)},
      {257, 129, 9, 4 * (128 * 64 + 64 * 32 + 32 * 16 + 16 * 8 + 8 * 4 + 4 * 2 + 2 + 1)},
      {1000, 600, 10,
       4 * (500 * 300 + 250 * 150 + 125 * 75 + 62 * 37 + 31 * 18 + 15 * 9 + 7 * 4 + 3 * 2 + 1)},
  };
  for (const ChainShape& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
    EXPECT_EQ(mip::levelCount(shape.width, shape.height), shape.levels);
    EXPECT_EQ(mip::chainBytes(shape.width, shape.height, 4), shape.rgbaChainBytes);
    EXPECT_EQ(mip::levelExtent(shape.width, shape.levels - 1), 1);
    EXPECT_EQ(mip::levelExtent(shape.height, shape.levels - 1), 1);
  }
}

struct HalvingCase {
  const char* name;
  Picture above;
  Picture expected;
};

TEST(MipLevelsTest, HalvingAveragesEverySourcePixelOnce) {
  const HalvingCase cases[] = {
      // (1 + 2 + 3 + 4 + 2) / 4 rounds to nearest: 2.5 becomes 3.
      {"2 x 2 grey", {2, 2, 1, {1, 2, 3, 4}}, {1, 1, 1, {3}}},
      {"2 x 2 rgb",
       {2, 2, 3, {0, 10, 255, 2, 10, 255, 4, 20, 255, 6, 20, 254}},
       {1, 1, 3, {3, 15, 255}}},
      // An odd side's last three pixels make its last output pixel.
      {"5 x 1", {5, 1, 1, {10, 20, 30, 40, 60}}, {2, 1, 1, {15, 43}}},
      {"1 x 3", {1, 3, 1, {10, 20, 40}}, {1, 1, 1, {23}}},
      {"3 x 3", {3, 3, 1, {0, 0, 0, 0, 9, 0, 0, 0, 81}}, {1, 1, 1, {10}}},
      // Rows are halved as well as columns: the top row of three joins the middle one.
      {"2 x 3 rgba",
       {2, 3, 4, {0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 99, 0, 99, 0, 99, 0, 99, 0}},
       {1, 1, 4, {37, 4, 37, 4}}},
      {"4 x 2 grey", {4, 2, 1, {0, 4, 100, 100, 8, 4, 0, 1}}, {2, 1, 1, {4, 50}}},
  };
  for (const HalvingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes next(c.expected.pixels.size() + 1, 0xEE);
    mip::halveLevel(c.above.pixels.data(), c.above.width, c.above.height, c.above.components,
                    next.data());
    EXPECT_EQ(next.back(), 0xEE) << "wrote past the level";
    next.pop_back();
    EXPECT_EQ(next, c.expected.pixels);
  }
}

// The filter's fast interior and its edges together give what the plain reference does, on every
// level, for the sides the texture tests use and for one-pixel-wide pictures.
TEST(MipLevelsTest, ChainsMatchThePlainBoxChain) {
  const int sizes[][2] = {{1, 1}, {3, 5}, {257, 129}, {7, 1}, {1, 9}, {64, 64}, {33, 2}};
  for (const auto& size : sizes) {
    for (const int components : {1, 3, 4, 2}) {
      SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]) + " x " +
                   std::to_string(components));
      const Picture level0 = makePhotoLike(size[0], size[1], components, 7);
      const std::vector<Picture> expected = boxChain(level0);
      Bytes chain(mip::chainBytes(size[0], size[1], components) + 1, 0xEE);
      mip::buildChain(level0.pixels.data(), size[0], size[1], components, chain.data());
      EXPECT_EQ(chain.back(), 0xEE) << "wrote past the chain";
      Bytes expectedChain;
      for (std::size_t level = 1; level < expected.size(); ++level) {
        expectedChain.insert(expectedChain.end(), expected[level].pixels.begin(),
                             expected[level].pixels.end());
      }
      chain.pop_back();
      ASSERT_EQ(static_cast<int>(expected.size()), mip::levelCount(size[0], size[1]));
      EXPECT_EQ(chain, expectedChain);
    }
  }
}

}  // namespace
}  // namespace glimmerpane::test
