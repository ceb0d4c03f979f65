// SPDX-License-Identifier: MIT
// Small valid TGA, BMP and PCX files written in code: the good files that the malformed-file
// tests damage or cut short, and the fuzzers' seed corpus. Standard library only, so that the
// seed generator can use it without the test framework.
#ifndef GLIMMERPANE_TESTS_SAMPLE_FILES_H
#define GLIMMERPANE_TESTS_SAMPLE_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace glimmerpane::test {

using Bytes = std::vector<std::uint8_t>;

void appendLe16(Bytes& out, unsigned value);
void appendLe32(Bytes& out, std::uint32_t value);

// Header fields, each encoded at its offset in the file. Defaults are those of a valid file.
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
  std::uint8_t descriptor = 0;
};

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
  std::uint32_t coloursUsed = 0;
};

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
  std::uint8_t planes = 1;
  std::uint16_t bytesPerLine = 2;  // as stored; a reader may take it as signed
};

Bytes encodeTgaHeader(const TgaHeaderFields& fields);

// Run-length packets over `stored` pixels of `unit` bytes, each up to 128 pixels and crossing rows
// where the pixels allow: runs of two or more equal pixels and literals of the rest, or with
// `runsOnly` a run for every pixel, down to runs of one.
Bytes encodeTgaPackets(const Bytes& stored, std::size_t unit, bool runsOnly = false);
Bytes encodeBmpHeaders(const BmpHeaderFields& fields);
Bytes encodePcxHeader(const PcxHeaderFields& fields);

// A file and the offset just past its last pixel: a prefix at least that long still holds the
// whole picture (only a PCX palette can follow it).
struct SampleFile {
  std::string name;  // a file name with the format's ending, telling the variant
  Bytes bytes;
  std::size_t imageEnd = 0;
};

// The bytes of the picture every sample shows: the first `uniformRows` rows (counted from the
// top) are one colour, so that run-length packets cross rows and reach their longest.
std::uint8_t sampleByte(std::size_t x, std::size_t yFromTop, std::size_t channel,
                        std::size_t uniformRows);

struct TgaSample {
  std::uint8_t type = 2;       // 1, 2, 9 or 10
  std::size_t pixelBytes = 3;  // stored bytes per pixel, or per colour-map entry
  std::uint16_t width = 5;
  std::uint16_t height = 4;
  bool topFirst = false;
  std::uint16_t mapFirst = 0;  // first-entry index of a colour map
  std::uint8_t idLength = 0;
  std::size_t uniformRows = 0;
};

struct BmpSample {
  std::int32_t width = 5;
  std::int32_t height = 4;  // negative for rows stored top first
  std::uint16_t bitsPerPixel = 24;
  bool greyPalette = false;  // for 8 bits: the identity grey ramp, else a colour palette
};

struct PcxSample {
  std::uint16_t width = 5;
  std::uint16_t height = 4;
  std::uint8_t planes = 1;
  std::uint16_t bytesPerLine = 0;  // 0: the width rounded up to an even count
  enum class Palette { kNone, kGrey, kColour } palette = Palette::kColour;
  std::size_t uniformRows = 0;
};

SampleFile writeTga(const TgaSample& sample);
SampleFile writeBmp(const BmpSample& sample);
SampleFile writePcx(const PcxSample& sample);

// A few files of every variant each reader decodes.
std::vector<SampleFile> tgaSamples();
std::vector<SampleFile> bmpSamples();
std::vector<SampleFile> pcxSamples();

}  // namespace glimmerpane::test

#endif
