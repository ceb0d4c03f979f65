// SPDX-License-Identifier: MIT
// The readers' shared input type at the edges of its contract, where the input-type fuzzer
// found it breaking its promises: each row runs a few operations on a small file, and on the
// same bytes in memory, and states what the last one gives and whether the failure flag is then
// set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "image/byte_cursor.h"
#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

struct CursorCase {
  std::string name;
  std::size_t fileBytes;
  std::function<std::uint64_t(ByteCursor&)> run;  // returns what the last operation gave
  std::uint64_t expected;
  bool failedAfter;
};

void PrintTo(const CursorCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<CursorCase> cursorCases() {
  return {
      // The header promises 0 for every value read once the flag is set, even while bytes are
      // still buffered.
      {"ByteReadAfterAFailureIsZero", 10,
       [](ByteCursor& in) {
         in.skip(8);
         in.u32le();  // only 2 bytes are left
         return std::uint64_t{in.u8()};
       },
       0, true},
      // The offset of a skip near 2^64 wrapped around and moved the cursor back instead.
      {"SkipOfNearly2To64Fails", 100,
       [](ByteCursor& in) {
         in.u8();
         return std::uint64_t{in.skip(std::numeric_limits<std::uint64_t>::max())};
       },
       0, true},
      // A file is read a block as it opens; one that ends inside that block takes its size from
      // the read, and a longer one from its end. Byte k of each file is k + 1, truncated.
      {"LastByteOfAFileShorterThanTheBlock", ByteCursor::kBlockBytes - 1,
       [](ByteCursor& in) {
         in.skip(ByteCursor::kBlockBytes - 2);
         return std::uint64_t{in.u8()} + in.remaining();
       },
       0xFF, false},
      {"ByteAfterAFileOfOneBlockFails", ByteCursor::kBlockBytes,
       [](ByteCursor& in) {
         in.skip(ByteCursor::kBlockBytes - 1);
         in.u8();
         return std::uint64_t{in.u8()};
       },
       0, true},
      {"WordAcrossTheFirstBlockEdge", ByteCursor::kBlockBytes + 1,
       [](ByteCursor& in) {
         in.skip(ByteCursor::kBlockBytes - 1);
         return std::uint64_t{in.u16le()} + in.remaining();
       },
       0x0100, false},
  };
}

class InputFileTest : public testing::TestWithParam<CursorCase> {};

TEST_P(InputFileTest, KeepsItsContract) {
  const CursorCase& c = GetParam();
  Bytes file(c.fileBytes);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i + 1);
  TempDir dir;
  FileBlocks blocks(dir.write("input.bin", file).c_str());
  ASSERT_TRUE(blocks.isOpen());
  ByteCursor fromFile(blocks);
  EXPECT_EQ(c.run(fromFile), c.expected);
  EXPECT_EQ(fromFile.failed(), c.failedAfter);
  ByteCursor fromMemory(file.data(), file.size());
  EXPECT_EQ(c.run(fromMemory), c.expected);
  EXPECT_EQ(fromMemory.failed(), c.failedAfter);
}

INSTANTIATE_TEST_SUITE_P(Edges, InputFileTest, testing::ValuesIn(cursorCases()),
                         [](const auto& row) { return row.param.name; });

// A caller that will look at a file's end has it kept as the file opens. Peeks at the end, at a
// stretch that starts before it and at the file's start agree with the bytes, whatever was kept,
// and the reads that follow a peek go on from where they were.
TEST(InputFile, PeeksAtTheEndKeptAsTheFileOpens) {
  TempDir dir;
  for (const std::size_t size :
       {std::size_t{40}, ByteCursor::kBlockBytes + 30, 3 * ByteCursor::kBlockBytes + 7}) {
    Bytes file(size);
    for (std::size_t i = 0; i < size; ++i) file[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::string path = dir.write("end" + std::to_string(size), file);
    for (const std::size_t kept : {std::size_t{0}, std::size_t{18}, FileBlocks::kMaxTailBytes}) {
      FileBlocks blocks(path.c_str(), kept);
      ASSERT_TRUE(blocks.isOpen());
      ByteCursor in(blocks);
      in.skip(5);
      for (const std::size_t back : {std::size_t{18}, std::size_t{40}, std::size_t{1}}) {
        unsigned char peeked[40] = {};
        ASSERT_TRUE(in.peekAt(size - back, peeked, back)) << size << " " << kept << " " << back;
        EXPECT_TRUE(std::equal(peeked, peeked + back, file.data() + (size - back)))
            << size << " " << kept << " " << back;
      }
      EXPECT_EQ(in.u8(), file[5]) << size << " " << kept;
      EXPECT_EQ(blocks.size(), size);
    }
  }
}

}  // namespace
}  // namespace glimmerpane::test
