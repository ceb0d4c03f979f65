// SPDX-License-Identifier: MIT
// The TGA and BMP variants only a load by content reads, against stb_image's pixels where it
// reads them: every sample it refuses or reads otherwise is named, with why.
#include "tests/stb_image_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

struct OracleSample {
  std::string name;
  Bytes file;
};

// Both formats' variants, under names that tell the format.
std::vector<OracleSample> variantSamples() {
  std::vector<OracleSample> samples;
  for (const SampleFile& f : tgaContentSamples()) samples.push_back({"Tga" + f.name, f.bytes});
  for (const SampleFile& f : bmpVariantSamples()) samples.push_back({"Bmp" + f.name, f.bytes});
  // Map entries of 8 bits are grey, which stb_image and ImageMagick read as such.
  samples.push_back({"TgaIndexedGrey8", writeTga({1, 1, 5, 4}).bytes});
  samples.push_back({"TgaRleIndexedGrey8", writeTga({9, 1, 23, 12, true, 0, 0, 6}).bytes});
  return samples;
}

// Whether a sample widens components of fewer than 8 bits, which stb_image truncates where
// loadImage rounds: 5-5-5 TGA pixels and map entries, 16-bit BMP.
bool widensFewerThanEightBits(const std::string& name, const Bytes& file) {
  if (name.rfind("Bmp", 0) == 0) return file[28] == 16;
  const unsigned type = file[2], entryBits = file[7], depth = file[16];
  const auto fiveFiveFive = [](unsigned bits) { return bits == 15 || bits == 16; };
  if (type == 2 || type == 10) return fiveFiveFive(depth);
  return (type == 1 || type == 9) && fiveFiveFive(entryBits);
}

Bytes mirrorEachRow(const Bytes& pixels, std::size_t width, std::size_t components) {
  Bytes mirrored(pixels.size());
  const std::size_t rowBytes = width * components;
  for (std::size_t at = 0; at < pixels.size(); at += components) {
    const std::size_t row = at / rowBytes, x = at % rowBytes / components;
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(at), components,
                mirrored.begin() +
                    static_cast<std::ptrdiff_t>(row * rowBytes + (width - 1 - x) * components));
  }
  return mirrored;
}

// Every variant sample stb_image reads decodes to its pixels, within 1 where it truncates what
// loadImage rounds. It ignores the TGA descriptor's right-to-left bit, so those samples' rows are
// compared mirrored. It does not read 2-bit BMP, RLE, OS/2 2.x and 52-byte headers, alpha bit
// fields, bit fields at 24 bits or of more than 8 bits, and it takes a 56-byte header's masks to
// follow it. It reads these otherwise: a TGA map's first-entry index as entries to skip (or
// refuses the file when that leaves too few), and an OS/2 1.x palette of fewer than 256 entries
// short. An index past a short palette is black here and not in stb_image, so those samples
// are compared only where their indices have entries.
TEST(StbImageOracle, ReadsEveryVariantItReadsAsLoadImageDoes) {
  if (!stbImageAvailable()) {
    if (std::getenv("GLIMMERPANE_REQUIRE_ORACLES")) FAIL() << "stb_image is missing";
    GTEST_SKIP() << "stb_image is not installed";
  }
  std::set<std::string> refused = {"BmpPalette2",
                                   "BmpOs2v2Palette4",
                                   "BmpOs2v2ShortRgb24",
                                   "BmpBitFields565V2",
                                   "BmpBitFields4444V3",
                                   "BmpAlphaBitFields1555",
                                   "BmpBitFields24V4",
                                   "BmpBitFields32Wide",
                                   "BmpRle8",
                                   "BmpRle8TopDown",
                                   "BmpRle4",
                                   "BmpRle4Os2v2"};
  std::set<std::string> readOtherwise = {"BmpOs2Palette1", "BmpOs2Palette4"};
  for (const char* origin : {"BottomLeft", "BottomRight", "TopLeft", "TopRight"}) {
    refused.insert(std::string("TgaIndices16FirstEntry300") + origin);
    for (const char* name : {"TgaIndexed15FirstEntry10", "TgaRleIndexed16FirstEntry200",
                             "TgaRleIndices16FirstEntry1000Of15Bits"}) {
      readOtherwise.insert(name + std::string(origin));
    }
  }
  // stb_image leaves the entries past a short palette unset: what they give depends on the
  // build.
  const std::set<std::string> shortPalettes = {"BmpPalette4ShortPalette", "BmpPalette8V5"};
  std::size_t compared = 0;
  const std::vector<OracleSample> samples = variantSamples();
  for (const OracleSample& s : samples) {
    SCOPED_TRACE(s.name);
    const StbImageDecode theirs = decodeWithStbImage(s.file);
    EXPECT_EQ(!theirs.read, refused.count(s.name) == 1) << theirs.refusal;
    if (!theirs.read || readOtherwise.count(s.name) == 1) continue;
    ImageOptions options;
    options.components = theirs.components;
    options.topRowFirst = true;
    const DecodeResult ours = loadBytes(s.file, "blob", options);
    ASSERT_EQ(ours.status, 1) << ours.printed;
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    const auto components = static_cast<std::size_t>(theirs.components);
    const bool rightToLeft = s.name.rfind("Tga", 0) == 0 && (s.file[17] & 0x10) != 0;
    const Bytes expected =
        rightToLeft
            ? mirrorEachRow(theirs.pixels, static_cast<std::size_t>(theirs.width), components)
            : theirs.pixels;
    ASSERT_EQ(ours.pixels.size(), expected.size());
    const int allowed = widensFewerThanEightBits(s.name, s.file) ? 1 : 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::size_t pixel = i / components * components;
      const bool undefined = shortPalettes.count(s.name) == 1 && ours.pixels[pixel] == 0 &&
                             ours.pixels[pixel + 1] == 0 && ours.pixels[pixel + 2] == 0;
      if (undefined) continue;
      ASSERT_LE(std::abs(int{ours.pixels[i]} - int{expected[i]}), allowed) << "byte " << i;
    }
    ++compared;
  }
  EXPECT_EQ(compared + refused.size() + readOtherwise.size(), samples.size());
}

}  // namespace
}  // namespace glimmerpane::test
