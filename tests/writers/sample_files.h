// SPDX-License-Identifier: MIT
// Small valid TGA, BMP and PCX files written in code: the good files that the malformed-file
// tests damage or cut short, and the fuzzers' seed corpus. Standard library only, so that the
// seed generator can use it without the test framework.
#ifndef GLIMMERPANE_TESTS_WRITERS_SAMPLE_FILES_H
#define GLIMMERPANE_TESTS_WRITERS_SAMPLE_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/writers/test_file_writers.h"

namespace glimmerpane::test {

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
  std::uint8_t type = 2;       // 1, 2, 3, 9, 10 or 11
  std::size_t pixelBytes = 3;  // stored bytes per pixel, or per colour-map entry
  std::uint16_t width = 5;
  std::uint16_t height = 4;
  bool topFirst = false;
  std::uint16_t mapFirst = 0;  // first-entry index of a colour map
  std::uint8_t idLength = 0;
  std::size_t uniformRows = 0;
  std::uint8_t bits = 0;       // the pixel depth, or the entry size of a map; 0: 8 per stored byte
  std::uint8_t alphaBits = 0;  // declared in the descriptor
  bool rightToLeft = false;
  std::uint8_t indexBits = 8;  // of a colour-mapped pixel: 8, or 16 stored little-endian
};

struct BmpSample {
  std::int32_t width = 5;
  std::int32_t height = 4;  // negative for rows stored top first
  std::uint16_t bitsPerPixel = 24;
  bool greyPalette = false;  // for 8 bits: the identity grey ramp, else a colour palette
};

// The BMP variants only a load by content reads: palettes of 1 to 8 bits, bit-field masks,
// run-length rows and the OS/2 headers.
struct BmpVariantSample {
  std::uint32_t headerBytes = 40;
  std::int32_t width = 5;
  std::int32_t height = 4;  // negative for rows stored top first
  std::uint16_t bitsPerPixel = 4;
  std::uint32_t compression = 0;  // 1 and 2 run-length, 3 and 6 bit fields
  std::uint32_t coloursUsed = 0;  // a palette of as many entries, or all the depth allows
  std::size_t uniformRows = 0;
  std::vector<std::uint32_t> masks = {};
};

struct PcxSample {
  std::uint16_t width = 5;
  std::uint16_t height = 4;
  std::uint8_t planes = 1;
  std::uint16_t bytesPerLine = 0;  // 0: the width rounded up to an even count
  enum class Palette { kNone, kGrey, kColour } palette = Palette::kColour;
  std::size_t uniformRows = 0;
  bool storedRaw = false;  // encoding 0: plane lines without run-length codes
  // Below 8 bits the plane lines hold packed indices (pcxSampleIndex) into the header's palette
  // (pcxHeaderPalette), or into none when `zeroHeaderPalette`; `palette` is then ignored.
  std::uint8_t bitsPerPlane = 8;
  std::uint8_t version = 5;
  bool zeroHeaderPalette = false;
};

// The index of pixel (x, y from the top) of a sample of fewer than 8 bits per plane, and the
// 16-entry header palette such samples carry.
unsigned pcxSampleIndex(const PcxSample& sample, std::size_t x, std::size_t yFromTop);
Bytes pcxHeaderPalette();

SampleFile writeTga(const TgaSample& sample);
SampleFile writeBmp(const BmpSample& sample);
SampleFile writePcx(const PcxSample& sample);
SampleFile writeBmpVariant(const BmpVariantSample& sample);

// A few files of every variant each reader decodes.
std::vector<SampleFile> tgaSamples();
std::vector<SampleFile> bmpSamples();
std::vector<SampleFile> pcxSamples();
// BMP only a load by content reads: palettes of 1, 2 and 4 bits, 16 bits, bit fields, run-length
// rows, OS/2 headers.
std::vector<SampleFile> bmpVariantSamples();
// Variants only a load by content reads: TGA grey (types 3 and 11), 15- and 16-bit colour as
// 5-5-5, 15- and 16-bit colour-map entries, 16-bit indices, in all four origins.
std::vector<SampleFile> tgaContentSamples();
// PCX only a load by content reads: 1 bit in 1 to 4 planes, 2 and 4 bits packed, older versions,
// the header palette left empty, stored raw, lines wider than the conversion's spans.
struct PcxContentSample {
  std::string name;
  PcxSample sample;
};
std::vector<PcxContentSample> pcxContentSamples();

}  // namespace glimmerpane::test

#endif
