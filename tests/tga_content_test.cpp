// SPDX-License-Identifier: MIT
// The TGA variants only a load by content reads (grey, 5-5-5 colour and map entries): their
// pixels against a reference made through the reader by name, the readers by name still refusing
// them with their messages, the refusals of their malformed headers, every prefix that cuts
// into the header, the ID field, the map or the pixels, and files written by ImageMagick and
// Pillow against those programs' own pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

class TgaContentTest : public testing::TestWithParam<SampleFile> {};

// loadImage from a file and from memory, and the probe, give the reference; the reader by name
// refuses grey, 15 bits and 16-bit indices as it always has, and gives 16 bits as their stored
// bytes.
TEST_P(TgaContentTest, ReadsThePictureTheReferenceHolds) {
  const SampleFile& f = GetParam();
  int width = 0, height = 0, components = 0;
  Bytes expected;
  ASSERT_TRUE(tgaContentReference(f.bytes, &width, &height, &components, &expected));
  const TempDir dir;
  const std::string path = dir.write("picture.bmp", f.bytes);
  for (const DecodeResult& loaded : {loadPath(path), loadBytes(f.bytes, "blob")}) {
    expectImage(loaded, width, height, components, expected);
  }
  ImageInfo info;
  ASSERT_EQ(probeImageContent(path.c_str(), ImageOptions(), &info), 1);
  EXPECT_EQ(info.format, ImageFormat::kTga);
  EXPECT_EQ(info.components, components);

  const std::string named = dir.write("picture.tga", f.bytes);
  const DecodeResult byName = decodeFile(&loadTGA, named);
  const unsigned type = f.bytes[2];
  const bool fifteenBits = f.bytes[16] == 15 || f.bytes[7] == 15;
  const bool wideIndices = (type == 1 || type == 9) && f.bytes[16] == 16;
  if (type == 3 || type == 11 || fifteenBits || wideIndices) {
    EXPECT_EQ(byName.status, 0);
    EXPECT_NE(byName.printed, "");
  } else {
    ASSERT_EQ(byName.status, 1);
    EXPECT_EQ(byName.components, 2);
  }
}

// Every prefix that ends before the last pixel's bytes is refused as truncated.
TEST_P(TgaContentTest, RefusesEveryPrefixThatCutsIntoThePicture) {
  const SampleFile& f = GetParam();
  const std::string truncated = "[ERROR] The file blob is truncated\n";
  for (std::size_t size = 0; size < f.imageEnd; ++size) {
    const Bytes prefix(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(size));
    const DecodeResult loaded = loadBytes(prefix, "blob");
    ASSERT_EQ(loaded.status, 0) << size << " bytes";
    // The shortest prefixes hold too little for the choice by content to see a TGA.
    if (size >= 18) {
      EXPECT_EQ(loaded.printed, truncated) << size << " bytes";
    }
  }
}

// A TGA 2.0 footer is optional trailing data: the file with one decodes to the same pixels at
// every length from the last pixel's end on, whatever part of the footer is left.
TEST_P(TgaContentTest, DecodesEveryPrefixThatCutsOnlyIntoItsFooter) {
  const SampleFile& f = GetParam();
  const DecodeResult whole = loadBytes(f.bytes, "blob");
  ASSERT_EQ(whole.status, 1) << whole.printed;
  Bytes withFooter = f.bytes;
  withFooter.resize(withFooter.size() + 8, 0);  // no extension area, no developer area
  const std::string signature = "TRUEVISION-XFILE.";
  withFooter.insert(withFooter.end(), signature.begin(), signature.end());
  withFooter.push_back(0);
  for (std::size_t size = f.imageEnd; size <= withFooter.size(); ++size) {
    const DecodeResult loaded =
        loadBytes(Bytes(withFooter.begin(), withFooter.begin() + std::ptrdiff_t(size)), "blob");
    ASSERT_EQ(loaded.status, 1) << size << " bytes: " << loaded.printed;
    EXPECT_EQ(loaded.pixels, whole.pixels) << size << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, TgaContentTest, testing::ValuesIn(tgaContentSamples()),
                         [](const auto& row) { return row.param.name; });

struct Malformed {
  std::string name;
  TgaSample sample;
  std::uint8_t depth;      // written over the pixel depth; 0 leaves it
  std::uint8_t entryBits;  // written over the entry size; 0 leaves it
  int mapType;             // written over the colour-map type; -1 leaves it
  std::string line;        // printed for the name "blob"
  int firstEntry = -1;     // written over the first-entry index; -1 leaves it
  int mapLength = -1;      // written over the map's entry count; -1 leaves it
};

void PrintTo(const Malformed& c, std::ostream* out) {
  *out << c.name;
}

const std::string kBadDepth =
    "[ERROR] The file blob has a pixel depth or colour-map entry size that is unsupported\n";

std::vector<Malformed> malformedHeaders() {
  return {
      {"Grey24",
       {3, 3, 5, 4},
       0,
       0,
       -1,
       "[ERROR] The file blob contains black & white data which is unsupported\n"},
      {"RleGrey32",
       {11, 4, 5, 4},
       0,
       0,
       -1,
       "[ERROR] The file blob contains compressed black & white data which is unsupported\n"},
      {"Grey15",
       {3, 2, 5, 4},
       15,
       0,
       -1,
       "[ERROR] The file blob contains black & white data which is unsupported\n"},
      {"TrueColour14", {2, 2, 5, 4}, 14, 0, -1, kBadDepth},
      {"TrueColour17", {2, 3, 5, 4}, 17, 0, -1, kBadDepth},
      {"FifteenBitIndices", {1, 2, 5, 4}, 15, 0, -1, kBadDepth},
      {"TwentyFourBitIndices", {1, 2, 5, 4}, 24, 0, -1, kBadDepth},
      {"ThirtyTwoBitIndices", {1, 2, 5, 4, false, 0, 0, 0, 0, 0, false, 16}, 32, 0, -1, kBadDepth},
      {"SixteenBitIndexPastMap",
       {1, 3, 5, 4, false, 65500, 0, 0, 0, 0, false, 16},
       0,
       0,
       -1,
       "[ERROR] The file blob uses a colour-map index outside its colour map\n"},
      // Indices below the first entry wrap past the map's end rather than into it.
      {"SixteenBitIndexBelowFirstEntry",
       {9, 3, 23, 12, false, 0, 0, 6, 0, 0, false, 16},
       0,
       0,
       -1,
       "[ERROR] The file blob uses a colour-map index outside its colour map\n",
       30},
      // No entry at all: the map's bytes become the first pixels, and none has an entry.
      {"SixteenBitIndicesIntoAnEmptyMap",
       {1, 4, 5, 4, false, 0, 0, 0, 0, 0, false, 16},
       0,
       0,
       -1,
       "[ERROR] The file blob uses a colour-map index outside its colour map\n",
       -1,
       0},
      {"FourteenBitEntries", {1, 2, 5, 4}, 0, 14, -1, kBadDepth},
      {"FifteenBitEntriesWithoutMap",
       {9, 2, 5, 4, false, 0, 0, 0, 15},
       0,
       0,
       0,
       "[ERROR] The file blob is colour-mapped but has no colour map\n"},
      {"FifteenBitEntriesIndexPastMap",
       {1, 2, 5, 4, false, 220, 0, 0, 15},
       0,
       0,
       -1,
       "[ERROR] The file blob uses a colour-map index outside its colour map\n"},
  };
}

class TgaContentRefusalTest : public testing::TestWithParam<Malformed> {};

TEST_P(TgaContentRefusalTest, RefusesWithItsMessage) {
  const Malformed& c = GetParam();
  Bytes bytes = writeTga(c.sample).bytes;
  if (c.depth != 0) bytes[16] = c.depth;
  if (c.entryBits != 0) bytes[7] = c.entryBits;
  if (c.mapType >= 0) bytes[1] = static_cast<std::uint8_t>(c.mapType);
  if (c.mapLength >= 0) {
    bytes[5] = static_cast<std::uint8_t>(c.mapLength);
    bytes[6] = static_cast<std::uint8_t>(c.mapLength >> 8);
  }
  if (c.firstEntry >= 0) {
    bytes[3] = static_cast<std::uint8_t>(c.firstEntry);
    bytes[4] = static_cast<std::uint8_t>(c.firstEntry >> 8);
  }
  const DecodeResult loaded = loadBytes(bytes, "blob");
  EXPECT_EQ(loaded.status, 0);
  EXPECT_EQ(loaded.printed, c.line);
  EXPECT_EQ(std::string(imageFailureReason()) + "\n", c.line);
  ImageInfo info;
  testing::internal::CaptureStdout();
  const int probed =
      probeImageContentFromMemory(bytes.data(), bytes.size(), "blob", ImageOptions(), &info);
  const std::string printed = testing::internal::GetCapturedStdout();
  // Only a load finds an index outside the map.
  if (c.line.find("index outside") == std::string::npos) {
    EXPECT_EQ(probed, 0);
    EXPECT_EQ(printed, c.line);
  } else {
    EXPECT_EQ(probed, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Damaged, TgaContentRefusalTest, testing::ValuesIn(malformedHeaders()),
                         [](const auto& row) { return row.param.name; });

// ImageMagick writes grey pictures as type 3, and as type 11 when asked to compress: its own
// decode of the file, grey from the top row, is what loadImage delivers bottom row first.
// ImageMagick keeps a TGA's rows as stored and records the origin beside them, so its decodes
// here are turned upright with -auto-orient.
TEST(TgaContentOracle, ImageMagickGreyFilesDecodeToItsPixels) {
  GLIMMERPANE_REQUIRE_TOOL(oracleProbe(Oracle::kImageMagick), oracleName(Oracle::kImageMagick));
  const TempDir dir;
  const std::string source = dir.file("source.pgm");
  std::string pgm = "P5\n37 23\n255\n";
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 37; ++x) pgm.push_back(static_cast<char>(y < 6 ? 90 : x * 7 + y * 13));
  }
  dir.writeText("source.pgm", pgm);
  for (const char* compression : {"None", "RLE"}) {
    SCOPED_TRACE(compression);
    const std::string tga = dir.file(std::string("grey-") + compression + ".tga");
    const std::string raw = dir.file(std::string("grey-") + compression + ".gray");
    ASSERT_EQ(runImageMagick(quoteForShell(source) + " -compress " + compression + " " +
                             quoteForShell("tga:" + tga)),
              0);
    ASSERT_EQ(runImageMagick(quoteForShell(tga) + " -auto-orient -depth 8 " +
                             quoteForShell("gray:" + raw)),
              0);
    const Bytes written = readFile(tga);
    ASSERT_GE(written.size(), 18u);
    EXPECT_EQ(written[2], compression[0] == 'N' ? 3 : 11);
    const DecodeResult ours = loadPath(tga);
    ASSERT_EQ(ours.status, 1) << ours.printed;
    EXPECT_EQ(ours.components, 1);
    EXPECT_EQ(ours.pixels, flipRowOrder(readFile(raw), 37));
  }
}

// 5-5-5 pixels and map entries as ImageMagick decodes them, within 1: it truncates where the
// documented rule rounds. Its alpha follows the descriptor as loadImage's does. It takes 16-bit
// indices for 5-5-5 colour and ignores the map, so those samples are left to stb_image.
TEST(TgaContentOracle, ImageMagickReadsFiveFiveFiveAsLoadImageDoes) {
  GLIMMERPANE_REQUIRE_TOOL(oracleProbe(Oracle::kImageMagick), oracleName(Oracle::kImageMagick));
  const TempDir dir;
  for (const SampleFile& f : tgaContentSamples()) {
    const unsigned type = f.bytes[2];
    const bool wideIndices = (type == 1 || type == 9) && f.bytes[16] == 16;
    if (type == 3 || type == 11 || wideIndices) continue;
    SCOPED_TRACE(f.name);
    const std::string tga = dir.write(f.name + ".tga", f.bytes);
    const DecodeResult ours = loadPath(tga);
    ASSERT_EQ(ours.status, 1) << ours.printed;
    const char* map = ours.components == 4 ? "rgba:" : "rgb:";
    const std::string raw = dir.file(f.name + ".raw");
    ASSERT_EQ(
        runImageMagick(quoteForShell(tga) + " -auto-orient -depth 8 " + quoteForShell(map + raw)),
        0);
    const Bytes theirs =
        flipRowOrder(readFile(raw), static_cast<std::size_t>(ours.width * ours.components));
    ASSERT_EQ(theirs.size(), ours.pixels.size());
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      ASSERT_LE(std::abs(int{theirs[i]} - int{ours.pixels[i]}), 1) << "byte " << i;
    }
  }
}

// Pillow writes grey as type 3 and grey with alpha as 16-bit type 3, both as type 11 when asked
// to compress: loadImage delivers the pixels Pillow decodes from them, bottom row first.
TEST(TgaContentOracle, PillowGreyAndAlphaFilesDecodeToItsPixels) {
  GLIMMERPANE_REQUIRE_TOOL(oracleProbe(Oracle::kPillow), oracleName(Oracle::kPillow));
  const TempDir dir;
  const std::string script =
      dir.writeText("grey.py",
                    "import sys\nfrom PIL import Image\n"
                    "mode, compression, tga, raw = sys.argv[1:5]\n"
                    "image = Image.new(mode, (37, 23))\n"
                    "image.putdata([(x * 7 + y * 13) % 256 if mode == 'L' else ((x * 7) % 256, (y "
                    "* 11 + x) % 256)\n"
                    "               for y in range(23) for x in range(37)])\n"
                    "options = {'compression': 'tga_rle'} if compression == 'rle' else {}\n"
                    "image.save(tga, **options)\n"
                    "open(raw, 'wb').write(Image.open(tga).tobytes())\n");
  for (const char* mode : {"L", "LA"}) {
    for (const char* compression : {"none", "rle"}) {
      SCOPED_TRACE(std::string(mode) + " " + compression);
      const std::string tga = dir.file(std::string(mode) + compression + ".tga");
      const std::string raw = dir.file(std::string(mode) + compression + ".raw");
      ASSERT_EQ(runPython(script, {mode, compression, tga, raw}), 0);
      const Bytes written = readFile(tga);
      ASSERT_GE(written.size(), 18u);
      EXPECT_EQ(written[2], compression[0] == 'n' ? 3 : 11);
      const DecodeResult ours = loadPath(tga);
      ASSERT_EQ(ours.status, 1) << ours.printed;
      const std::size_t components = std::string(mode) == "L" ? 1 : 2;
      EXPECT_EQ(ours.components, static_cast<int>(components));
      EXPECT_EQ(ours.pixels, flipRowOrder(readFile(raw), 37 * components));
    }
  }
}

// A content sample's variant: its name without the origin tgaContentSamples appends.
std::string withoutOrigin(const std::string& name) {
  for (const std::string origin : {"BottomLeft", "BottomRight", "TopLeft", "TopRight"}) {
    if (name.size() > origin.size() &&
        name.compare(name.size() - origin.size(), origin.size(), origin) == 0) {
      return name.substr(0, name.size() - origin.size());
    }
  }
  return name;
}

// Every sample Pillow reads decodes to its pixels, within 1 for 5-5-5 colour, which it widens
// by a shift where loadImage rounds; it reads 16-bit true colour without its alpha bit. Pillow
// 9.4 refuses 15-bit pixels, 16-bit indices and run-length packets that cross a row's end, which
// every run-length sample's do; it takes a map of 15-bit entries for none and reads the pixels
// from the map's bytes.
TEST(TgaContentOracle, PillowReadsTheSamplesAsLoadImageDoes) {
  GLIMMERPANE_REQUIRE_TOOL(oracleProbe(Oracle::kPillow), oracleName(Oracle::kPillow));
  const std::set<std::string> pillowRefuses = {"Raw15",
                                               "Rle15",
                                               "RleGrey8",
                                               "RleGreyAlpha16",
                                               "Rle16Alpha",
                                               "Indices16",
                                               "Indices16FirstEntry300",
                                               "RleIndexed16FirstEntry200",
                                               "RleIndices16FirstEntry1000Of15Bits"};
  const std::set<std::string> readOtherwise = {"Indexed15FirstEntry10"};
  const TempDir dir;
  std::vector<std::string> names = {dir.path()};
  std::map<std::string, SampleFile> samples;
  for (const SampleFile& sample : tgaContentSamples()) {
    dir.write(sample.name, sample.bytes);
    names.push_back(sample.name);
    samples[sample.name] = sample;
  }
  const std::string script = std::string(GLIMMERPANE_TEST_SOURCE_DIR) + "/oracles/pillow_decode.py";
  ASSERT_EQ(runPython(script, names), 0);
  std::ifstream manifest(dir.file("manifest.txt"));
  std::string name;
  int components = 0;
  std::size_t compared = 0, refused = 0;
  while (manifest >> name >> components) {
    SCOPED_TRACE(name);
    const std::string variant = withoutOrigin(name);
    EXPECT_EQ(components == 0, pillowRefuses.count(variant) == 1);
    if (components == 0 || readOtherwise.count(variant) == 1) {
      refused += components == 0;
      continue;
    }
    const Bytes& file = samples[name].bytes;
    const bool fiveFiveFive = file[16] == 16 && (file[2] == 2 || file[2] == 10);
    ImageOptions options;
    options.components = components;
    options.topRowFirst = true;
    const DecodeResult ours = loadBytes(file, "blob", options);
    ASSERT_EQ(ours.status, 1) << ours.printed;
    const Bytes theirs = readFile(dir.file(name + ".raw"));
    ASSERT_EQ(ours.pixels.size(), theirs.size());
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      ASSERT_LE(std::abs(int{ours.pixels[i]} - int{theirs[i]}), fiveFiveFive ? 1 : 0)
          << "byte " << i;
    }
    ++compared;
  }
  EXPECT_EQ(refused, pillowRefuses.size() * 4);
  EXPECT_EQ(compared + refused + readOtherwise.size() * 4, samples.size());
}

}  // namespace
}  // namespace glimmerpane::test
