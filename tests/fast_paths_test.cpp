// SPDX-License-Identifier: MIT
// The readers' fast paths on pictures whose pixels the test knows: run-length packets of a few
// pixels at random, as a posterised photograph has, which exercise the quick packet loop and its
// exact path near each row's end; single-pixel packets; and rows long enough for the SIMD
// kernels; and 5-5-5 packets, which loadImage alone reads as colour. Each file is decoded with
// every kernel set, from a file and from memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "image/image_readers.h"
#include "tests/kernel_sets.h"
#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

struct KnownPicture {
  std::string name;  // with the format's ending
  Bytes file;
  int width = 0;
  int height = 0;
  int components = 0;
  Bytes expected;  // as the readers deliver it
  ImageReader reader = nullptr;
};

void PrintTo(const KnownPicture& c, std::ostream* out) {
  *out << c.name;
}

std::uint32_t nextRandom(std::uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

// Stored pixels that repeat the one before about half the time, so that runs and literal
// packets of one to a few pixels follow each other at random.
Bytes posterisedPixels(std::size_t count, std::size_t pixelBytes, std::uint32_t seed) {
  Bytes stored;
  Bytes pixel(pixelBytes, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (nextRandom(&seed) % 2 == 0 || i == 0) {
      for (unsigned char& byte : pixel) byte = static_cast<unsigned char>(nextRandom(&seed));
    }
    stored.insert(stored.end(), pixel.begin(), pixel.end());
  }
  return stored;
}

// Stretches of 1 to 300 pixels, each one pixel repeated or pixels that differ from their
// neighbours, so that runs and literal packets of every length up to the longest occur, and the
// quick loop's long-packet steps end at every offset.
Bytes stretchedPixels(std::size_t count, std::size_t pixelBytes, std::uint32_t seed) {
  Bytes stored;
  Bytes pixel(pixelBytes, 0);
  while (stored.size() < count * pixelBytes) {
    const bool repeated = nextRandom(&seed) % 2 == 0;
    const std::size_t length = 1 + nextRandom(&seed) % 300;
    for (std::size_t i = 0; i < length && stored.size() < count * pixelBytes; ++i) {
      if (i == 0 || !repeated) {
        for (unsigned char& byte : pixel) byte = static_cast<unsigned char>(nextRandom(&seed));
      }
      stored.insert(stored.end(), pixel.begin(), pixel.end());
    }
  }
  return stored;
}

// Places stored row k (file order) and its pixels as the readers deliver them: bottom row first,
// left pixel first, each pixel through `deliver`.
template <typename Deliver>
Bytes deliveredPixels(std::size_t width, std::size_t height, std::size_t unit, std::size_t out,
                      bool topFirst, bool rightToLeft, const Bytes& stored, Deliver deliver) {
  Bytes pixels(width * height * out);
  for (std::size_t k = 0; k < height; ++k) {
    const std::size_t row = topFirst ? height - 1 - k : k;
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t column = rightToLeft ? width - 1 - x : x;
      deliver(&stored[(k * width + x) * unit], &pixels[(row * width + column) * out]);
    }
  }
  return pixels;
}

void exchangeRedBlue(const unsigned char* stored, unsigned char* pixel, std::size_t bytes) {
  for (std::size_t c = 0; c < bytes; ++c) pixel[c] = stored[c];
  if (bytes >= 3) std::swap(pixel[0], pixel[2]);
}

struct TgaPicture {
  std::uint8_t type;       // 2, 9 or 10
  std::size_t pixelBytes;  // stored per pixel, or per map entry
  std::uint16_t width;
  std::uint16_t height;
  bool topFirst;
  bool rightToLeft;
  bool singlePixelPackets;
  bool longStretches = false;
};

KnownPicture tgaPicture(const TgaPicture& t) {
  const bool mapped = t.type == 9;
  TgaHeaderFields fields;
  fields.imageType = t.type;
  fields.width = t.width;
  fields.height = t.height;
  fields.pixelDepth = static_cast<std::uint8_t>(mapped ? 8 : 8 * t.pixelBytes);
  fields.descriptor =
      static_cast<std::uint8_t>((t.topFirst ? 0x20 : 0) | (t.rightToLeft ? 0x10 : 0));
  const Bytes map = posterisedPixels(256, t.pixelBytes, 99);
  if (mapped) {
    fields.colourMapType = 1;
    fields.colourMapLength = 256;
    fields.colourMapEntryBits = static_cast<std::uint8_t>(8 * t.pixelBytes);
  }
  const std::size_t unit = mapped ? 1 : t.pixelBytes;
  const std::size_t count = std::size_t{t.width} * t.height;
  const std::uint32_t seed = t.width * 7u + t.height;
  const Bytes stored =
      t.longStretches ? stretchedPixels(count, unit, seed) : posterisedPixels(count, unit, seed);
  KnownPicture picture;
  picture.file = encodeTgaHeader(fields);
  if (mapped) picture.file.insert(picture.file.end(), map.begin(), map.end());
  const Bytes data = t.type == 2 ? stored : encodeTgaPackets(stored, unit, t.singlePixelPackets);
  picture.file.insert(picture.file.end(), data.begin(), data.end());
  picture.name = "tga-" + std::to_string(t.type) + "-" + std::to_string(8 * t.pixelBytes) + "-w" +
                 std::to_string(t.width) + (t.topFirst ? "-top" : "-bottom") +
                 (t.rightToLeft ? "-rtl" : "") + (t.singlePixelPackets ? "-single" : "") +
                 (t.longStretches ? "-long" : "") + ".tga";
  picture.width = t.width;
  picture.height = t.height;
  picture.components = static_cast<int>(t.pixelBytes);
  picture.reader = &loadTGA;
  const std::size_t bytes = t.pixelBytes;
  picture.expected =
      deliveredPixels(t.width, t.height, unit, bytes, t.topFirst, t.rightToLeft, stored,
                      [&](const unsigned char* s, unsigned char* p) {
                        exchangeRedBlue(mapped ? &map[std::size_t{*s} * bytes] : s, p, bytes);
                      });
  return picture;
}

int loadImageAsStored(const char* path, unsigned char** pixels, int* width, int* height,
                      int* components) {
  return loadImage(path, pixels, width, height, components);
}

// Run-length 5-5-5 colour through loadImage: 15 bits as red-green-blue, 16 bits with one declared
// alpha bit as red-green-blue-alpha, each 5-bit value v as round(v * 255 / 31).
KnownPicture fiveFiveFivePicture(std::uint16_t width, bool alphaBit, bool longStretches) {
  const std::uint16_t height = 24;
  TgaHeaderFields fields;
  fields.imageType = 10;
  fields.width = width;
  fields.height = height;
  fields.pixelDepth = alphaBit ? 16 : 15;
  fields.descriptor = alphaBit ? 1 : 0;
  const std::size_t count = std::size_t{width} * height;
  const Bytes stored =
      longStretches ? stretchedPixels(count, 2, width) : posterisedPixels(count, 2, width);
  KnownPicture picture;
  picture.file = encodeTgaHeader(fields);
  const Bytes packets = encodeTgaPackets(stored, 2);
  picture.file.insert(picture.file.end(), packets.begin(), packets.end());
  picture.name = std::string("tga-10-") + (alphaBit ? "16-alpha" : "15") + "-w" +
                 std::to_string(width) + (longStretches ? "-long" : "") + ".tga";
  picture.width = width;
  picture.height = height;
  picture.components = alphaBit ? 4 : 3;
  picture.reader = &loadImageAsStored;
  const auto widen = [](unsigned value) {
    return static_cast<unsigned char>((value * 255 + 15) / 31);
  };
  picture.expected =
      deliveredPixels(width, height, 2, static_cast<std::size_t>(picture.components), false, false,
                      stored, [&](const unsigned char* s, unsigned char* p) {
                        const unsigned word = s[0] | unsigned{s[1]} << 8;
                        p[0] = widen(word >> 10 & 31);
                        p[1] = widen(word >> 5 & 31);
                        p[2] = widen(word & 31);
                        if (alphaBit) p[3] = word & 0x8000 ? 255 : 0;
                      });
  return picture;
}

// Uncompressed, rows padded to four bytes; the fourth byte of 32-bit pixels is never 0 in every
// pixel here, so it is delivered as alpha.
KnownPicture bmpPicture(std::int32_t width, std::int32_t height, std::uint16_t bits) {
  const std::size_t pixelBytes = bits / 8u, rows = static_cast<std::size_t>(std::abs(height));
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t rowBytes = w * pixelBytes, padded = (rowBytes + 3) / 4 * 4;
  const Bytes stored = posterisedPixels(w * rows, pixelBytes, static_cast<std::uint32_t>(width));
  BmpHeaderFields fields;
  fields.width = width;
  fields.height = height;
  fields.bitsPerPixel = bits;
  fields.fileSize = static_cast<std::uint32_t>(54 + padded * rows);
  KnownPicture picture;
  picture.file = encodeBmpHeaders(fields);
  appendPaddedRows(stored, rowBytes, 0, picture.file);
  picture.name = "bmp-" + std::to_string(bits) + "-w" + std::to_string(width) +
                 (height < 0 ? "-top" : "-bottom") + ".bmp";
  picture.width = width;
  picture.height = static_cast<int>(rows);
  picture.components = static_cast<int>(pixelBytes);
  picture.reader = &loadBMP;
  picture.expected = deliveredPixels(
      w, rows, pixelBytes, pixelBytes, height < 0, false, stored,
      [&](const unsigned char* s, unsigned char* p) { exchangeRedBlue(s, p, pixelBytes); });
  return picture;
}

// Three planes, each byte stored as itself or, from 0xC0 on, as a run of one.
KnownPicture pcxPicture(std::uint16_t width, std::uint16_t height) {
  const std::size_t stride = (width + 1u) / 2 * 2;
  PcxHeaderFields fields;
  fields.xMax = static_cast<std::uint16_t>(width - 1);
  fields.yMax = static_cast<std::uint16_t>(height - 1);
  fields.planes = 3;
  fields.bytesPerLine = static_cast<std::uint16_t>(stride);
  const Bytes stored = posterisedPixels(std::size_t{width} * height, 3, width);
  KnownPicture picture;
  picture.file = encodePcxHeader(fields);
  Bytes planeLines;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t plane = 0; plane < 3; ++plane) {
      for (std::size_t x = 0; x < stride; ++x) {
        planeLines.push_back(x < width ? stored[(y * width + x) * 3 + plane] : 0);
      }
    }
  }
  appendPcxRuns(planeLines.data(), planeLines.size(), picture.file, 1);
  picture.name = "pcx-24-w" + std::to_string(width) + ".pcx";
  picture.width = width;
  picture.height = height;
  picture.components = 3;
  picture.reader = &loadPCX;
  picture.expected = deliveredPixels(width, height, 3, 3, true, false, stored,
                                     [](const unsigned char* s, unsigned char* p) {
                                       for (std::size_t c = 0; c < 3; ++c) p[c] = s[c];
                                     });
  return picture;
}

std::vector<KnownPicture> knownPictures() {
  std::vector<KnownPicture> pictures;
  // Widths below and above the quick loop's slack, and rows that end inside and between packets.
  for (const std::uint16_t width : {std::uint16_t{13}, std::uint16_t{64}, std::uint16_t{397}}) {
    for (std::size_t bytes = 1; bytes <= 4; ++bytes) {
      pictures.push_back(tgaPicture({10, bytes, width, 40, false, false, false}));
      pictures.push_back(tgaPicture({9, bytes, width, 40, true, false, false}));
    }
    pictures.push_back(tgaPicture({10, 3, width, 40, true, true, false}));
    pictures.push_back(tgaPicture({10, 3, width, 40, false, false, true}));
    pictures.push_back(tgaPicture({10, 4, width, 40, true, false, true}));
  }
  for (const std::uint16_t width : {std::uint16_t{13}, std::uint16_t{64}, std::uint16_t{397}}) {
    for (const bool alphaBit : {false, true}) {
      for (const bool longStretches : {false, true}) {
        pictures.push_back(fiveFiveFivePicture(width, alphaBit, longStretches));
      }
    }
  }
  for (std::size_t bytes = 1; bytes <= 4; ++bytes) {
    pictures.push_back(tgaPicture({10, bytes, 397, 64, false, false, false, true}));
    pictures.push_back(tgaPicture({9, bytes, 397, 64, true, false, false, true}));
  }
  for (const std::uint16_t width : {std::uint16_t{17}, std::uint16_t{37}, std::uint16_t{100}}) {
    for (const std::size_t bytes : {std::size_t{3}, std::size_t{4}}) {
      pictures.push_back(tgaPicture({2, bytes, width, 9, false, false, false}));
      pictures.push_back(tgaPicture({2, bytes, width, 9, true, false, false}));
    }
    pictures.push_back(bmpPicture(width, 9, 24));
    pictures.push_back(bmpPicture(width, -9, 32));
    pictures.push_back(pcxPicture(width, 9));
  }
  return pictures;
}

class FastPathTest : public testing::TestWithParam<std::tuple<KnownPicture, KernelSet>> {
 protected:
  void SetUp() override { useOnlyKernelsUpTo(std::get<1>(GetParam())); }
  void TearDown() override { useEveryKernelSetAgain(); }
};

TEST_P(FastPathTest, DeliversTheKnownPixels) {
  const KnownPicture& c = std::get<0>(GetParam());
  TempDir dir;
  const DecodeResult result = decodeFile(c.reader, dir.write(c.name, c.file));
  expectImage(result, c.width, c.height, c.components, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Pictures, FastPathTest,
                         testing::Combine(testing::ValuesIn(knownPictures()),
                                          testing::ValuesIn(kEveryKernelSet)),
                         [](const auto& row) {
                           std::string name = std::get<0>(row.param).name;
                           for (char& c : name) {
                             if (c == '-' || c == '.') c = '_';
                           }
                           return name + "_" + kernelSetName(std::get<1>(row.param));
                         });

}  // namespace
}  // namespace glimmerpane::test
