// SPDX-License-Identifier: MIT
// Input that cannot seek: pipes and FIFOs are read whole into memory and then decoded as memory
// input. The same bytes from a regular file, from memory and through a pipe give the same
// result for every format, small and across many blocks; a cut stream is truncated; the probes
// read streams too; and reading stops once a stream passes its limit. decodeFile also runs every
// small file of the other tests through a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "image/byte_cursor.h"
#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

struct StreamCase {
  std::string name;
  SampleFile file;
  ImageReader reader;
};

void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<StreamCase> streamCases() {
  return {
      {"TgaSmall", writeTga({10, 4, 23, 12, false, 0, 0, 3}), &loadTGA},
      {"TgaManyBlocks", writeTga({2, 3, 397, 300, true}), &loadTGA},
      {"TgaIndexedManyBlocks", writeTga({9, 3, 397, 900, false, 0, 0, 40}), &loadTGA},
      {"BmpSmall", writeBmp({5, 4, 8, false}), &loadBMP},
      {"BmpManyBlocks", writeBmp({397, -300, 32}), &loadBMP},
      {"PcxSmall", writePcx({5, 4, 1}), &loadPCX},
      {"PcxManyBlocks", writePcx({397, 300, 3, 0, PcxSample::Palette::kNone, 20}), &loadPCX},
      {"PcxPaletteManyBlocks", writePcx({397, 600, 1}), &loadPCX},
  };
}

std::string endingOf(ImageReader reader) {
  return reader == &loadTGA ? ".tga" : reader == &loadBMP ? ".bmp" : ".pcx";
}

class StreamTest : public testing::TestWithParam<StreamCase> {};

// decodeFile compares the file with its bytes from memory and (up to 1 MiB) through a pipe; here
// the pipe is compared with the file once more, whatever its size.
TEST_P(StreamTest, GivesWhatTheFileAndMemoryGive) {
  const StreamCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write(c.name + endingOf(c.reader), c.file.bytes);
  const DecodeResult file = decodeFile(c.reader, path);
  ASSERT_EQ(file.status, 1) << file.printed;
  std::string pipe;
  const DecodeResult piped = decodeThroughPipe(c.reader, c.file.bytes, &pipe);
  EXPECT_EQ(piped.status, 1) << piped.printed;
  EXPECT_EQ(piped.reason, "");
  EXPECT_EQ(piped.width, file.width);
  EXPECT_EQ(piped.height, file.height);
  EXPECT_EQ(piped.components, file.components);
  EXPECT_TRUE(piped.pixels == file.pixels);
}

TEST_P(StreamTest, CutShortIsTruncated) {
  const StreamCase& c = GetParam();
  Bytes cut = c.file.bytes;
  cut.resize(c.file.imageEnd - 1);
  std::string pipe;
  const DecodeResult piped = decodeThroughPipe(c.reader, cut, &pipe);
  expectRefusal(piped, "[ERROR] The file %s is truncated\n", pipe);
  EXPECT_EQ(piped.reason + "\n", piped.printed);
}

TEST_P(StreamTest, IsProbedByNameAndByContent) {
  const StreamCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write(c.name + endingOf(c.reader), c.file.bytes);
  int width = 0, height = 0, components = 0;
  ASSERT_EQ(probeImage(path.c_str(), &width, &height, &components), 1);
  ImageInfo fromFile;
  ASSERT_EQ(probeImageContent(path.c_str(), ImageOptions(), &fromFile), 1);

  // A pipe's name has no ending, so the probe by name is given a FIFO named like the file.
  const std::string fifo = dir.file("fifo" + endingOf(c.reader));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { writeBytesToFile(c.file.bytes, fifo); });
  int w = 0, h = 0, comp = 0;
  EXPECT_EQ(probeImage(fifo.c_str(), &w, &h, &comp), 1) << imageFailureReason();
  writer.join();
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  EXPECT_EQ(comp, components);

  PipeFeed feed(c.file.bytes);
  ImageInfo fromPipe;
  EXPECT_EQ(probeImageContent(feed.path().c_str(), ImageOptions(), &fromPipe), 1);
  EXPECT_EQ(fromPipe.format, fromFile.format);
  EXPECT_EQ(fromPipe.width, width);
  EXPECT_EQ(fromPipe.height, height);
  EXPECT_EQ(fromPipe.components, components);
  EXPECT_STREQ(fromPipe.variant, fromFile.variant);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, StreamTest, testing::ValuesIn(streamCases()),
                         [](const auto& row) { return row.param.name; });

// A stream is read up to its limit and refused once it holds more; at the limit it is whole.
TEST(StreamInput, IsReadWholeUpToItsLimit) {
  const Bytes bytes(3 * FileBlocks::kBlockBytes + 17, 0x5A);
  for (const std::uint64_t limit : {std::uint64_t{bytes.size()}, std::uint64_t{bytes.size() - 1},
                                    std::uint64_t{FileBlocks::kBlockBytes - 1}}) {
    PipeFeed feed(bytes);
    FileBlocks file(feed.path().c_str());
    ASSERT_FALSE(file.isOpen());
    ASSERT_TRUE(file.isStream());
    unsigned char* read = nullptr;
    std::size_t size = 0;
    const FileBlocks::WholeRead outcome = file.readWhole(limit, &read, &size);
    if (limit >= bytes.size()) {
      EXPECT_EQ(outcome, FileBlocks::WholeRead::kComplete);
      ASSERT_EQ(size, bytes.size());
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), read));
    } else {
      EXPECT_EQ(outcome, FileBlocks::WholeRead::kTooLong) << limit;
      EXPECT_EQ(read, nullptr);
    }
    std::free(read);
  }
}

// A regular file is no stream, however short.
TEST(StreamInput, RegularFilesAreReadInPlace) {
  TempDir dir;
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{5}, FileBlocks::kBlockBytes, FileBlocks::kBlockBytes + 1}) {
    FileBlocks file(dir.write("f" + std::to_string(size), Bytes(size, 1)).c_str());
    EXPECT_TRUE(file.isOpen()) << size;
    EXPECT_FALSE(file.isStream()) << size;
    EXPECT_EQ(file.size(), size);
  }
}

}  // namespace
}  // namespace glimmerpane::test
