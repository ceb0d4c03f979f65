// SPDX-License-Identifier: MIT
#include "tests/sample_files.h"

#include <algorithm>

namespace glimmerpane::test {
namespace {

// Builds small picture files byte by byte from a computed pattern, without calling the readers
// under test. writeTga, writeBmp and writePcx each encode a header from a field struct, add the
// colour table where the format puts it, take the pixels from sampleByte, and note in imageEnd
// where those pixels stop. tgaSamples, bmpSamples and pcxSamples run these writers over a table of
// variants and name each result afterwards. No state is kept between calls, so the same sample
// gives the same bytes each time.
constexpr std::size_t kTgaMapEntries = 40;
constexpr std::size_t kPaletteEntries = 256;

std::uint8_t byteOf(std::size_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

// Pixels A A A B C of one byte each give 0x82 A, then 0x01 B C; with runsOnly they give 0x82 A,
// 0x80 B, 0x80 C. unit must not be zero, and bytes at the end that do not fill a pixel are left
// out.
Bytes encodeTgaPackets(const Bytes& stored, std::size_t unit, bool runsOnly) {
  const std::size_t count = stored.size() / unit;
  auto same = [&](std::size_t a, std::size_t b) {
    return std::equal(stored.begin() + static_cast<std::ptrdiff_t>(a * unit),
                      stored.begin() + static_cast<std::ptrdiff_t>(a * unit + unit),
                      stored.begin() + static_cast<std::ptrdiff_t>(b * unit));
  };
  auto runAt = [&](std::size_t i) {
    std::size_t n = 1;
    while (i + n < count && n < 128 && same(i, i + n)) ++n;
    return n;
  };
  Bytes out;
  for (std::size_t i = 0; i < count;) {
    std::size_t n = runAt(i);
    const bool run = n >= 2 || runsOnly;
    // A literal grows until the next pixel starts a run of two or more, which is left for a packet
    // of its own.
    if (!run) {
      while (i + n < count && n < 128 && runAt(i + n) < 2) ++n;
    }
    // The high bit marks a run and the low seven bits hold the length minus one, hence the limit
    // of 128: a run of 128 is 0xFF, a literal of one is 0x00.
    out.push_back(byteOf((run ? 0x80 : 0x00) + n - 1));
    const std::size_t storedPixels = run ? 1 : n;
    out.insert(out.end(), stored.begin() + static_cast<std::ptrdiff_t>(i * unit),
               stored.begin() + static_cast<std::ptrdiff_t>((i + storedPixels) * unit));
    i += n;
  }
  return out;
}

namespace {

// bytes may be at most 4. Over the 40 entries the first byte goes from 1 to 196 without wrapping,
// so no two entries are alike and a wrong index shows as a wrong colour.
Bytes tgaMapEntry(std::size_t k, std::size_t bytes) {
  const Bytes full = {byteOf(k * 5 + 1), byteOf(k * 3 + 2), byteOf(255 - k), byteOf(128 + k)};
  return Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(bytes));
}

bool isIndexedTga(std::uint8_t type) {
  return type == 1 || type == 9;
}

Bytes tgaHeader(const TgaSample& s) {
  const bool indexed = isIndexedTga(s.type);
  TgaHeaderFields fields;
  fields.idLength = s.idLength;
  fields.colourMapType = indexed ? 1 : 0;
  fields.imageType = s.type;
  if (indexed) {
    fields.colourMapFirst = s.mapFirst;
    fields.colourMapLength = kTgaMapEntries;
    fields.colourMapEntryBits = byteOf(s.pixelBytes * 8);
  }
  fields.width = s.width;
  fields.height = s.height;
  // For an indexed image pixelBytes describes the map entry, while the pixel itself is a one-byte
  // index.
  fields.pixelDepth = byteOf(indexed ? 8 : s.pixelBytes * 8);
  fields.descriptor = s.topFirst ? 0x20 : 0x00;
  return encodeTgaHeader(fields);
}

// The stored pixels in file order: rows bottom first unless the sample says otherwise.
Bytes tgaPixels(const TgaSample& s) {
  Bytes stored;
  for (std::size_t k = 0; k < s.height; ++k) {
    // y counts from the top of the picture, so a bottom-first file of height 4 begins with y = 3.
    const std::size_t y = s.topFirst ? k : s.height - 1u - k;
    for (std::size_t x = 0; x < s.width; ++x) {
      if (isIndexedTga(s.type)) {
        // Stored indices count from mapFirst: a sample byte of 7 with mapFirst 200 is stored as
        // 207. mapFirst must not exceed 216, since 216 + 39 is the last index that fits a byte.
        stored.push_back(byteOf(s.mapFirst + sampleByte(x, y, 0, s.uniformRows) % kTgaMapEntries));
        continue;
      }
      for (std::size_t c = 0; c < s.pixelBytes; ++c) {
        stored.push_back(sampleByte(x, y, c, s.uniformRows));
      }
    }
  }
  return stored;
}

Bytes bmpPalette(bool grey) {
  Bytes out;
  for (std::size_t i = 0; i < kPaletteEntries; ++i) {
    // BMP stores a palette entry as blue, green, red and a zero byte; colour entry 1 is 10, 14,
    // 254, 0.
    const Bytes entry = grey ? Bytes{byteOf(i), byteOf(i), byteOf(i), 0}
                             : Bytes{byteOf(i * 7 + 3), byteOf(i * 13 + 1), byteOf(255 - i), 0};
    out.insert(out.end(), entry.begin(), entry.end());
  }
  return out;
}

Bytes bmpRows(const BmpSample& s) {
  const std::size_t width = static_cast<std::size_t>(s.width);
  const std::size_t height = static_cast<std::size_t>(s.height < 0 ? -s.height : s.height);
  const std::size_t pixelBytes = s.bitsPerPixel / 8u;
  // Rows fill up to a multiple of 4 bytes: 3 pixels of 3 bytes take 9 and need 3 more. The outer
  // remainder turns 4 into 0 for a row that already fits.
  const std::size_t padding = (4 - width * pixelBytes % 4) % 4;
  Bytes out;
  for (std::size_t k = 0; k < height; ++k) {
    const std::size_t y = s.height < 0 ? k : height - 1 - k;
    for (std::size_t x = 0; x < width; ++x) {
      for (std::size_t c = 0; c < pixelBytes; ++c) out.push_back(sampleByte(x, y, c, 0));
    }
    out.insert(out.end(), padding, 0);
  }
  return out;
}

// One plane line: runs of up to 63 equal bytes, and bytes that look like a run code (0xC0 and
// above) written as a run of one.
void encodePcxLine(const std::uint8_t* line, std::size_t length, Bytes& out) {
  for (std::size_t i = 0; i < length;) {
    std::size_t n = 1;
    while (i + n < length && n < 63 && line[i + n] == line[i]) ++n;
    if (n > 1 || line[i] >= 0xC0) out.push_back(byteOf(0xC0 + n));
    out.push_back(line[i]);
    i += n;
  }
}

Bytes pcxHeader(const PcxSample& s, std::uint16_t bytesPerLine) {
  PcxHeaderFields fields;
  // The maxima are inclusive and the minima stay 0, so width 5 gives xMax 4. Neither width nor
  // height may be 0, which would wrap to 65535.
  fields.xMax = static_cast<std::uint16_t>(s.width - 1u);
  fields.yMax = static_cast<std::uint16_t>(s.height - 1u);
  fields.planes = s.planes;
  fields.bytesPerLine = bytesPerLine;
  return encodePcxHeader(fields);
}

}  // namespace

void appendLe16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Low half first: 0x12345678 is written as 78 56 34 12, whatever the host's byte order.
void appendLe32(Bytes& out, std::uint32_t value) {
  appendLe16(out, value & 0xFFFF);
  appendLe16(out, value >> 16);
}

// The result is 18 bytes long. Fields go out as given, without being checked against each other,
// so a caller can also build a header that contradicts itself.
Bytes encodeTgaHeader(const TgaHeaderFields& f) {
  Bytes out = {f.idLength, f.colourMapType, f.imageType};
  appendLe16(out, f.colourMapFirst);
  appendLe16(out, f.colourMapLength);
  out.push_back(f.colourMapEntryBits);
  appendLe16(out, 0);  // x origin
  appendLe16(out, 0);  // y origin
  appendLe16(out, f.width);
  appendLe16(out, f.height);
  out.push_back(f.pixelDepth);
  out.push_back(f.descriptor);
  return out;
}

Bytes encodeBmpHeaders(const BmpHeaderFields& f) {
  Bytes out = {'B', 'M'};
  appendLe32(out, f.fileSize);
  appendLe32(out, 0);  // reserved
  appendLe32(out, f.dataOffset);
  appendLe32(out, f.infoHeaderSize);
  appendLe32(out, static_cast<std::uint32_t>(f.width));
  // A negative height keeps its two's complement bits: -4 is written as 0xFFFFFFFC.
  appendLe32(out, static_cast<std::uint32_t>(f.height));
  appendLe16(out, 1);  // planes
  appendLe16(out, f.bitsPerPixel);
  appendLe32(out, f.compression);
  appendLe32(out, f.imageSize);
  appendLe32(out, 2835);  // 72 dots per inch, horizontally
  appendLe32(out, 2835);  // and vertically
  appendLe32(out, f.coloursUsed);
  appendLe32(out, 0);  // important colours
  return out;
}

Bytes encodePcxHeader(const PcxHeaderFields& f) {
  Bytes out = {f.manufacturer, f.version, f.encoding, f.bitsPerPlane};
  appendLe16(out, f.xMin);
  appendLe16(out, f.yMin);
  appendLe16(out, f.xMax);
  appendLe16(out, f.yMax);
  appendLe16(out, 72);           // horizontal resolution
  appendLe16(out, 72);           // vertical resolution
  out.insert(out.end(), 48, 0);  // 16-colour palette, unused at 8 bits per plane
  out.push_back(0);              // reserved
  out.push_back(f.planes);
  appendLe16(out, f.bytesPerLine);
  appendLe16(out, 1);  // palette interpretation: colour
  // The fields above fill 70 bytes; zeros bring the header to the 128 that PCX fixes.
  out.resize(128, 0);
  return out;
}

std::uint8_t sampleByte(std::size_t x, std::size_t yFromTop, std::size_t channel,
                        std::size_t uniformRows) {
  if (yFromTop < uniformRows) return byteOf(60 + channel * 40);
  // Each coordinate has its own odd factor, so neighbouring pixels, rows and channels differ and a
  // mix-up shows in the bytes. Column 1, row 2, channel 1 give 291, kept as 35.
  return byteOf(x * 29 + yFromTop * 71 + channel * 113 + 7);
}

SampleFile writeTga(const TgaSample& s) {
  SampleFile file;
  file.bytes = tgaHeader(s);
  file.bytes.insert(file.bytes.end(), s.idLength, 0xAB);
  if (isIndexedTga(s.type)) {
    for (std::size_t k = 0; k < kTgaMapEntries; ++k) {
      const Bytes entry = tgaMapEntry(k, s.pixelBytes);
      file.bytes.insert(file.bytes.end(), entry.begin(), entry.end());
    }
  }
  const Bytes stored = tgaPixels(s);
  const bool runLength = s.type == 9 || s.type == 10;
  // The packet unit of an indexed image is its one-byte index, not the map entry that pixelBytes
  // measures.
  const Bytes data =
      runLength ? encodeTgaPackets(stored, isIndexedTga(s.type) ? 1 : s.pixelBytes) : stored;
  file.bytes.insert(file.bytes.end(), data.begin(), data.end());
  file.imageEnd = file.bytes.size();
  return file;
}

SampleFile writeBmp(const BmpSample& s) {
  const Bytes palette = s.bitsPerPixel == 8 ? bmpPalette(s.greyPalette) : Bytes{};
  const Bytes rows = bmpRows(s);
  const std::uint32_t dataOffset = static_cast<std::uint32_t>(14 + 40 + palette.size());
  BmpHeaderFields fields;
  fields.fileSize = static_cast<std::uint32_t>(dataOffset + rows.size());
  fields.dataOffset = dataOffset;
  fields.width = s.width;
  fields.height = s.height;
  fields.bitsPerPixel = s.bitsPerPixel;
  fields.imageSize = static_cast<std::uint32_t>(rows.size());
  fields.coloursUsed = s.bitsPerPixel == 8 ? 256 : 0;
  SampleFile file;
  Bytes& out = file.bytes;
  out = encodeBmpHeaders(fields);
  out.insert(out.end(), palette.begin(), palette.end());
  out.insert(out.end(), rows.begin(), rows.end());
  const std::size_t rowBytes = static_cast<std::size_t>(s.width) * (s.bitsPerPixel / 8u);
  file.imageEnd = out.size() - (4 - rowBytes % 4) % 4;  // the last row's padding holds no pixel
  return file;
}

SampleFile writePcx(const PcxSample& s) {
  const std::uint16_t bytesPerLine =
      s.bytesPerLine != 0 ? s.bytesPerLine : static_cast<std::uint16_t>((s.width + 1u) & ~1u);
  SampleFile file;
  Bytes& out = file.bytes;
  out = pcxHeader(s, bytesPerLine);
  // Zero-filled once; the loop overwrites the first width bytes, so the padding stays zero in each
  // line. A bytesPerLine given by the sample must be at least the width, or those writes would
  // pass the end.
  Bytes line(bytesPerLine, 0);
  for (std::size_t y = 0; y < s.height; ++y) {
    for (std::size_t plane = 0; plane < s.planes; ++plane) {
      for (std::size_t x = 0; x < s.width; ++x) line[x] = sampleByte(x, y, plane, s.uniformRows);
      encodePcxLine(line.data(), line.size(), out);
    }
  }
  file.imageEnd = out.size();
  if (s.palette == PcxSample::Palette::kNone) return file;
  // In a PCX file the byte 12 announces the 256-colour palette: 768 bytes of red, green and blue
  // that end the file.
  out.push_back(12);
  for (std::size_t i = 0; i < kPaletteEntries; ++i) {
    const bool grey = s.palette == PcxSample::Palette::kGrey;
    out.insert(out.end(), {byteOf(grey ? i : i * 11 + 5), byteOf(grey ? i : 200 - i),
                           byteOf(grey ? i : i * 3 + 90)});
  }
  return file;
}

std::vector<SampleFile> tgaSamples() {
  struct Named {
    const char* name;
    TgaSample sample;
  };
  // The 23 by 12 samples have six uniform rows, or 138 equal pixels: one run packet of 128 that
  // crosses rows, then one of 10.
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

std::vector<SampleFile> pcxSamples() {
  using Palette = PcxSample::Palette;
  struct Named {
    const char* name;
    PcxSample sample;
  };
  // The two uniform rows of LongRuns1 hold 70 equal bytes each, which split into runs of 63 and 7.
  // Rgb3PaddedLines stores 8 bytes for 3 pixels, leaving 5 zeros.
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

}  // namespace glimmerpane::test
