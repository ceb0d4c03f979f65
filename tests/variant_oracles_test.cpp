// SPDX-License-Identifier: MIT
// Every variant sample only a load by content reads, of all three formats, against the pixels
// ImageMagick's and netpbm's decoders make of it, where each reads it: each sample a decoder
// refuses or reads otherwise is named, with why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

struct VariantSample {
  std::string name;  // ends in the format's extension, which ImageMagick needs for TGA
  Bytes file;
  bool fewerThanEightBits = false;  // widened components that decoders may truncate
};

std::vector<VariantSample> samplesOf(const std::string& format) {
  std::vector<VariantSample> samples;
  if (format == "tga") {
    for (const SampleFile& f : tgaContentSamples()) {
      const unsigned type = f.bytes[2];
      const unsigned bits = type == 1 || type == 9 ? f.bytes[7] : f.bytes[16];
      const bool fiveFiveFive = type != 3 && type != 11 && (bits == 15 || bits == 16);
      samples.push_back({f.name + ".tga", f.bytes, fiveFiveFive});
    }
  } else if (format == "bmp") {
    for (const SampleFile& f : bmpVariantSamples()) {
      samples.push_back({f.name + ".bmp", f.bytes, f.bytes[28] == 16 || f.bytes[28] == 32});
    }
  } else {
    for (const PcxContentSample& p : pcxContentSamples()) {
      samples.push_back({p.name + ".pcx", writePcx(p.sample).bytes});
    }
  }
  return samples;
}

// The pixels of a binary PPM: the last width x height x 3 bytes.
Bytes ppmPixels(const Bytes& ppm, std::size_t bytes) {
  if (ppm.size() < bytes) return {};
  return Bytes(ppm.end() - static_cast<std::ptrdiff_t>(bytes), ppm.end());
}

struct Decoder {
  std::string name;
  // A shell command that writes the file's pixels, top row first, to the output: %i the input,
  // %o the output, %m ImageMagick's map (rgb or rgba).
  std::string command;
  bool netpbm;                      // writes a PPM, red-green-blue only
  bool ignoresRightToLeft = false;  // of a TGA descriptor: its rows are compared mirrored
};

Bytes mirrorEachRow(const Bytes& pixels, std::size_t width, std::size_t components) {
  Bytes mirrored(pixels.size());
  const std::size_t rowBytes = width * components;
  for (std::size_t at = 0; at + components <= pixels.size(); at += components) {
    const std::size_t row = at / rowBytes, x = at % rowBytes / components;
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(at), components,
                mirrored.begin() +
                    static_cast<std::ptrdiff_t>(row * rowBytes + (width - 1 - x) * components));
  }
  return mirrored;
}

std::string expand(std::string command, const std::string& input, const std::string& output,
                   const std::string& map) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"%i", quoteForShell(input)},
                                   {"%o", quoteForShell(output)},
                                   {"%m", map}}) {
    for (std::size_t at; (at = command.find(key)) != std::string::npos;) {
      command.replace(at, key.size(), value);
    }
  }
  return command;
}

void expectDecoderAgrees(const Decoder& decoder, const std::string& format,
                         const std::set<std::string>& refused,
                         const std::set<std::string>& readOtherwise) {
  const TempDir dir;
  std::size_t compared = 0, refusals = 0;
  const std::vector<VariantSample> samples = samplesOf(format);
  for (const VariantSample& s : samples) {
    SCOPED_TRACE(decoder.name + " " + s.name);
    const std::string input = dir.write(s.name, s.file);
    const DecodeResult stored = loadBytes(s.file, "blob");
    ASSERT_EQ(stored.status, 1) << stored.printed;
    const bool alpha = !decoder.netpbm && (stored.components == 2 || stored.components == 4);
    const std::string output = dir.file(s.name + ".out");
    const int status =
        runCommand(expand(decoder.command, input, output, alpha ? "rgba" : "rgb") + " 2>/dev/null");
    EXPECT_EQ(status != 0, refused.count(s.name) == 1);
    refusals += status != 0;
    if (status != 0 || readOtherwise.count(s.name) == 1) continue;
    ImageOptions options;
    options.components = alpha ? 4 : 3;
    options.topRowFirst = true;
    const DecodeResult ours = loadBytes(s.file, "blob", options);
    ASSERT_EQ(ours.status, 1) << ours.printed;
    const Bytes written = readFile(output);
    Bytes theirs = decoder.netpbm ? ppmPixels(written, ours.pixels.size()) : written;
    if (decoder.ignoresRightToLeft && (s.file[17] & 0x10) != 0) {
      theirs = mirrorEachRow(theirs, static_cast<std::size_t>(ours.width), 3);
    }
    ++compared;
    EXPECT_EQ(theirs.size(), ours.pixels.size());
    if (theirs.size() != ours.pixels.size()) continue;
    const int allowed = s.fewerThanEightBits ? 1 : 0;
    std::size_t differing = 0;
    while (differing < theirs.size() &&
           std::abs(int{ours.pixels[differing]} - int{theirs[differing]}) <= allowed) {
      ++differing;
    }
    EXPECT_EQ(differing, theirs.size()) << "the first byte that differs";
  }
  EXPECT_EQ(refusals, refused.size());
  EXPECT_EQ(compared + refused.size() + readOtherwise.size(), samples.size());
}

const Decoder kImageMagick{
    "ImageMagick", std::string(kImageMagickCommand) + " %i -auto-orient -depth 8 %m:%o", false};

// The TGA content samples of `variants`, in every origin.
std::set<std::string> inEveryOrigin(const std::vector<std::string>& variants) {
  std::set<std::string> names;
  for (const std::string& variant : variants) {
    for (const char* origin : {"BottomLeft", "BottomRight", "TopLeft", "TopRight"}) {
      names.insert(variant + origin + ".tga");
    }
  }
  return names;
}

// ImageMagick takes 16-bit indices for 5-5-5 colour and ignores the map, and makes 16-bit grey
// and alpha opaque.
TEST(VariantOracles, ImageMagickReadsTheTgaSamplesAsLoadImageDoes) {
  GLIMMERPANE_REQUIRE_TOOL(oracleProbe(Oracle::kImageMagick), oracleName(Oracle::kImageMagick));
  expectDecoderAgrees(
      kImageMagick, "tga", {},
      inEveryOrigin({"GreyAlpha16", "RleGreyAlpha16", "Indices16", "Indices16FirstEntry300",
                     "RleIndices16FirstEntry1000Of15Bits"}));
}

// ImageMagick refuses 2-bit palettes, indices past a short palette, the 16-byte OS/2 2.x header
// and alpha bit fields. It reads an OS/2 2.x palette and a 56-byte header's masks otherwise, and
// widens a 2-bit alpha by a shift, far from the documented rounding.
TEST(VariantOracles, ImageMagickReadsTheBmpSamplesAsLoadImageDoes) {
  GLIMMERPANE_REQUIRE_TOOL(oracleProbe(Oracle::kImageMagick), oracleName(Oracle::kImageMagick));
  expectDecoderAgrees(
      kImageMagick, "bmp",
      {"Palette2.bmp", "Palette4ShortPalette.bmp", "Palette8V5.bmp", "Os2v2ShortRgb24.bmp",
       "AlphaBitFields1555.bmp", "Rle8TopDown.bmp"},
      {"Os2v2Palette4.bmp", "Rle4Os2v2.bmp", "BitFields4444V3.bmp", "BitFields32Wide.bmp"});
}

// ImageMagick reads one plane of 1 bit through the header palette where loadImage, as Pillow
// does, reads black and white, and an all-zero header palette as black where loadImage takes
// the EGA's colours.
TEST(VariantOracles, ImageMagickReadsThePcxSamplesAsLoadImageDoes) {
  GLIMMERPANE_REQUIRE_TOOL(oracleProbe(Oracle::kImageMagick), oracleName(Oracle::kImageMagick));
  expectDecoderAgrees(kImageMagick, "pcx", {},
                      {"BlackAndWhite.pcx", "BlackAndWhiteWide.pcx", "FourPlanesNoPalette.pcx",
                       "TwoBitsNoPalette.pcx"});
}

// tgatoppm takes 16-bit grey and alpha for 5-5-5 colour.
TEST(VariantOracles, NetpbmReadsTheTgaSamplesAsLoadImageDoes) {
  GLIMMERPANE_REQUIRE_TOOL("command -v tgatoppm >/dev/null 2>&1 && command -v pamdepth >/dev/null",
                           "netpbm");
  expectDecoderAgrees({"tgatoppm", "tgatoppm %i 2>/dev/null | pamdepth 255 >%o", true, true}, "tga",
                      {}, inEveryOrigin({"GreyAlpha16", "RleGreyAlpha16"}));
}

// bmptopnm refuses indices past a short palette, OS/2 2.x headers, alpha bit fields and
// run-length rows stored top first, which the format does not define and loadImage reads. It
// ignores bit-field masks that are not the plain layout's: 16-bit pixels come out as 5-5-5,
// 24-bit ones in another byte order, 10-bit components as bytes.
TEST(VariantOracles, NetpbmReadsTheBmpSamplesAsLoadImageDoes) {
  GLIMMERPANE_REQUIRE_TOOL("command -v bmptopnm >/dev/null 2>&1 && command -v pamdepth >/dev/null",
                           "netpbm");
  expectDecoderAgrees(
      {"bmptopnm", "bmptopnm %i 2>/dev/null | ppmtoppm | pamdepth 255 >%o", true}, "bmp",
      {"Palette4ShortPalette.bmp", "Palette8V5.bmp", "Os2v2Palette4.bmp", "Os2v2ShortRgb24.bmp",
       "AlphaBitFields1555.bmp", "Rle8TopDown.bmp", "Rle4Os2v2.bmp"},
      {"BitFields565.bmp", "BitFields565V2.bmp", "BitFields4444V3.bmp", "BitFields24V4.bmp",
       "BitFields32Wide.bmp"});
}

// pcxtoppm refuses lines stored raw (encoding 0); it reads one plane of 1 bit through the header
// palette, and has default colours of its own, not the EGA's, for an all-zero header palette.
TEST(VariantOracles, NetpbmReadsThePcxSamplesAsLoadImageDoes) {
  GLIMMERPANE_REQUIRE_TOOL("command -v pcxtoppm >/dev/null 2>&1 && command -v pamdepth >/dev/null",
                           "netpbm");
  expectDecoderAgrees({"pcxtoppm", "pcxtoppm %i 2>/dev/null | pamdepth 255 >%o", true}, "pcx",
                      {"FourPlanesStoredRaw.pcx"},
                      {"BlackAndWhite.pcx", "BlackAndWhiteWide.pcx", "FourPlanesNoPalette.pcx",
                       "TwoBitsNoPalette.pcx"});
}

}  // namespace
}  // namespace glimmerpane::test
