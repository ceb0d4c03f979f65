// SPDX-License-Identifier: MIT
// Hostile files for every reader: the kinds of damage that have broken image decoders before
// (sizes whose byte count overflows, run-length packets running past the buffer, colour-map
// indices past the map, plane lines shorter than the width, lying header-size and palette-count
// fields, negative heights, truncation) and every case whose handling was ours to choose. Each
// row says whether its file is refused, and with which message, or decoded, and to what.
// decodeFile reads every delivered byte and fails the test if the reader leaves a file open; the
// sanitizer build reports reads and writes outside buffers and leaks.
//
// Rows the reader tests already hold are not repeated here:
// - TGA (TgaRefusalTest): indices below and past the map, depths above 32 bits or not a multiple
//   of 8, a size too large, files shorter than the header and files ending inside the ID field,
//   the colour map or the pixels. TGA has no negative sizes (its fields are unsigned) and no
//   stride field.
// - BMP (BmpReaderTest): zero and negative widths, a height of -2^31, a size too large, indices
//   past a short palette, palettes of more than 256 colours, long and short header sizes, pixel
//   offsets inside the headers or past the end, files cut in any header, the palette or a row.
// - PCX (PcxReaderTest): plane lines shorter than the width or negative, no planes, xmax or ymax
//   below xmin or ymin, sizes too large with and without the palette, runs cut at the end of a
//   scanline or inside its padding, files too short for a palette, and files cut in the header,
//   a scanline or a run code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

const char* const kTruncated = "[ERROR] The file %s is truncated\n";
const char* const kTooLarge = "[ERROR] The file %s is too large to load\n";
const char* const kNoMemory = "[ERROR] Not enough memory to load the file %s\n";
const char* const kTgaBadDepth =
    "[ERROR] The file %s has a pixel depth or colour-map entry size that is unsupported\n";
const char* const kTgaBadIndex =
    "[ERROR] The file %s uses a colour-map index outside its colour map\n";
const char* const kBmpBadOffset =
    "[ERROR] The file %s places its pixel data inside its headers or palette\n";

// A refusal (`message`, with %s for the path) or a decoded image, bottom row first.
struct Expected {
  const char* message = nullptr;
  int width = 0;
  int height = 0;
  int components = 0;
  Bytes pixels;
};

Expected refusedWith(const char* message) {
  Expected expected;
  expected.message = message;
  return expected;
}

Expected decodedTo(int width, int height, int components, Bytes pixels) {
  return {nullptr, width, height, components, std::move(pixels)};
}

struct MalformedFile {
  std::string name;
  ImageReader reader;
  std::string ending;
  Bytes file;
  Expected expected;
};

void PrintTo(const MalformedFile& c, std::ostream* out) {
  *out << c.name;
}

Bytes concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Valid TGA headers, one per layout the rows below damage.
TgaHeaderFields tgaTrueColour(std::uint16_t width, std::uint16_t height, std::uint8_t depth) {
  TgaHeaderFields h;
  h.width = width;
  h.height = height;
  h.pixelDepth = depth;
  return h;
}

TgaHeaderFields tgaIndexed(std::uint16_t width, std::uint16_t height, std::uint16_t mapFirst,
                           std::uint16_t mapLength, std::uint8_t entryBits) {
  TgaHeaderFields h = tgaTrueColour(width, height, 8);
  h.colourMapType = 1;
  h.imageType = 1;
  h.colourMapFirst = mapFirst;
  h.colourMapLength = mapLength;
  h.colourMapEntryBits = entryBits;
  return h;
}

MalformedFile tgaRow(std::string name, const TgaHeaderFields& header, const Bytes& body,
                     Expected expected) {
  return {"Tga" + std::move(name), &loadTGA, "tga", concat(encodeTgaHeader(header), body),
          std::move(expected)};
}

std::vector<MalformedFile> tgaRows() {
  TgaHeaderFields literalPastEnd = tgaTrueColour(3, 2, 24);
  literalPastEnd.imageType = 10;
  Bytes eightPixels = {0x07};  // a literal packet of 8 pixels, for 6
  Bytes sixDelivered;
  for (std::uint8_t i = 0; i < 8; ++i) {
    eightPixels.insert(eightPixels.end(), {std::uint8_t(i * 10 + 1), std::uint8_t(i * 10 + 2),
                                           std::uint8_t(i * 10 + 3)});
    if (i < 6) {
      sixDelivered.insert(sixDelivered.end(), {std::uint8_t(i * 10 + 3), std::uint8_t(i * 10 + 2),
                                               std::uint8_t(i * 10 + 1)});
    }
  }
  // Entry k of a 24-bit map, stored blue first, delivers (k + 1, k + 101, k + 201).
  Bytes tenEntries;
  for (std::uint8_t k = 0; k < 10; ++k) {
    tenEntries.insert(tenEntries.end(),
                      {std::uint8_t(k + 201), std::uint8_t(k + 101), std::uint8_t(k + 1)});
  }
  TgaHeaderFields run = tgaTrueColour(65535, 65535, 32);
  run.imageType = 10;
  return {
      // Sizes: 65535 x 32768 x 1 bytes is the largest that passes; it is then refused only
      // because the file cannot hold it. One more row and it is too large to load.
      tgaRow("LargestSizeNeedsItsBytes", tgaTrueColour(65535, 32768, 8), Bytes(100, 0),
             refusedWith(kTruncated)),
      tgaRow("OneRowPastTheLargestSize", tgaTrueColour(65535, 32769, 8), Bytes(100, 0),
             refusedWith(kTooLarge)),
      tgaRow("MapEntryBytesCountInTheSize", tgaIndexed(65535, 8193, 0, 1, 32), Bytes(100, 0),
             refusedWith(kTooLarge)),
      tgaRow("RunLengthClaimOfSixteenGigabytes", run, Bytes{0xFF, 1, 2, 3, 4},
             refusedWith(kTooLarge)),
      // Packets past the last pixel are cut there; the surplus is never written.
      tgaRow("LiteralPacketPastTheLastPixel", literalPastEnd, eightPixels,
             decodedTo(3, 2, 3, sixDelivered)),
      // Colour maps: an empty one makes every index bad; one that reaches past index 255 keeps
      // the entries indices can reach.
      tgaRow("IndicesIntoAnEmptyColourMap", tgaIndexed(2, 1, 0, 0, 24), Bytes{0, 0},
             refusedWith(kTgaBadIndex)),
      tgaRow("ColourMapReachingPastIndex255", tgaIndexed(3, 1, 250, 10, 24),
             concat(tenEntries, {250, 255, 252}),
             decodedTo(3, 1, 3, {1, 101, 201, 6, 106, 206, 3, 103, 203})),
      tgaRow("OneByteMapEntries", tgaIndexed(2, 2, 0, 4, 8), Bytes{10, 20, 30, 40, 3, 0, 1, 2},
             decodedTo(2, 2, 1, {40, 10, 20, 30})),
      tgaRow("FortyEightBitMapEntries", tgaIndexed(2, 1, 0, 1, 48), Bytes(8, 0),
             refusedWith(kTgaBadDepth)),
      // A colour-map length that lies: 65535 four-byte entries in a file of ten bytes.
      tgaRow("HugeColourMapInATinyFile", tgaIndexed(2, 1, 0, 65535, 32), Bytes(10, 0),
             refusedWith(kTruncated)),
  };
}

MalformedFile bmpRow(std::string name, const BmpHeaderFields& headers, const Bytes& body,
                     Expected expected) {
  return {"Bmp" + std::move(name), &loadBMP, "bmp", concat(encodeBmpHeaders(headers), body),
          std::move(expected)};
}

BmpHeaderFields bmpHeaders(std::int32_t width, std::int32_t height, std::uint16_t bits) {
  BmpHeaderFields h;
  h.width = width;
  h.height = height;
  h.bitsPerPixel = bits;
  h.dataOffset = bits == 8 ? 14 + 40 + 1024 : 14 + 40;
  return h;
}

Bytes bmpPalette(bool grey) {
  Bytes palette;
  for (unsigned i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    palette.insert(palette.end(), {v, v, static_cast<std::uint8_t>(grey ? v : 255 - v), 0});
  }
  return palette;
}

std::vector<MalformedFile> bmpRows() {
  BmpHeaderFields hugeHeader = bmpHeaders(2, 1, 24);
  hugeHeader.infoHeaderSize = 0xFFFFFFFF;
  BmpHeaderFields hugeHeaderPalette = bmpHeaders(2, 1, 8);
  hugeHeaderPalette.infoHeaderSize = 0xFFFFFFFF;
  BmpHeaderFields unusedFieldsLie = bmpHeaders(2, 1, 24);
  unusedFieldsLie.fileSize = 0xFFFFFFFF;
  unusedFieldsLie.imageSize = 0xFFFFFFFF;
  unusedFieldsLie.coloursUsed = 0xFFFFFFFF;
  const Bytes twoPixels = {1, 2, 3, 4, 5, 6, 0, 0};  // blue, green, red twice, then padding
  return {
      // Sizes: 65536 x 10922 x 3 bytes passes and is then refused only because the file
      // cannot hold it; one more row, either way up, is too large. An 8-bit file counts the
      // components it delivers: three through a colour palette, one for the grey ramp.
      bmpRow("LargestSizeNeedsItsBytes", bmpHeaders(65536, 10922, 24), Bytes(100, 0),
             refusedWith(kTruncated)),
      bmpRow("OneRowPastTheLargestSize", bmpHeaders(65536, 10923, 24), Bytes(100, 0),
             refusedWith(kTooLarge)),
      bmpRow("TopDownOneRowPastTheLargestSize", bmpHeaders(65536, -10923, 24), Bytes(100, 0),
             refusedWith(kTooLarge)),
      bmpRow("ColourPaletteCountsThreeComponents", bmpHeaders(65536, 10923, 8),
             concat(bmpPalette(false), Bytes(100, 0)), refusedWith(kTooLarge)),
      bmpRow("GreyRampCountsOneComponent", bmpHeaders(65536, 10923, 8),
             concat(bmpPalette(true), Bytes(100, 0)), refusedWith(kTruncated)),
      bmpRow("RowOfSixteenGigabytes", bmpHeaders(0x40000000, 1, 32), Bytes(100, 0),
             refusedWith(kTooLarge)),
      // A header size that lies puts the palette, or the pixels, past the end of the file.
      bmpRow("PaletteAfterAFourGigabyteHeader", hugeHeaderPalette, bmpPalette(false),
             refusedWith(kTruncated)),
      bmpRow("PixelsBeforeTheEndOfAFourGigabyteHeader", hugeHeader, twoPixels,
             refusedWith(kBmpBadOffset)),
      // Sizes and counts a 24-bit file does not need are not trusted, so their lies change
      // nothing.
      bmpRow("UnusedSizeAndCountFieldsLie", unusedFieldsLie, twoPixels,
             decodedTo(2, 1, 3, {3, 2, 1, 6, 5, 4})),
  };
}

PcxHeaderFields pcxHeader(std::uint16_t width, std::uint16_t height, std::uint8_t planes) {
  PcxHeaderFields h;
  h.xMax = static_cast<std::uint16_t>(width - 1u);
  h.yMax = static_cast<std::uint16_t>(height - 1u);
  h.planes = planes;
  h.bytesPerLine = width;
  return h;
}

MalformedFile pcxRow(std::string name, const PcxHeaderFields& header, const Bytes& body,
                     Expected expected) {
  return {"Pcx" + std::move(name), &loadPCX, "pcx", concat(encodePcxHeader(header), body),
          std::move(expected)};
}

// The trailing palette: the marker, then entry i as the grey (i, i, i) or as (i, 255 - i, i / 2).
Bytes pcxTrailer(bool grey) {
  Bytes trailer = {12};
  for (unsigned i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    trailer.insert(trailer.end(), {v, static_cast<std::uint8_t>(grey ? v : 255 - v),
                                   static_cast<std::uint8_t>(grey ? v : v / 2)});
  }
  return trailer;
}

std::vector<MalformedFile> pcxRows() {
  // Plane lines are at most 32767 bytes (a signed field), so one plane of 32767 x 65536 is the
  // largest window; two planes of it, or its palette expansion, are too large.
  PcxHeaderFields largest = pcxHeader(32767, 65535, 1);
  largest.yMax = 65535;
  PcxHeaderFields largestTwoPlanes = largest;
  largestTwoPlanes.planes = 2;
  // Runs of 63 that overshoot the end of 200-byte scanlines, in the part of the decoder that
  // takes codes eight bytes at a time.
  const Bytes overshootingRuns = {0xFF, 7, 0xFF, 7, 0xFF, 7, 0xFF, 7,
                                  0xFF, 9, 0xFF, 9, 0xFF, 9, 0xFF, 9};
  Bytes twoRows(200, 9);
  twoRows.insert(twoRows.end(), 200, 7);
  // Scanlines that come up short would run on into the palette: the marker and the first
  // entry's bytes are not codes, so the file is truncated.
  const Bytes trailer = pcxTrailer(false);
  return {
      pcxRow("LargestWindowNeedsItsBytes", largest, Bytes(100, 0), refusedWith(kTruncated)),
      pcxRow("TwoPlanesOfTheLargestWindow", largestTwoPlanes, Bytes(100, 0),
             refusedWith(kTooLarge)),
      pcxRow("GreyRampLeavesTheLargestWindowOneComponent", largest,
             concat(Bytes(100, 0), pcxTrailer(true)), refusedWith(kTruncated)),
      pcxRow("RunsOvershootingWideScanlines", pcxHeader(200, 2, 1), overshootingRuns,
             decodedTo(200, 2, 1, twoRows)),
      pcxRow("ScanlinesRunningIntoThePalette", pcxHeader(4, 1, 1), concat({1, 2}, trailer),
             refusedWith(kTruncated)),
      pcxRow("ScanlinesRunningIntoAGreyRampPalette", pcxHeader(4, 4, 1),
             concat({1, 2, 3, 4, 5, 6, 7, 8}, pcxTrailer(true)), refusedWith(kTruncated)),
      pcxRow("ScanlinesEndingAtThePalette", pcxHeader(4, 1, 1), concat({1, 2, 3, 4}, trailer),
             decodedTo(4, 1, 3, {1, 254, 0, 2, 253, 1, 3, 252, 1, 4, 251, 2})),
  };
}

std::vector<MalformedFile> malformedRows() {
  std::vector<MalformedFile> rows = tgaRows();
  for (auto& row : bmpRows()) rows.push_back(std::move(row));
  for (auto& row : pcxRows()) rows.push_back(std::move(row));
  return rows;
}

class MalformedFileTest : public testing::TestWithParam<MalformedFile> {};

TEST_P(MalformedFileTest, IsRefusedOrDecodedAsItsRowSays) {
  const MalformedFile& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("hostile." + c.ending, c.file);
  const DecodeResult result = decodeFile(c.reader, path);
  if (c.expected.message != nullptr) {
    expectRefusal(result, c.expected.message, path);
  } else {
    expectImage(result, c.expected.width, c.expected.height, c.expected.components,
                c.expected.pixels);
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, MalformedFileTest, testing::ValuesIn(malformedRows()),
                         [](const auto& row) { return row.param.name; });

struct TruncatedSample {
  std::string name;
  ImageReader reader;
  std::string ending;
  SampleFile sample;
  std::size_t silentBelow = 0;  // shorter prefixes are not files of the format: no message
};

void PrintTo(const TruncatedSample& c, std::ostream* out) {
  *out << c.name;
}

std::vector<TruncatedSample> truncatedSamples() {
  std::vector<TruncatedSample> rows;
  for (const SampleFile& sample : tgaSamples()) {
    rows.push_back({"Tga" + sample.name, &loadTGA, "tga", sample});
  }
  for (const SampleFile& sample : bmpSamples()) {
    rows.push_back({"Bmp" + sample.name, &loadBMP, "bmp", sample, 2});
  }
  for (const SampleFile& sample : pcxSamples()) {
    rows.push_back({"Pcx" + sample.name, &loadPCX, "pcx", sample});
  }
  return rows;
}

class TruncationTest : public testing::TestWithParam<TruncatedSample> {};

// Every prefix of a valid file is refused as truncated, or decoded whole when it still holds
// every pixel (only a PCX palette can follow them); never a partial image reported as success.
TEST_P(TruncationTest, EveryPrefixIsRefusedOrDecodedWhole) {
  const TruncatedSample& c = GetParam();
  const Bytes& file = c.sample.bytes;
  TempDir dir;
  const DecodeResult whole = decodeFile(c.reader, dir.write("whole." + c.ending, file));
  ASSERT_EQ(whole.status, 1) << whole.printed;
  const std::string path = dir.file("prefix." + c.ending);
  for (std::size_t size = 0; size < file.size(); ++size) {
    dir.write("prefix." + c.ending, Bytes(file.begin(), file.begin() + std::ptrdiff_t(size)));
    const DecodeResult result = decodeFile(c.reader, path);
    if (result.status == 1) {
      ASSERT_GE(size, c.sample.imageEnd)
          << "a partial image was delivered from " << size << " bytes";
      ASSERT_EQ(result.width, whole.width) << size << " bytes";
      ASSERT_EQ(result.height, whole.height) << size << " bytes";
      continue;
    }
    ASSERT_EQ(result.status, 0) << size << " bytes";
    ASSERT_EQ(result.printed, size < c.silentBelow ? "" : messageFor(kTruncated, path))
        << size << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, TruncationTest, testing::ValuesIn(truncatedSamples()),
                         [](const auto& row) { return row.param.name; });

// A file whose image would need 64 MiB, and the size the file is made (sparse, so the test
// writes only its header).
struct AllocationCase {
  std::string name;
  ImageReader reader;
  std::string ending;
  Bytes head;
  std::uintmax_t fileSize;
  const char* message;
};

void PrintTo(const AllocationCase& c, std::ostream* out) {
  *out << c.name;
}

constexpr std::uintmax_t kImageBytes = std::uintmax_t{64} << 20;

std::vector<AllocationCase> allocationCases() {
  const Bytes tga = encodeTgaHeader(tgaTrueColour(8192, 8192, 8));
  const Bytes bmp = encodeBmpHeaders(bmpHeaders(4096, 4096, 32));
  // 262 encoded bytes are the fewest that can make a scanline of 8192.
  const Bytes pcx = encodePcxHeader(pcxHeader(8192, 8192, 1));
  const std::uintmax_t pcxData = 8192 * 262;
  return {
      {"TgaImageThatCannotBeAllocated", &loadTGA, "tga", tga, tga.size() + kImageBytes, kNoMemory},
      {"TgaShortFileRefusedBeforeAllocating", &loadTGA, "tga", tga, tga.size() + kImageBytes - 1,
       kTruncated},
      {"BmpImageThatCannotBeAllocated", &loadBMP, "bmp", bmp, bmp.size() + kImageBytes, kNoMemory},
      {"BmpShortFileRefusedBeforeAllocating", &loadBMP, "bmp", bmp, bmp.size() + kImageBytes - 1,
       kTruncated},
      {"PcxImageThatCannotBeAllocated", &loadPCX, "pcx", pcx, pcx.size() + pcxData, kNoMemory},
      {"PcxShortFileRefusedBeforeAllocating", &loadPCX, "pcx", pcx, pcx.size() + pcxData - 1,
       kTruncated},
  };
}

// Runs in the death test's child: caps the address space at 16 MiB above what is in use, so the
// 64 MiB image cannot be allocated, then exits with the reader's status after printing what the
// reader printed on standard error, where the death test reads it.
[[noreturn]] void decodeWithLittleMemory(ImageReader reader, const std::string& path) {
  const rlim_t cap = currentAddressSpace() + (rlim_t{16} << 20);
  const rlimit limit = {cap, cap};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) std::_Exit(4);
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int components = 0;
  const int status = reader(path.c_str(), &pixels, &width, &height, &components);
  std::fflush(stdout);
  std::free(pixels);
  std::_Exit(status);
}

class AllocationDeathTest : public testing::TestWithParam<AllocationCase> {};

TEST_P(AllocationDeathTest, FailedAllocationIsRefusedWithAMessage) {
  if (kSanitizerReservesAddressSpace) {
    GTEST_SKIP() << "the sanitizer needs more address space than this caps";
  }
  const AllocationCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("big." + c.ending, c.head);
  std::filesystem::resize_file(path, c.fileSize);
  std::fflush(stdout);
  EXPECT_EXIT(decodeWithLittleMemory(c.reader, path), testing::ExitedWithCode(0),
              testing::HasSubstr(messageFor(c.message, path)));
}

INSTANTIATE_TEST_SUITE_P(LittleMemory, AllocationDeathTest, testing::ValuesIn(allocationCases()),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace glimmerpane::test
