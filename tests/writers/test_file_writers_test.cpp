// SPDX-License-Identifier: MIT
// The writers' own faults that no reader test would show: a reader fed a wrong run code refuses
// or misreads the file, and the fault looks like the reader's.
#include "tests/writers/test_file_writers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace glimmerpane::test {
namespace {

struct PcxRunsCase {
  std::string name;
  Bytes bytes;
  std::size_t longestRun;  // 0: the writers' default, the format's longest run
  Bytes codes;
};

void PrintTo(const PcxRunsCase& c, std::ostream* out) {
  *out << c.name;
}

Bytes repeated(std::size_t count, std::uint8_t value) {
  return Bytes(count, value);
}

class PcxRunsWriterTest : public testing::TestWithParam<PcxRunsCase> {};

TEST_P(PcxRunsWriterTest, WritesTheseCodes) {
  const PcxRunsCase& c = GetParam();
  const Bytes codes =
      c.longestRun == 0 ? encodePcxRuns(c.bytes) : encodePcxRuns(c.bytes, c.longestRun);
  EXPECT_EQ(codes, c.codes);
}

// 0xC0 + 64 would be the code of an empty run, and a byte from 0xC0 on would read as a run code.
const PcxRunsCase kPcxRunsCases[] = {
    {"RunOf63IsOneCode", repeated(63, 7), 0, {0xFF, 7}},
    {"RunOf64EndsWithALiteral", repeated(64, 7), 0, {0xFF, 7, 7}},
    {"RunOf64HighBytesEndsWithARunOfOne", repeated(64, 0xC5), 0, {0xFF, 0xC5, 0xC1, 0xC5}},
    {"HighByteAloneIsARunOfOne", {0xC0, 0xBF}, 0, {0xC1, 0xC0, 0xBF}},
    {"LongestRunOneWritesEveryByteAlone", {7, 7, 0xD0, 0xD0}, 1, {7, 7, 0xC1, 0xD0, 0xC1, 0xD0}},
};

INSTANTIATE_TEST_SUITE_P(Codes, PcxRunsWriterTest, testing::ValuesIn(kPcxRunsCases),
                         [](const auto& row) { return row.param.name; });

TEST(PcxWriter, CodesEachPlaneLineOnItsOwn) {
  PcxImage image;
  image.header.planes = 2;
  image.header.bytesPerLine = 2;
  image.planeLines = {7, 7, 7, 7};
  std::size_t codes = 0;
  const Bytes file = encodePcx(image, &codes);
  EXPECT_EQ(Bytes(file.begin() + 128, file.end()), (Bytes{0xC2, 7, 0xC2, 7}));
  EXPECT_EQ(codes, 2u);
}

TEST(TgaWriter, RowByRowPacketsStopAtEveryRowEnd) {
  const Bytes tenEqualPixels = repeated(10, 9);
  Bytes out;
  EXPECT_EQ(appendTgaPackets(tenEqualPixels, 1, 5, TgaPacking::kRowByRow, out), 2u);
  EXPECT_EQ(out, (Bytes{0x84, 9, 0x84, 9}));
}

TEST(TgaWriter, SinglePixelPacketsMixBothKinds) {
  Bytes stored;
  for (int i = 0; i < 64; ++i) stored.push_back(static_cast<std::uint8_t>(i));
  Bytes out;
  EXPECT_EQ(appendTgaPackets(stored, 1, 8, TgaPacking::kSinglePixelMixed, out), 64u);
  ASSERT_EQ(out.size(), 128u);
  std::size_t runs = 0;
  for (std::size_t i = 0; i < out.size(); i += 2) {
    ASSERT_TRUE(out[i] == 0x00 || out[i] == 0x80) << "packet " << i / 2 << " holds one pixel";
    EXPECT_EQ(out[i + 1], stored[i / 2]);
    if (out[i] == 0x80) ++runs;
  }
  EXPECT_GT(runs, 0u);
  EXPECT_LT(runs, 64u);
}

}  // namespace
}  // namespace glimmerpane::test
