// SPDX-License-Identifier: MIT
#include "bench/fixture_writers.h"

#include <cstddef>

#include "tests/writers/test_file_writers.h"

namespace glimmerpane::bench {
namespace {

using glimmerpane::test::Bytes;

// One pixel as the file keeps it: an index, or blue, green, red (and alpha) of its colour.
void appendStoredPixel(const Picture& picture, int pixelBytes, unsigned char index, Bytes* out) {
  // `pixelBytes` is 1, 3 or 4. Colour 10, 20, 30, 255 is stored as 30, 20, 10 for 3 bytes, and
  // with 255 appended for 4.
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
    // `k` counts rows in file order, while topRow counts from the top. Bottom row first at height
    // 64, k = 0 reads row 63.
    const unsigned char* row = picture.topRow(topRowFirst ? k : picture.height - 1 - k);
    for (int x = 0; x < picture.width; ++x) appendStoredPixel(picture, pixelBytes, row[x], &out);
  }
  return out;
}

// The picture's 256 colours as `entryBytes`-byte entries.
Bytes storedColours(const Picture& picture, int entryBytes) {
  Bytes out;
  // Entry i must hold colour i, because the stored pixels are indices into this table. The counter
  // is an int since an unsigned char never reaches 256.
  for (int i = 0; i < 256; ++i) {
    appendStoredPixel(picture, entryBytes, static_cast<unsigned char>(i), &out);
  }
  return out;
}

}  // namespace

bool writeTga(const Picture& picture, const TgaOptions& options, const std::string& path,
              std::uint64_t* packets) {
  // TGA types 1 and 9 are the colour-mapped ones, plain and run-length encoded.
  const bool mapped = options.imageType == 1 || options.imageType == 9;
  glimmerpane::test::TgaImage image;
  glimmerpane::test::TgaHeaderFields& header = image.header;
  header.colourMapType = mapped ? 1 : 0;
  header.imageType = static_cast<std::uint8_t>(options.imageType);
  header.width = static_cast<std::uint16_t>(picture.width);
  header.height = static_cast<std::uint16_t>(picture.height);
  // In a mapped file the pixels are 8-bit indices, and `bits` gives the size of the map's entries
  // instead.
  header.pixelDepth = static_cast<std::uint8_t>(mapped ? 8 : options.bits);
  const unsigned alphaBits = options.bits == 32 ? 8 : 0;
  // The low four bits give the alpha depth and 0x20 marks a top-left origin, so 32 bits from the
  // top gives 0x28. The origin bit must agree with the row order passed to storedRows below, or
  // the picture reads upside down.
  header.descriptor = static_cast<std::uint8_t>(alphaBits | (options.topOrigin ? 0x20u : 0u));
  if (mapped) {
    header.colourMapLength = 256;
    header.colourMapEntryBits = static_cast<std::uint8_t>(options.bits);
    image.colourMap = storedColours(picture, options.bits / 8);
  }
  image.pixels = storedRows(picture, mapped ? 1 : options.bits / 8, options.topOrigin);
  image.packing = options.singlePixelPackets ? glimmerpane::test::TgaPacking::kSinglePixelMixed
                                             : glimmerpane::test::TgaPacking::kRowByRow;
  // A local, because std::size_t and std::uint64_t need not be the same type, so `packets` could
  // not be passed directly everywhere.
  std::size_t written = 0;
  const Bytes file = glimmerpane::test::encodeTga(image, &written);
  *packets = written;
  return glimmerpane::test::writeBytesToFile(file, path);
}

bool writeBmp(const Picture& picture, int bits, const std::string& path, std::uint64_t* packets) {
  *packets = 0;
  glimmerpane::test::BmpImage image;
  image.width = picture.width;
  image.height = picture.height;
  image.bitsPerPixel = static_cast<std::uint16_t>(bits);
  if (bits == 8) {
    image.palette = storedColours(picture, 4);
    // Clears bytes 3, 7 and so on up to 1023, where storedColours has put each colour's alpha.
    for (std::size_t i = 3; i < image.palette.size(); i += 4) image.palette[i] = 0;  // reserved
  }
  // Bottom row first, as a BMP of positive height expects. `bits / 8` gives 1 for indices, 3 or 4
  // for colours.
  image.rows = storedRows(picture, bits / 8, false);
  return glimmerpane::test::writeBytesToFile(glimmerpane::test::encodeBmp(image), path);
}

bool writePcx(const Picture& picture, int planes, const std::string& path, std::uint64_t* packets) {
  glimmerpane::test::PcxImage image;
  // PCX bounds are inclusive, so a width of 64 is stored as 63.
  image.header.xMax = static_cast<std::uint16_t>(picture.width - 1);
  image.header.yMax = static_cast<std::uint16_t>(picture.height - 1);
  image.header.planes = static_cast<std::uint8_t>(planes);
  image.header.bytesPerLine = static_cast<std::uint16_t>(picture.width);  // even for every size
  for (int y = 0; y < picture.height; ++y) {
    const unsigned char* row = picture.topRow(y);
    // PCX keeps each row as separate planes, so storedRows does not fit here. Two pixels in three
    // planes become red, red, green, green, blue, blue.
    for (int j = 0; j < planes; ++j) {
      for (int x = 0; x < picture.width; ++x) {
        image.planeLines.push_back(planes == 1 ? row[x] : picture.colour(row[x])[j]);
      }
    }
  }
  // Only a single-plane file holds indices and needs the palette: 256 entries of 3 bytes, 768 in
  // all. Its order is red first, unlike the TGA and BMP tables.
  for (int i = 0; i < 256 && planes == 1; ++i) {
    const unsigned char* colour = picture.colour(static_cast<unsigned char>(i));
    image.palette.insert(image.palette.end(), colour, colour + 3);  // red, green, blue
  }
  std::size_t codes = 0;
  const Bytes file = glimmerpane::test::encodePcx(image, &codes);
  *packets = codes;
  return glimmerpane::test::writeBytesToFile(file, path);
}

}  // namespace glimmerpane::bench
