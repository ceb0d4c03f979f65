// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

constexpr unsigned char kPadding = 0xEE;

struct Header {
  int manufacturer = 10;
  int version = 5;
  int bitsPerPlane = 8;
  int xMin = 0;
  int yMin = 0;
  int xMax = 0;
  int yMax = 0;
  int planes = 1;
  int bytesPerLine = 0;
};

// Negative fields are stored as their 16-bit two's complement; the resolution and the palette
// interpretation stay 0, as some writers leave them.
Bytes headerBytes(const Header& h) {
  const auto field = [](int value) { return static_cast<std::uint16_t>(value); };
  PcxHeaderFields fields;
  fields.manufacturer = static_cast<std::uint8_t>(h.manufacturer);
  fields.version = static_cast<std::uint8_t>(h.version);
  fields.bitsPerPlane = static_cast<std::uint8_t>(h.bitsPerPlane);
  fields.xMin = field(h.xMin);
  fields.yMin = field(h.yMin);
  fields.xMax = field(h.xMax);
  fields.yMax = field(h.yMax);
  fields.dotsPerInch = 0;
  fields.planes = static_cast<std::uint8_t>(h.planes);
  fields.bytesPerLine = field(h.bytesPerLine);
  fields.paletteInfo = 0;
  return encodePcxHeader(fields);
}

// A palette trailer: the marker byte, then 256 entries of red, green, blue from `entry`.
template <typename Entry>
Bytes paletteTrailer(unsigned char marker, Entry entry) {
  Bytes b{marker};
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) b.push_back(entry(i, c));
  }
  return b;
}

Bytes greyRamp(unsigned char marker = 12) {
  return paletteTrailer(marker, [](int i, int) { return static_cast<unsigned char>(i); });
}

// Entry 7 is (7, 7, 8): every other entry is on the ramp.
Bytes rampOneEntryOff() {
  return paletteTrailer(
      12, [](int i, int c) { return static_cast<unsigned char>(i == 7 && c == 2 ? 8 : i); });
}

unsigned char colourEntry(int i, int c) {
  const int channel[3] = {i, 255 - i, i * 3};
  return static_cast<unsigned char>(channel[c] & 0xFF);
}

// No symmetry to hide row-order, plane-order or stride faults; many values are 0xC0 or above.
unsigned char sample(int x, int y, int plane) {
  return static_cast<unsigned char>((x * 53 + y * 29 + plane * 97 + x * y) & 0xFF);
}

struct Fixture {
  Header header;
  Bytes data;
  Bytes trailer;

  Bytes file() const {
    Bytes b = headerBytes(header);
    b.reserve(b.size() + data.size() + trailer.size());
    b.insert(b.end(), data.begin(), data.end());
    b.insert(b.end(), trailer.begin(), trailer.end());
    return b;
  }
};

Header headerFor(int width, int height, int planes, int bytesPerLine) {
  Header h;
  h.xMax = width - 1;
  h.yMax = height - 1;
  h.planes = planes;
  h.bytesPerLine = bytesPerLine;
  return h;
}

// sample() as `planes` plane lines of `bytesPerLine` bytes, padded with kPadding.
Fixture sampleFixture(int width, int height, int planes, int bytesPerLine) {
  Fixture f;
  f.header = headerFor(width, height, planes, bytesPerLine);
  for (int y = 0; y < height; ++y) {
    Bytes line;
    for (int j = 0; j < planes; ++j) {
      for (int x = 0; x < bytesPerLine; ++x) line.push_back(x < width ? sample(x, y, j) : kPadding);
    }
    // Coded a scanline at a time, as encoders do: runs may cross from one plane line into the
    // next, never into the next scanline.
    const Bytes encoded = encodePcxRuns(line);
    f.data.insert(f.data.end(), encoded.begin(), encoded.end());
  }
  return f;
}

// sample() bottom row first, `planes` bytes per pixel.
Bytes samplePixels(int width, int height, int planes) {
  Bytes b;
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      for (int j = 0; j < planes; ++j) b.push_back(sample(x, y, j));
    }
  }
  return b;
}

// Plane 0 of sample() looked up through `trailer`'s palette, bottom row first.
Bytes sampleThroughPalette(int width, int height, const Bytes& trailer) {
  Bytes b;
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c)
        b.push_back(trailer[1 + std::size_t{sample(x, y, 0)} * 3 + static_cast<std::size_t>(c)]);
    }
  }
  return b;
}

struct Case {
  std::string name;
  Bytes file;
  int result = 0;
  int width = 0;
  int height = 0;
  int components = 0;
  Bytes pixels;         // bottom row first
  std::string message;  // printf format with the file path in place of %s
};

Case decodes(std::string name, const Bytes& file, int width, int height, int components,
             Bytes pixels) {
  return {std::move(name), file, 1, width, height, components, std::move(pixels), ""};
}

Case refuses(std::string name, const Bytes& file, std::string message) {
  return {std::move(name), file, 0, 0, 0, 0, {}, std::move(message)};
}

// A short file of raw encoded scanlines: one plane, no palette.
Bytes rawFile(int width, int height, int bytesPerLine, const Bytes& data, int planes = 1) {
  Fixture f;
  f.header = headerFor(width, height, planes, bytesPerLine);
  f.data = data;
  return f.file();
}

std::vector<Case> layoutCases() {
  std::vector<Case> cases;
  Fixture grey = sampleFixture(5, 3, 1, 6);
  grey.trailer = greyRamp();
  cases.push_back(decodes("GreyRampKeepsIndices", grey.file(), 5, 3, 1, samplePixels(5, 3, 1)));

  Fixture offRamp = sampleFixture(5, 3, 1, 6);
  offRamp.data = encodePcxRuns({7, 7, 200, 7, 3, kPadding});
  offRamp.header.yMax = 0;
  offRamp.trailer = rampOneEntryOff();
  cases.push_back(decodes("PaletteOneEntryOffRampExpands", offRamp.file(), 5, 1, 3,
                          {7, 7, 8, 7, 7, 8, 200, 200, 200, 7, 7, 8, 3, 3, 3}));

  Fixture colour = sampleFixture(23, 4, 1, 24);
  colour.trailer = paletteTrailer(12, colourEntry);
  cases.push_back(decodes("ColourPaletteExpands", colour.file(), 23, 4, 3,
                          sampleThroughPalette(23, 4, colour.trailer)));

  Fixture noMarker = sampleFixture(23, 4, 1, 24);
  noMarker.trailer = paletteTrailer(0, colourEntry);
  cases.push_back(
      decodes("MissingMarkerKeepsIndices", noMarker.file(), 23, 4, 1, samplePixels(23, 4, 1)));

  cases.push_back(decodes("ShortFileHasNoPalette", sampleFixture(3, 2, 1, 4).file(), 3, 2, 1,
                          samplePixels(3, 2, 1)));

  // 869 bytes: the byte 769 before the end is header byte 100, and every byte after it is 12.
  Fixture inHeader = sampleFixture(3, 2, 1, 4);
  inHeader.trailer.assign(869 - 128 - inHeader.data.size(), 12);
  Bytes inHeaderFile = inHeader.file();
  inHeaderFile[100] = 12;
  cases.push_back(
      decodes("MarkerInsideHeaderIsNoPalette", inHeaderFile, 3, 2, 1, samplePixels(3, 2, 1)));

  cases.push_back(decodes("ThreePlanesPaddedLines", sampleFixture(5, 3, 3, 6).file(), 5, 3, 3,
                          samplePixels(5, 3, 3)));
  Fixture rgbWithTrailer = sampleFixture(5, 3, 3, 6);
  rgbWithTrailer.trailer = paletteTrailer(12, colourEntry);
  cases.push_back(decodes("ThreePlanesIgnoreTrailingPalette", rgbWithTrailer.file(), 5, 3, 3,
                          samplePixels(5, 3, 3)));
  cases.push_back(decodes("FourPlanesPaddedLines", sampleFixture(23, 4, 4, 24).file(), 23, 4, 4,
                          samplePixels(23, 4, 4)));
  cases.push_back(decodes("TwoPlanesAsTwoComponents", sampleFixture(3, 2, 2, 4).file(), 3, 2, 2,
                          samplePixels(3, 2, 2)));
  cases.push_back(decodes("FivePlanesAsFiveComponents", sampleFixture(5, 3, 5, 5).file(), 5, 3, 5,
                          samplePixels(5, 3, 5)));
  cases.push_back(decodes("SixtyFourSquareFromZeroOrigin", sampleFixture(64, 64, 3, 64).file(), 64,
                          64, 3, samplePixels(64, 64, 3)));

  Fixture offset = sampleFixture(5, 3, 1, 6);
  offset.header.xMin = 10;
  offset.header.xMax = 14;
  offset.header.yMin = 300;
  offset.header.yMax = 302;
  cases.push_back(decodes("WindowAwayFromOrigin", offset.file(), 5, 3, 1, samplePixels(5, 3, 1)));
  return cases;
}

// About 850 kilobytes of eleven-byte groups: seven literals, a run of two and a run of none. The
// reader takes the file in blocks of a power of two bytes, so successive block edges fall at every
// phase of a group: a run's value byte on the far side of an edge, and seven literals and a run
// code just before one, among them.
Case runCodesAcrossBlockEdges() {
  const int width = 999;
  const int height = 700;
  Bytes data;
  Bytes pixels(std::size_t{width} * height);
  for (int y = 0; y < height; ++y) {
    auto pixel = pixels.begin() + std::ptrdiff_t{width} * (height - 1 - y);
    for (int x = 0; x < width; x += 9) {
      for (int i = 0; i < 7; ++i) {
        *pixel++ = static_cast<unsigned char>(0x20 + (x + i * 5 + y) % 0x90);
        data.push_back(pixel[-1]);
      }
      const auto value = static_cast<unsigned char>(0x20 + (x + y) % 0x80);
      data.insert(data.end(), {0xC2, value, 0xC0, 0xEE});
      *pixel++ = value;
      *pixel++ = value;
    }
  }
  return decodes("RunCodesAcrossBlockEdges", rawFile(width, height, width, data), width, height, 1,
                 pixels);
}

std::vector<Case> runLengthCases() {
  return {
      runCodesAcrossBlockEdges(),
      decodes("RunOfZeroWritesNothing", rawFile(3, 1, 3, {0xC0, 0x55, 1, 2, 3}), 3, 1, 1,
              {1, 2, 3}),
      decodes("RunOf63Copies", rawFile(64, 1, 64, {0xFF, 7, 9}), 64, 1, 1,
              [] {
                Bytes b(63, 7);
                b.push_back(9);
                return b;
              }()),
      decodes("ByteBFIsLiteral", rawFile(2, 1, 2, {0xBF, 0xC1, 0xC0}), 2, 1, 1, {0xBF, 0xC0}),
      decodes("RunCutAtScanlineEndNextStartsAfresh", rawFile(4, 2, 4, {0xC6, 7, 1, 2, 3, 4}), 4, 2,
              1, {1, 2, 3, 4, 7, 7, 7, 7}),
      decodes("RunCutInPadding", rawFile(3, 2, 4, {1, 0xC5, 8, 2, 3, 4, 5}), 3, 2, 1,
              {2, 3, 4, 1, 8, 8}),
      decodes("RunCrossesPlaneLines", rawFile(2, 1, 2, {0xC3, 1, 0xC3, 2}, 3), 2, 1, 3,
              {1, 1, 2, 1, 2, 2}),
  };
}

constexpr const char* kTruncated = "[ERROR] The file %s is truncated\n";
constexpr const char* kBadDepth =
    "[ERROR] The file %s has a plane depth other than 8 bits which is unsupported\n";
constexpr const char* kShortLines = "[ERROR] The file %s has plane lines shorter than its width\n";
constexpr const char* kNegativeSize = "[ERROR] The file %s has a negative width or height\n";
constexpr const char* kTooLarge = "[ERROR] The file %s is too large to load\n";

std::vector<Case> refusalCases() {
  const Fixture good = sampleFixture(5, 3, 3, 6);
  const auto mutated = [&good](void (*change)(Header&)) {
    Fixture f = good;
    change(f.header);
    return f.file();
  };
  Bytes cut = good.file();
  cut.pop_back();
  const Bytes headerOnly(cut.begin(), cut.begin() + 100);
  // 32767 x 32768 fits one byte per pixel, not three.
  Fixture huge;
  huge.header = headerFor(32767, 32768, 1, 32767);
  huge.data = {0xC1, 0};
  Fixture hugeColour = huge;
  hugeColour.trailer = paletteTrailer(12, colourEntry);
  return {
      refuses("WrongManufacturer", mutated([](Header& h) { h.manufacturer = 11; }),
              "[ERROR] %s is not a pcx file!!\n"),
      refuses("Version3", mutated([](Header& h) { h.version = 3; }),
              "[ERROR] Only version 5 of the pcx file format is supported....\n"),
      refuses("FourBitPlanes", mutated([](Header& h) {
                h.bitsPerPlane = 4;
                h.bytesPerLine = 3;
              }),
              kBadDepth),
      refuses("SixteenBitPlanes", mutated([](Header& h) { h.bitsPerPlane = 16; }), kBadDepth),
      refuses("LinesShorterThanWidth", mutated([](Header& h) { h.bytesPerLine = 4; }), kShortLines),
      refuses("NegativeBytesPerLine", mutated([](Header& h) { h.bytesPerLine = -6; }), kShortLines),
      refuses("ZeroPlanes", mutated([](Header& h) { h.planes = 0; }),
              "[ERROR] The file %s has no colour planes\n"),
      refuses("XmaxBelowXmin", mutated([](Header& h) { h.xMin = h.xMax + 1; }), kNegativeSize),
      refuses("YmaxBelowYmin", mutated([](Header& h) { h.yMin = h.yMax + 1; }), kNegativeSize),
      refuses("TooLargeToAllocate", mutated([](Header& h) {
                h.xMax = 32766;
                h.yMax = 65535;
                h.bytesPerLine = 32767;
              }),
              kTooLarge),
      refuses("ColourPaletteMakesTooLarge", hugeColour.file(), kTooLarge),
      refuses("TinyFileClaimingHugeImage", huge.file(), kTruncated),
      refuses("HeaderCutShort", headerOnly, kTruncated),
      refuses("EndsBeforeLastScanline", cut, kTruncated),
      refuses("EndsInsideRunCode", rawFile(10, 2, 10, {0xCA, 1, 1, 2, 0xC5}), kTruncated),
  };
}

std::vector<Case> allCases() {
  std::vector<Case> cases = layoutCases();
  for (auto more : {runLengthCases(), refusalCases()}) {
    cases.insert(cases.end(), more.begin(), more.end());
  }
  return cases;
}

class PcxReaderTest : public testing::TestWithParam<Case> {};

TEST_P(PcxReaderTest, DecodesOrRefuses) {
  const Case& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("image.pcx", c.file);
  const DecodeResult d = decodeFile(&loadPCX, path);
  if (c.result == 0) {
    expectRefusal(d, c.message.c_str(), path);
  } else {
    EXPECT_EQ(c.message, "") << "a decoded row prints nothing";
    expectImage(d, c.width, c.height, c.components, c.pixels);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PcxReaderTest, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<Case>& row) { return row.param.name; });

TEST(PcxReaderMissingFile, FailsWithoutMessage) {
  TempDir dir;
  const DecodeResult d = decodeFile(&loadPCX, dir.file("absent.pcx"));
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.printed, "");
}

// Files written by independent encoders must decode to the pixels those encoders report for them.
// The encoders are oracles for well-formed files only: where decoders disagree on a run that
// passes the end of its scanline (they carry it over, we cut it), a comparison would prove
// nothing, so every file is first checked to keep its runs inside its scanlines.

enum class Kind { kGrey, kIndexed, kRgb, kRgba };

struct OracleCase {
  std::string name;
  Oracle tool;
  Kind kind;
  int width;
  int height;
  int components;  // as delivered, and as the oracle reports them
};

// Flat spans make the encoders emit runs (up to the 63-byte maximum in wide pictures); the rest
// has no symmetry.
int pictureIndex(int x, int y) {
  if (x < 6) return 3;
  if (x >= 30 && x < 100) return 17 + y % 2;
  return (x * 7 + y * 13 + x * y) % 40;
}

unsigned char pictureColour(int index, int c) {
  const int channel[3] = {index * 6, (index * 37 + 90) & 0xFF, 255 - index * 5};
  return static_cast<unsigned char>(channel[c]);
}

// The picture top row first, in the form the oracle reports it: grey, red-green-blue or with
// alpha.
Bytes picture(const OracleCase& c) {
  Bytes b;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const int index = pictureIndex(x, y);
      if (c.kind == Kind::kGrey) {
        b.push_back(static_cast<unsigned char>(index * 6 + y % 3));
        continue;
      }
      for (int ch = 0; ch < 3; ++ch) b.push_back(pictureColour(index, ch));
      if (c.kind == Kind::kRgba) b.push_back(x < 6 ? 255 : static_cast<unsigned char>(x * 11 + y));
    }
  }
  return b;
}

Bytes pictureIndices(const OracleCase& c) {
  Bytes b;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) b.push_back(static_cast<unsigned char>(pictureIndex(x, y)));
  }
  return b;
}

Bytes picturePalette() {
  Bytes b;
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) b.push_back(pictureColour(i, c));
  }
  return b;
}

constexpr const char* kPillowScript = R"(import sys
from PIL import Image
mode, width, height, source, palette, out, decoded = sys.argv[1:]
image = Image.frombytes(mode, (int(width), int(height)), open(source, 'rb').read())
if mode == 'P':
    image.putpalette(open(palette, 'rb').read())
image.save(out)
back = Image.open(out).convert('RGB' if mode == 'P' else mode)
open(decoded, 'wb').write(back.tobytes())
)";

// Writes image.pcx in `dir` with the oracle, and image.dec with the oracle's decoding of it; false
// when a tool failed.
bool encodeWithOracle(const OracleCase& c, const TempDir& dir) {
  const bool pillowIndexed = c.tool == Oracle::kPillow && c.kind == Kind::kIndexed;
  const std::string src = dir.write("image.src", pillowIndexed ? pictureIndices(c) : picture(c));
  const std::string pcx = dir.file("image.pcx");
  const std::string dec = dir.file("image.dec");
  if (c.tool == Oracle::kImageMagick) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    const std::string raw = c.kind == Kind::kRgba ? "rgba:" : "rgb:";
    const std::string palette = c.kind == Kind::kIndexed ? " -type Palette" : "";
    return runImageMagick("-size " + size + " -depth 8 " + raw + quoteForShell(src) + palette +
                          " " + quoteForShell(pcx)) == 0 &&
           runImageMagick(quoteForShell(pcx) + " -depth 8 " + raw + quoteForShell(dec)) == 0;
  }
  const std::string mode = c.kind == Kind::kGrey ? "L" : c.kind == Kind::kIndexed ? "P" : "RGB";
  return runPython(dir.writeText("encode.py", kPillowScript),
                   {mode, std::to_string(c.width), std::to_string(c.height), src,
                    dir.write("image.pal", picturePalette()), pcx, dec}) == 0;
}

// True when every scanline's codes make exactly its planes x bytes-per-line bytes.
bool runsStayInScanlines(const Bytes& file) {
  if (file.size() < 128) return false;
  const auto field = [&file](std::size_t at) {
    return std::size_t{file[at]} | std::size_t{file[at + 1]} << 8;
  };
  const std::size_t lineBytes = file[65] * field(66);
  const std::size_t height = field(10) - field(6) + 1;
  std::size_t at = 128;
  for (std::size_t k = 0; k < height; ++k) {
    std::size_t filled = 0;
    while (filled < lineBytes && at < file.size()) {
      const unsigned char code = file[at++];
      const bool isRun = (code & 0xC0) == 0xC0;
      filled += isRun ? code & 0x3Fu : 1u;
      at += isRun ? 1 : 0;
    }
    if (filled != lineBytes) return false;
  }
  return true;
}

class PcxOracleTest : public testing::TestWithParam<OracleCase> {};

TEST_P(PcxOracleTest, DecodesAsTheEncoderReports) {
  const OracleCase& c = GetParam();
  GLIMMERPANE_REQUIRE_TOOL(oracleProbe(c.tool), oracleName(c.tool));
  TempDir dir;
  ASSERT_TRUE(encodeWithOracle(c, dir));

  const std::string path = dir.file("image.pcx");
  const Bytes file = readFile(path);
  ASSERT_TRUE(runsStayInScanlines(file)) << "the encoder wrote a run past a scanline's end";
  const Bytes reported = readFile(dir.file("image.dec"));
  // Pillow misdecodes some padded three-plane files (a width of 3, for one): the widths here are
  // ones it gets right, and this guard says so if that changes.
  ASSERT_EQ(reported, picture(c)) << "the oracle does not report the picture it encoded";

  const DecodeResult d = decodeFile(&loadPCX, path);
  EXPECT_EQ(d.printed, "");
  ASSERT_EQ(d.status, 1);
  EXPECT_EQ(d.width, c.width);
  EXPECT_EQ(d.height, c.height);
  ASSERT_EQ(d.components, c.components);
  EXPECT_EQ(d.pixels, flipRowOrder(reported, std::size_t(c.width * c.components)));
}

// ImageMagick writes grey pictures as three planes, and Pillow writes no four-plane files (nor
// reads them), so those pairs are absent.
const OracleCase kOracleCases[] = {
    {"ImageMagickRgb", Oracle::kImageMagick, Kind::kRgb, 23, 7, 3},
    {"ImageMagickRgbWide", Oracle::kImageMagick, Kind::kRgb, 101, 5, 3},
    {"ImageMagickRgba", Oracle::kImageMagick, Kind::kRgba, 23, 7, 4},
    {"ImageMagickPalette", Oracle::kImageMagick, Kind::kIndexed, 23, 7, 3},
    {"PillowGreyRamp", Oracle::kPillow, Kind::kGrey, 23, 7, 1},
    {"PillowGreyRampWide", Oracle::kPillow, Kind::kGrey, 101, 5, 1},
    {"PillowPalette", Oracle::kPillow, Kind::kIndexed, 23, 7, 3},
    {"PillowRgbPaddedLines", Oracle::kPillow, Kind::kRgb, 23, 7, 3},
};

INSTANTIATE_TEST_SUITE_P(Encoders, PcxOracleTest, testing::ValuesIn(kOracleCases),
                         [](const testing::TestParamInfo<OracleCase>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace glimmerpane::test
