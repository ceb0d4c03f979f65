// SPDX-License-Identifier: MIT
#include "bench/decode/fixture_writers.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace glimmerpane::bench {
namespace {

using Bytes = std::vector<unsigned char>;

// Encodes a test picture as TGA, BMP or PCX by building the whole file in a byte vector and
// writing it to disk in one go. The little-endian helpers lay down the headers, and `StoredPixels`
// turns palette indices into the bytes a format stores. TGA and PCX rows then pass through
// run-length packers that return how many packets or codes they wrote. Headers, palettes and rows
// are appended strictly in file order, since nothing goes back to patch earlier bytes.
void putU8(Bytes* out, unsigned value) {
  out->push_back(static_cast<unsigned char>(value));
}

// Low byte first: 0x1234 is stored as 34 12.
void putU16(Bytes* out, unsigned value) {
  putU8(out, value & 0xFF);
  putU8(out, (value >> 8) & 0xFF);
}

void putU32(Bytes* out, std::uint32_t value) {
  putU16(out, value & 0xFFFF);
  putU16(out, value >> 16);
}

bool writeFile(const Bytes& bytes, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The close comes first in the expression so that it runs even after a short write. Its result
  // counts because buffered bytes may only fail to reach the disk here.
  return std::fclose(file) == 0 && written;
}

// One stored pixel in the order the file keeps it: an index, or blue, green, red (and alpha).
struct StoredPixels {
  // Held by reference, so the picture must outlive this object.
  const Picture& picture;
  int pixelBytes;  // 1 for indices, else 3 or 4 colour bytes

  void appendRow(int topRow, Bytes* out) const {
    const unsigned char* row = picture.topRow(topRow);
    for (int x = 0; x < picture.width; ++x) appendPixel(row[x], out);
  }
  void appendPixel(unsigned char index, Bytes* out) const {
    if (pixelBytes == 1) {
      out->push_back(index);
      return;
    }
    const unsigned char* c = picture.colour(index);
    // The picture's colours are red, green, blue, alpha. Reversing the first three gives the
    // file's order, and inserting only `pixelBytes` of the four drops alpha for 24-bit pixels.
    const unsigned char bgra[4] = {c[2], c[1], c[0], c[3]};
    out->insert(out->end(), bgra, bgra + pixelBytes);
  }
};

// Rows are packed one by one, as most encoders do; a run of two or more equal pixels becomes a
// run packet, everything else gathers into literal packets of up to 128 pixels.
std::uint64_t appendTgaPackets(const unsigned char* row, int width, const StoredPixels& stored,
                               Bytes* out) {
  // For the row 5 5 5 7 8 8 this writes a run of three (0x82, 5), a literal (0x00, 7) and a run of
  // two (0x81, 8), so it returns 3.
  std::uint64_t packets = 0;
  int x = 0;
  while (x < width) {
    ++packets;
    int run = 1;
    while (x + run < width && run < 128 && row[x + run] == row[x]) ++run;
    if (run >= 2) {
      // The top bit marks a run and the low seven bits hold the count minus one, hence the limit
      // of 128 pixels.
      putU8(out, 0x80u | static_cast<unsigned>(run - 1));
      stored.appendPixel(row[x], out);
      x += run;
      continue;
    }
    int literals = 1;
    // Looks one pixel ahead and stops before a pair of equal pixels, leaving that pair to start
    // the next run packet.
    while (x + literals < width && literals < 128 &&
           !(x + literals + 1 < width && row[x + literals] == row[x + literals + 1])) {
      ++literals;
    }
    putU8(out, static_cast<unsigned>(literals - 1));
    for (int i = 0; i < literals; ++i) stored.appendPixel(row[x + i], out);
    x += literals;
  }
  return packets;
}

// The packet kind is drawn from a hash of the position, so that a decoder cannot predict it.
std::uint64_t appendSinglePixelPackets(const unsigned char* row, int width, int y,
                                       const StoredPixels& stored, Bytes* out) {
  for (int x = 0; x < width; ++x) {
    // Unsigned arithmetic wraps, so the result depends only on the position and the same picture
    // gives the same file each time. At x 0, y 0 the hash is 0 and gives a literal; at x 1, y 0
    // its top bit is set and gives a run.
    const std::uint32_t h =
        static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    putU8(out, (h >> 31) != 0 ? 0x80u : 0x00u);
    stored.appendPixel(row[x], out);
  }
  return static_cast<std::uint64_t>(width);
}

// Writes the 18 fixed header bytes. For mapped types `bits` describes the map entries, while the
// pixels themselves are 8-bit indices.
void appendTgaHeader(const Picture& picture, const TgaOptions& options, Bytes* out) {
  const bool mapped = options.imageType == 1 || options.imageType == 9;
  putU8(out, 0);               // no image id
  putU8(out, mapped ? 1 : 0);  // colour-map type
  putU8(out, static_cast<unsigned>(options.imageType));
  putU16(out, 0);                 // first colour-map entry
  putU16(out, mapped ? 256 : 0);  // colour-map length
  putU8(out, mapped ? static_cast<unsigned>(options.bits) : 0);
  putU16(out, 0);  // x origin
  putU16(out, 0);  // y origin
  putU16(out, static_cast<unsigned>(picture.width));
  putU16(out, static_cast<unsigned>(picture.height));
  putU8(out, mapped ? 8 : static_cast<unsigned>(options.bits));
  const unsigned alphaBits = options.bits == 32 ? 8 : 0;
  // The low bits give the alpha depth and 0x20 marks the top row as first: 32-bit pixels with a
  // top origin give 0x28.
  putU8(out, alphaBits | (options.topOrigin ? 0x20u : 0u));
}

}  // namespace

bool writeTga(const Picture& picture, const TgaOptions& options, const std::string& path,
              std::uint64_t* packets) {
  const bool mapped = options.imageType == 1 || options.imageType == 9;
  const bool runLength = options.imageType >= 9;
  Bytes out;
  appendTgaHeader(picture, options, &out);
  // The colour map sits between header and pixels, its entries in the same byte order as
  // true-colour pixels: 256 x 3 = 768 bytes at 24 bits.
  const StoredPixels colours{picture, options.bits / 8};
  if (mapped) {
    for (int i = 0; i < 256; ++i) colours.appendPixel(static_cast<unsigned char>(i), &out);
  }
  const StoredPixels stored{picture, mapped ? 1 : options.bits / 8};
  *packets = 0;
  for (int k = 0; k < picture.height; ++k) {
    // `k` counts rows in file order. With a bottom origin and height 4, the first row written is
    // picture row 3.
    const int topRow = options.topOrigin ? k : picture.height - 1 - k;
    const unsigned char* row = picture.topRow(topRow);
    if (runLength && options.singlePixelPackets) {
      *packets += appendSinglePixelPackets(row, picture.width, k, stored, &out);
    } else if (runLength) {
      *packets += appendTgaPackets(row, picture.width, stored, &out);
    } else {
      stored.appendRow(topRow, &out);
    }
  }
  return writeFile(out, path);
}

bool writeBmp(const Picture& picture, int bits, const std::string& path, std::uint64_t* packets) {
  *packets = 0;
  constexpr std::uint32_t kHeadersBytes = 14 + 40;
  const std::uint32_t paletteBytes = bits == 8 ? 1024 : 0;
  const auto rowBytes = static_cast<std::uint32_t>(picture.width * (bits / 8));
  // BMP rows end on a four-byte boundary: 5 pixels at 24 bits take 15 bytes, padded to 16.
  const std::uint32_t paddedRow = (rowBytes + 3) / 4 * 4;
  const std::uint32_t dataBytes = paddedRow * static_cast<std::uint32_t>(picture.height);
  Bytes out;
  out.push_back('B');
  out.push_back('M');
  putU32(&out, kHeadersBytes + paletteBytes + dataBytes);
  putU32(&out, 0);  // reserved
  // Offset of the pixel data: 54 without a palette, 1078 with the 1024-byte one.
  putU32(&out, kHeadersBytes + paletteBytes);
  putU32(&out, 40);
  putU32(&out, static_cast<std::uint32_t>(picture.width));
  // A positive height tells readers that the bottom row comes first, which the row loop below must
  // match.
  putU32(&out, static_cast<std::uint32_t>(picture.height));
  putU16(&out, 1);  // planes
  putU16(&out, static_cast<unsigned>(bits));
  putU32(&out, 0);  // no compression
  putU32(&out, dataBytes);
  putU32(&out, 2835);  // 72 dpi
  putU32(&out, 2835);
  putU32(&out, bits == 8 ? 256 : 0);
  putU32(&out, 0);
  const StoredPixels colours{picture, 4};
  // The depth test is part of the loop condition, so 24-bit and 32-bit files get no palette.
  for (int i = 0; i < 256 && bits == 8; ++i) {
    colours.appendPixel(static_cast<unsigned char>(i), &out);
    out.back() = 0;  // the fourth palette byte is reserved
  }
  const StoredPixels stored{picture, bits / 8};
  for (int y = picture.height - 1; y >= 0; --y) {
    stored.appendRow(y, &out);
    out.resize(out.size() + (paddedRow - rowBytes), 0);
  }
  return writeFile(out, path);
}

namespace {

// Runs never leave a plane line; a single byte below 0xC0 is stored as itself.
std::uint64_t appendPcxLine(const unsigned char* line, int length, Bytes* out) {
  std::uint64_t codes = 0;
  int x = 0;
  while (x < length) {
    ++codes;
    int run = 1;
    while (x + run < length && run < 63 && line[x + run] == line[x]) ++run;
    // The two top bits mark a count, leaving six bits for it, hence the limit of 63. A lone byte
    // of 0xC0 or more would be taken for a count, so it is written as a run of one: 07 07 07 C5
    // becomes C3 07 C1 C5, two codes.
    if (run > 1 || line[x] >= 0xC0) putU8(out, 0xC0u | static_cast<unsigned>(run));
    putU8(out, line[x]);
    x += run;
  }
  return codes;
}

// Needs an empty `out`, because the final resize sets the total length to 128 instead of adding to
// it.
void appendPcxHeader(const Picture& picture, int planes, Bytes* out) {
  putU8(out, 10);  // manufacturer
  putU8(out, 5);   // version
  putU8(out, 1);   // run-length encoding
  putU8(out, 8);   // bits per plane
  putU16(out, 0);
  putU16(out, 0);
  // The header holds the last column and row, not the size: a width of 64 is stored as 63.
  putU16(out, static_cast<unsigned>(picture.width - 1));
  putU16(out, static_cast<unsigned>(picture.height - 1));
  putU16(out, 72);
  putU16(out, 72);
  out->resize(out->size() + 48 + 1, 0);  // EGA palette, reserved byte
  putU8(out, static_cast<unsigned>(planes));
  putU16(out, static_cast<unsigned>(picture.width));  // even for every benchmark size
  putU16(out, 1);                                     // colour palette
  out->resize(128, 0);
}

// Rows go top first. With three planes, each row is split into its red, then green, then blue
// bytes, and each of these lines is packed separately.
std::uint64_t appendPcxScanlines(const Picture& picture, int planes, Bytes* out) {
  Bytes plane(static_cast<std::size_t>(picture.width));
  std::uint64_t codes = 0;
  for (int y = 0; y < picture.height; ++y) {
    const unsigned char* row = picture.topRow(y);
    if (planes == 1) {
      codes += appendPcxLine(row, picture.width, out);
      continue;
    }
    for (int j = 0; j < planes; ++j) {
      for (std::size_t x = 0; x < plane.size(); ++x) plane[x] = picture.colour(row[x])[j];
      codes += appendPcxLine(plane.data(), picture.width, out);
    }
  }
  return codes;
}

void appendPcxPalette(const Picture& picture, Bytes* out) {
  // This marker and the 768 colour bytes must be the last 769 bytes of the file, since readers
  // look for the palette by counting back from the end.
  putU8(out, 12);
  for (int i = 0; i < 256; ++i) {
    const unsigned char* colour = picture.colour(static_cast<unsigned char>(i));
    out->insert(out->end(), colour, colour + 3);
  }
}

}  // namespace

bool writePcx(const Picture& picture, int planes, const std::string& path, std::uint64_t* packets) {
  Bytes out;
  appendPcxHeader(picture, planes, &out);
  *packets = appendPcxScanlines(picture, planes, &out);
  if (planes == 1) appendPcxPalette(picture, &out);
  return writeFile(out, path);
}

}  // namespace glimmerpane::bench
