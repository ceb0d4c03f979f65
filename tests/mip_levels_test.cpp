// SPDX-License-Identifier: MIT
#include "image/mip_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "image/area_filter.h"
#include "tests/kernel_sets.h"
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

void expectHalvedInPlace(const Picture& level0, const std::vector<Picture>& expected) {
  Bytes pixels = level0.pixels;
  for (std::size_t level = 1; level < expected.size(); ++level) {
    const Picture& above = expected[level - 1];
    mip::halveLevel(pixels.data(), above.width, above.height, above.components, pixels.data());
    const Bytes& want = expected[level].pixels;
    ASSERT_TRUE(std::equal(want.begin(), want.end(), pixels.begin())) << "level " << level;
  }
}

class MipChainKernels : public testing::TestWithParam<KernelSet> {
 protected:
  void SetUp() override { useOnlyKernelsUpTo(GetParam()); }
  void TearDown() override { useEveryKernelSetAgain(); }
};

// The filter's fast interior and its edges together give what the plain reference does, on every
// level, for the sides the texture tests use and for one-pixel-wide pictures, with every kernel
// set, into separate room and in place.
TEST_P(MipChainKernels, ChainsMatchThePlainBoxChain) {
  const int sizes[][2] = {{1, 1}, {3, 5}, {257, 129}, {7, 1}, {1, 9}, {64, 64}, {33, 2}, {20, 3}};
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
      expectHalvedInPlace(level0, expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, MipChainKernels, testing::ValuesIn(kEveryKernelSet),
                         [](const auto& row) { return std::string(kernelSetName(row.param)); });

// Halving in place, as the encoder does, level after level over the start of the picture, gives
// each level as halving into separate room does, and leaves the rest of the picture alone.
TEST(MipLevelsTest, LinearLightHalvesInPlaceAsIntoSeparateRoom) {
  for (const int components : {3, 4}) {
    const Picture level0 = makePhotoLike(33, 7, components, 3);
    Bytes separate(std::size_t{16} * 3 * static_cast<std::size_t>(components));
    mip::halveLevelInLinearLight(level0.pixels.data(), 33, 7, components, separate.data());
    Bytes inPlace = level0.pixels;
    mip::halveLevelInLinearLight(inPlace.data(), 33, 7, components, inPlace.data());
    EXPECT_TRUE(std::equal(separate.begin(), separate.end(), inPlace.begin())) << components;
    EXPECT_TRUE(std::equal(inPlace.begin() + static_cast<std::ptrdiff_t>(separate.size()),
                           inPlace.end(),
                           level0.pixels.begin() + static_cast<std::ptrdiff_t>(separate.size())));
  }
}

double lightOf(int coded) {
  const double c = coded / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int codedOf(double light) {
  const double c = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
  return static_cast<int>(std::lround(c * 255));
}

// Colour averaged as light, over the three pixels of an odd side too; alpha as it is.
TEST(MipLevelsTest, LinearLightAveragesColourAsLightAndAlphaAsItIs) {
  const Bytes pixels = {0, 10, 255, 0, 255, 200, 0, 255, 40, 90, 255, 7,  // bottom row
                        0, 10, 255, 0, 255, 200, 0, 255, 40, 90, 255, 7};
  Bytes next(4);
  mip::halveLevelInLinearLight(pixels.data(), 3, 2, 4, next.data());
  const int channels[3][3] = {{0, 255, 40}, {10, 200, 90}, {255, 0, 255}};
  for (int k = 0; k < 3; ++k) {
    const double light =
        (lightOf(channels[k][0]) + lightOf(channels[k][1]) + lightOf(channels[k][2])) / 3;
    EXPECT_EQ(next[static_cast<std::size_t>(k)], codedOf(light)) << k;
  }
  EXPECT_EQ(next[3], (0 + 255 + 7 + 1) / 3);
}

struct FitCase {
  int width, height, cap;
  int fittedWidth, fittedHeight;
};

TEST(AreaFilterTest, FittingKeepsTheAspectAndAtLeastOnePixel) {
  const FitCase cases[] = {{40, 10, 8, 8, 2}, {10, 40, 8, 2, 8},         {5, 5, 8, 5, 5},
                           {8, 8, 8, 8, 8},   {300, 200, 256, 256, 171}, {1000, 3, 10, 10, 1}};
  for (const FitCase& c : cases) {
    const area::Extent fitted = area::fitWithin(c.width, c.height, c.cap);
    EXPECT_EQ(fitted.width, c.fittedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(fitted.height, c.fittedHeight) << c.width << "x" << c.height;
  }
}

// Three pixels into two: each output takes one whole pixel and half of the middle one, along
// either side; in linear light a black and a white pixel make 188, not 128.
TEST(AreaFilterTest, PartlyCoveredPixelsCountByTheirShare) {
  const Bytes row = {0, 90, 210};
  Bytes out(2);
  area::scaleDown(row.data(), 3, 1, 1, {2, 1}, false, out.data());
  EXPECT_EQ(out, (Bytes{30, 170}));
  area::scaleDown(row.data(), 1, 3, 1, {1, 2}, false, out.data());
  EXPECT_EQ(out, (Bytes{30, 170}));
  const Bytes blackWhite = {0, 0, 0, 255, 255, 255};
  Bytes grey(3);
  area::scaleDown(blackWhite.data(), 2, 1, 3, {1, 1}, true, grey.data());
  EXPECT_EQ(grey, (Bytes{188, 188, 188}));
  area::scaleDown(blackWhite.data(), 2, 1, 3, {1, 1}, false, grey.data());
  EXPECT_EQ(grey, (Bytes{128, 128, 128}));
}

}  // namespace
}  // namespace glimmerpane::test
