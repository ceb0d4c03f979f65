// SPDX-License-Identifier: MIT
#include "tests/writers/sample_files.h"

#include <algorithm>

namespace glimmerpane::test {
namespace {

// Writes small TGA, BMP and PCX pictures from short descriptions, for tests to decode. Pixel
// values come from sampleByte, addressed by column and row from the top left; helpers put them in
// the order each format stores them, and the write functions hand header, palette and pixels to
// the encoders. Besides the bytes, a SampleFile records imageEnd, the offset just after the last
// byte that matters to the pixels, leaving out final row padding and a trailing palette. The list
// functions at the end name the samples, and tests refer to some of them by those names.
constexpr std::size_t kTgaMapEntries = 40;
constexpr std::size_t kPaletteEntries = 256;

// Keeps the low eight bits, so the value formulas below may run past 255 and simply wrap.
std::uint8_t byteOf(std::size_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

// These bytes go into the file as they stand, with no swap of blue and red; a reader that delivers
// red first returns them in another order.
Bytes tgaMapEntry(std::size_t k, std::size_t bytes) {
  const Bytes full = {byteOf(k * 5 + 1), byteOf(k * 3 + 2), byteOf(255 - k), byteOf(128 + k)};
  return Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(bytes));
}

bool isIndexedTga(std::uint8_t type) {
  return type == 1 || type == 9;
}

// A nonzero bits overrides the depth derived from pixelBytes. This is how 15-bit pixels are
// declared while still taking 2 bytes each.
TgaHeaderFields tgaHeader(const TgaSample& s) {
  const bool indexed = isIndexedTga(s.type);
  TgaHeaderFields fields;
  fields.idLength = s.idLength;
  fields.colourMapType = indexed ? 1 : 0;
  fields.imageType = s.type;
  // Without a map its fields keep their defaults, matching the map type of 0.
  if (indexed) {
    fields.colourMapFirst = s.mapFirst;
    fields.colourMapLength = kTgaMapEntries;
    fields.colourMapEntryBits = byteOf(s.bits != 0 ? s.bits : s.pixelBytes * 8);
  }
  fields.width = s.width;
  fields.height = s.height;
  // For indexed files this is the width of an index; the colour depth was already stored as the
  // entry size.
  fields.pixelDepth = byteOf(indexed ? s.indexBits : s.bits != 0 ? s.bits : s.pixelBytes * 8);
  // Bit 5 marks rows stored top first, bit 4 pixels stored right to left, and the low four bits
  // count alpha bits. A top-right file with one alpha bit gets 0x31.
  fields.descriptor =
      byteOf((s.topFirst ? 0x20 : 0x00) | (s.rightToLeft ? 0x10 : 0x00) | (s.alphaBits & 0x0F));
  return fields;
}

// The stored pixels in file order: rows bottom first unless the sample says otherwise.
Bytes tgaPixels(const TgaSample& s) {
  Bytes stored;
  for (std::size_t k = 0; k < s.height; ++k) {
    // y counts from the top whatever the storage order, so with 4 rows stored bottom first the
    // first stored row is y = 3. The origin thus changes the file but not the picture.
    const std::size_t y = s.topFirst ? k : s.height - 1u - k;
    for (std::size_t column = 0; column < s.width; ++column) {
      const std::size_t x = s.rightToLeft ? s.width - 1u - column : column;
      if (isIndexedTga(s.type)) {
        // The remainder keeps the entry within the map before the offset is added. With one-byte
        // indices the first entry may be at most 216, or the sum would wrap.
        const std::size_t index = s.mapFirst + sampleByte(x, y, 0, s.uniformRows) % kTgaMapEntries;
        stored.push_back(byteOf(index));
        // The low byte goes first: index 305 is stored as 0x31, 0x01.
        if (s.indexBits == 16) stored.push_back(byteOf(index >> 8));
        continue;
      }
      for (std::size_t c = 0; c < s.pixelBytes; ++c) {
        stored.push_back(sampleByte(x, y, c, s.uniformRows));
      }
    }
  }
  return stored;
}

// Returns 256 entries of 4 bytes, blue, green, red and a zero; callers take as many as they need.
// The factors 7 and 13 are odd, so no value of those channels repeats among the 256 entries.
Bytes bmpPalette(bool grey) {
  Bytes out;
  for (std::size_t i = 0; i < kPaletteEntries; ++i) {
    const Bytes entry = grey ? Bytes{byteOf(i), byteOf(i), byteOf(i), 0}
                             : Bytes{byteOf(i * 7 + 3), byteOf(i * 13 + 1), byteOf(255 - i), 0};
    out.insert(out.end(), entry.begin(), entry.end());
  }
  return out;
}

// Returns rows in file order without padding. Depths below 8 would give no bytes here, so packed
// indices are made elsewhere.
Bytes bmpRows(const BmpSample& s) {
  const std::size_t width = static_cast<std::size_t>(s.width);
  const std::size_t height = static_cast<std::size_t>(s.height < 0 ? -s.height : s.height);
  const std::size_t pixelBytes = s.bitsPerPixel / 8u;
  Bytes out;
  for (std::size_t k = 0; k < height; ++k) {
    // A negative height means the rows are stored top first; otherwise the bottom row comes first.
    const std::size_t y = s.height < 0 ? k : height - 1 - k;
    for (std::size_t x = 0; x < width; ++x) {
      for (std::size_t c = 0; c < pixelBytes; ++c) out.push_back(sampleByte(x, y, c, 0));
    }
  }
  return out;
}

// A coloursUsed of 0 stands for the full palette of the depth, so 4 bits give 16 entries, while a
// count of 5 gives 5. Depths above 8 have no palette.
std::size_t bmpPaletteEntries(const BmpVariantSample& s) {
  if (s.bitsPerPixel > 8) return 0;
  return s.coloursUsed != 0 ? s.coloursUsed : std::size_t{1} << s.bitsPerPixel;
}

// Stored rows in file order: indices below the depth's count, or pixel words from the sample
// bytes, which every mask reads as some value.
Bytes bmpVariantIndices(const BmpVariantSample& s) {
  const std::size_t width = static_cast<std::size_t>(s.width);
  const std::size_t height = static_cast<std::size_t>(s.height < 0 ? -s.height : s.height);
  // Limits by depth, not by palette length, so a short palette is met by indices beyond its end:
  // the top left pixel of a 4-bit sample is 7, although Palette4ShortPalette has 5 entries. The
  // cap at 8 bits matches the one byte kept per pixel.
  const std::size_t values = std::size_t{1} << std::min<unsigned>(s.bitsPerPixel, 8);
  Bytes out;
  for (std::size_t k = 0; k < height; ++k) {
    const std::size_t y = s.height < 0 ? k : height - 1 - k;
    for (std::size_t x = 0; x < width; ++x) {
      out.push_back(byteOf(sampleByte(x, y, 0, s.uniformRows) % values));
    }
  }
  return out;
}

Bytes bmpVariantWords(const BmpVariantSample& s) {
  // Passes on only size and depth. The masks do not shape the stored bytes; they only decide how a
  // reader interprets them.
  BmpSample words{s.width, s.height, s.bitsPerPixel};
  return bmpRows(words);
}

PcxHeaderFields pcxHeader(const PcxSample& s, std::uint16_t bytesPerLine) {
  PcxHeaderFields fields;
  fields.version = s.version;
  fields.bitsPerPlane = s.bitsPerPlane;
  // Eight-bit samples and those flagged for an all-zero palette leave the field at its default.
  if (s.bitsPerPlane < 8 && !s.zeroHeaderPalette) fields.headerPalette = pcxHeaderPalette();
  // The header holds inclusive corner coordinates, hence one less than the size; a width or height
  // of 0 would wrap to 65535.
  fields.xMax = static_cast<std::uint16_t>(s.width - 1u);
  fields.yMax = static_cast<std::uint16_t>(s.height - 1u);
  fields.planes = s.planes;
  fields.bytesPerLine = bytesPerLine;
  if (s.storedRaw) fields.encoding = 0;
  return fields;
}

}  // namespace

// The single source of pixel values for all three formats. The top uniformRows rows hold one value
// per channel (60, 100, 140, 180), which gives the run-length encoders long runs; below them a
// step to the right adds 29 modulo 256, so neighbours differ. For instance x = 0, y = 1, channel 1
// gives 71 + 113 + 7 = 191.
std::uint8_t sampleByte(std::size_t x, std::size_t yFromTop, std::size_t channel,
                        std::size_t uniformRows) {
  if (yFromTop < uniformRows) return byteOf(60 + channel * 40);
  return byteOf(x * 29 + yFromTop * 71 + channel * 113 + 7);
}

// Header, map and pixels are derived from the same sample, so declared sizes and stored bytes must
// be changed together.
SampleFile writeTga(const TgaSample& s) {
  TgaImage image;
  image.header = tgaHeader(s);
  image.id.assign(s.idLength, 0xAB);
  if (isIndexedTga(s.type)) {
    for (std::size_t k = 0; k < kTgaMapEntries; ++k) {
      const Bytes entry = tgaMapEntry(k, s.pixelBytes);
      image.colourMap.insert(image.colourMap.end(), entry.begin(), entry.end());
    }
  }
  image.pixels = tgaPixels(s);
  SampleFile file;
  file.bytes = encodeTga(image);
  file.imageEnd = file.bytes.size();
  return file;
}

SampleFile writeBmp(const BmpSample& s) {
  BmpImage image;
  image.width = s.width;
  image.height = s.height;
  image.bitsPerPixel = s.bitsPerPixel;
  // Only 8-bit pictures get a palette here; the other depths store their colours directly.
  if (s.bitsPerPixel == 8) image.palette = bmpPalette(s.greyPalette);
  image.rows = bmpRows(s);
  SampleFile file;
  file.bytes = encodeBmp(image);
  // Rows are padded to a multiple of 4 bytes. Three 24-bit pixels take 9 bytes and leave 3 of
  // padding, while a row of 12 leaves none; the outer remainder turns that 4 into 0.
  const std::size_t rowBytes = static_cast<std::size_t>(s.width) * (s.bitsPerPixel / 8u);
  file.imageEnd =
      file.bytes.size() - (4 - rowBytes % 4) % 4;  // the last row's padding holds no pixel
  return file;
}

// Picks one of three pixel encodings: runs for compression 1 and 2, packed indices for other
// depths up to 8, and plain pixel words above that.
SampleFile writeBmpVariant(const BmpVariantSample& s) {
  BmpVariantImage image;
  image.headerBytes = s.headerBytes;
  image.width = s.width;
  image.height = s.height;
  image.bitsPerPixel = s.bitsPerPixel;
  image.compression = s.compression;
  image.coloursUsed = s.coloursUsed;
  image.masks = s.masks;
  // The 12-byte header goes with palette entries of 3 bytes; the longer ones add a fourth.
  const std::size_t entryBytes = s.headerBytes == 12 ? 3 : 4;
  const Bytes palette = bmpPalette(false);
  // The source palette always steps by 4 bytes, while the copy takes 3 or 4 of them. Counts above
  // 256 would read past its end.
  for (std::size_t k = 0; k < bmpPaletteEntries(s); ++k) {
    image.palette.insert(image.palette.end(), palette.begin() + std::ptrdiff_t(k * 4),
                         palette.begin() + std::ptrdiff_t(k * 4 + entryBytes));
  }
  const auto width = static_cast<std::size_t>(s.width);
  if (s.compression == 1 || s.compression == 2) {
    image.pixels = encodeBmpRuns(bmpVariantIndices(s), width, s.compression == 2);
  } else if (s.bitsPerPixel <= 8) {
    image.pixels = packBmpIndices(bmpVariantIndices(s), width, s.bitsPerPixel);
  } else {
    image.pixels = bmpVariantWords(s);
  }
  SampleFile file;
  file.bytes = encodeBmpVariant(image);
  const bool runLength = s.compression == 1 || s.compression == 2;
  // Rounds up to whole bytes for depths below 8: 23 pixels of 1 bit take 3 bytes, leaving 1 of
  // padding.
  const std::size_t rowBytes = (width * s.bitsPerPixel + 7) / 8;
  // Run-length data has no row padding, so there the image reaches the end of the file.
  file.imageEnd = file.bytes.size() - (runLength ? 0 : (4 - rowBytes % 4) % 4);
  return file;
}

namespace {

// One scanline's plane lines of packed indices: plane p holds bit p of each 1-bit index, one
// plane the whole index; the leftmost pixel in the most significant bits.
void appendPackedLines(const PcxSample& s, std::size_t y, std::size_t bytesPerLine, Bytes& out) {
  const std::size_t bits = s.bitsPerPlane;
  for (std::size_t plane = 0; plane < s.planes; ++plane) {
    // Starts at zero because the pixels are combined by OR, and so the padding past the last pixel
    // stays zero.
    Bytes line(bytesPerLine, 0);
    for (std::size_t x = 0; x < s.width; ++x) {
      const unsigned index = pcxSampleIndex(s, x, y);
      const unsigned value = s.planes > 1 ? (index >> plane) & 1u : index;
      const std::size_t bit = x * bits;
      // Shifts the value down from the top of the byte: with 2 bits per pixel, pixel 5 begins at
      // bit 10, so it goes into byte 1 shifted left by 4. The depth must divide 8, as a pixel is
      // never split over two bytes.
      line[bit / 8] = byteOf(line[bit / 8] | (value << (8 - bits - bit % 8)));
    }
    out.insert(out.end(), line.begin(), line.end());
  }
}

SampleFile writePackedPcx(const PcxSample& s) {
  const std::size_t lineBytes = (std::size_t{s.width} * s.bitsPerPlane + 7) / 8;
  // An explicit length must cover the packed pixels, since appendPackedLines writes into a line of
  // exactly this size. The default rounds up to an even count: 13 pixels of 4 bits need 7 bytes
  // and get 8.
  const std::uint16_t bytesPerLine =
      s.bytesPerLine != 0 ? s.bytesPerLine : static_cast<std::uint16_t>((lineBytes + 1u) & ~1u);
  PcxImage image;
  image.header = pcxHeader(s, bytesPerLine);
  for (std::size_t y = 0; y < s.height; ++y)
    appendPackedLines(s, y, bytesPerLine, image.planeLines);
  SampleFile file;
  file.bytes = encodePcx(image);
  // Packed pictures carry no palette after the image, so nothing is subtracted.
  file.imageEnd = file.bytes.size();
  return file;
}

}  // namespace

// Bits from all planes form one index, so four planes of 1 bit give 16 values and one plane of 2
// bits gives 4. The packed writer uses this too, which lets a test work out the expected index of
// a pixel.
unsigned pcxSampleIndex(const PcxSample& s, std::size_t x, std::size_t yFromTop) {
  const unsigned values = 1u << (s.bitsPerPlane * s.planes);
  return sampleByte(x, yFromTop, 0, s.uniformRows) % values;
}

// 16 red-green-blue entries, 48 bytes in all. No value wraps: the last entry is 243, 65, 145.
Bytes pcxHeaderPalette() {
  Bytes palette;
  for (std::size_t k = 0; k < 16; ++k) {
    palette.insert(palette.end(), {byteOf(k * 16 + 3), byteOf(200 - k * 9), byteOf(k * 7 + 40)});
  }
  return palette;
}

SampleFile writePcx(const PcxSample& s) {
  if (s.bitsPerPlane < 8) return writePackedPcx(s);
  // Line lengths are rounded up to even, so 5 pixels take 6 bytes. Columns past the width are
  // written as zeros and should not reach the decoded picture.
  const std::uint16_t bytesPerLine =
      s.bytesPerLine != 0 ? s.bytesPerLine : static_cast<std::uint16_t>((s.width + 1u) & ~1u);
  PcxImage image;
  image.header = pcxHeader(s, bytesPerLine);
  for (std::size_t y = 0; y < s.height; ++y) {
    for (std::size_t plane = 0; plane < s.planes; ++plane) {
      for (std::size_t x = 0; x < bytesPerLine; ++x) {
        image.planeLines.push_back(x < s.width ? sampleByte(x, y, plane, s.uniformRows) : 0);
      }
    }
  }
  // The second condition skips the loop altogether for samples without a palette. In the colour
  // palette 200 - i drops below zero after entry 200 and wraps, so entry 201 has 255 there.
  for (std::size_t i = 0; i < kPaletteEntries && s.palette != PcxSample::Palette::kNone; ++i) {
    const bool grey = s.palette == PcxSample::Palette::kGrey;
    image.palette.insert(
        image.palette.end(),
        {byteOf(grey ? i : i * 11 + 5), byteOf(grey ? i : 200 - i), byteOf(grey ? i : i * 3 + 90)});
  }
  SampleFile file;
  file.bytes = encodePcx(image);
  // A palette takes up the last 769 bytes: one marker byte and 256 entries of 3 bytes.
  file.imageEnd = file.bytes.size() - (image.palette.empty() ? 0 : 1 + image.palette.size());
  return file;
}

std::vector<SampleFile> tgaSamples() {
  struct Named {
    const char* name;
    TgaSample sample;
  };
  // The run-length samples have 6 uniform rows of 23 pixels, 138 equal ones in a row, which is
  // more than the 128 a single TGA packet can hold.
  const Named named[] = {
      {"Raw8", {2, 1, 3, 3}},
      {"Raw16", {2, 2, 5, 2}},
      {"Raw24", {2, 3, 5, 4}},
      {"Raw24TopFirstWithId", {2, 3, 5, 4, true, 0, 9}},
      {"Raw32TopFirst", {2, 4, 3, 3, true}},
      {"Rle8", {10, 1, 23, 12, false, 0, 0, 6}},
      {"Rle24", {10, 3, 23, 12, false, 0, 0, 6}},
      {"Rle32TopFirst", {10, 4, 23, 12, true, 0, 0, 6}},
      {"Indexed24FirstEntry10", {1, 3, 5, 4, false, 10}},
      {"Indexed32TopFirst", {1, 4, 5, 4, true}},
      {"RleIndexed16", {9, 2, 23, 12, false, 0, 0, 6}},
      {"RleIndexed24FirstEntry200", {9, 3, 23, 12, true, 200, 0, 6}},
  };
  std::vector<SampleFile> files;
  for (const Named& n : named) {
    files.push_back(writeTga(n.sample));
    files.back().name = n.name;
  }
  return files;
}

std::vector<SampleFile> bmpSamples() {
  struct Named {
    const char* name;
    BmpSample sample;
  };
  // Negative heights mark the samples stored top first. Rows of 3 and 5 pixels at 8 or 24 bits
  // also bring in padding.
  const Named named[] = {
      {"Grey8", {5, 4, 8, true}},      {"Palette8", {5, 4, 8, false}},
      {"Rgb24", {5, 4, 24}},           {"Rgb24Padded3", {3, 2, 24}},
      {"Rgba32", {3, 3, 32}},          {"Rgb24TopDown", {5, -4, 24}},
      {"Palette8TopDown", {3, -2, 8}},
  };
  std::vector<SampleFile> files;
  for (const Named& n : named) {
    files.push_back(writeBmp(n.sample));
    files.back().name = n.name;
  }
  return files;
}

std::vector<SampleFile> bmpVariantSamples() {
  struct Named {
    const char* name;
    BmpVariantSample sample;
  };
  // Masks are listed red, green, blue and, where there is a fourth, alpha.
  const std::vector<std::uint32_t> rgb565 = {0xF800, 0x07E0, 0x001F};
  const std::vector<std::uint32_t> argb4444 = {0x0F00, 0x00F0, 0x000F, 0xF000};
  const std::vector<std::uint32_t> argb1555 = {0x7C00, 0x03E0, 0x001F, 0x8000};
  const std::vector<std::uint32_t> rgb888 = {0xFF0000, 0x00FF00, 0x0000FF};
  const std::vector<std::uint32_t> argb8888 = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000};
  // Red is in the low ten bits, then green and blue with ten each, and alpha has the top two, so
  // colour components are wider than a byte.
  const std::vector<std::uint32_t> abgr2101010 = {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000};
  const Named named[] = {
      {"Palette1", {40, 23, 3, 1}},
      {"Palette2", {40, 5, 4, 2}},
      {"Palette4", {40, 7, 4, 4}},
      {"Palette4TopDown", {40, 9, -3, 4}},
      {"Palette4ShortPalette", {40, 5, 4, 4, 0, 5}},
      {"Palette8V5", {124, 5, 4, 8, 0, 100}},
      {"Os2Palette1", {12, 13, 3, 1}},
      {"Os2Palette4", {12, 5, 4, 4}},
      {"Os2Palette8", {12, 5, 4, 8}},
      {"Os2Rgb24", {12, 5, 4, 24}},
      {"Os2v2Palette4", {64, 5, 4, 4}},
      {"Os2v2ShortRgb24", {16, 3, 3, 24}},
      {"Rgb555", {40, 5, 4, 16}},
      {"Rgb555TopDown", {40, 3, -3, 16}},
      {"BitFields565", {40, 5, 4, 16, 3, 0, 0, rgb565}},
      {"BitFields565V2", {52, 4, 3, 16, 3, 0, 0, rgb565}},
      {"BitFields4444V3", {56, 5, 4, 16, 3, 0, 0, argb4444}},
      {"AlphaBitFields1555", {40, 3, 3, 16, 6, 0, 0, argb1555}},
      {"BitFields24V4", {108, 5, 4, 24, 3, 0, 0, rgb888}},
      {"BitFields32", {40, 5, 4, 32, 3, 0, 0, rgb888}},
      {"BitFields32AlphaV5", {124, 5, 4, 32, 3, 0, 0, argb8888}},
      {"BitFields32Wide", {124, 3, 3, 32, 3, 0, 0, abgr2101010}},
      {"Rle8", {40, 23, 12, 8, 1, 0, 6}},
      {"Rle8TopDown", {40, 9, -4, 8, 1, 40, 1}},
      {"Rle4", {40, 23, 12, 4, 2, 0, 6}},
      {"Rle4Os2v2", {64, 7, 3, 4, 2}},
  };
  std::vector<SampleFile> files;
  for (const Named& n : named) {
    files.push_back(writeBmpVariant(n.sample));
    files.back().name = n.name;
  }
  return files;
}

std::vector<SampleFile> pcxSamples() {
  using Palette = PcxSample::Palette;
  struct Named {
    const char* name;
    PcxSample sample;
  };
  // LongRuns1 is 70 pixels wide with two uniform rows, longer than the 63 bytes one PCX run can
  // count. Rgb3PaddedLines stores 8 bytes per line for 3 pixels, leaving 5 to be ignored.
  const Named named[] = {
      {"Palette1", {5, 4, 1, 0, Palette::kColour}},
      {"Grey1", {5, 4, 1, 0, Palette::kGrey}},
      {"NoPalette1", {5, 4, 1, 0, Palette::kNone}},
      {"LongRuns1", {70, 3, 1, 0, Palette::kColour, 2}},
      {"Rgb3", {5, 4, 3, 0, Palette::kNone}},
      {"Rgb3PaddedLines", {3, 3, 3, 8, Palette::kNone, 1}},
      {"Rgba4", {3, 3, 4, 0, Palette::kNone}},
      {"TwoPlanes", {3, 2, 2, 0, Palette::kNone}},
  };
  std::vector<SampleFile> files;
  for (const Named& n : named) {
    files.push_back(writePcx(n.sample));
    files.back().name = n.name;
  }
  return files;
}

// Returns the descriptions rather than finished files, so a test can both write a sample and ask
// pcxSampleIndex what it should contain.
std::vector<PcxContentSample> pcxContentSamples() {
  using Palette = PcxSample::Palette;
  const auto packed = [](std::uint16_t width, std::uint16_t height, std::uint8_t planes,
                         std::uint8_t bits, std::uint8_t version = 5) {
    PcxSample sample{width, height, planes, 0, Palette::kNone};
    sample.bitsPerPlane = bits;
    sample.version = version;
    return sample;
  };
  std::vector<PcxContentSample> samples = {
      {"BlackAndWhite", packed(13, 5, 1, 1)},
      {"OneBitTwoPlanes", packed(13, 5, 2, 1)},
      {"OneBitThreePlanes", packed(9, 4, 3, 1, 2)},
      {"OneBitFourPlanes", packed(23, 7, 4, 1, 0)},
      {"TwoBitsPacked", packed(13, 5, 1, 2, 4)},
      {"FourBitsPacked", packed(13, 5, 1, 4, 3)},
      {"FourBitsPackedWide", packed(1031, 3, 1, 4)},
      {"OneBitFourPlanesWide", packed(1029, 3, 4, 1)},
      {"BlackAndWhiteWide", packed(1037, 2, 1, 1)},
      {"FourPlanesNoPalette", packed(13, 5, 4, 1, 3)},
      {"TwoBitsNoPalette", packed(13, 5, 1, 2, 3)},
      {"FourPlanesStoredRaw", packed(13, 5, 4, 1)},
      {"TwoBitsPaddedLines", packed(7, 3, 1, 2)},
  };
  // These settings go by position in the list above, so inserting or moving a sample there means
  // renumbering them: 9 and 10 are the two without a palette, 11 the one stored raw, 12 the one
  // with padded lines.
  samples[9].sample.zeroHeaderPalette = true;
  samples[10].sample.zeroHeaderPalette = true;
  samples[11].sample.storedRaw = true;
  // 7 pixels of 2 bits fill 2 bytes, so 4 bytes of each line are padding.
  samples[12].sample.bytesPerLine = 6;
  samples.front().sample.uniformRows = 2;
  return samples;
}

std::vector<SampleFile> tgaContentSamples() {
  struct Named {
    const char* name;
    TgaSample sample;
  };
  const Named named[] = {
      {"Grey8", {3, 1, 5, 4}},
      {"RleGrey8", {11, 1, 23, 12, false, 0, 0, 6}},
      {"GreyAlpha16", {3, 2, 5, 4}},
      {"RleGreyAlpha16", {11, 2, 23, 12, false, 0, 0, 6}},
      {"Raw15", {2, 2, 5, 4, false, 0, 0, 0, 15}},
      {"Rle15", {10, 2, 23, 12, false, 0, 0, 6, 15}},
      {"Raw16NoAlpha", {2, 2, 5, 4, false, 0, 3, 0, 16}},
      {"Raw16Alpha", {2, 2, 5, 4, false, 0, 0, 0, 16, 1}},
      {"Rle16Alpha", {10, 2, 23, 12, false, 0, 0, 6, 16, 1}},
      {"Indexed15FirstEntry10", {1, 2, 5, 4, false, 10, 0, 0, 15}},
      {"RleIndexed16FirstEntry200", {9, 2, 23, 12, false, 200, 0, 6, 16, 1}},
      {"Indices16", {1, 3, 5, 4, false, 0, 0, 0, 0, 0, false, 16}},
      {"Indices16FirstEntry300", {1, 4, 5, 4, false, 300, 0, 0, 0, 0, false, 16}},
      {"RleIndices16FirstEntry1000Of15Bits", {9, 2, 23, 12, false, 1000, 0, 6, 15, 0, false, 16}},
  };
  // The order must match the bits tested below: bit 0 of the position means right to left, bit 1
  // top first.
  static constexpr const char* kOrigins[] = {"BottomLeft", "BottomRight", "TopLeft", "TopRight"};
  std::vector<SampleFile> files;
  for (const Named& n : named) {
    // Writes each of the 14 variants in four origins, 56 files. The picture is the same in all
    // four, as tgaPixels addresses it from the top left.
    for (std::size_t origin = 0; origin < 4; ++origin) {
      TgaSample sample = n.sample;
      sample.rightToLeft = (origin & 1u) != 0;
      sample.topFirst = (origin & 2u) != 0;
      files.push_back(writeTga(sample));
      // The name is variant plus origin, the same form inEveryOrigin builds in the oracle tests,
      // so the two have to change together.
      files.back().name = std::string(n.name) + kOrigins[origin];
    }
  }
  return files;
}

}  // namespace glimmerpane::test
