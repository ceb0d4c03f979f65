// SPDX-License-Identifier: MIT
#include "image/pixel_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// This checks agreement with the compiler's own macros and not one fixed answer, so it holds on
// little-endian and big-endian hosts alike.
TEST(PixelBuffer, HostByteOrderMatchesTheCompiler) {
  EXPECT_EQ(isBigEndianHost(), __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
}

TEST(PixelBuffer, SwapBytes16ExchangesTheTwoBytes) {
  std::uint16_t value = 0x1234;
  swapBytes16(&value);
  EXPECT_EQ(value, 0x3412);
}

// The count and stride are given apart from the buffer's length, so a row can stop before the end
// or use a stride too short to hold a byte 2.
struct SwapCase {
  const char* name;
  std::size_t stride;
  std::size_t pixelCount;
  Bytes before;
  Bytes after;
};

class SwapRedBlueTest : public testing::TestWithParam<SwapCase> {};

TEST_P(SwapRedBlueTest, ExchangesBytesZeroAndTwoOnly) {
  Bytes pixels = GetParam().before;
  swapRedBlue(pixels.data(), GetParam().pixelCount, GetParam().stride);
  // Comparing the whole buffer also catches a change to byte 1, to alpha or to pixels past the
  // count.
  EXPECT_EQ(pixels, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Strides, SwapRedBlueTest,
    testing::Values(
        SwapCase{"ThreeBytes", 3, 2, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        SwapCase{"FourBytesKeepAlpha", 4, 2, {1, 2, 3, 9, 4, 5, 6, 8}, {3, 2, 1, 9, 6, 5, 4, 8}},
        SwapCase{"CountStopsEarly", 3, 1, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 4, 5, 6}},
        SwapCase{"StrideBelowThreeTouchesNothing", 2, 3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}),
    [](const auto& row) { return row.param.name; });

// Three rows of two bytes swap rows 0 and 2 around row 1; four rows make two swaps and have no
// middle.
TEST(PixelBuffer, FlipRowsReversesRowsAndKeepsTheMiddleOne) {
  Bytes odd = {1, 1, 2, 2, 3, 3};
  ASSERT_TRUE(flipRows(odd.data(), 2, 3));
  EXPECT_EQ(odd, (Bytes{3, 3, 2, 2, 1, 1}));
  Bytes even = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(flipRows(even.data(), 2, 4));
  EXPECT_EQ(even, (Bytes{7, 8, 5, 6, 3, 4, 1, 2}));
  Bytes single = {1, 2, 3};
  ASSERT_TRUE(flipRows(single.data(), 3, 1));
  EXPECT_EQ(single, (Bytes{1, 2, 3}));
}

}  // namespace
