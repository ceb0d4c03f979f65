// SPDX-License-Identifier: MIT
// The pixel-conversion layer through the decode cores' delivered layout: every stored kind the
// readers take, asked for 0 to 4 components and either row order, from memory and from a file,
// with every kernel set, against a reference the test computes from the readers' default decode
// (components as stored, bottom row first). The probe must announce what the decode delivers.
#include "image/pixel_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image/reader_messages.h"
#include "image/reader_runner.h"
#include "tests/kernel_sets.h"
#include "tests/reader_test_support.h"
#include "tests/writers/test_file_writers.h"

namespace glimmerpane::test {
namespace {

struct ConversionCase {
  std::string name;
  const char* suffix;  // picks the format's cores; in capitals it starts the name
  SampleFile file;
  KernelSet set;
  bool byContent = false;  // a variant only a load by content reads: its cores throughout
};

void PrintTo(const ConversionCase& c, std::ostream* out) {
  *out << c.name;
}

SampleFile named(SampleFile file, const char* name) {
  file.name = name;
  return file;
}

// A TGA whose rows are stored right to left (descriptor bit 4), which each row undoes once it is
// written in the delivered pixel size.
SampleFile storedRightToLeft(SampleFile file, const char* name) {
  constexpr std::size_t kDescriptorOffset = 17;
  file.bytes[kDescriptorOffset] |= 0x10;
  return named(std::move(file), name);
}

// A 24-bit run-length TGA whose packets take every length from 1 to 41, runs and literal packets
// in turn, in rows of an odd width that they straddle: each packet length leaves the quick
// packet loops a different surplus to write, and a different place in the row to stop.
SampleFile everyPacketLength24() {
  constexpr std::uint16_t kWidth = 37, kHeight = 48;
  TgaImage image;
  image.header.imageType = 10;
  image.header.width = kWidth;
  image.header.height = kHeight;
  std::size_t value = 0;
  // Neighbouring values differ in their first byte, so only the runs repeat a pixel.
  const auto append = [&image](std::size_t v) {
    image.pixels.insert(image.pixels.end(), {static_cast<unsigned char>(v * 29 + 7),
                                             static_cast<unsigned char>(v * 71 + 3),
                                             static_cast<unsigned char>(v * 113 + 11)});
  };
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t k = 0; k <= length; ++k) append(value);
    for (std::size_t k = 0; k < length; ++k) append(++value);
    ++value;
  }
  while (image.pixels.size() < std::size_t{kWidth} * kHeight * 3) append(++value);
  SampleFile file{"EveryPacketLength24", encodeTga(image)};
  file.imageEnd = file.bytes.size();
  return file;
}

// The readers' samples, plus the stored kinds they leave out and pictures larger than the input
// block, whose rows from a file take the paths that read straight into the result.
std::vector<std::pair<const char*, SampleFile>> everyStoredKind() {
  std::vector<std::pair<const char*, SampleFile>> files;
  for (SampleFile& f : tgaSamples()) files.emplace_back("tga", std::move(f));
  for (SampleFile& f : bmpSamples()) files.emplace_back("bmp", std::move(f));
  for (SampleFile& f : pcxSamples()) files.emplace_back("pcx", std::move(f));
  TgaSample rle16{10, 2, 23, 12, false, 0, 0, 6};
  TgaSample indexed8{1, 1, 5, 4};
  TgaSample rleIndexed32{9, 4, 23, 12, true, 0, 0, 6};
  TgaSample largeTopFirst{2, 3, 301, 90, true};
  TgaSample largeRle32{10, 4, 203, 100, false, 0, 0, 30};
  TgaSample largeRle24TopFirst{10, 3, 203, 100, true, 0, 0, 30};
  // Over twice the block and past one stretch of rows read straight into the result; rows that
  // land in reverse order need room for a stretch below a stretch before they are read so.
  TgaSample stretchesRaw24{2, 3, 515, 400};
  TgaSample stretchesRaw24TopFirst{2, 3, 515, 800, true};
  BmpSample stretchesUnpadded24{516, 400, 24};
  // Pixels delivered as stored, whose rows past the block are read in one call.
  TgaSample stretchesRaw8{2, 1, 1030, 600};
  TgaSample stretchesRaw16TopFirst{2, 2, 700, 500, true};
  BmpSample largeTopDown{301, -90, 24};
  BmpSample largeAlpha{150, 120, 32};
  PcxSample largePlanes{301, 90, 3};
  PcxSample fivePlanes{5, 3, 5, 0, PcxSample::Palette::kNone};
  files.emplace_back("tga", named(writeTga(rle16), "Rle16"));
  files.emplace_back("tga", named(writeTga(indexed8), "Indexed8"));
  files.emplace_back("tga", named(writeTga(rleIndexed32), "RleIndexed32TopFirst"));
  files.emplace_back("tga", named(writeTga(largeTopFirst), "LargeRaw24TopFirst"));
  files.emplace_back("tga", named(writeTga(largeRle32), "LargeRle32"));
  files.emplace_back("tga", named(writeTga(largeRle24TopFirst), "LargeRle24TopFirst"));
  files.emplace_back("tga", everyPacketLength24());
  files.emplace_back("tga", named(writeTga(stretchesRaw24), "StretchesRaw24"));
  files.emplace_back("tga", named(writeTga(stretchesRaw24TopFirst), "StretchesRaw24TopFirst"));
  files.emplace_back("bmp", named(writeBmp(stretchesUnpadded24), "StretchesUnpadded24"));
  files.emplace_back("tga", named(writeTga(stretchesRaw8), "StretchesRaw8"));
  files.emplace_back("tga", named(writeTga(stretchesRaw16TopFirst), "StretchesRaw16TopFirst"));
  files.emplace_back("tga",
                     storedRightToLeft(everyPacketLength24(), "EveryPacketLength24RightToLeft"));
  files.emplace_back("tga", storedRightToLeft(writeTga(largeTopFirst), "LargeRaw24RightToLeft"));
  files.emplace_back("tga", storedRightToLeft(writeTga(rleIndexed32), "RleIndexed32RightToLeft"));
  files.emplace_back("tga", storedRightToLeft(writeTga(rle16), "Rle16RightToLeft"));
  // Rows mirrored in each delivered pixel size, and top-first rows longer than the input block.
  files.emplace_back("tga", storedRightToLeft(writeTga({2, 1, 5, 4}), "Raw8RightToLeft"));
  files.emplace_back("tga", storedRightToLeft(writeTga({2, 2, 5, 4, true}), "Raw16RightToLeft"));
  files.emplace_back("tga", storedRightToLeft(writeTga({2, 4, 5, 4}), "Raw32RightToLeft"));
  files.emplace_back("tga", named(writeTga({2, 3, 22000, 3, true}), "RowsPastTheBlockTopFirst"));
  files.emplace_back("bmp", named(writeBmp(largeTopDown), "LargeRgb24TopDown"));
  files.emplace_back("bmp", named(writeBmp(largeAlpha), "LargeRgba32"));
  files.emplace_back("pcx", named(writePcx(largePlanes), "LargeRgb3"));
  files.emplace_back("pcx", named(writePcx(fivePlanes), "FivePlanes"));
  // Indices past a short palette are black, and opaque where alpha is asked for.
  const BmpImage shortPalette{5,
                              2,
                              8,
                              {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 1, 2, 3, 0},
                              {0, 1, 2, 3, 4, 5, 255, 3, 2, 1}};
  files.emplace_back("bmp", SampleFile{"ShortPalette8", encodeBmp(shortPalette)});
  return files;
}

// The stored kinds only a load by content reads, in every origin, plus packed BMP rows longer
// than the input block, and BMP pictures whose rows cross it.
std::vector<std::pair<const char*, SampleFile>> everyContentKind() {
  std::vector<std::pair<const char*, SampleFile>> files;
  for (SampleFile& f : tgaContentSamples()) files.emplace_back("tga", std::move(f));
  for (const PcxContentSample& p : pcxContentSamples()) {
    files.emplace_back("pcx", named(writePcx(p.sample), p.name.c_str()));
  }
  for (SampleFile& f : bmpVariantSamples()) files.emplace_back("bmp", std::move(f));
  files.emplace_back("bmp", named(writeBmpVariant({40, 1201, 60, 1}), "LargePalette1"));
  files.emplace_back("bmp", named(writeBmpVariant({40, 140001, -2, 4}), "LongRowsPalette4TopDown"));
  files.emplace_back("bmp", named(writeBmpVariant({40, 301, 200, 8, 1}), "LargeRle8"));
  files.emplace_back("bmp",
                     named(writeBmpVariant({40, 203, 150, 16, 3, 0, 0, {0xF800, 0x07E0, 0x001F}}),
                           "LargeBitFields565"));
  return files;
}

std::vector<ConversionCase> conversionCases() {
  std::vector<ConversionCase> cases;
  const auto add = [&cases](const auto& files, bool byContent) {
    for (const auto& [suffix, file] : files) {
      for (const KernelSet set : kEveryKernelSet) {
        std::string format = suffix;
        for (char& letter : format) letter = static_cast<char>(letter - 'a' + 'A');
        if (byContent) format += "Content";
        cases.push_back(
            {format + "_" + file.name + "_" + kernelSetName(set), suffix, file, set, byContent});
      }
    }
  };
  add(everyStoredKind(), false);
  add(everyContentKind(), true);
  return cases;
}

// The one weighting of red, green and blue into grey.
unsigned greyOf(unsigned red, unsigned green, unsigned blue) {
  return (red * 77 + green * 150 + blue * 29) >> 8;
}

// One pixel of `from` components (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA) as `to` components.
void convertPixel(const unsigned char* in, std::size_t from, unsigned char* out, std::size_t to) {
  const bool colour = from >= 3;
  const unsigned red = in[0], green = colour ? in[1] : in[0], blue = colour ? in[2] : in[0];
  const unsigned alpha = from == 2 ? in[1] : from == 4 ? in[3] : 255;
  const unsigned grey = colour ? greyOf(red, green, blue) : in[0];
  const unsigned values[4][4] = {
      {grey}, {grey, alpha}, {red, green, blue}, {red, green, blue, alpha}};
  for (std::size_t c = 0; c < to; ++c) out[c] = static_cast<unsigned char>(values[to - 1][c]);
}

// The default decode as `to` components (0: as it is), rows in the order asked for.
Bytes referencePixels(const DecodedImage& stored, int to, bool topRowFirst) {
  const auto width = static_cast<std::size_t>(stored.shape.width);
  const auto height = static_cast<std::size_t>(stored.shape.height);
  const auto from = static_cast<std::size_t>(stored.shape.components);
  const std::size_t out = to == 0 ? from : static_cast<std::size_t>(to);
  Bytes pixels(width * height * out);
  const unsigned char* in = stored.pixels.get();
  for (std::size_t i = 0; i < width * height; ++i) {
    if (to == 0) {
      std::copy(in + i * from, in + (i + 1) * from, pixels.data() + i * out);
    } else {
      convertPixel(in + i * from, from, pixels.data() + i * out, out);
    }
  }
  return topRowFirst ? flipRowOrder(pixels, width * out) : pixels;
}

Bytes bytesOf(const DecodedImage& image) {
  const auto size = static_cast<std::size_t>(image.shape.width) *
                    static_cast<std::size_t>(image.shape.height) *
                    static_cast<std::size_t>(image.shape.components);
  return Bytes(image.pixels.get(), image.pixels.get() + size);
}

class PixelConversionTest : public testing::TestWithParam<ConversionCase> {
 protected:
  void SetUp() override { useOnlyKernelsUpTo(GetParam().set); }
  void TearDown() override { useEveryKernelSetAgain(); }
};

TEST_P(PixelConversionTest, DeliversEveryComponentCountInEitherRowOrder) {
  const ConversionCase& c = GetParam();
  const ReaderFormat* format = chooseFormatByName(c.suffix);
  ASSERT_NE(format, nullptr);
  const DecodeCore decode = c.byContent ? format->contentDecode : format->decode;
  const ProbeCore probe = c.byContent ? format->contentProbe : format->probeAs;
  const Bytes& bytes = c.file.bytes;
  DecodedImage stored;
  ByteCursor storedInput(bytes.data(), bytes.size());
  ASSERT_EQ(decode(storedInput, DeliveredLayout(), &stored), nullptr);
  const TempDir dir;
  const std::string path = dir.write("picture", bytes);
  const bool convertible = stored.shape.components <= 4;

  for (int components = 0; components <= 4; ++components) {
    for (const bool topRowFirst : {false, true}) {
      SCOPED_TRACE("components " + std::to_string(components) +
                   (topRowFirst ? ", top row first" : ", bottom row first"));
      const DeliveredLayout delivered{components, topRowFirst};
      const bool refused = !convertible && components != 0;
      ImageShape probed;
      ByteCursor probeInput(bytes.data(), bytes.size());
      const char* probeMessage = probe(probeInput, delivered, &probed);
      DecodedImage fromMemory;
      ByteCursor memoryInput(bytes.data(), bytes.size());
      const char* memoryMessage = decode(memoryInput, delivered, &fromMemory);
      FileBlocks file(path.c_str());
      ASSERT_TRUE(file.isOpen());
      ByteCursor fileInput(file);
      DecodedImage fromFile;
      const char* fileMessage = decode(fileInput, delivered, &fromFile);
      if (refused) {
        EXPECT_STREQ(memoryMessage, kUnconvertibleMessage);
        EXPECT_STREQ(fileMessage, kUnconvertibleMessage);
        EXPECT_STREQ(probeMessage, kUnconvertibleMessage);
        continue;
      }
      ASSERT_EQ(memoryMessage, nullptr);
      ASSERT_EQ(fileMessage, nullptr);
      ASSERT_EQ(probeMessage, nullptr);
      const int expectedComponents = components == 0 ? stored.shape.components : components;
      EXPECT_EQ(fromMemory.shape.components, expectedComponents);
      EXPECT_EQ(probed.components, expectedComponents);
      EXPECT_EQ(probed.width, stored.shape.width);
      EXPECT_EQ(probed.height, stored.shape.height);
      const Bytes expected = referencePixels(stored, components, topRowFirst);
      EXPECT_EQ(bytesOf(fromMemory), expected);
      EXPECT_EQ(bytesOf(fromFile), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PixelConversionTest, testing::ValuesIn(conversionCases()),
                         [](const testing::TestParamInfo<ConversionCase>& param) {
                           return param.param.name;
                         });

// Components outside 0 to 4 are refused before anything of the picture's size is allocated.
TEST(PixelConversionRefusalTest, RefusesComponentCountsOutsideZeroToFour) {
  const std::vector<std::pair<const char*, SampleFile>> files = {
      {"tga", tgaSamples().front()}, {"bmp", bmpSamples().front()}, {"pcx", pcxSamples().front()}};
  for (const auto& [suffix, file] : files) {
    for (const int components : {-1, 5}) {
      SCOPED_TRACE(std::string(suffix) + " components " + std::to_string(components));
      ByteCursor in(file.bytes.data(), file.bytes.size());
      DecodedImage image;
      EXPECT_STREQ(chooseFormatByName(suffix)->decode(in, {components, false}, &image),
                   kUnconvertibleMessage);
      EXPECT_EQ(image.pixels, nullptr);
    }
  }
}

struct MaskedCase {
  const char* name;
  std::size_t bytes;
  ComponentMasks masks;
};

// Every stored word's components by the documented rule, computed apart from the layer: the
// masked bits shifted down and scaled to 0-255 with rounding.
unsigned expectedComponent(std::uint32_t word, std::uint32_t mask) {
  if (mask == 0) return 0;
  unsigned shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const double largest = static_cast<double>(mask >> shift);
  return static_cast<unsigned>(std::lround(((word & mask) >> shift) * 255.0 / largest));
}

// Masks of fewer and more than 8 bits, with and without alpha, a colour without bits and words
// of 2, 3 and 4 bytes, each from every word value that matters (all of a 16-bit word; a spread
// of wider ones), into 3 and 4 components and to grey.
TEST(MaskedPixelsTest, ScaleEveryMaskedComponentToEightBitsWithRounding) {
  const MaskedCase cases[] = {
      {"RGB555", 2, {0x7C00, 0x03E0, 0x001F, 0}},
      {"RGB565", 2, {0xF800, 0x07E0, 0x001F, 0}},
      {"ARGB4444", 2, {0x0F00, 0x00F0, 0x000F, 0xF000}},
      {"ARGB1555", 2, {0x7C00, 0x03E0, 0x001F, 0x8000}},
      {"BlueWithoutBits", 2, {0xF800, 0x07E0, 0, 0}},
      {"RGB888In3Bytes", 3, {0xFF0000, 0x00FF00, 0x0000FF, 0}},
      {"ABGR8888", 4, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}},
      {"RGB101010A2", 4, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
      {"Red16Green16", 4, {0xFFFF0000, 0x0000FFFF, 0, 0}},
  };
  for (const MaskedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t stored = c.masks.alpha != 0 ? 4 : 3;
    const std::size_t pixels = c.bytes == 2 ? 65536 : 4099;
    Bytes words(pixels * c.bytes);
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint32_t word = c.bytes == 2 ? static_cast<std::uint32_t>(i)
                                              : static_cast<std::uint32_t>(i * 2654435761u);
      for (std::size_t k = 0; k < c.bytes; ++k) {
        words[i * c.bytes + k] = static_cast<std::uint8_t>(word >> (8 * k));
      }
    }
    StoredLayout layout;
    layout.order = StoredOrder::kMasked;
    layout.components = stored;
    layout.maskedBytes = c.bytes;
    layout.masks = c.masks;
    for (const int wanted : {0, 4, 3, 1}) {
      PixelConversion conversion;
      ASSERT_TRUE(conversion.build(layout, {wanted, false}));
      const std::size_t delivered = wanted == 0 ? stored : static_cast<std::size_t>(wanted);
      Bytes out(pixels * delivered);
      ASSERT_TRUE(conversion.convert(words.data(), out.data(), pixels));
      for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < c.bytes; ++k)
          word |= std::uint32_t{words[i * c.bytes + k]} << (8 * k);
        const unsigned rgba[4] = {
            expectedComponent(word, c.masks.red), expectedComponent(word, c.masks.green),
            expectedComponent(word, c.masks.blue),
            c.masks.alpha != 0 ? expectedComponent(word, c.masks.alpha) : 255};
        unsigned char expected[4];
        convertPixel(std::array<unsigned char, 4>{static_cast<unsigned char>(rgba[0]),
                                                  static_cast<unsigned char>(rgba[1]),
                                                  static_cast<unsigned char>(rgba[2]),
                                                  static_cast<unsigned char>(rgba[3])}
                         .data(),
                     stored, expected, delivered);
        ASSERT_TRUE(std::equal(expected, expected + delivered, out.data() + i * delivered))
            << "word " << word << " into " << delivered << " components";
      }
    }
  }
}

// A mask that is not one run of bits, and words of other sizes, cannot be converted.
TEST(MaskedPixelsTest, RefusesScatteredMasksAndOtherWordSizes) {
  const struct {
    std::size_t bytes;
    ComponentMasks masks;
    std::size_t components;
  } refused[] = {
      {2, {0x7C01, 0x03E0, 0x001E, 0}, 3},
      {2, {0x7C00, 0x03E0, 0x001F, 0x8000}, 3},
      {1, {0xE0, 0x1C, 0x03, 0}, 3},
      {5, {0xFF, 0xFF00, 0xFF0000, 0}, 3},
  };
  for (const auto& r : refused) {
    StoredLayout layout;
    layout.order = StoredOrder::kMasked;
    layout.components = r.components;
    layout.maskedBytes = r.bytes;
    layout.masks = r.masks;
    PixelConversion conversion;
    EXPECT_FALSE(conversion.build(layout, {0, false})) << r.bytes << " " << r.masks.red;
  }
}

// Packed indices of 1, 2 and 4 bits and 1-bit indices over 2 to 4 planes, through a palette, of
// lengths that end inside a byte and span several of the layer's spans, against indices read
// here bit by bit, most significant first.
TEST(PackedIndicesTest, UnpacksEveryPackingThroughThePalette) {
  const struct {
    std::size_t bits, planes;
  } packings[] = {{1, 1}, {2, 1}, {4, 1}, {1, 2}, {1, 3}, {1, 4}};
  Bytes palette(16 * 3);
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 37);
  for (const auto& p : packings) {
    for (const std::size_t count :
         {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{13}, std::size_t{1100}}) {
      SCOPED_TRACE(std::to_string(p.bits) + " bits, " + std::to_string(p.planes) + " planes, " +
                   std::to_string(count) + " pixels");
      const std::size_t stride = (count * p.bits + 7) / 8 + 3;
      Bytes line(stride * p.planes);
      for (std::size_t i = 0; i < line.size(); ++i) {
        line[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
      }
      StoredLayout layout;
      layout.order = StoredOrder::kPackedIndices;
      layout.components = 3;
      layout.palette = palette.data();
      layout.paletteEntries = std::size_t{1} << (p.bits * p.planes);
      layout.paletteStride = 3;
      layout.indexBits = p.bits;
      layout.indexPlanes = p.planes;
      for (const int wanted : {0, 1, 4}) {
        PixelConversion conversion;
        ASSERT_TRUE(conversion.build(layout, {wanted, false}));
        const std::size_t delivered = wanted == 0 ? 3 : static_cast<std::size_t>(wanted);
        Bytes out(count * delivered);
        ASSERT_TRUE(conversion.convertPacked(line.data(), stride, out.data(), count));
        for (std::size_t x = 0; x < count; ++x) {
          unsigned index = 0;
          for (std::size_t plane = 0; plane < p.planes; ++plane) {
            for (std::size_t b = 0; b < p.bits; ++b) {
              const std::size_t bit = x * p.bits + b;
              const unsigned byte = line[plane * stride + bit / 8];
              const unsigned value = (byte >> (7 - bit % 8)) & 1u;
              index |= value << (p.planes > 1 ? plane : p.bits - 1 - b);
            }
          }
          unsigned char expected[4];
          convertPixel(palette.data() + index * 3, 3, expected, delivered);
          ASSERT_TRUE(std::equal(expected, expected + delivered, out.data() + x * delivered))
              << "pixel " << x << ", index " << index;
        }
      }
    }
  }
}

// Packings the layer does not define cannot be converted.
TEST(PackedIndicesTest, RefusesOtherPackings) {
  const unsigned char palette[3 * 256] = {};
  const struct {
    std::size_t bits, planes;
  } refused[] = {{3, 1}, {8, 1}, {2, 2}, {4, 2}, {1, 5}, {1, 0}};
  for (const auto& r : refused) {
    StoredLayout layout;
    layout.order = StoredOrder::kPackedIndices;
    layout.components = 3;
    layout.palette = palette;
    layout.paletteEntries = 16;
    layout.paletteStride = 3;
    layout.indexBits = r.bits;
    layout.indexPlanes = r.planes;
    PixelConversion conversion;
    EXPECT_FALSE(conversion.build(layout, {0, false})) << r.bits << " bits, " << r.planes;
  }
}

}  // namespace
}  // namespace glimmerpane::test
