// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

// A decoded picture as the reader must deliver it: bottom row first, tightly packed.
struct Picture {
  int width = 0;
  int height = 0;
  int components = 0;
  Bytes pixels;
};

// Everything a fixture file is made of. Padding and gap bytes are written as 0xEE rather than 0,
// so that a reader which takes them for pixels shows it.
struct BmpFile {
  std::string signature = "BM";
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows stored top row first
  std::uint16_t bitsPerPixel = 24;
  std::uint32_t headerBytes = 40;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  Bytes palette;                  // stored entries: blue, green, red, reserved
  std::size_t gap = 0;            // bytes between the palette and the pixel data
  std::int64_t pixelOffset = -1;  // -1: where the pixel data really starts
  Bytes rows;                     // stored rows in file order, without padding
  std::size_t rowBytes = 0;       // stored bytes per row, without padding
  bool padLastRow = true;
  std::size_t keepBytes = std::numeric_limits<std::size_t>::max();  // cut the file here
};

std::uint32_t asU32(std::int64_t value) {
  return static_cast<std::uint32_t>(value);
}

Bytes encodeBmp(const BmpFile& f) {
  const std::size_t infoEnd = 14 + std::size_t{f.headerBytes < 40 ? 40 : f.headerBytes};
  const std::size_t dataStart = infoEnd + f.palette.size() + f.gap;
  BmpHeaderFields fields;
  fields.fileSize = 0;  // which readers must not need
  fields.dataOffset =
      f.pixelOffset < 0 ? asU32(static_cast<std::int64_t>(dataStart)) : asU32(f.pixelOffset);
  fields.infoHeaderSize = f.headerBytes;
  fields.width = f.width;
  fields.height = f.height;
  fields.bitsPerPixel = f.bitsPerPixel;
  fields.compression = f.compression;
  fields.pixelsPerMetre = 0;
  fields.coloursUsed = f.coloursUsed;
  Bytes out = encodeBmpHeaders(fields);
  std::copy(f.signature.begin(), f.signature.end(), out.begin());
  // The V4/V5 fields (masks, colour space, gamma), never materialised past the cut.
  out.resize(std::min(infoEnd, f.keepBytes), 0x11);
  out.insert(out.end(), f.palette.begin(), f.palette.end());
  out.insert(out.end(), f.gap, 0xEE);
  appendPaddedRows(f.rows, f.rowBytes, 0xEE, out, f.padLastRow);
  if (f.keepBytes < out.size()) out.resize(f.keepBytes);
  return out;
}

// A picture in which every byte depends on its column, row and channel, so that swapped,
// mirrored or shifted pixels show.
Picture makePicture(int width, int height, int components) {
  Picture p{width, height, components, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        p.pixels.push_back(static_cast<unsigned char>(x * 41 + y * 97 + c * 67 + 13));
      }
    }
  }
  return p;
}

// Stores the delivered picture in file row order, turning each pixel with `store`.
template <typename StorePixel>
Bytes storeRows(const Picture& p, bool topFirst, std::size_t storedBytes, StorePixel store) {
  Bytes rows;
  const auto components = static_cast<std::size_t>(p.components);
  for (int k = 0; k < p.height; ++k) {
    const int y = topFirst ? p.height - 1 - k : k;
    for (int x = 0; x < p.width; ++x) {
      const auto at = static_cast<std::size_t>(y * p.width + x) * components;
      unsigned char stored[4] = {};
      store(&p.pixels[at], stored);
      rows.insert(rows.end(), stored, stored + storedBytes);
    }
  }
  return rows;
}

BmpFile trueColourFile(const Picture& p, bool topFirst) {
  BmpFile f;
  f.width = p.width;
  f.height = topFirst ? -p.height : p.height;
  f.bitsPerPixel = static_cast<std::uint16_t>(p.components * 8);
  f.rowBytes = static_cast<std::size_t>(p.width * p.components);
  const bool hasFourth = p.components == 4;
  f.rows = storeRows(p, topFirst, static_cast<std::size_t>(p.components),
                     [hasFourth](const unsigned char* rgba, unsigned char* bgra) {
                       bgra[0] = rgba[2];
                       bgra[1] = rgba[1];
                       bgra[2] = rgba[0];
                       if (hasFourth) bgra[3] = rgba[3];
                     });
  return f;
}

// The reserved fourth byte is set, as some writers do; readers must ignore it.
void appendEntry(Bytes* palette, unsigned char blue, unsigned char green, unsigned char red) {
  palette->push_back(blue);
  palette->push_back(green);
  palette->push_back(red);
  palette->push_back(0x99);
}

Bytes greyRampPalette() {
  Bytes palette;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<unsigned char>(i);
    appendEntry(&palette, v, v, v);
  }
  return palette;
}

// An 8-bit file holding `indices` (a one-component picture) with `palette`.
BmpFile indexedFile(const Picture& indices, const Bytes& palette, bool topFirst) {
  BmpFile f;
  f.width = indices.width;
  f.height = topFirst ? -indices.height : indices.height;
  f.bitsPerPixel = 8;
  f.palette = palette;
  f.rowBytes = static_cast<std::size_t>(indices.width);
  f.rows = storeRows(indices, topFirst, 1,
                     [](const unsigned char* index, unsigned char* stored) { *stored = *index; });
  return f;
}

// What the reader must deliver for `indices` through `palette`; entries past its end are black.
Picture expandIndices(const Picture& indices, const Bytes& palette) {
  Picture p{indices.width, indices.height, 3, {}};
  for (unsigned char index : indices.pixels) {
    const std::size_t at = std::size_t{index} * 4;
    for (std::size_t c : {2u, 1u, 0u}) {
      p.pixels.push_back(at < palette.size() ? palette[at + c] : 0);
    }
  }
  return p;
}

Bytes colourfulPalette(std::size_t entries) {
  Bytes palette;
  for (std::size_t i = 0; i < entries; ++i) {
    appendEntry(&palette, static_cast<unsigned char>(i * 3 + 1),
                static_cast<unsigned char>(i * 5 + 2), static_cast<unsigned char>(255 - i));
  }
  return palette;
}

struct BmpCase {
  std::string name;
  BmpFile file;
  Picture expected;  // unless refused
  bool refused = false;
  std::string message;  // the exact output, %s standing for the path
};

BmpCase decodes(std::string name, BmpFile file, Picture expected) {
  return {std::move(name), std::move(file), std::move(expected), false, ""};
}

BmpCase refuses(std::string name, BmpFile file, std::string message) {
  return {std::move(name), std::move(file), {}, true, std::move(message)};
}

enum class Kind { kGrey, kPalette, kRgb, kRgba };

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::kGrey:
      return "grey8";
    case Kind::kPalette:
      return "palette8";
    case Kind::kRgb:
      return "rgb24";
    case Kind::kRgba:
      return "rgba32";
  }
  return "";
}

BmpCase pictureCase(const std::string& name, Kind kind, int width, int height, bool topFirst) {
  if (kind == Kind::kRgb || kind == Kind::kRgba) {
    const Picture p = makePicture(width, height, kind == Kind::kRgb ? 3 : 4);
    return decodes(name, trueColourFile(p, topFirst), p);
  }
  const Picture indices = makePicture(width, height, 1);
  if (kind == Kind::kGrey) {
    return decodes(name, indexedFile(indices, greyRampPalette(), topFirst), indices);
  }
  const Bytes palette = colourfulPalette(256);
  return decodes(name, indexedFile(indices, palette, topFirst), expandIndices(indices, palette));
}

std::vector<BmpCase> pictureCases() {
  std::vector<BmpCase> cases;
  for (Kind kind : {Kind::kGrey, Kind::kPalette, Kind::kRgb, Kind::kRgba}) {
    // Widths 1 to 5 give every amount of row padding for every depth.
    for (int width = 1; width <= 5; ++width) {
      cases.push_back(pictureCase(std::string(kindName(kind)) + "_width" + std::to_string(width),
                                  kind, width, 3, false));
    }
    cases.push_back(pictureCase(std::string(kindName(kind)) + "_top_down", kind, 5, 3, true));
  }
  // Unpadded rows are read in stretches of many rows and, when stored top down, put in order a
  // piece of each row at a time: these span more than one stretch, end on a partial one of an
  // odd or a single row, and have rows longer than one piece.
  cases.push_back(pictureCase("rgb24_wide_top_down", Kind::kRgb, 1500, 61, true));
  cases.push_back(pictureCase("rgba32_wide_top_down", Kind::kRgba, 1100, 60, true));
  cases.push_back(pictureCase("rgb24_wide_bottom_up", Kind::kRgb, 1500, 61, false));
  return cases;
}

std::vector<BmpCase> layoutCases() {
  std::vector<BmpCase> cases;
  for (std::uint32_t headerBytes : {108u, 124u}) {
    for (Kind kind : {Kind::kPalette, Kind::kRgb}) {
      BmpCase c = pictureCase(std::string(kindName(kind)) + "_header" + std::to_string(headerBytes),
                              kind, 3, 2, false);
      c.file.headerBytes = headerBytes;
      cases.push_back(c);
    }
  }
  for (Kind kind : {Kind::kPalette, Kind::kRgba}) {
    BmpCase c = pictureCase(std::string(kindName(kind)) + "_gap_before_pixels", kind, 3, 2, false);
    c.file.gap = 10;
    cases.push_back(c);
  }
  BmpCase noLastPadding = pictureCase("rgb24_last_row_unpadded", Kind::kRgb, 3, 2, false);
  noLastPadding.file.padLastRow = false;
  cases.push_back(noLastPadding);
  return cases;
}

std::vector<BmpCase> paletteCases() {
  std::vector<BmpCase> cases;
  const Picture indices = makePicture(5, 3, 1);
  Bytes offByOne = greyRampPalette();
  offByOne[7 * 4 + 1] = 0;  // entry 7: blue 7, green 0, red 0
  offByOne[7 * 4 + 2] = 0;
  Picture withSeven = indices;
  withSeven.pixels[2] = 7;
  cases.push_back(decodes("palette8_grey_ramp_but_one", indexedFile(withSeven, offByOne, false),
                          expandIndices(withSeven, offByOne)));

  Picture small{5, 2, 1, {0, 1, 2, 3, 4, 5, 255, 3, 2, 1}};
  const Bytes shortPalette = colourfulPalette(4);
  BmpFile f = indexedFile(small, shortPalette, false);
  f.coloursUsed = 4;
  cases.push_back(
      decodes("palette8_index_past_short_palette_is_black", f, expandIndices(small, shortPalette)));

  BmpFile rampCounted = indexedFile(indices, greyRampPalette(), false);
  rampCounted.coloursUsed = 256;
  cases.push_back(decodes("grey8_colour_count_256", rampCounted, indices));
  return cases;
}

std::vector<BmpCase> alphaCases() {
  std::vector<BmpCase> cases;
  Picture clear = makePicture(3, 2, 4);
  for (std::size_t i = 3; i < clear.pixels.size(); i += 4) clear.pixels[i] = 0;
  Picture opaque = clear;
  for (std::size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
  cases.push_back(
      decodes("rgba32_all_zero_fourth_bytes_become_opaque", trueColourFile(clear, false), opaque));
  Picture oneVisible = clear;
  oneVisible.pixels[4 * 4 + 3] = 1;
  cases.push_back(decodes("rgba32_one_non_zero_fourth_byte_keeps_all",
                          trueColourFile(oneVisible, false), oneVisible));
  return cases;
}

const std::string kCompressed =
    "[ERROR] This bitmap loader does not support compressed files (yet)\n";
const std::string kBadDepth = "[ERROR] bitmap loader does not support this bit depth\n";
const std::string kTruncated = "[ERROR] The file %s is truncated\n";
const std::string kZeroSize = "[ERROR] The file %s has a zero width or height\n";
const std::string kTooLarge = "[ERROR] The file %s is too large to load\n";

// A good 24-bit file 3 pixels wide, whose rows carry padding; each refusal spoils one thing.
BmpFile goodFile() {
  return trueColourFile(makePicture(3, 2, 3), false);
}

BmpFile goodPaletteFile() {
  return indexedFile(makePicture(3, 2, 1), colourfulPalette(256), false);
}

template <typename Change>
BmpFile spoil(BmpFile f, Change change) {
  change(f);
  return f;
}

std::vector<BmpCase> refusalCases() {
  std::vector<BmpCase> cases;
  cases.push_back(
      refuses("signature_mb", spoil(goodFile(), [](BmpFile& f) { f.signature = "MB"; }), ""));
  cases.push_back(
      refuses("one_byte_file", spoil(goodFile(), [](BmpFile& f) { f.keepBytes = 1; }), ""));
  for (std::uint32_t compression : {1u, 2u, 3u, 4u, 6u}) {
    cases.push_back(refuses("compression" + std::to_string(compression),
                            spoil(goodFile(), [&](BmpFile& f) { f.compression = compression; }),
                            kCompressed));
  }
  cases.push_back(refuses("rgba32_bit_field_masks",
                          spoil(trueColourFile(makePicture(3, 2, 4), false),
                                [](BmpFile& f) {
                                  f.compression = 3;
                                  f.headerBytes = 124;
                                }),
                          kCompressed));
  for (int bits : {1, 4, 16, 0, 48}) {
    cases.push_back(refuses(
        "depth" + std::to_string(bits),
        spoil(goodFile(), [&](BmpFile& f) { f.bitsPerPixel = static_cast<std::uint16_t>(bits); }),
        kBadDepth));
  }
  cases.push_back(refuses("os2_header", spoil(goodFile(), [](BmpFile& f) { f.headerBytes = 12; }),
                          "[ERROR] The file %s has an OS/2 bitmap header which is unsupported\n"));
  cases.push_back(
      refuses("header_size_16", spoil(goodFile(), [](BmpFile& f) { f.headerBytes = 16; }),
              "[ERROR] The file %s has a bitmap information header shorter than 40 bytes\n"));
  cases.push_back(
      refuses("zero_width", spoil(goodFile(), [](BmpFile& f) { f.width = 0; }), kZeroSize));
  cases.push_back(
      refuses("zero_height", spoil(goodFile(), [](BmpFile& f) { f.height = 0; }), kZeroSize));
  cases.push_back(refuses("negative_width", spoil(goodFile(), [](BmpFile& f) { f.width = -3; }),
                          "[ERROR] The file %s has a negative width\n"));
  cases.push_back(refuses(
      "too_large", spoil(goodFile(), [](BmpFile& f) { f.width = f.height = 70000; }), kTooLarge));
  cases.push_back(refuses(
      "height_int32_min",
      spoil(goodFile(), [](BmpFile& f) { f.height = std::numeric_limits<std::int32_t>::min(); }),
      kTooLarge));
  cases.push_back(refuses("palette_of_257",
                          spoil(goodPaletteFile(), [](BmpFile& f) { f.coloursUsed = 257; }),
                          "[ERROR] The file %s has a palette of more than 256 colours\n"));
  const std::string badOffset =
      "[ERROR] The file %s places its pixel data inside its headers or palette\n";
  cases.push_back(refuses("offset_inside_header",
                          spoil(goodFile(), [](BmpFile& f) { f.pixelOffset = 40; }), badOffset));
  cases.push_back(refuses(
      "offset_inside_palette",
      spoil(goodPaletteFile(), [](BmpFile& f) { f.pixelOffset = 14 + 40 + 1020; }), badOffset));
  return cases;
}

std::vector<BmpCase> truncationCases() {
  std::vector<BmpCase> cases;
  const std::size_t goodSize = encodeBmp(goodFile()).size();
  cases.push_back(refuses("cut_in_file_header",
                          spoil(goodFile(), [](BmpFile& f) { f.keepBytes = 10; }), kTruncated));
  cases.push_back(refuses("cut_in_info_header",
                          spoil(goodFile(), [](BmpFile& f) { f.keepBytes = 30; }), kTruncated));
  cases.push_back(refuses("cut_in_palette",
                          spoil(goodPaletteFile(), [](BmpFile& f) { f.keepBytes = 14 + 40 + 600; }),
                          kTruncated));
  cases.push_back(refuses("cut_in_long_header",
                          spoil(goodFile(),
                                [](BmpFile& f) {
                                  f.headerBytes = 0x7FFFFFF0;
                                  f.keepBytes = 200;
                                }),
                          kTruncated));
  cases.push_back(refuses("cut_in_last_row",
                          spoil(goodFile(), [&](BmpFile& f) { f.keepBytes = goodSize - 4; }),
                          kTruncated));
  cases.push_back(refuses("offset_past_end",
                          spoil(goodFile(), [](BmpFile& f) { f.pixelOffset = 100000; }),
                          kTruncated));
  // Claims about 1.2 GB of pixels, within the size limit, in a file of a few dozen bytes.
  cases.push_back(refuses("huge_claim_tiny_file",
                          spoil(goodFile(), [](BmpFile& f) { f.width = f.height = 20000; }),
                          kTruncated));
  return cases;
}

std::vector<BmpCase> allCases() {
  std::vector<BmpCase> cases;
  for (auto group : {pictureCases(), layoutCases(), paletteCases(), alphaCases(), refusalCases(),
                     truncationCases()}) {
    cases.insert(cases.end(), group.begin(), group.end());
  }
  return cases;
}

// Named rows print as their names rather than as bytes.
void PrintTo(const BmpCase& c, std::ostream* out) {
  *out << c.name;
}

class BmpReaderTest : public testing::TestWithParam<BmpCase> {};

TEST_P(BmpReaderTest, DecodesOrRefuses) {
  const BmpCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("image.bmp", encodeBmp(c.file));
  const DecodeResult d = decodeFile(&loadBMP, path);
  if (c.refused) {
    expectRefusal(d, c.message.c_str(), path);
  } else {
    expectImage(d, c.expected.width, c.expected.height, c.expected.components, c.expected.pixels);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BmpReaderTest, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<BmpCase>& row) { return row.param.name; });

TEST(BmpReaderFileTest, UnopenableFileFailsSilently) {
  TempDir dir;
  const DecodeResult d = decodeFile(&loadBMP, dir.file("absent.bmp"));
  EXPECT_EQ(d.status, 0);
  EXPECT_FALSE(d.handedOver);
  EXPECT_EQ(d.printed, "");
}

// Independent encoders as oracles: each writes a small asymmetric picture as BMP, then reports the
// pixels it reads back from its own file (top row first); we must deliver the same pixels bottom
// row first, or refuse the file where the encoder chose a compression.
enum class Source { kRgb, kRgba, kGrey };

struct EncoderCase {
  std::string name;
  Oracle encoder;
  Source source;
  // ImageMagick: options and output format prefix before the file name; Pillow: the mode saved.
  std::string arguments;
  std::uint32_t headerBytes;  // what the encoder writes, so each row covers what it says
  int components;             // 0 when the file must be refused with `message`
  std::string message;
};

// Odd, so rows carry padding, and 35 pixels: more colours than a 4-bit palette holds.
constexpr int kSourceWidth = 7;
constexpr int kSourceHeight = 5;

Picture sourcePicture(Source source) {
  const int components = source == Source::kGrey ? 1 : source == Source::kRgb ? 3 : 4;
  Picture p = makePicture(kSourceWidth, kSourceHeight, components);
  // Alpha differs from pixel to pixel and is never 0, so it must survive as it is.
  if (source == Source::kRgba) {
    for (std::size_t i = 3; i < p.pixels.size(); i += 4) p.pixels[i] |= 0x10;
  }
  return p;
}

// Portable any-map files, which ImageMagick reads without guessing.
Bytes netpbmFile(const Picture& p) {
  std::string head;
  const std::string size = std::to_string(p.width) + " " + std::to_string(p.height);
  if (p.components == 4) {
    head = "P7\nWIDTH " + std::to_string(p.width) + "\nHEIGHT " + std::to_string(p.height) +
           "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  } else {
    head = (p.components == 3 ? "P6\n" : "P5\n") + size + "\n255\n";
  }
  Bytes out(head.begin(), head.end());
  out.insert(out.end(), p.pixels.begin(), p.pixels.end());
  return out;
}

// The pixels of a binary any-map with a maxval below 256: what follows its four header fields.
Bytes netpbmPixels(const Bytes& file) {
  std::size_t at = 0;
  for (int field = 0; field < 4 && at < file.size(); ++field) {
    while (at < file.size() && std::isspace(file[at])) ++at;
    while (at < file.size() && !std::isspace(file[at])) ++at;
  }
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1, file.size())),
               file.end());
}

const char* rawFormat(int components) {
  return components == 1 ? "gray" : components == 3 ? "rgb" : "rgba";
}

const char* pillowMode(Source source) {
  return source == Source::kGrey ? "L" : source == Source::kRgb ? "RGB" : "RGBA";
}

// The Pillow script: source mode, raw source, width, height, mode to save, BMP out, raw report.
constexpr const char* kPillowScript =
    "import sys\n"
    "from PIL import Image\n"
    "mode, src, w, h, save, out, report = sys.argv[1:]\n"
    "im = Image.frombytes(mode, (int(w), int(h)), open(src, 'rb').read())\n"
    "im = im.quantize(64) if save == 'P' else im.convert(save)\n"
    "im.save(out, 'BMP')\n"
    "back = Image.open(out)\n"
    "back = back.convert('RGB') if back.mode in ('P', '1') else back\n"
    "open(report, 'wb').write(back.tobytes())\n";

// Writes image.bmp in `dir`, and report.raw with the encoder's report of its pixels; false when
// a tool failed.
bool encode(const EncoderCase& c, const TempDir& dir, int reportComponents) {
  const Picture source = sourcePicture(c.source);
  const std::string bmp = dir.file("image.bmp");
  const std::string report = dir.file("report.raw");
  if (c.encoder == Oracle::kImageMagick) {
    const std::string netpbm =
        dir.write(source.components == 4 ? "source.pam" : "source.pnm", netpbmFile(source));
    // ImageMagick writes its 256-entry grey-ramp palette only for a picture it read as grey PNG;
    // from a grey any-map it writes 24-bit pixels.
    const std::string input = c.source == Source::kGrey ? dir.file("source.png") : netpbm;
    if (input != netpbm &&
        runImageMagick(quoteForShell(netpbm) + " " + quoteForShell(input)) != 0) {
      return false;
    }
    return runImageMagick(quoteForShell(input) + " " + c.arguments + quoteForShell(bmp)) == 0 &&
           runImageMagick(quoteForShell(bmp) + " -depth 8 " + rawFormat(reportComponents) + ":" +
                          quoteForShell(report)) == 0;
  }
  if (c.encoder == Oracle::kNetpbm) {
    const std::string ppm = dir.file("report.ppm");
    const std::string pnm = quoteForShell(dir.write("source.pnm", netpbmFile(source)));
    return runCommand(replaceAll(c.arguments, "%s", pnm) + " > " + quoteForShell(bmp) +
                      " 2>/dev/null") == 0 &&
           runCommand("bmptoppm " + quoteForShell(bmp) + " > " + quoteForShell(ppm) +
                      " 2>/dev/null") == 0 &&
           writeBytesToFile(netpbmPixels(readFile(ppm)), report);
  }
  return runPython(dir.writeText("encode.py", kPillowScript),
                   {pillowMode(c.source), dir.write("source.raw", source.pixels),
                    std::to_string(source.width), std::to_string(source.height), c.arguments, bmp,
                    report}) == 0;
}

std::uint32_t storedHeaderBytes(const Bytes& file) {
  if (file.size() < 18) return 0;
  return static_cast<std::uint32_t>(file[14] | (file[15] << 8) | (file[16] << 16)) |
         (static_cast<std::uint32_t>(file[17]) << 24);
}

void PrintTo(const EncoderCase& c, std::ostream* out) {
  *out << c.name;
}

class BmpEncoderTest : public testing::TestWithParam<EncoderCase> {};

TEST_P(BmpEncoderTest, DecodesWhatTheEncoderReports) {
  const EncoderCase& c = GetParam();
  GLIMMERPANE_REQUIRE_TOOL(oracleProbe(c.encoder), oracleName(c.encoder));
  // Pillow reads a 32-bit file back as three components, dropping the fourth byte.
  const bool oracleDropsAlpha = c.encoder == Oracle::kPillow && c.components == 4;
  const int reportComponents = c.components == 0 ? 3 : oracleDropsAlpha ? 3 : c.components;
  TempDir dir;
  ASSERT_TRUE(encode(c, dir, reportComponents));
  const std::string path = dir.file("image.bmp");
  EXPECT_EQ(storedHeaderBytes(readFile(path)), c.headerBytes);
  const DecodeResult d = decodeFile(&loadBMP, path);
  if (c.components == 0) {
    EXPECT_EQ(d.status, 0);
    EXPECT_FALSE(d.handedOver);
    EXPECT_EQ(d.printed, messageFor(c.message.c_str(), path));
    return;
  }
  ASSERT_EQ(d.status, 1) << d.printed;
  ASSERT_EQ(d.width, kSourceWidth);
  ASSERT_EQ(d.height, kSourceHeight);
  ASSERT_EQ(d.components, c.components);
  const auto reportRowBytes = static_cast<std::size_t>(kSourceWidth * reportComponents);
  Bytes expected = flipRowOrder(readFile(dir.file("report.raw")), reportRowBytes);
  if (oracleDropsAlpha) {
    // Put back the alpha Pillow was given, which is what its file must carry.
    const Bytes alpha = flipRowOrder(sourcePicture(c.source).pixels, std::size_t{kSourceWidth} * 4);
    Bytes withAlpha;
    for (std::size_t i = 0; i * 3 < expected.size(); ++i) {
      withAlpha.insert(withAlpha.end(), expected.begin() + static_cast<std::ptrdiff_t>(i * 3),
                       expected.begin() + static_cast<std::ptrdiff_t>(i * 3 + 3));
      withAlpha.push_back(alpha[i * 4 + 3]);
    }
    expected = withAlpha;
  }
  EXPECT_EQ(d.pixels, expected);
}

std::vector<EncoderCase> encoderCases() {
  const Oracle im = Oracle::kImageMagick;
  const Oracle pil = Oracle::kPillow;
  return {
      {"magick_bmp3_rgb", im, Source::kRgb, "BMP3:", 40, 3, ""},
      {"magick_default_rgb", im, Source::kRgb, "", 124, 3, ""},
      {"magick_bmp3_rgba", im, Source::kRgba, "-define bmp3:alpha=true BMP3:", 40, 4, ""},
      {"magick_default_rgba_bit_fields", im, Source::kRgba, "", 124, 0, kCompressed},
      {"magick_bmp3_palette", im, Source::kRgb, "-type Palette -compress None BMP3:", 40, 3, ""},
      {"magick_default_palette", im, Source::kRgb, "-type Palette -compress None ", 124, 3, ""},
      {"magick_bmp3_grey", im, Source::kGrey, "-compress None BMP3:", 40, 1, ""},
      {"magick_default_grey", im, Source::kGrey, "-compress None ", 108, 1, ""},
      {"magick_bmp3_sorted_grey_palette", im, Source::kGrey,
       "-type Palette -compress None BMP3:", 40, 3, ""},
      {"magick_bmp3_run_length", im, Source::kRgb, "-type Palette -compress RLE BMP3:", 40, 0,
       kCompressed},
      {"magick_default_run_length", im, Source::kRgb, "-type Palette ", 124, 0, kCompressed},
      {"magick_bmp3_4bit", im, Source::kRgb, "-colors 16 -compress None BMP3:", 40, 0, kBadDepth},
      {"pillow_rgb", pil, Source::kRgb, "RGB", 40, 3, ""},
      {"pillow_rgba", pil, Source::kRgba, "RGBA", 40, 4, ""},
      {"pillow_grey", pil, Source::kGrey, "L", 40, 1, ""},
      {"pillow_palette", pil, Source::kRgb, "P", 40, 3, ""},
      {"pillow_bilevel", pil, Source::kGrey, "1", 40, 0, kBadDepth},
  };
}

INSTANTIATE_TEST_SUITE_P(Encoders, BmpEncoderTest, testing::ValuesIn(encoderCases()),
                         [](const testing::TestParamInfo<EncoderCase>& row) {
                           return row.param.name;
                         });

// The variants only a load by content reads, as the encoders write them: loadImage must deliver
// the pixels each reports of its own file. Where a mask keeps fewer than 8 bits of a component
// the encoders widen it by a shift, not with this library's rounding (which MaskedPixelsTest
// checks), so only the stored bits are compared.
struct ContentOracleCase {
  EncoderCase encoding;              // `components` as loadImage delivers them
  int storedBits[4] = {8, 8, 8, 8};  // of each delivered component
};
class BmpContentOracleTest : public testing::TestWithParam<ContentOracleCase> {};

TEST_P(BmpContentOracleTest, LoadImageDeliversWhatTheEncoderReports) {
  const EncoderCase& c = GetParam().encoding;
  GLIMMERPANE_REQUIRE_TOOL(oracleProbe(c.encoder), oracleName(c.encoder));
  TempDir dir;
  ASSERT_TRUE(encode(c, dir, c.components));
  const std::string path = dir.file("image.bmp");
  EXPECT_EQ(storedHeaderBytes(readFile(path)), c.headerBytes);
  unsigned char* pixels = nullptr;
  int width = 0, height = 0, components = 0;
  ASSERT_EQ(loadImage(path.c_str(), &pixels, &width, &height, &components), 1)
      << imageFailureReason();
  const Bytes ours(pixels,
                   pixels + std::size_t(width) * std::size_t(height) * std::size_t(components));
  std::free(pixels);
  ASSERT_EQ(width, kSourceWidth);
  ASSERT_EQ(height, kSourceHeight);
  ASSERT_EQ(components, c.components);
  const auto rowBytes = static_cast<std::size_t>(kSourceWidth * c.components);
  const Bytes theirs = flipRowOrder(readFile(dir.file("report.raw")), rowBytes);
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const int drop = 8 - GetParam().storedBits[i % std::size_t(c.components)];
    ASSERT_EQ(ours[i] >> drop, theirs[i] >> drop) << "byte " << i;
  }
}

std::vector<ContentOracleCase> contentOracleCases() {
  const Oracle im = Oracle::kImageMagick;
  const Oracle pil = Oracle::kPillow;
  const Oracle pbm = Oracle::kNetpbm;
  const Source rgb = Source::kRgb;
  const Source rgba = Source::kRgba;
  return {
      {{"magick_bmp3_run_length", im, rgb, "-type Palette -compress RLE BMP3:", 40, 3, ""}},
      {{"magick_default_run_length", im, rgb, "-type Palette ", 124, 3, ""}},
      {{"magick_default_rgba_bit_fields", im, rgba, "", 124, 4, ""}},
      {{"magick_bmp3_4bit", im, rgb, "-colors 16 -compress None BMP3:", 40, 3, ""}},
      {{"magick_bmp3_1bit", im, rgb, "-colors 2 -compress None BMP3:", 40, 3, ""}},
      {{"magick_os2", im, rgb, "BMP2:", 12, 3, ""}},
      {{"magick_os2_palette", im, rgb, "-type Palette BMP2:", 12, 3, ""}},
      {{"magick_rgb565", im, rgb, "-define bmp:subtype=RGB565 ", 124, 3, ""}, {5, 6, 5}},
      {{"magick_rgb555", im, rgb, "-define bmp:subtype=RGB555 ", 124, 3, ""}, {5, 5, 5}},
      {{"magick_argb4444", im, rgba, "-define bmp:subtype=ARGB4444 ", 124, 4, ""}, {4, 4, 4, 4}},
      {{"magick_argb1555", im, rgba, "-define bmp:subtype=ARGB1555 ", 124, 4, ""}, {5, 5, 5, 1}},
      {{"pillow_bilevel", pil, Source::kGrey, "1", 40, 3, ""}},
      {{"netpbm_1bit", pbm, rgb, "pnmquant 2 %s 2>/dev/null | ppmtobmp -bpp 1", 40, 3, ""}},
      {{"netpbm_4bit", pbm, rgb, "pnmquant 16 %s 2>/dev/null | ppmtobmp -bpp 4", 40, 3, ""}},
      {{"netpbm_8bit", pbm, rgb, "ppmtobmp -bpp 8 %s", 40, 3, ""}},
      {{"netpbm_os2_4bit", pbm, rgb, "pnmquant 16 %s 2>/dev/null | ppmtobmp -os2 -bpp 4", 12, 3,
        ""}},
      {{"netpbm_os2_24bit", pbm, rgb, "ppmtobmp -os2 -bpp 24 %s", 12, 3, ""}},
  };
}

INSTANTIATE_TEST_SUITE_P(Encoders, BmpContentOracleTest, testing::ValuesIn(contentOracleCases()),
                         [](const testing::TestParamInfo<ContentOracleCase>& row) {
                           return row.param.encoding.name;
                         });

}  // namespace
}  // namespace glimmerpane::test
