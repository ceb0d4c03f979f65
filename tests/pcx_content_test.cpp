// SPDX-License-Identifier: MIT
// The PCX variants only a load by content reads (fewer than 8 bits per plane, versions before 5):
// their pixels against the reference the test computes from the samples' indices, the reader by
// name still refusing them with its messages, the refusals of layouts that make no sense, every
// prefix cut short, and files netpbm writes against its own decoder and ImageMagick's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

class PcxContentTest : public testing::TestWithParam<PcxContentSample> {};

// loadImage from a file and from memory, and the probe, give the reference; the reader by name
// refuses the file as it always has.
TEST_P(PcxContentTest, ReadsThePictureTheReferenceHolds) {
  const PcxSample& sample = GetParam().sample;
  const Bytes bytes = writePcx(sample).bytes;
  int components = 0;
  const Bytes expected = pcxContentReference(sample, &components);
  const TempDir dir;
  const std::string path = dir.write("picture.tga", bytes);
  for (const DecodeResult& loaded : {loadPath(path), loadBytes(bytes)}) {
    expectImage(loaded, sample.width, sample.height, components, expected);
  }
  ImageInfo info;
  ASSERT_EQ(probeImageContent(path.c_str(), ImageOptions(), &info), 1);
  EXPECT_EQ(info.format, ImageFormat::kPcx);
  EXPECT_EQ(info.components, components);
  EXPECT_NE(std::string(info.variant).find(std::to_string(sample.bitsPerPlane) + " bits"),
            std::string::npos)
      << info.variant;

  const std::string named = dir.write("picture.pcx", bytes);
  const DecodeResult byName = decodeFile(&loadPCX, named);
  EXPECT_EQ(byName.status, 0);
  const char* refusal =
      sample.version != 5
          ? "[ERROR] Only version 5 of the pcx file format is supported....\n"
          : "[ERROR] The file %s has a plane depth other than 8 bits which is unsupported\n";
  EXPECT_EQ(byName.printed, messageFor(refusal, named));
}

// Every prefix that ends before the last scanline's codes is refused, as truncated once it holds
// the header.
TEST_P(PcxContentTest, RefusesEveryPrefixThatCutsIntoThePicture) {
  const SampleFile file = writePcx(GetParam().sample);
  for (std::size_t size = 0; size < file.imageEnd; ++size) {
    const Bytes prefix(file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(size));
    const DecodeResult loaded = loadBytes(prefix);
    ASSERT_EQ(loaded.status, 0) << size << " bytes";
    if (size >= 128) {
      ASSERT_EQ(loaded.printed, "[ERROR] The file blob is truncated\n") << size << " bytes";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, PcxContentTest, testing::ValuesIn(pcxContentSamples()),
                         [](const auto& row) { return row.param.name; });

struct Malformed {
  std::string name;
  std::uint8_t version;
  std::uint8_t bits;
  std::uint8_t planes;
  std::uint16_t bytesPerLine;
  std::string line;  // printed for the name "blob"
};

void PrintTo(const Malformed& c, std::ostream* out) {
  *out << c.name;
}

const std::string kBadDepth =
    "[ERROR] The file blob has a plane depth other than 8 bits which is unsupported\n";
const std::string kBadVersion = "[ERROR] Only version 5 of the pcx file format is supported....\n";
const std::string kShortLines = "[ERROR] The file blob has plane lines shorter than its width\n";

// Pictures 13 pixels wide. Depths, versions and plane counts the choice by content does not
// take for a PCX at all are the content choice's tests.
std::vector<Malformed> malformedHeaders() {
  return {
      {"OneBitFivePlanes", 5, 1, 5, 2, kBadDepth},
      {"OneBitEightPlanes", 0, 1, 8, 2, kBadDepth},
      {"TwoBitsTwoPlanes", 5, 2, 2, 4, kBadDepth},
      {"TwoBitsFourPlanes", 3, 2, 4, 4, kBadDepth},
      {"FourBitsThreePlanes", 5, 4, 3, 8, kBadDepth},
      {"EightBitsVersionFour", 4, 8, 1, 14, kBadVersion},
      {"EightBitsVersionZero", 0, 8, 3, 14, kBadVersion},
      {"OneBitLinesShort", 5, 1, 4, 1, kShortLines},
      {"FourBitLinesShort", 5, 4, 1, 6, kShortLines},
      {"TwoBitLinesShort", 5, 2, 1, 3, kShortLines},
  };
}

class PcxContentRefusalTest : public testing::TestWithParam<Malformed> {};

TEST_P(PcxContentRefusalTest, RefusesWithItsMessage) {
  const Malformed& c = GetParam();
  PcxHeaderFields fields;
  fields.version = c.version;
  fields.bitsPerPlane = c.bits;
  fields.planes = c.planes;
  fields.bytesPerLine = c.bytesPerLine;
  fields.xMax = 12;
  fields.yMax = 2;
  Bytes bytes = encodePcxHeader(fields);
  bytes.resize(bytes.size() + 400, 0x11);
  const DecodeResult loaded = loadBytes(bytes);
  EXPECT_EQ(loaded.status, 0);
  EXPECT_EQ(loaded.printed, c.line);
  EXPECT_EQ(std::string(imageFailureReason()) + "\n", c.line);
  ImageInfo info;
  testing::internal::CaptureStdout();
  EXPECT_EQ(probeImageContentFromMemory(bytes.data(), bytes.size(), "blob", ImageOptions(), &info),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
}

INSTANTIATE_TEST_SUITE_P(Damaged, PcxContentRefusalTest, testing::ValuesIn(malformedHeaders()),
                         [](const auto& row) { return row.param.name; });

// A 37 x 23 picture of `colours` colours (2, 4 or 16) as a binary PPM, with a flat stretch for
// runs.
std::string ppmOfColours(std::size_t colours) {
  static const std::uint8_t kColours[16][3] = {
      {0, 0, 0},       {255, 255, 255}, {200, 30, 40}, {10, 180, 90},
      {30, 60, 220},   {250, 250, 0},   {0, 250, 250}, {128, 0, 128},
      {90, 90, 90},    {170, 120, 20},  {20, 20, 120}, {255, 128, 128},
      {128, 255, 128}, {60, 0, 0},      {0, 60, 0},    {1, 2, 3}};
  std::string ppm = "P6\n37 23\n255\n";
  for (std::size_t y = 0; y < 23; ++y) {
    for (std::size_t x = 0; x < 37; ++x) {
      const std::size_t k = y < 4 ? 1 : (x * 3 + y * 5 + x * y) % colours;
      for (const std::uint8_t value : kColours[k]) ppm.push_back(static_cast<char>(value));
    }
  }
  return ppm;
}

// netpbm's ppmtopcx writes 1 bit in 1, 2 or 4 planes, or with -packed 1, 2 or 4 bits in one:
// loadImage, asked for red-green-blue, delivers what pcxtoppm and ImageMagick decode.
TEST(PcxContentOracle, NetpbmFilesDecodeToNetpbmsAndImageMagicksPixels) {
  GLIMMERPANE_REQUIRE_TOOL(
      "command -v ppmtopcx >/dev/null 2>&1 && command -v pcxtoppm "
      ">/dev/null 2>&1",
      "netpbm");
  const bool imageMagick = runCommand(oracleProbe(Oracle::kImageMagick)) == 0;
  const TempDir dir;
  ImageOptions rgb;
  rgb.components = 3;
  for (const std::size_t colours : {2u, 4u, 16u}) {
    const std::string source = dir.writeText("source.ppm", ppmOfColours(colours));
    for (const char* packing : {"", "-packed"}) {
      SCOPED_TRACE(std::to_string(colours) + " colours " + packing);
      const std::string pcx = dir.file("picture.pcx");
      const std::string decoded = dir.file("decoded.ppm");
      ASSERT_EQ(runCommand(std::string("ppmtopcx ") + packing + " " + quoteForShell(source) + " >" +
                           quoteForShell(pcx) + " 2>/dev/null"),
                0);
      ASSERT_EQ(
          runCommand("pcxtoppm " + quoteForShell(pcx) + " 2>/dev/null >" + quoteForShell(decoded)),
          0);
      const Bytes written = readFile(pcx);
      ASSERT_GE(written.size(), 128u);
      ASSERT_LT(written[3], 8) << "netpbm wrote 8 bits per plane";
      const DecodeResult ours = loadPath(pcx, rgb);
      ASSERT_EQ(ours.status, 1) << ours.printed;
      const Bytes theirs = readFile(decoded);
      const std::size_t pixelBytes = 37u * 23u * 3u;
      ASSERT_GE(theirs.size(), pixelBytes);
      const Bytes netpbm(theirs.end() - static_cast<std::ptrdiff_t>(pixelBytes), theirs.end());
      // netpbm takes a single plane's two colours from the header; loadImage, as Pillow does,
      // reads one plane of 1 bit as black and white, which this picture is.
      EXPECT_EQ(ours.pixels, flipRowOrder(netpbm, 37u * 3u));
      if (!imageMagick || written[3] * written[65] == 1) continue;
      const std::string raw = dir.file("decoded.rgb");
      ASSERT_EQ(runImageMagick(quoteForShell(pcx) + " -depth 8 " + quoteForShell("rgb:" + raw)), 0);
      EXPECT_EQ(ours.pixels, flipRowOrder(readFile(raw), 37u * 3u)) << "against ImageMagick";
    }
  }
}

// Pillow reads one plane of 1 bit as black and white, and 1 bit in 2 or 4 planes through the
// header palette, whatever the version: loadImage delivers what it decodes.
TEST(PcxContentOracle, PillowDecodesTheSamplesAsLoadImageDoes) {
  GLIMMERPANE_REQUIRE_TOOL(oracleProbe(Oracle::kPillow), oracleName(Oracle::kPillow));
  const TempDir dir;
  const std::string script = dir.writeText("decode.py",
                                           "import sys\nfrom PIL import Image\n"
                                           "image = Image.open(sys.argv[1]).convert('RGB')\n"
                                           "open(sys.argv[2], 'wb').write(image.tobytes())\n");
  ImageOptions rgb;
  rgb.components = 3;
  for (const PcxContentSample& p : pcxContentSamples()) {
    const PcxSample& s = p.sample;
    // Pillow 9.4 takes the plane lines of several planes to be exactly as long as the width
    // needs: lines padded to an even length, as the format asks, come out shifted.
    const bool unpadded = (s.width + 7u) / 8u % 2u == 0;
    const bool pillowReads =
        s.bitsPerPlane == 1 && (s.planes == 1 || s.planes == 2 || s.planes == 4) &&
        !s.zeroHeaderPalette && s.version != 4 && !s.storedRaw && (unpadded || s.planes == 1);
    if (!pillowReads) continue;
    SCOPED_TRACE(p.name);
    const std::string pcx = dir.write(p.name + ".pcx", writePcx(s).bytes);
    const std::string raw = dir.file(p.name + ".rgb");
    ASSERT_EQ(runPython(script, {pcx, raw}), 0);
    const DecodeResult ours = loadPath(pcx, rgb);
    ASSERT_EQ(ours.status, 1) << ours.printed;
    EXPECT_EQ(ours.pixels, flipRowOrder(readFile(raw), static_cast<std::size_t>(ours.width) * 3u));
  }
}

}  // namespace
}  // namespace glimmerpane::test
