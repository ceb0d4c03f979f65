// SPDX-License-Identifier: MIT
// The readers' inputs and outputs beyond one file format: files larger than the input block,
// memory input at its edges, the size limit's exact boundary, one picture through every format
// and orientation, the message handler, and how little the probe reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "image/byte_cursor.h"
#include "image/image_readers.h"
#include "image/reader_runner.h"
#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

// The reader is kept beside the file because the test derives the file's ending from it.
struct LargeFile {
  std::string name;
  SampleFile file;
  ImageReader reader;
};

void PrintTo(const LargeFile& c, std::ostream* out) {
  *out << c.name;
}

// Several input blocks of packets, palette indices and scanlines, at widths that put the block
// edges at different places inside packets and rows. decodeFile checks each against the same
// bytes from memory, where there are no block edges.
std::vector<LargeFile> largeFiles() {
  std::vector<LargeFile> files;
  for (const std::uint16_t width : {std::uint16_t{251}, std::uint16_t{256}, std::uint16_t{397}}) {
    const std::string w = std::to_string(width);
    files.push_back({"TgaRle24W" + w, writeTga({10, 3, width, 300, false, 0, 0, 40}), &loadTGA});
    files.push_back({"TgaRle32W" + w, writeTga({10, 4, width, 250, true, 0, 0, 40}), &loadTGA});
    files.push_back(
        {"TgaRleIndexedW" + w, writeTga({9, 3, width, 900, false, 0, 0, 40}), &loadTGA});
    files.push_back({"TgaIndexedW" + w, writeTga({1, 4, width, 900, true, 3}), &loadTGA});
    files.push_back({"TgaIndexedBottomW" + w, writeTga({1, 3, width, 900, false, 3}), &loadTGA});
    files.push_back({"Bmp8W" + w, writeBmp({std::int32_t{width}, 900, 8, false}), &loadBMP});
    // Uncompressed rows stored top first, read into their places and exchanged there: the
    // block's edge falls inside a row, and the rows after it come in odd and even counts, the
    // 32-bit ones in two stretches.
    files.push_back({"TgaRaw24TopW" + w, writeTga({2, 3, width, 300, true}), &loadTGA});
    files.push_back({"TgaRaw32TopW" + w, writeTga({2, 4, width, 701, true}), &loadTGA});
    files.push_back({"Bmp24TopW" + w, writeBmp({std::int32_t{width}, -300, 24}), &loadBMP});
    files.push_back({"Bmp32TopW" + w, writeBmp({std::int32_t{width}, -701, 32}), &loadBMP});
    files.push_back(
        {"Pcx3W" + w, writePcx({width, 300, 3, 0, PcxSample::Palette::kNone, 20}), &loadPCX});
  }
  return files;
}

class LargeFileTest : public testing::TestWithParam<LargeFile> {};

TEST_P(LargeFileTest, DecodesTheSameAcrossBlockEdgesAsFromMemory) {
  const LargeFile& c = GetParam();
  // More than two blocks means at least two block edges inside the file. A smaller sample would
  // pass without testing what the name promises, so the test stops here.
  ASSERT_GT(c.file.bytes.size(), 2 * ByteCursor::kBlockBytes);
  TempDir dir;
  // The file's ending follows from the reader's address; whatever is neither TGA nor BMP is taken
  // as PCX, so a new format needs its own branch here.
  const std::string ending = c.reader == &loadTGA ? ".tga" : c.reader == &loadBMP ? ".bmp" : ".pcx";
  const DecodeResult result = decodeFile(c.reader, dir.write(c.name + ending, c.file.bytes));
  EXPECT_EQ(result.status, 1) << result.printed;
}

INSTANTIATE_TEST_SUITE_P(Blocks, LargeFileTest, testing::ValuesIn(largeFiles()),
                         [](const auto& row) { return row.param.name; });

// A run-length file and its uncompressed twin hold one picture: the packets crossing block
// edges must rebuild it exactly.
TEST(LargeFile, RunLengthMatchesItsUncompressedTwin) {
  TempDir dir;
  for (const std::uint8_t type : {std::uint8_t{10}, std::uint8_t{9}}) {
    // Type 10 is the run-length form of type 2, and type 9 that of type 1; the other header values
    // stay equal, so both files describe the same picture.
    const std::uint8_t rawType = type == 10 ? 2 : 1;
    const DecodeResult packed = decodeFile(
        &loadTGA, dir.write("packed.tga", writeTga({type, 3, 397, 300, false, 0, 0, 40}).bytes));
    const DecodeResult raw = decodeFile(
        &loadTGA, dir.write("raw.tga", writeTga({rawType, 3, 397, 300, false, 0, 0, 40}).bytes));
    // The pixels of a refused file say nothing, so the comparison below is reached only after a
    // successful decode.
    ASSERT_EQ(packed.status, 1);
    EXPECT_TRUE(packed.pixels == raw.pixels) << "type " << int{type};
  }
}

// The name may be null, which stands for input without a name; data may be null with any size.
struct MemoryCall {
  const void* data;
  std::size_t size;
  const char* name;
};

// The memory counterpart of decodeFile for refusals: it records the status, the printed text and
// whether a buffer was handed over, but does not copy the pixels into the result.
DecodeResult decodeMemory(MemoryImageReader reader, const MemoryCall& call) {
  DecodeResult result;
  unsigned char* pixels = nullptr;
  testing::internal::CaptureStdout();
  result.status = reader(call.data, call.size, call.name, &pixels, &result.width, &result.height,
                         &result.components);
  // The message may still sit in stdio's buffer, so it is flushed before the captured text is
  // fetched.
  std::fflush(stdout);
  result.printed = testing::internal::GetCapturedStdout();
  // Noted before the free below, so that a test can tell a refusal that still hands out a buffer.
  result.handedOver = pixels != nullptr;
  // The buffer belongs to the caller and is released with free, which accepts the null pointer
  // left by a refusal.
  std::free(pixels);
  return result;
}

TEST(MemoryInput, RefusesEmptyAndNullInput) {
  // Gives the empty case a valid address, so that size 0 is tested apart from a null pointer.
  const unsigned char byte = 0;
  for (const MemoryImageReader reader :
       {&loadTGAFromMemory, &loadBMPFromMemory, &loadPCXFromMemory}) {
    // No bytes at all is a truncated file; a BMP with no signature is refused silently.
    const DecodeResult empty = decodeMemory(reader, {&byte, 0, "empty"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_FALSE(empty.handedOver);
    EXPECT_EQ(empty.printed,
              reader == &loadBMPFromMemory ? "" : "[ERROR] The file empty is truncated\n");
    // A null pointer is never read, whatever the size claims.
    for (const std::size_t size : {std::size_t{0}, std::size_t{4096}}) {
      // Null input is refused without a message, also by the TGA and PCX readers, which do report
      // empty input as truncated.
      const DecodeResult null = decodeMemory(reader, {nullptr, size, "null"});
      EXPECT_EQ(null.status, 0);
      EXPECT_FALSE(null.handedOver);
      EXPECT_EQ(null.printed, "");
    }
  }
}

TEST(MemoryInput, NamesUnnamedInputInItsMessages) {
  // Image type 3 is refused from the header alone, so no pixel data has to follow. The message
  // needs a name, and a null one becomes "(memory)".
  const Bytes mono = encodeTgaHeader({0, 0, 3, 0, 0, 0, 2, 2, 8, 0});
  const DecodeResult result = decodeMemory(&loadTGAFromMemory, {mono.data(), mono.size(), nullptr});
  EXPECT_EQ(result.printed,
            "[ERROR] The file (memory) contains black & white data which is unsupported\n");
}

// Only the last three letters count, in any case and with no dot needed, so a bare "bmp" works. An
// unknown ending, a name shorter than three letters and a null name all give a null reader, which
// callers must check for.
TEST(MemoryInput, ChoosesTheReaderByTheNamesEnding) {
  EXPECT_EQ(chooseMemoryImageReader("a/b.TGA"), &loadTGAFromMemory);
  EXPECT_EQ(chooseMemoryImageReader("bmp"), &loadBMPFromMemory);
  EXPECT_EQ(chooseMemoryImageReader("x.Pcx"), &loadPCXFromMemory);
  EXPECT_EQ(chooseMemoryImageReader("x.png"), nullptr);
  EXPECT_EQ(chooseMemoryImageReader("ga"), nullptr);
  EXPECT_EQ(chooseMemoryImageReader(nullptr), nullptr);
}

// Just below and just at the limit of 2^31 - 1 decoded bytes: the first passes the size check
// and is refused only for its missing pixels, the second never gets as far as allocating.
TEST(SizeLimit, HoldsAtItsExactBoundary) {
  // The %s in a message stands for the path, which is known only once the file has been written.
  struct Boundary {
    const char* name;
    Bytes file;
    const char* message;
  };
  // 32768 * 16384 pixels of 4 bytes are 2^15 * 2^14 * 2^2 = 2^31 bytes, one more than the limit
  // allows.
  TgaHeaderFields atLimit;
  atLimit.width = 32768;
  atLimit.height = 16384;
  atLimit.pixelDepth = 32;
  TgaHeaderFields belowLimit = atLimit;
  // One row less takes off 32768 * 4 = 131072 bytes, which brings the picture under the limit.
  belowLimit.height = 16383;
  // 2^31 - 1 one-byte pixels are exactly the limit: a grey-ramp BMP of one such row.
  BmpHeaderFields longestRow;
  longestRow.width = 0x7FFFFFFF;
  longestRow.bitsPerPixel = 8;
  // The pixels would start at byte 1078, after 14 and 40 bytes of headers and 256 palette entries
  // of 4 bytes.
  longestRow.dataOffset = 14 + 40 + 1024;
  Bytes greyBmp = encodeBmpHeaders(longestRow);
  // Entry i must be the grey i, i, i: only then does a pixel decode to one byte. With three bytes
  // per pixel the same row would be far over the limit, and the wrong message would come.
  for (unsigned i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    greyBmp.insert(greyBmp.end(), {v, v, v, 0});
  }
  // The same width at three bytes per pixel goes over the limit. There is no palette, so the data
  // offset is just the 54 bytes of headers.
  BmpHeaderFields longestRgbRow = longestRow;
  longestRgbRow.bitsPerPixel = 24;
  longestRgbRow.dataOffset = 54;
  const Boundary boundaries[] = {
      {"tga at 2^31", encodeTgaHeader(atLimit), "[ERROR] The file %s is too large to load\n"},
      {"tga below", encodeTgaHeader(belowLimit), "[ERROR] The file %s is truncated\n"},
      {"bmp at 2^31 - 1", greyBmp, "[ERROR] The file %s is truncated\n"},
      {"bmp above", encodeBmpHeaders(longestRgbRow), "[ERROR] The file %s is too large to load\n"},
  };
  TempDir dir;
  for (const Boundary& b : boundaries) {
    // The first letter of the row's name picks both the reader and the file's ending, so a new row
    // must begin with "tga" or "bmp".
    const bool tga = b.name[0] == 't';
    const std::string path = dir.write(tga ? "limit.tga" : "limit.bmp", b.file);
    expectRefusal(decodeFile(tga ? &loadTGA : &loadBMP, path), b.message, path);
  }
}

// One small asymmetric picture, bottom row first as every reader delivers it.
constexpr int kPictureWidth = 3;
// With two rows and three columns, a picture whose sides are exchanged cannot pass the size check.
constexpr int kPictureHeight = 2;

// The 18 bytes of the picture all differ, from 10 up to 10 + 60 + 34 + 10 = 114, so a flipped row,
// a mirrored column or exchanged channels each change the result. Larger dimensions would need
// other factors to keep the values distinct and below 256.
std::uint8_t pictureByte(int x, int yFromBottom, int channel) {
  return static_cast<std::uint8_t>(10 + 60 * yFromBottom + 17 * x + 5 * channel);
}

// The one expected result for every orientation and format. It is built apart from storedPicture,
// so a mistake in the stored order cannot cancel itself out.
Bytes deliveredPicture() {
  Bytes out;
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      for (int c = 0; c < 3; ++c) out.push_back(pictureByte(x, y, c));
    }
  }
  return out;
}

// The picture's pixels in the order a file stores them, `blueFirst` as TGA and BMP do.
Bytes storedPicture(bool topFirst, bool rightToLeft, bool blueFirst) {
  // With all three flags set, the first byte is the last channel of the top right pixel: x = 2, y
  // = 1, channel 2, which is 114. With none set, the order equals deliveredPicture.
  Bytes out;
  for (int row = 0; row < kPictureHeight; ++row) {
    const int y = topFirst ? kPictureHeight - 1 - row : row;
    for (int column = 0; column < kPictureWidth; ++column) {
      const int x = rightToLeft ? kPictureWidth - 1 - column : column;
      for (int c = 0; c < 3; ++c) out.push_back(pictureByte(x, y, blueFirst ? 2 - c : c));
    }
  }
  return out;
}

struct Orientation {
  std::string name;
  Bytes file;
};

void PrintTo(const Orientation& c, std::ostream* out) {
  *out << c.name;
}

// Writes header, colour map and pixel data in that order. The descriptor and the stored order come
// from the same two flags, so a reader that heeds the descriptor gets the same picture from all
// four corners.
Bytes tgaOrientation(std::uint8_t type, bool topFirst, bool rightToLeft) {
  const bool indexed = type == 1 || type == 9;
  const Bytes colours = storedPicture(topFirst, rightToLeft, true);
  TgaHeaderFields fields;
  fields.imageType = type;
  fields.width = kPictureWidth;
  fields.height = kPictureHeight;
  fields.pixelDepth = indexed ? 8 : 24;
  // Bit 0x20 says the top row comes first and bit 0x10 that rows run from right to left; a file
  // starting at the top right has 0x30.
  fields.descriptor = static_cast<std::uint8_t>((topFirst ? 0x20 : 0) | (rightToLeft ? 0x10 : 0));
  Bytes stored = colours;
  Bytes map;
  if (indexed) {
    // Each stored pixel gets its own map entry, in stored order.
    fields.colourMapType = 1;
    // Six entries of three bytes, used by the indices 0 to 5. As no two pixels share an entry, a
    // misplaced index shows up as a wrong colour.
    fields.colourMapLength = kPictureWidth * kPictureHeight;
    fields.colourMapEntryBits = 24;
    map = colours;
    stored.clear();
    for (std::uint8_t i = 0; i < kPictureWidth * kPictureHeight; ++i) stored.push_back(i);
  }
  Bytes file = encodeTgaHeader(fields);
  file.insert(file.end(), map.begin(), map.end());
  // A packet counts whole pixels, so the encoder must know their size: one byte for an index,
  // three for a colour.
  const Bytes data = (type == 9 || type == 10) ? encodeTgaPackets(stored, indexed ? 1 : 3) : stored;
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

Bytes bmpOrientation(bool topFirst) {
  BmpHeaderFields fields;
  fields.width = kPictureWidth;
  // In a BMP a negative height means that the top row is stored first; the picture itself is still
  // two rows high.
  fields.height = topFirst ? -kPictureHeight : kPictureHeight;
  Bytes file = encodeBmpHeaders(fields);
  // Rows of 9 bytes padded to 12.
  appendPaddedRows(storedPicture(topFirst, false, true), kPictureWidth * 3, 0xEE, file);
  return file;
}

// PCX stores each row as one line per plane, so the interleaved pixels are taken apart here before
// they are run-length encoded.
Bytes pcxPicture() {
  PcxHeaderFields fields;
  // The header holds the coordinates of the last column and row, not the size, hence one less than
  // each.
  fields.xMax = kPictureWidth - 1;
  fields.yMax = kPictureHeight - 1;
  fields.planes = 3;
  fields.bytesPerLine = kPictureWidth;
  Bytes file = encodePcxHeader(fields);
  const Bytes stored = storedPicture(true, false, false);
  // The top row alone gives 70 87 104, then 75 92 109, then 80 97 114: one channel across the row
  // before the next one starts.
  Bytes planeLines;
  for (int row = 0; row < kPictureHeight; ++row) {
    for (int plane = 0; plane < 3; ++plane) {
      for (int x = 0; x < kPictureWidth; ++x) {
        planeLines.push_back(
            stored[static_cast<std::size_t>((row * kPictureWidth + x) * 3 + plane)]);
      }
    }
  }
  appendPcxRuns(planeLines.data(), planeLines.size(), file, 1);  // every byte on its own
  return file;
}

// Four TGA types with four origins each, two BMP row orders and one PCX make 19 files. The names
// must stay unique for gtest, and their first three letters tell the test which ending to use.
std::vector<Orientation> orientations() {
  std::vector<Orientation> rows;
  const struct {
    std::uint8_t type;
    const char* name;
  } types[] = {{1, "TgaIndexed"}, {2, "TgaRaw"}, {9, "TgaRleIndexed"}, {10, "TgaRle"}};
  for (const auto& type : types) {
    // Bit 0 of origin puts the top row first and bit 1 the right column, so 3 gives "TopRight".
    for (int origin = 0; origin < 4; ++origin) {
      const bool topFirst = (origin & 1) != 0;
      const bool rightToLeft = (origin & 2) != 0;
      rows.push_back({std::string(type.name) + (topFirst ? "Top" : "Bottom") +
                          (rightToLeft ? "Right" : "Left"),
                      tgaOrientation(type.type, topFirst, rightToLeft)});
    }
  }
  rows.push_back({"BmpBottomUp", bmpOrientation(false)});
  rows.push_back({"BmpTopDown", bmpOrientation(true)});
  rows.push_back({"PcxThreePlanes", pcxPicture()});
  return rows;
}

class OrientationTest : public testing::TestWithParam<Orientation> {};

TEST_P(OrientationTest, DeliversThePictureBottomRowFirstLeftPixelFirst) {
  const Orientation& c = GetParam();
  const std::string ending = c.name.substr(0, 3) == "Tga"   ? ".tga"
                             : c.name.substr(0, 3) == "Bmp" ? ".bmp"
                                                            : ".pcx";
  TempDir dir;
  // The ending matters: the reader is chosen from this path, not from the file's contents.
  const std::string path = dir.write("picture" + ending, c.file);
  expectImage(decodeFile(chooseImageReader(path.c_str()), path), kPictureWidth, kPictureHeight, 3,
              deliveredPicture());
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, OrientationTest, testing::ValuesIn(orientations()),
                         [](const auto& row) { return row.param.name; });

struct CollectedLines {
  std::vector<std::string> lines;
};

// The user pointer is the one given when the handler was installed. The text is copied into a
// string, so the line need not outlive the call.
void collectLine(const char* line, void* user) {
  static_cast<CollectedLines*>(user)->lines.emplace_back(line);
}

// Installs a collecting handler for one test and restores the default afterwards.
class MessageHandlerTest : public testing::Test {
 protected:
  // The handler gets the address of collected_, a member of the fixture, so it must be removed
  // before the fixture goes away; TearDown does that even when a test fails.
  void SetUp() override { previous_ = setReaderMessageHandler(&collectLine, &collected_); }
  void TearDown() override { setReaderMessageHandler(previous_, nullptr); }

  CollectedLines collected_;
  ReaderMessageHandler previous_ = nullptr;
};

// Each file is refused three times, by the file reader, the memory reader and the probe, and each
// time must give exactly one line through the handler.
TEST_F(MessageHandlerTest, ReceivesEveryRefusalOnceAndNothingIsPrinted) {
  TempDir dir;
  TgaHeaderFields mono;
  mono.imageType = 3;
  BmpHeaderFields packed;
  packed.compression = 1;
  PcxHeaderFields old;
  old.version = 3;
  const struct {
    const char* name;
    Bytes file;
    std::string line;  // for the file; from memory the name is "blob"
  } refusals[] = {
      {"mono.tga", encodeTgaHeader(mono),
       "[ERROR] The file %s contains black & white data which is unsupported"},
      {"short.tga", Bytes(5, 0), "[ERROR] The file %s is truncated"},
      {"packed.bmp", encodeBmpHeaders(packed),
       "[ERROR] This bitmap loader does not support compressed files (yet)"},
      {"other.pcx", encodePcxHeader({11, 5}), "[ERROR] %s is not a pcx file!!"},
      {"old.pcx", encodePcxHeader(old),
       "[ERROR] Only version 5 of the pcx file format is supported...."},
  };
  // Holds three lines for each of the five files. The lists are compared in order, so the lines
  // must be added in the order of the calls: path, "blob", path.
  std::vector<std::string> expected;
  testing::internal::CaptureStdout();
  for (const auto& r : refusals) {
    const std::string path = dir.write(r.name, r.file);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0, components = 0;
    // The reader is chosen from the row's name, so the name's ending decides which format's checks
    // the file meets.
    EXPECT_EQ(chooseImageReader(r.name)(path.c_str(), &pixels, &width, &height, &components), 0);
    EXPECT_EQ(chooseMemoryImageReader(r.name)(r.file.data(), r.file.size(), "blob", &pixels, &width,
                                              &height, &components),
              0);
    EXPECT_EQ(probeImage(path.c_str(), &width, &height, &components), 0);
    expected.push_back(messageFor(r.line.c_str(), path));
    expected.push_back(messageFor(r.line.c_str(), "blob"));
    expected.push_back(messageFor(r.line.c_str(), path));
  }
  std::fflush(stdout);
  // Had a message been printed as well as handed over, it would show up here.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The handler's lines have no newline at the end, unlike the printed messages checked elsewhere
  // in these tests.
  EXPECT_EQ(collected_.lines, expected);
}

TEST_F(MessageHandlerTest, ReturnsThePreviousHandlerAndRestoresPrinting) {
  EXPECT_EQ(previous_, nullptr);
  // Installing null hands back the fixture's handler and turns printing on again. TearDown may
  // then set the default a second time without effect.
  EXPECT_EQ(setReaderMessageHandler(nullptr, nullptr), &collectLine);
  // Three bytes are too few for a TGA header, which is an easy way to cause one known message.
  const Bytes file(3, 0);
  testing::internal::CaptureStdout();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0, components = 0;
  loadTGAFromMemory(file.data(), file.size(), "tiny", &pixels, &width, &height, &components);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] The file tiny is truncated\n");
  // The old handler must not be called once it has been replaced.
  EXPECT_TRUE(collected_.lines.empty());
}

// A library that installs its own handler puts the caller's back, user pointer and all; the
// default hands back no user pointer, whatever the caller's variable held.
TEST_F(MessageHandlerTest, HandsBackThePreviousUserPointerToRestoreIt) {
  CollectedLines own;
  void* previousUser = &own;
  EXPECT_EQ(setReaderMessageHandler(&collectLine, &own, &previousUser), &collectLine);
  EXPECT_EQ(previousUser, &collected_);
  const Bytes file(3, 0);
  unsigned char* pixels = nullptr;
  int width = 0, height = 0, components = 0;
  loadTGAFromMemory(file.data(), file.size(), "tiny", &pixels, &width, &height, &components);
  EXPECT_EQ(own.lines, std::vector<std::string>{"[ERROR] The file tiny is truncated"});

  void* ownUser = nullptr;
  EXPECT_EQ(setReaderMessageHandler(&collectLine, previousUser, &ownUser), &collectLine);
  EXPECT_EQ(ownUser, &own);
  loadTGAFromMemory(file.data(), file.size(), "again", &pixels, &width, &height, &components);
  EXPECT_EQ(collected_.lines, std::vector<std::string>{"[ERROR] The file again is truncated"});

  setReaderMessageHandler(nullptr, nullptr);
  void* defaultUser = &own;
  EXPECT_EQ(setReaderMessageHandler(&collectLine, &collected_, &defaultUser), nullptr);
  EXPECT_EQ(defaultUser, nullptr);
  EXPECT_EQ(setReaderMessageHandler(&collectLine, &collected_, nullptr), &collectLine);
}

// A file of `size` bytes that begins with `header` and ends with `tail`, with a hole between
// them: big enough for its header's claims, cheap to write.
std::string writeSparse(const TempDir& dir, const std::string& name, const Bytes& header,
                        std::uint64_t size, const Bytes& tail = {0}) {
  const std::string path = dir.file(name);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()),
            static_cast<std::streamsize>(header.size()));
  // Seeking past the end and writing there leaves a gap that reads as zeros. The size must cover
  // header and tail together: a smaller one would overwrite the header, and one below the tail's
  // length would wrap around. For big.tga, 67108882 bytes, the single tail byte goes to offset
  // 67108881.
  out.seekp(static_cast<std::streamoff>(size - tail.size()));
  out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << path;
  return path;
}

// A probe of a 4096 x 4096 picture reads one input block, plus a PCX's trailing palette.
TEST(Probe, ReadsTheHeaderBlockAndAPcxPaletteOnly) {
  TempDir dir;
  TgaHeaderFields tga;
  tga.width = tga.height = 4096;
  tga.pixelDepth = 32;
  BmpHeaderFields bmp;
  bmp.width = bmp.height = 4096;
  bmp.bitsPerPixel = 8;
  bmp.dataOffset = 14 + 40 + 1024;
  PcxHeaderFields pcx;
  pcx.xMax = pcx.yMax = 4095;
  pcx.bytesPerLine = 4096;
  Bytes palette = {12};
  for (unsigned i = 0; i < 768; ++i) palette.push_back(static_cast<std::uint8_t>(i / 3));
  const struct {
    std::string path;
    int components;
    std::uint64_t mostBytes;
  } probes[] = {
      {writeSparse(dir, "big.tga", encodeTgaHeader(tga), 4096ull * 4096 * 4 + 18), 4,
       ByteCursor::kBlockBytes},
      {writeSparse(dir, "big.bmp", encodeBmpHeaders(bmp), 4096ull * 4096 + 14 + 40 + 1024), 3,
       ByteCursor::kBlockBytes},
      {writeSparse(dir, "big.pcx", encodePcxHeader(pcx), 4096ull * 4096, palette), 1,
       ByteCursor::kBlockBytes + 769},
  };
  for (const auto& p : probes) {
    FileBlocks file(p.path.c_str());
    ASSERT_TRUE(file.isOpen());
    ByteCursor in(file);
    ImageShape shape;
    EXPECT_EQ(chooseFormatByName(p.path.c_str())->probe(in, &shape), nullptr) << p.path;
    EXPECT_EQ(shape.width, 4096);
    EXPECT_EQ(shape.height, 4096);
    EXPECT_EQ(shape.components, p.components) << p.path;
    EXPECT_LE(file.bytesRead(), p.mostBytes) << p.path;
  }
}

}  // namespace
}  // namespace glimmerpane::test
