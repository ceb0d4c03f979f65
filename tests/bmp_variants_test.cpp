// SPDX-License-Identifier: MIT
// The BMP variants a load by content reads and the readers by name refuse: small files written
// in code whose delivered pixels are worked out by hand (palettes of every depth, masks, the
// run-length escapes), the refusals of each new parser, every prefix of every variant, and the
// agreement of file, memory and probe.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "image/image_batch.h"
#include "image/image_readers.h"
#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

// Palette entries of blue, green, red and reserved from red-green-blue triples.
Bytes paletteOf(const std::vector<std::vector<std::uint8_t>>& rgb, std::size_t entryBytes = 4) {
  Bytes out;
  for (const auto& c : rgb) {
    // Each triple is written reversed, as the file stores blue first: {40, 50, 60} becomes 60, 50,
    // 40. The fourth byte follows only when entries have 4 bytes; the 12-byte header's palettes
    // have 3 and pass entryBytes = 3.
    out.insert(out.end(), {c[2], c[1], c[0]});
    if (entryBytes == 4) out.push_back(0);
  }
  return out;
}

// Packs 16-bit pixels low byte first, so 0x7FFF gives FF 7F. No row padding is added here.
Bytes words16(const std::vector<std::uint16_t>& words) {
  Bytes out;
  for (const std::uint16_t w : words) appendLe16(out, w);
  return out;
}

Bytes words32(const std::vector<std::uint32_t>& words) {
  Bytes out;
  for (const std::uint32_t w : words) appendLe32(out, w);
  return out;
}

// Eight entries whose red, green and blue tell the index: (20 + i, 10 + i, i).
Bytes runPalette() {
  std::vector<std::vector<std::uint8_t>> rgb;
  for (std::uint8_t i = 0; i < 8; ++i) {
    // No entry is black, not even index 0, which is (20, 10, 0). A pixel that the run-length codes
    // skip can therefore be told apart from one left at zero bytes: the cases expect skipped
    // pixels to show entry 0.
    rgb.push_back({static_cast<std::uint8_t>(20 + i), static_cast<std::uint8_t>(10 + i), i});
  }
  return paletteOf(rgb);
}

// The delivered pixels of run-length indices (stored row order, bottom row first) through
// runPalette.
Bytes throughRunPalette(const Bytes& indices) {
  Bytes out;
  for (const std::uint8_t i : indices) {
    // Red, green, blue order without row padding, the reverse of the byte order in the palette.
    // The formulas must stay equal to those in runPalette, or every run-length case fails.
    out.insert(out.end(),
               {static_cast<std::uint8_t>(20 + i), static_cast<std::uint8_t>(10 + i), i});
  }
  return out;
}

// A negative height gives a file stored top row first. The stream is written exactly as given, so
// a case can end it in the middle of a code. Only indices 0 to 7 have palette entries.
BmpVariantImage runLengthImage(std::int32_t width, std::int32_t height, bool fourBit,
                               Bytes stream) {
  BmpVariantImage image;
  image.width = width;
  image.height = height;
  image.bitsPerPixel = fourBit ? 4 : 8;
  // Run-length coding is tied to the depth: method 2 goes with 4 bits and method 1 with 8 bits.
  image.compression = fourBit ? 2 : 1;
  // Has to match the eight entries of runPalette; without a count, a palette of 16 or 256 entries
  // would be implied by the depth.
  image.coloursUsed = 8;
  image.palette = runPalette();
  image.pixels = std::move(stream);
  return image;
}

// One file and what loading it must deliver. The name becomes part of the test's name, so it must
// be unique and made of letters and digits. The height is the delivered one, positive even where
// the file stores a negative height, and components is 4 only where the file has an alpha mask.
struct PixelCase {
  std::string name;
  Bytes file;
  int width;
  int height;
  int components;
  Bytes pixels;  // bottom row first
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of a dump of the
// file's bytes.
void PrintTo(const PixelCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<PixelCase> paletteCases() {
  BmpVariantImage bilevel;
  bilevel.width = 10;
  bilevel.height = 2;
  bilevel.bitsPerPixel = 1;
  bilevel.palette = paletteOf({{1, 2, 3}, {250, 251, 252}});
  // Stored bottom row first: 1000000001 then 0111111110, each row padded to 4 bytes.
  bilevel.pixels = {0x80, 0x40, 0x7F, 0x80};
  // The expected bytes are spread out from the bits by hand, highest bit first: 0x80 0x40 holds
  // 10000000 01, the ten pixels of the bottom row, and the last six bits are unused.
  Bytes bilevelPixels;
  for (const int bit : {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0}) {
    const Bytes colour = bit ? Bytes{250, 251, 252} : Bytes{1, 2, 3};
    bilevelPixels.insert(bilevelPixels.end(), colour.begin(), colour.end());
  }
  BmpVariantImage twoBit;
  twoBit.width = 5;
  twoBit.height = 1;
  twoBit.bitsPerPixel = 2;
  twoBit.palette = paletteOf({{0, 0, 0}, {10, 0, 0}, {0, 20, 0}, {0, 0, 30}});
  // Two bits a pixel from the high end: 0x1B is 00 01 10 11, and the top two bits of 0x80 are the
  // fifth pixel, index 2.
  twoBit.pixels = {0x1B, 0x80};  // 0 1 2 3 | 2
  // A short palette: index 5 has no entry and is black; rows stored top first.
  BmpVariantImage shortPalette;
  shortPalette.width = 3;
  // A negative height marks rows stored top first. The load still reports 2 and delivers the
  // bottom row first, so the expected bytes start with the second stored row: black, (3, 2, 1),
  // (6, 5, 4).
  shortPalette.height = -2;
  shortPalette.bitsPerPixel = 4;
  shortPalette.coloursUsed = 3;
  shortPalette.palette = paletteOf({{9, 8, 7}, {6, 5, 4}, {3, 2, 1}});
  shortPalette.pixels = {0x01, 0x20, 0x52, 0x10};  // top: 0 1 2, bottom: 5 2 1
  // OS/2 1.x: entries of 3 bytes, as many as fit before the pixels (two of the 16 here).
  BmpVariantImage os2;
  // The 12-byte header has no field for the number of colours, so the reader can only take it from
  // the room between the header and the pixel offset.
  os2.headerBytes = 12;
  os2.width = 4;
  os2.height = 1;
  os2.bitsPerPixel = 4;
  os2.palette = paletteOf({{40, 50, 60}, {70, 80, 90}}, 3);
  // Indices 0, 1, 3 and 15. The last two lie past the two entries present and are expected black.
  os2.pixels = {0x01, 0x3F};
  BmpVariantImage os2v2 = os2;
  // The copy keeps the width of 4 and the depth of 4 bits. This header does carry a colour count,
  // and its entries have 4 bytes, so both the count and the palette are replaced.
  os2v2.headerBytes = 64;
  os2v2.coloursUsed = 2;
  os2v2.palette = paletteOf({{40, 50, 60}, {70, 80, 90}});
  os2v2.pixels = {0x10, 0x01};
  return {
      {"Palette1", encodeBmpVariant(bilevel), 10, 2, 3, bilevelPixels},
      {"Palette2",
       encodeBmpVariant(twoBit),
       5,
       1,
       3,
       {0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 20, 0}},
      {"Palette4ShortTopDown",
       encodeBmpVariant(shortPalette),
       3,
       2,
       3,
       {0, 0, 0, 3, 2, 1, 6, 5, 4, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {"Os2Palette4FromTheOffset",
       encodeBmpVariant(os2),
       4,
       1,
       3,
       {40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0}},
      {"Os2v2Palette4",
       encodeBmpVariant(os2v2),
       4,
       1,
       3,
       {70, 80, 90, 40, 50, 60, 40, 50, 60, 70, 80, 90}},
  };
}

// Masks come in the order red, green, blue and, where there are four, alpha. Height is not set, so
// the image keeps the struct's default, which the cases expect to be one row.
BmpVariantImage maskedImage(std::uint32_t headerBytes, std::uint16_t bits,
                            std::uint32_t compression, std::vector<std::uint32_t> masks,
                            Bytes pixels, std::int32_t width) {
  BmpVariantImage image;
  image.headerBytes = headerBytes;
  image.width = width;
  image.bitsPerPixel = bits;
  image.compression = compression;
  image.masks = std::move(masks);
  image.pixels = std::move(pixels);
  return image;
}

// Components of w bits become round(v * 255 / (2^w - 1)): 5 bits of 16 give 132, 6 bits of 1
// give 4, 10 bits of 512 give 128, 2 bits of 1 give 85.
std::vector<PixelCase> maskCases() {
  // Compression 0 carries no masks, and 16 bits then mean 5-5-5: 0x001F is full blue and 0x0010 is
  // blue 16 of 31, delivered as 132.
  const auto rgb555 = maskedImage(40, 16, 0, {}, words16({0x7FFF, 0x001F, 0x0010}), 3);
  const auto rgb565 =
      maskedImage(40, 16, 3, {0xF800, 0x07E0, 0x001F}, words16({0xF800, 0x07E0, 0x0020}), 3);
  // Four bits widen by a factor of 17, as 255 / 15 = 17. In 0x1234 alpha is 1, red 2, green 3 and
  // blue 4, which gives 34, 51, 68 with alpha 17.
  const auto argb4444 =
      maskedImage(56, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, words16({0xF0F0, 0x1234}), 2);
  // The first pixel has its alpha bit set, so the mask counts as used and the second pixel, full
  // red with the bit clear, stays at alpha 0.
  const auto argb1555 =
      maskedImage(40, 16, 6, {0x7C00, 0x03E0, 0x001F, 0x8000}, words16({0x8000, 0x7C00}), 2);
  // Both pixels have 0 in the alpha byte. Compare alphaBitFieldsInV5, where one pixel of 0xFF is
  // enough for the other's 0 to be delivered as it is.
  const auto noAlpha = maskedImage(124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                                   words32({0x00102030, 0x00405060}), 2);
  // Red sits in the lowest ten bits here: 1023 gives 255, green is 0, blue 512 gives 128, and the
  // two alpha bits hold 1, which gives 85.
  const auto wide = maskedImage(124, 32, 3, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
                                words32({0x40000000u | (512u << 20) | 1023u}), 1);
  // Masks apply to a 24-bit pixel read low byte first: the bytes 1, 2, 3 form 0x030201, so red is
  // 3, green 2 and blue 1.
  const auto rgb24 = maskedImage(108, 24, 3, {0xFF0000, 0xFF00, 0xFF}, {1, 2, 3, 4, 5, 6}, 2);
  // 32 bits with and without an alpha mask, after a 40-byte header and inside the 52, 56 and
  // 108-byte ones, in orders other than the plain layout's.
  const auto alpha32 =
      maskedImage(40, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, words32({0x80102030}), 1);
  // No mask covers the low byte, so its 0x40 must be ignored and the picture must have three
  // components, not four.
  const auto redHighest =
      maskedImage(52, 32, 3, {0xFF000000, 0xFF0000, 0xFF00}, words32({0x10203040}), 1);
  // The pixel 0x10203040 read from the low byte up gives alpha 0x40, red 0x30, green 0x20 and blue
  // 0x10, so a reader that assumed a fixed order would fail.
  const auto alphaLowest =
      maskedImage(56, 32, 3, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, words32({0x10203040}), 1);
  const auto tenBits =
      maskedImage(108, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF}, words32({(1023u << 20) | 512u}), 1);
  const auto alphaBitFieldsInV5 = maskedImage(124, 32, 6, {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
                                              words32({0xFF302010, 0x00605040}), 2);
  return {
      {"AlphaBitFields32", encodeBmpVariant(alpha32), 1, 1, 4, {0x10, 0x20, 0x30, 0x80}},
      {"BitFields32RedHighestInV2", encodeBmpVariant(redHighest), 1, 1, 3, {0x10, 0x20, 0x30}},
      {"BitFields32AlphaLowestInV3",
       encodeBmpVariant(alphaLowest),
       1,
       1,
       4,
       {0x30, 0x20, 0x10, 0x40}},
      {"BitFields32TenBitsInV4", encodeBmpVariant(tenBits), 1, 1, 3, {255, 0, 128}},
      {"AlphaBitFields32InV5",
       encodeBmpVariant(alphaBitFieldsInV5),
       2,
       1,
       4,
       {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x00}},
      {"Rgb555WithoutMasks",
       encodeBmpVariant(rgb555),
       3,
       1,
       3,
       {255, 255, 255, 0, 0, 255, 0, 0, 132}},
      {"BitFields565", encodeBmpVariant(rgb565), 3, 1, 3, {255, 0, 0, 0, 255, 0, 0, 4, 0}},
      {"BitFields4444InV3", encodeBmpVariant(argb4444), 2, 1, 4, {0, 255, 0, 255, 34, 51, 68, 17}},
      {"AlphaBitFields1555", encodeBmpVariant(argb1555), 2, 1, 4, {0, 0, 0, 255, 255, 0, 0, 0}},
      // An alpha mask over bytes that are 0 in every pixel: opaque, as the reserved byte.
      {"BitFields32AlphaAllZero",
       encodeBmpVariant(noAlpha),
       2,
       1,
       4,
       {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255}},
      {"BitFields2101010", encodeBmpVariant(wide), 1, 1, 4, {255, 0, 128, 85}},
      {"BitFields24InV4", encodeBmpVariant(rgb24), 2, 1, 3, {3, 2, 1, 6, 5, 4}},
  };
}

std::vector<PixelCase> runCases() {
  auto rle8 = [](std::int32_t w, std::int32_t h, Bytes stream) {
    return encodeBmpVariant(runLengthImage(w, h, false, std::move(stream)));
  };
  auto rle4 = [](std::int32_t w, std::int32_t h, Bytes stream) {
    return encodeBmpVariant(runLengthImage(w, h, true, std::move(stream)));
  };
  // Rle8Delta in full: (2, 1) writes two 1s, (0, 2, 1, 1) moves from x = 2 in row 0 to x = 3 in
  // row 1, (1, 2) writes one 2, (0, 0) starts row 2, (0, 3) copies 3, 4, 5 and skips a pad byte,
  // and (0, 1) ends. Pixels past a row's end are dropped, never carried into the next row, while a
  // literal's bytes are consumed whole. In Rle4OddLiterals three indices fill 2 bytes and need no
  // pad, but five fill 3 bytes and need one.
  return {
      // A run, a delta right 1 and down 1, a run, an end of row, a padded literal, the end.
      {"Rle8Delta", rle8(4, 3, {2, 1, 0, 2, 1, 1, 1, 2, 0, 0, 0, 3, 3, 4, 5, 0, 0, 1}), 4, 3, 3,
       throughRunPalette({1, 1, 0, 0, 0, 0, 0, 2, 3, 4, 5, 0})},
      {"Rle8EarlyEndOfPicture", rle8(3, 3, {3, 7, 0, 1}), 3, 3, 3,
       throughRunPalette({7, 7, 7, 0, 0, 0, 0, 0, 0})},
      {"Rle8EarlyEndOfRow", rle8(3, 2, {1, 6, 0, 0, 3, 5, 0, 1}), 3, 2, 3,
       throughRunPalette({6, 0, 0, 5, 5, 5})},
      {"Rle8TopDown", rle8(2, -2, {2, 1, 0, 0, 2, 2, 0, 1}), 2, 2, 3,
       throughRunPalette({2, 2, 1, 1})},
      {"Rle8RunPastTheRow", rle8(3, 1, {5, 2, 0, 1}), 3, 1, 3, throughRunPalette({2, 2, 2})},
      {"Rle8LiteralPastTheRow", rle8(2, 1, {0, 3, 1, 2, 3, 0, 0, 1}), 2, 1, 3,
       throughRunPalette({1, 2})},
      {"Rle8DeltaPastThePicture", rle8(2, 2, {2, 1, 0, 2, 0, 5}), 2, 2, 3,
       throughRunPalette({1, 1, 0, 0})},
      {"Rle8DeltaPastTheRow", rle8(3, 1, {1, 4, 0, 2, 9, 0, 1, 5, 0, 1}), 3, 1, 3,
       throughRunPalette({4, 0, 0})},
      {"Rle8EndsWithItsLastRow", rle8(2, 1, {2, 3, 0, 0}), 2, 1, 3, throughRunPalette({3, 3})},
      {"Rle4Run", rle4(5, 1, {5, 0x12, 0, 1}), 5, 1, 3, throughRunPalette({1, 2, 1, 2, 1})},
      {"Rle4OddLiterals", rle4(8, 1, {0, 3, 0x34, 0x50, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1}), 8, 1, 3,
       throughRunPalette({3, 4, 5, 1, 2, 3, 4, 5})},
      {"Rle4RunPastTheRow", rle4(3, 2, {5, 0x12, 0, 1}), 3, 2, 3,
       throughRunPalette({1, 2, 1, 0, 0, 0})},
      {"Rle4LiteralPastTheRow", rle4(2, 1, {0, 3, 0x12, 0x30, 0, 1}), 2, 1, 3,
       throughRunPalette({1, 2})},
      {"Rle4DeltaPastThePicture", rle4(2, 2, {2, 0x11, 0, 2, 0, 5}), 2, 2, 3,
       throughRunPalette({1, 1, 0, 0})},
      {"Rle4DeltaPastTheRow", rle4(3, 1, {1, 0x40, 0, 2, 9, 0, 1, 0x50, 0, 1}), 3, 1, 3,
       throughRunPalette({4, 0, 0})},
  };
}

std::vector<PixelCase> pixelCases() {
  std::vector<PixelCase> cases = paletteCases();
  for (auto* more : {&maskCases, &runCases}) {
    // The vector returned by more() lives until the inner loop ends, so its elements can be moved
    // out instead of copying their files.
    for (PixelCase& c : more()) cases.push_back(std::move(c));
  }
  return cases;
}

class BmpVariantPixelsTest : public testing::TestWithParam<PixelCase> {};

// loadImage delivers the worked-out pixels; the reader by name refuses the variant.
TEST_P(BmpVariantPixelsTest, DeliversTheWorkedOutPixels) {
  // The second half of this test demands that the reader by name refuses the same bytes. A layout
  // which that reader accepts can therefore not be added to pixelCases, even if loadImage reads it
  // correctly.
  const PixelCase& c = GetParam();
  const DecodeResult loaded = loadBytes(c.file);
  ASSERT_EQ(loaded.status, 1) << loaded.printed;
  EXPECT_EQ(loaded.printed, "");
  EXPECT_EQ(loaded.width, c.width);
  EXPECT_EQ(loaded.height, c.height);
  EXPECT_EQ(loaded.components, c.components);
  EXPECT_EQ(loaded.pixels, c.pixels);
  // Starts null so that the last check can show that a refusal leaves the caller's pointer
  // untouched or null, with nothing to free.
  unsigned char* pixels = nullptr;
  int w = 0, h = 0, n = 0;
  // The refusal goes to standard output, so the capture has to start before the call, and it lasts
  // until GetCapturedStdout. Only the presence of a message is checked, not its wording.
  testing::internal::CaptureStdout();
  EXPECT_EQ(loadBMPFromMemory(c.file.data(), c.file.size(), "blob", &pixels, &w, &h, &n), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(pixels, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpVariantPixelsTest, testing::ValuesIn(pixelCases()),
                         [](const auto& row) { return row.param.name; });

// A file that must not load and the one message expected for it, kept without its newline because
// the printed form has one and imageFailureReason does not.
struct RefusalCase {
  std::string name;
  Bytes file;
  std::string line;  // for the name "blob"
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

// A good 4-bit file with one field changed.
Bytes spoiled(void (*change)(BmpVariantImage&)) {
  BmpVariantImage image;
  image.width = 3;
  image.height = 2;
  image.bitsPerPixel = 4;
  image.palette = paletteOf({{1, 2, 3}, {4, 5, 6}});
  image.coloursUsed = 2;
  image.pixels = {0x01, 0x00, 0x10, 0x00};
  // The change is made before encoding, so it ends up in the header while the palette and pixels
  // stay as they are unless it touches them too. With coloursUsed = 16 the header claims 64 bytes
  // of palette, but only two entries were written. As a plain function pointer, change accepts
  // only lambdas without captures.
  change(image);
  return encodeBmpVariant(image);
}

Bytes spoiledMasks(std::vector<std::uint32_t> masks, std::uint16_t bits = 16) {
  // Four masks need method 6, which carries alpha; three go with method 3.
  const std::uint32_t compression = masks.size() == 4 ? 6 : 3;
  // The four zero bytes are exactly one row, either two pixels of 16 bits or one of 32, so the
  // masks are the only thing wrong with the file.
  return encodeBmpVariant(
      maskedImage(40, bits, compression, std::move(masks), Bytes(4, 0), bits == 16 ? 2 : 1));
}

// Each file breaks one rule, and the message shows which check ran first. 257 colours also exceed
// what 4 bits can index, yet the 256 limit is reported; 17 exceeds only the 16 of the depth. The
// same method number depends on the header: 3 and 4 mean Huffman and 24-bit run-length coding
// under the 64-byte header, but bit fields and an embedded JPEG otherwise. RunsEndBeforeThePicture
// finishes one of its two rows and is truncated, whereas Rle8EndsWithItsLastRow among the pixel
// cases has all its rows and loads.
std::vector<RefusalCase> refusalCases() {
  const std::string compressed =
      "[ERROR] This bitmap loader does not support compressed files (yet)";
  const std::string truncated = "[ERROR] The file blob is truncated";
  Bytes os2Cut = spoiled([](BmpVariantImage& i) { i.headerBytes = 12; });
  // Keeps the 14-byte file header and 8 of the 12 bytes of the picture header.
  os2Cut.resize(14 + 8);
  // The mask cases, worked out: 0xF800 and 0x0FE0 share bit 0x0800; 0x7C00 and 0xC000 share
  // 0x4000; 0xF400 lacks 0x0800 between its set bits; 0xFF000F00 has two separate groups that
  // avoid the other masks; 0x1F0000 lies wholly above a 16-bit pixel.
  return {
      {"EmbeddedJpeg", spoiled([](BmpVariantImage& i) { i.compression = 4; }),
       "[ERROR] The file blob holds an embedded JPEG picture, which is unsupported"},
      {"EmbeddedPng", spoiled([](BmpVariantImage& i) { i.compression = 5; }),
       "[ERROR] The file blob holds an embedded PNG picture, which is unsupported"},
      {"Os2Huffman", spoiled([](BmpVariantImage& i) { i.headerBytes = 64, i.compression = 3; }),
       "[ERROR] The file blob is compressed with OS/2 Huffman coding, which is unsupported"},
      {"Os2Rle24", spoiled([](BmpVariantImage& i) { i.headerBytes = 64, i.compression = 4; }),
       "[ERROR] The file blob is compressed with OS/2 24-bit run-length coding, which is "
       "unsupported"},
      {"UnknownCompression", spoiled([](BmpVariantImage& i) { i.compression = 7; }),
       "[ERROR] The file blob has a compression method the BMP format does not define"},
      {"Os2AlphaBitFields",
       spoiled([](BmpVariantImage& i) { i.headerBytes = 64, i.compression = 6; }),
       "[ERROR] The file blob has a compression method the BMP format does not define"},
      {"Depth3", spoiled([](BmpVariantImage& i) { i.bitsPerPixel = 3; }),
       "[ERROR] The file blob has a bit depth the BMP format does not define"},
      {"Depth0", spoiled([](BmpVariantImage& i) { i.bitsPerPixel = 0; }),
       "[ERROR] The file blob has a bit depth the BMP format does not define"},
      {"Depth48", spoiled([](BmpVariantImage& i) { i.bitsPerPixel = 48; }),
       "[ERROR] The file blob has a bit depth the BMP format does not define"},
      {"Rle8At4Bits", spoiled([](BmpVariantImage& i) { i.compression = 1; }), compressed},
      {"BitFieldsAt4Bits", spoiled([](BmpVariantImage& i) { i.compression = 3; }), compressed},
      {"MoreColoursThanTheDepth", spoiled([](BmpVariantImage& i) { i.coloursUsed = 17; }),
       "[ERROR] The file blob has more palette colours than its bit depth can index"},
      {"MoreThan256Colours", spoiled([](BmpVariantImage& i) { i.coloursUsed = 257; }),
       "[ERROR] The file blob has a palette of more than 256 colours"},
      {"PaletteLongerThanTheFile", spoiled([](BmpVariantImage& i) { i.coloursUsed = 16; }),
       truncated},
      {"Os2HeaderCutShort", os2Cut, truncated},
      {"Os2PaletteWithoutRoom",
       [] {
         Bytes file = spoiled([](BmpVariantImage& i) {
           i.headerBytes = 12;
           // With no palette bytes the pixels follow the header directly, so a 4-bit picture has
           // no room for even one entry.
           i.palette.clear();
         });
         return file;
       }(),
       "[ERROR] The file blob places its pixel data inside its headers or palette"},
      {"MasksWithoutColour", spoiledMasks({0, 0, 0, 0xF000}),
       "[ERROR] The file blob has bit-field masks that select no colour"},
      {"MasksThatOverlap", spoiledMasks({0xF800, 0x0FE0, 0x001F}),
       "[ERROR] The file blob has bit-field masks that overlap"},
      {"AlphaOverlappingRed", spoiledMasks({0x7C00, 0x03E0, 0x001F, 0xC000}),
       "[ERROR] The file blob has bit-field masks that overlap"},
      {"MaskWithAGap", spoiledMasks({0xF400, 0x03E0, 0x001F}, 16),
       "[ERROR] The file blob has a bit-field mask whose bits are not contiguous"},
      {"MaskWithAGapAt32Bits", spoiledMasks({0xFF000F00u, 0xF000, 0xFF}, 32),
       "[ERROR] The file blob has a bit-field mask whose bits are not contiguous"},
      {"MaskPastThePixel", spoiledMasks({0x1F0000, 0x07E0, 0x001F}),
       "[ERROR] The file blob has a bit-field mask wider than its pixels"},
      {"MasksCutShort",
       [] {
         Bytes file = spoiledMasks({0xF800, 0x07E0, 0x001F});
         // Three masks take 12 bytes after the two headers; 6 leave the first mask and half of the
         // second.
         file.resize(14 + 40 + 6);
         return file;
       }(),
       truncated},
      {"RunsEndInsideAnEscape", encodeBmpVariant(runLengthImage(4, 2, false, {2, 1, 0})),
       truncated},
      {"RunsEndInsideADelta", encodeBmpVariant(runLengthImage(4, 2, false, {2, 1, 0, 2, 1})),
       truncated},
      {"RunsEndInsideALiteral", encodeBmpVariant(runLengthImage(4, 2, false, {0, 4, 1, 2, 3})),
       truncated},
      {"RunsEndBeforeThePicture", encodeBmpVariant(runLengthImage(4, 2, true, {4, 0x11, 0, 0})),
       truncated},
      {"RunsWithoutAnyCode", encodeBmpVariant(runLengthImage(4, 2, false, {})), truncated},
      {"Rle4EndsInsideALiteral", encodeBmpVariant(runLengthImage(4, 2, true, {0, 4, 0x12})),
       truncated},
      {"Rle4EndsInsideAnEscape", encodeBmpVariant(runLengthImage(4, 2, true, {2, 0x11, 0})),
       truncated},
      {"Rle4EndsInsideADelta", encodeBmpVariant(runLengthImage(4, 2, true, {0, 2, 1})), truncated},
  };
}

class BmpVariantRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(BmpVariantRefusalTest, PrintsItsLine) {
  const RefusalCase& c = GetParam();
  const DecodeResult loaded = loadBytes(c.file);
  EXPECT_EQ(loaded.status, 0);
  // Compares the whole output, so a second line or a repeated message fails as well.
  EXPECT_EQ(loaded.printed, c.line + "\n");
  EXPECT_EQ(imageFailureReason(), c.line);
  EXPECT_TRUE(loaded.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpVariantRefusalTest, testing::ValuesIn(refusalCases()),
                         [](const auto& row) { return row.param.name; });

// Runs over bmpVariantSamples. Each sample has a name, its bytes and imageEnd, the length from
// which a prefix already holds everything the picture needs.
class BmpVariantSampleTest : public testing::TestWithParam<SampleFile> {};

// Every prefix that cuts into the headers, a palette or mask the picture needs, or the pixels
// is refused as truncated (those too short to be told a BMP are refused as no format at all).
TEST_P(BmpVariantSampleTest, EveryPrefixIsRefusedAsTruncated) {
  const Bytes& file = GetParam().bytes;
  const std::size_t imageEnd = GetParam().imageEnd;
  // The whole file must load first; otherwise the refusals below would prove nothing.
  ASSERT_EQ(loadBytes(file).status, 1);
  for (std::size_t size = 0; size < file.size(); ++size) {
    const DecodeResult cut = loadBytes(Bytes(file.begin(), file.begin() + std::ptrdiff_t(size)));
    // From imageEnd on, only bytes the picture does not use are missing, so the load must succeed.
    if (size >= imageEnd) {
      EXPECT_EQ(cut.status, 1) << size << " bytes: " << cut.printed;
      continue;
    }
    ASSERT_EQ(cut.status, 0) << size << " bytes";
    // 18 bytes are the 14-byte file header and the 4-byte size of the next header. Below that only
    // the refusal is checked, not its message.
    if (size >= 18) {
      ASSERT_EQ(cut.printed, "[ERROR] The file blob is truncated\n") << size << " bytes";
    }
  }
}

// From a file and from memory the same pixels; the probe by content announces what the load
// delivers, for every component count.
TEST_P(BmpVariantSampleTest, FileMemoryAndProbeAgree) {
  const SampleFile& sample = GetParam();
  const TempDir dir;
  const std::string path = dir.write("picture.bmp", sample.bytes);
  for (int components = 0; components <= 4; ++components) {
    ImageOptions options;
    options.components = components;
    const DecodeResult memory = loadBytes(sample.bytes, "blob", options);
    ASSERT_EQ(memory.status, 1) << memory.printed;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0, n = 0;
    ASSERT_EQ(loadImage(path.c_str(), &pixels, &w, &h, &n, options), 1);
    // Sized by n, the delivered count, because the requested count is 0 in the first round. The
    // buffer belongs to the caller, so it is copied and then released with std::free.
    const Bytes fromFile(pixels, pixels + std::size_t(w) * std::size_t(h) * std::size_t(n));
    std::free(pixels);
    EXPECT_EQ(fromFile, memory.pixels);
    ImageInfo info;
    // The probe gets the same options as the load, since its component count must reflect the
    // requested conversion and not just the file.
    ASSERT_EQ(probeImageContent(path.c_str(), options, &info), 1);
    EXPECT_EQ(info.format, ImageFormat::kBmp);
    EXPECT_EQ(info.width, memory.width);
    EXPECT_EQ(info.height, memory.height);
    EXPECT_EQ(info.components, memory.components);
  }
}

// Through a pipe, input that cannot seek, the same pixels as from memory.
TEST_P(BmpVariantSampleTest, PipeGivesWhatMemoryGives) {
  const SampleFile& sample = GetParam();
  const DecodeResult memory = loadBytes(sample.bytes);
  // Has to stay alive until loadImage returns, as it supplies the bytes behind the path. With no
  // seeking, the loader cannot jump to the pixel offset and has to read its way there.
  const PipeFeed feed(sample.bytes);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0, n = 0;
  ASSERT_EQ(loadImage(feed.path().c_str(), &pixels, &w, &h, &n), 1) << imageFailureReason();
  const Bytes piped(pixels, pixels + std::size_t(w) * std::size_t(h) * std::size_t(n));
  std::free(pixels);
  EXPECT_EQ(piped, memory.pixels);
}

// The batch loader with options reads each variant as loadImageFromMemory does, on its workers.
TEST(BmpVariantBatchTest, LoadsEveryVariantAsASingleLoadDoes) {
  const std::vector<SampleFile> samples = bmpVariantSamples();
  std::vector<MemoryImage> inputs;
  // The inputs point into samples without owning the bytes, so samples must neither change nor go
  // away before the batch returns.
  for (const SampleFile& s : samples) inputs.push_back({"blob", s.bytes.data(), s.bytes.size()});
  ImageOptions options;
  options.components = 4;
  options.topRowFirst = true;
  // One slot for each input, allocated beforehand; result i belongs to input i, whatever order the
  // work finishes in.
  std::vector<LoadedImage> results(samples.size());
  // The return value is the number of pictures loaded, so equality means that none failed.
  EXPECT_EQ(loadImagesFromMemory(inputs.data(), inputs.size(), options, results.data()),
            samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].name);
    const DecodeResult single = loadBytes(samples[i].bytes, "blob", options);
    const LoadedImage& r = results[i];
    ASSERT_NE(r.pixels, nullptr);
    EXPECT_EQ(r.width, single.width);
    EXPECT_EQ(r.height, single.height);
    EXPECT_EQ(r.components, 4);
    // The factor 4 is the component count set in the options. Each result has its own buffer,
    // freed separately at the end of the loop body.
    const Bytes batch(r.pixels, r.pixels + std::size_t(r.width) * std::size_t(r.height) * 4);
    EXPECT_EQ(batch, single.pixels);
    std::free(r.pixels);
  }
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpVariantSampleTest, testing::ValuesIn(bmpVariantSamples()),
                         [](const auto& row) { return row.param.name; });

// The probe's one line names the header, the depth, the coding and the palette or masks.
TEST(BmpVariantProbeTest, DescribesTheVariant) {
  const struct {
    // The leading values are header size, width, height, depth and compression; a negative height
    // gives top-down, and the masks come last. The fourth row gives no masks and still has to be
    // described as 5-5-5, the layout implied at 16 bits.
    BmpVariantSample sample;
    const char* variant;
  } rows[] = {
      {{12, 5, 4, 4}, "header 12, 4-bit, 16 palette entries, bottom-up"},
      {{40, 5, 4, 8, 1}, "header 40, 8-bit run-length, 256 palette entries, bottom-up"},
      {{56, 5, 4, 16, 3, 0, 0, {0x0F00, 0x00F0, 0x000F, 0xF000}},
       "header 56, 16-bit, masks 4-4-4-4, bottom-up"},
      {{40, 5, -4, 16}, "header 40, 16-bit, masks 5-5-5, top-down"},
      {{124, 5, 4, 32, 3, 0, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
       "header 124, 32-bit, masks 8-8-8-8, bottom-up"},
  };
  // Uses EXPECT because ASSERT returns without a value and cannot stand in a lambda that returns a
  // string. The text is returned as a std::string, so it does not depend on info, which ends with
  // the call.
  auto variantOf = [](const Bytes& file) {
    ImageInfo info;
    EXPECT_EQ(probeImageContentFromMemory(file.data(), file.size(), "blob", ImageOptions(), &info),
              1);
    return std::string(info.variant);
  };
  for (const auto& row : rows) EXPECT_EQ(variantOf(writeBmpVariant(row.sample).bytes), row.variant);
  // An OS/2 1.x palette holds the entries that fit before the pixels.
  BmpVariantImage os2;
  os2.headerBytes = 12;
  os2.width = 2;
  os2.bitsPerPixel = 4;
  // Only 6 bytes lie between header and pixels, so the probe must report 2 entries, not the 16 the
  // depth allows as in the first row above.
  os2.palette = paletteOf({{1, 2, 3}, {4, 5, 6}}, 3);
  os2.pixels = {0x01};
  EXPECT_EQ(variantOf(encodeBmpVariant(os2)), "header 12, 4-bit, 2 palette entries, bottom-up");
}

// Stored bits of each component where a variant keeps fewer than 8: Pillow widens those by a
// shift, not with this library's rounding.
int storedBits(const std::string& name, std::size_t component) {
  // The component index counts red, green, blue from 0, so green alone has 6 bits.
  if (name == "BitFields565") return component == 1 ? 6 : 5;
  // Matches names that begin with Rgb555, whatever follows.
  if (name.rfind("Rgb555", 0) == 0) return 5;
  return 8;
}

// Every variant sample Pillow reads decodes to Pillow's pixels. Pillow 9.4 refuses these, and
// reads odd-length RLE4 literals one byte short (it takes half the count rounded down, which
// the format rounds up), so the RLE4 samples, which have them, are left to the worked-out cases. An
// index past a short palette is black here and not in Pillow, so those samples are compared only
// where their indices have entries.
TEST(BmpVariantOracleTest, PillowReadsTheSamePixels) {
  GLIMMERPANE_REQUIRE_TOOL(oracleProbe(Oracle::kPillow), oracleName(Oracle::kPillow));
  // Checked in both directions below: a listed sample that Pillow reads fails the test, just as an
  // unlisted one that it refuses does.
  const std::set<std::string> pillowRefuses = {
      "AlphaBitFields1555", "BitFields32Wide", "BitFields4444V3", "BitFields565V2",
      "Os2v2ShortRgb24",    "Palette2",        "Rle4Os2v2"};
  const std::set<std::string> oddRle4Literals = {"Rle4"};
  const std::set<std::string> shortPalettes = {"Palette4ShortPalette", "Palette8V5", "Rle8TopDown"};
  const TempDir dir;
  std::vector<std::string> names;
  std::map<std::string, SampleFile> samples;
  for (const SampleFile& sample : bmpVariantSamples()) {
    dir.write(sample.name, sample.bytes);
    names.push_back(sample.name);
    samples[sample.name] = sample;
  }
  // The script takes the directory first and the sample names after it. It leaves a manifest of
  // names and component counts there, with 0 for a refused sample, and a .raw file of pixels for
  // each one compared.
  names.insert(names.begin(), dir.path());
  const std::string script = std::string(GLIMMERPANE_TEST_SOURCE_DIR) + "/oracles/pillow_decode.py";
  ASSERT_EQ(runPython(script, names), 0);
  std::ifstream manifest(dir.file("manifest.txt"));
  std::string name;
  int components = 0;
  std::size_t compared = 0;
  while (manifest >> name >> components) {
    SCOPED_TRACE(name);
    EXPECT_EQ(components == 0, pillowRefuses.count(name) == 1);
    if (components == 0 || oddRle4Literals.count(name) == 1) continue;
    ImageOptions options;
    // Follows Pillow's component count and row order, so that the two buffers can be compared byte
    // by byte.
    options.components = components;
    options.topRowFirst = true;
    const DecodeResult ours = loadBytes(samples[name].bytes, "blob", options);
    ASSERT_EQ(ours.status, 1) << ours.printed;
    const Bytes theirs = readFile(dir.file(name + ".raw"));
    ASSERT_EQ(ours.pixels.size(), theirs.size());
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      // Rounds down to the first byte of the pixel: with 3 components, byte 7 belongs to the pixel
      // at 6.
      const std::size_t pixel = i / std::size_t(components) * std::size_t(components);
      // The whole pixel must be black to be passed over, so a single zero component is still
      // compared. Three bytes are read from the pixel's start, which needs at least 3 components.
      const bool undefined = shortPalettes.count(name) == 1 && ours.pixels[pixel] == 0 &&
                             ours.pixels[pixel + 1] == 0 && ours.pixels[pixel + 2] == 0;
      if (undefined) continue;
      // Drops the bits that widening made up. A 5-bit 16 is 132 here and 128 by a shift; both give
      // 16 after dropping 3 bits. With 8 stored bits nothing is dropped.
      const int drop = 8 - storedBits(name, i % std::size_t(components));
      ASSERT_EQ(ours.pixels[i] >> drop, theirs[i] >> drop) << "byte " << i;
    }
    ++compared;
  }
  // Every sample must be compared, refused or set aside. A manifest that is empty or breaks off
  // early would otherwise pass unnoticed. The sum is right only while the two sets share no name.
  EXPECT_EQ(compared + pillowRefuses.size() + oddRle4Literals.size(), samples.size());
}

}  // namespace
}  // namespace glimmerpane::test
