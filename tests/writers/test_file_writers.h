// SPDX-License-Identifier: MIT
// Writers of TGA, BMP and PCX files for the tests, the fuzzers' seeds, the benchmarks and the
// demo's picture: header encoders that write any field as given, so that a test can spoil one,
// and whole-file encoders that take the stored pixels in file order and fill in the sizes and
// offsets. Standard library only, so that programs without the test framework can use it.
#ifndef GLIMMERPANE_TESTS_WRITERS_TEST_FILE_WRITERS_H
#define GLIMMERPANE_TESTS_WRITERS_TEST_FILE_WRITERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace glimmerpane::test {

using Bytes = std::vector<std::uint8_t>;

void appendLe16(Bytes& out, unsigned value);
void appendLe32(Bytes& out, std::uint32_t value);

// Writes `bytes` to `path`; false when the file could not be written whole.
bool writeBytesToFile(const Bytes& bytes, const std::string& path);

// --- TGA ---

// The 18-byte header, each field at its offset. Defaults are those of a valid file.
struct TgaHeaderFields {
  std::uint8_t idLength = 0;
  std::uint8_t colourMapType = 0;
  std::uint8_t imageType = 2;
  std::uint16_t colourMapFirst = 0;
  std::uint16_t colourMapLength = 0;
  std::uint8_t colourMapEntryBits = 0;
  std::uint16_t width = 1;
  std::uint16_t height = 1;
  std::uint8_t pixelDepth = 24;
  std::uint8_t descriptor = 0;  // alpha bits, 0x10 right to left, 0x20 top row first
};

Bytes encodeTgaHeader(const TgaHeaderFields& fields);

// How run-length packets are cut, each packet at most 128 pixels.
enum class TgaPacking {
  // Runs of two or more equal pixels, literal packets of the rest; packets cross rows.
  kAcrossRows,
  // The same, but every row is packed on its own, as most encoders do.
  kRowByRow,
  // A run packet for every pixel, down to runs of one.
  kRunsOnly,
  // One pixel per packet, as a run or as a literal picked by a hash of its place, so that a
  // decoder cannot predict the kind: the most work per pixel a decoder can be given.
  kSinglePixelMixed,
};

// Appends the packets of `stored` (pixels of `unit` bytes, rows of `width` pixels in file order)
// to `out` and returns how many there are.
std::size_t appendTgaPackets(const Bytes& stored, std::size_t unit, std::size_t width,
                             TgaPacking packing, Bytes& out);
// The packets of `stored` across rows: greedy, or with `runsOnly` a run for every pixel.
Bytes encodeTgaPackets(const Bytes& stored, std::size_t unit, bool runsOnly = false);

// A whole TGA file: the header as given, then the id field, the colour map and the pixels.
struct TgaImage {
  TgaHeaderFields header;
  Bytes id;         // header.idLength bytes
  Bytes colourMap;  // the stored entries
  Bytes pixels;     // stored in file order: indices, or blue, green, red (and alpha)
  TgaPacking packing = TgaPacking::kAcrossRows;  // for the run-length types 9, 10 and 11
};

// `packets` (if given) receives the number of run-length packets, 0 for uncompressed types.
Bytes encodeTga(const TgaImage& image, std::size_t* packets = nullptr);

// --- BMP ---

// The 14-byte file header and the 40-byte information header.
struct BmpHeaderFields {
  std::uint32_t fileSize = 0;
  std::uint32_t dataOffset = 54;
  std::uint32_t infoHeaderSize = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t bitsPerPixel = 24;
  std::uint32_t compression = 0;
  std::uint32_t imageSize = 0;
  std::uint32_t pixelsPerMetre = 2835;  // 72 dots per inch, both ways
  std::uint32_t coloursUsed = 0;
};

Bytes encodeBmpHeaders(const BmpHeaderFields& fields);

// Appends `rows` (rows of `rowBytes` bytes back to back), each padded with `padByte` to a
// multiple of four bytes; the last row unpadded when `padLastRow` is false.
void appendPaddedRows(const Bytes& rows, std::size_t rowBytes, std::uint8_t padByte, Bytes& out,
                      bool padLastRow = true);

// A whole uncompressed BMP file with its sizes and offsets filled in.
struct BmpImage {
  std::int32_t width = 1;
  std::int32_t height = 1;  // negative for rows stored top first
  std::uint16_t bitsPerPixel = 24;
  Bytes palette;  // stored entries of blue, green, red and a reserved byte
  Bytes rows;     // stored rows in file order, without padding
};

Bytes encodeBmp(const BmpImage& image);

// A BMP of any information header: 12 bytes (OS/2 1.x: 16-bit sizes, no compression or colour
// count, palette entries of 3 bytes), 16 or 64 (OS/2 2.x), 40, 52, 56, 108 or 124. Every field is
// written as given; the offsets and sizes are filled in.
struct BmpVariantImage {
  std::uint32_t headerBytes = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;  // negative for rows stored top first
  std::uint16_t bitsPerPixel = 24;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  // Red, green, blue and any alpha: inside a header of 52 bytes or more (alpha from 56), after
  // a 40-byte one.
  std::vector<std::uint32_t> masks;
  Bytes palette;  // stored entries
  // Stored rows in file order, each starting on a byte, which the writer pads to 4 bytes; or,
  // when `compression` is 1 or 2, the run-length stream as it is.
  Bytes pixels;
};

Bytes encodeBmpVariant(const BmpVariantImage& image);

// Rows of `width` indices of `bits` (1, 2, 4 or 8) bits each, the leftmost in the most
// significant bits, every row starting on a byte.
Bytes packBmpIndices(const Bytes& indices, std::size_t width, unsigned bits);

// Run-length rows (RLE8, or RLE4 with `fourBit`, whose indices are below 16) of `indices` in
// file order: runs of equal indices, literals of three or more others, an end of row after each
// row but the last and an end of the picture after it.
Bytes encodeBmpRuns(const Bytes& indices, std::size_t width, bool fourBit);

// --- PCX ---

// The 128-byte header.
struct PcxHeaderFields {
  std::uint8_t manufacturer = 10;
  std::uint8_t version = 5;
  std::uint8_t encoding = 1;
  std::uint8_t bitsPerPlane = 8;
  std::uint16_t xMin = 0;
  std::uint16_t yMin = 0;
  std::uint16_t xMax = 0;
  std::uint16_t yMax = 0;
  std::uint16_t dotsPerInch = 72;  // both ways
  std::uint8_t planes = 1;
  std::uint16_t bytesPerLine = 2;  // as stored; a reader may take it as signed
  std::uint16_t paletteInfo = 1;   // 1: colour
  Bytes headerPalette = {};        // 16 entries of red, green and blue; none: zeros
};

Bytes encodePcxHeader(const PcxHeaderFields& fields);

// Run-length codes for `length` bytes: runs of up to `longestRun` (1 to 63) equal bytes, and any
// byte of 0xC0 or above that stands alone as a run of one, since it would read as a run code.
// Returns the number of codes (a run's two bytes, or one literal byte).
std::size_t appendPcxRuns(const std::uint8_t* bytes, std::size_t length, Bytes& out,
                          std::size_t longestRun = 63);
Bytes encodePcxRuns(const Bytes& bytes, std::size_t longestRun = 63);

// A whole PCX file: the header as given, each scanline's plane lines run-length coded on their
// own (runs never leave a plane line), or stored raw when the header's encoding is 0, and a
// 256-colour palette after its marker when given.
struct PcxImage {
  PcxHeaderFields header;
  Bytes planeLines;  // header.planes lines of header.bytesPerLine bytes per row, top row first
  Bytes palette;     // 768 bytes of red, green and blue, or none
};

// `codes` (if given) receives the number of run-length codes.
Bytes encodePcx(const PcxImage& image, std::size_t* codes = nullptr);

}  // namespace glimmerpane::test

#endif
