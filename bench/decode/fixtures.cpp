// SPDX-License-Identifier: MIT
#include "bench/decode/fixtures.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/writers/test_file_writers.h"

namespace glimmerpane::bench {
namespace {

struct TgaOptions {
  int imageType = 2;  // 1, 2, 9 or 10
  int bits = 24;      // pixel depth for types 2 and 10, colour-map entry size for 1 and 9
  bool topOrigin = false;
  // Run-length types only: every packet holds one pixel, as a run or a literal packet at random,
  // which is the most work per pixel a decoder can be given.
  bool singlePixelPackets = false;
};

using glimmerpane::test::Bytes;

// One pixel as the file keeps it: an index, or blue, green, red (and alpha) of its colour.
void appendStoredPixel(const Picture& picture, int pixelBytes, unsigned char index, Bytes* out) {
  if (pixelBytes == 1) {
    out->push_back(index);
    return;
  }
  const unsigned char* c = picture.colour(index);
  const unsigned char bgra[4] = {c[2], c[1], c[0], c[3]};
  out->insert(out->end(), bgra, bgra + pixelBytes);
}

Bytes storedRows(const Picture& picture, int pixelBytes, bool topRowFirst) {
  Bytes out;
  for (int k = 0; k < picture.height; ++k) {
    const unsigned char* row = picture.topRow(topRowFirst ? k : picture.height - 1 - k);
    for (int x = 0; x < picture.width; ++x) appendStoredPixel(picture, pixelBytes, row[x], &out);
  }
  return out;
}

// The picture's 256 colours as `entryBytes`-byte entries.
Bytes storedColours(const Picture& picture, int entryBytes) {
  Bytes out;
  for (int i = 0; i < 256; ++i) {
    appendStoredPixel(picture, entryBytes, static_cast<unsigned char>(i), &out);
  }
  return out;
}

// Each writes the picture's indices and colours as the variant stores them, through the test-file
// writers, and returns false when the file could not be written. `*packets` receives the number of
// run-length packets written (PCX: codes, a run's two bytes or a single literal byte), 0 for
// uncompressed files. BMP: 8 bits (with the picture's colours as palette), 24 or 32 bits, rows
// bottom first. PCX: one plane of indices with the trailing palette, or three planes of red,
// green and blue.
bool writeTga(const Picture& picture, const TgaOptions& options, const std::string& path,
              std::uint64_t* packets) {
  const bool mapped = options.imageType == 1 || options.imageType == 9;
  const unsigned alphaBits = options.bits == 32 ? 8 : 0;
  glimmerpane::test::TgaImage image = tgaOfPictureSize(
      picture, options.imageType, options.bits, alphaBits | (options.topOrigin ? 0x20u : 0u));
  if (mapped) image.colourMap = storedColours(picture, options.bits / 8);
  image.pixels = storedRows(picture, mapped ? 1 : options.bits / 8, options.topOrigin);
  image.packing = options.singlePixelPackets ? glimmerpane::test::TgaPacking::kSinglePixelMixed
                                             : glimmerpane::test::TgaPacking::kRowByRow;
  return writeTgaFile(image, path, packets);
}

bool writeBmp(const Picture& picture, int bits, const std::string& path, std::uint64_t* packets) {
  *packets = 0;
  glimmerpane::test::BmpImage image;
  image.width = picture.width;
  image.height = picture.height;
  image.bitsPerPixel = static_cast<std::uint16_t>(bits);
  if (bits == 8) {
    image.palette = storedColours(picture, 4);
    for (std::size_t i = 3; i < image.palette.size(); i += 4) image.palette[i] = 0;  // reserved
  }
  image.rows = storedRows(picture, bits / 8, false);
  return glimmerpane::test::writeBytesToFile(glimmerpane::test::encodeBmp(image), path);
}

bool writePcx(const Picture& picture, int planes, const std::string& path, std::uint64_t* packets) {
  glimmerpane::test::PcxImage image;
  image.header.xMax = static_cast<std::uint16_t>(picture.width - 1);
  image.header.yMax = static_cast<std::uint16_t>(picture.height - 1);
  image.header.planes = static_cast<std::uint8_t>(planes);
  image.header.bytesPerLine = static_cast<std::uint16_t>(picture.width);  // even for every size
  for (int y = 0; y < picture.height; ++y) {
    const unsigned char* row = picture.topRow(y);
    for (int j = 0; j < planes; ++j) {
      for (int x = 0; x < picture.width; ++x) {
        image.planeLines.push_back(planes == 1 ? row[x] : picture.colour(row[x])[j]);
      }
    }
  }
  for (int i = 0; i < 256 && planes == 1; ++i) {
    const unsigned char* colour = picture.colour(static_cast<unsigned char>(i));
    image.palette.insert(image.palette.end(), colour, colour + 3);  // red, green, blue
  }
  std::size_t codes = 0;
  const Bytes file = glimmerpane::test::encodePcx(image, &codes);
  *packets = codes;
  return glimmerpane::test::writeBytesToFile(file, path);
}

// Types 1 and 9 hold 8-bit indices into a map of `bits`-bit entries; 2 and 10 hold the colours.
Fixture tgaFixture(const TgaOptions& options) {
  const bool mapped = options.imageType == 1 || options.imageType == 9;
  const std::string origin = options.topOrigin ? "-top" : "-bottom";
  return {"tga-" + std::to_string(options.imageType) + "-" + std::to_string(options.bits) +
              (options.singlePixelPackets ? "-single" : origin),
          FileFormat::kTga,
          "tga",
          options.bits / 8,
          mapped,
          options.singlePixelPackets,
          0,
          [options](const Picture& picture, const std::string& path, std::uint64_t* packets) {
            return writeTga(picture, options, path, packets);
          }};
}

// 8-bit files use the picture's colours as a palette, which is not the grey ramp, so our
// reader expands them to red-green-blue.
Fixture bmpFixture(int bits) {
  return {"bmp-" + std::to_string(bits),
          FileFormat::kBmp,
          "bmp",
          bits == 32 ? 4 : 3,
          bits == 8,
          false,
          0,
          [bits](const Picture& picture, const std::string& path, std::uint64_t* packets) {
            return writeBmp(picture, bits, path, packets);
          }};
}

Fixture pcxFixture(int planes) {
  return {"pcx-" + std::to_string(planes * 8),
          FileFormat::kPcx,
          "pcx",
          3,
          planes == 1,
          false,
          planes,
          [planes](const Picture& picture, const std::string& path, std::uint64_t* packets) {
            return writePcx(picture, planes, path, packets);
          }};
}

}  // namespace

glimmerpane::test::TgaImage tgaOfPictureSize(const Picture& picture, int imageType, int bits,
                                             unsigned descriptor) {
  const bool mapped = imageType == 1 || imageType == 9;
  glimmerpane::test::TgaImage image;
  glimmerpane::test::TgaHeaderFields& header = image.header;
  header.colourMapType = mapped ? 1 : 0;
  header.imageType = static_cast<std::uint8_t>(imageType);
  header.width = static_cast<std::uint16_t>(picture.width);
  header.height = static_cast<std::uint16_t>(picture.height);
  header.pixelDepth = static_cast<std::uint8_t>(mapped ? 8 : bits);
  header.descriptor = static_cast<std::uint8_t>(descriptor);
  if (mapped) {
    header.colourMapLength = 256;
    header.colourMapEntryBits = static_cast<std::uint8_t>(bits);
  }
  return image;
}

bool writeTgaFile(const glimmerpane::test::TgaImage& image, const std::string& path,
                  std::uint64_t* packets) {
  std::size_t written = 0;
  const Bytes file = glimmerpane::test::encodeTga(image, &written);
  *packets = written;
  return glimmerpane::test::writeBytesToFile(file, path);
}

std::vector<unsigned char> Fixture::expected(const Picture& stored) const {
  if (components != 2) return expectedPixels(stored, components);
  const std::vector<unsigned char> rgba = expectedPixels(stored, 4);
  std::vector<unsigned char> greyAlpha;
  greyAlpha.reserve(rgba.size() / 2);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    greyAlpha.push_back(rgba[i]);
    greyAlpha.push_back(rgba[i + 3]);
  }
  return greyAlpha;
}

std::uint64_t Fixture::scanlineBytes(int width) const {
  const std::uint64_t lineBytes =
      (static_cast<std::uint64_t>(width) * static_cast<unsigned>(bitsPerPlane) + 7) / 8;
  return static_cast<std::uint64_t>(planes) * ((lineBytes + 1) & ~std::uint64_t{1});
}

std::vector<Fixture> benchmarkFixtures() {
  std::vector<Fixture> fixtures;
  for (int imageType : {2, 10, 1, 9}) {
    for (int bits : {24, 32}) {
      for (bool topOrigin : {false, true})
        fixtures.push_back(tgaFixture({imageType, bits, topOrigin}));
    }
  }
  fixtures.push_back(tgaFixture({10, 24, false, true}));
  for (int bits : {24, 32, 8}) fixtures.push_back(bmpFixture(bits));
  for (int planes : {1, 3}) fixtures.push_back(pcxFixture(planes));
  return fixtures;
}

}  // namespace glimmerpane::bench
