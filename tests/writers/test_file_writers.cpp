// SPDX-License-Identifier: MIT
#include "tests/writers/test_file_writers.h"

#include <algorithm>
#include <fstream>

namespace glimmerpane::test {
namespace {

// A packet header keeps the pixel count less one in its low 7 bits, so 0x7F stands for 128 pixels,
// the most one packet can carry.
constexpr std::size_t kLongestTgaPacket = 128;
constexpr std::size_t kBmpHeadersBytes = 14 + 40;
constexpr std::size_t kPcxHeaderBytes = 128;
constexpr std::uint8_t kPcxPaletteMarker = 12;

std::uint8_t byteOf(std::size_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

// Pixels of `unit` bytes in `stored`, compared whole.
class StoredPixels {
 public:
  // Only a reference to `stored` is kept, so the buffer must outlive this object. `unit` divides
  // the size and must not be zero.
  StoredPixels(const Bytes& stored, std::size_t unit) : stored_(stored), unit_(unit) {}

  // Rounds down: trailing bytes that do not fill a pixel are never encoded.
  std::size_t count() const { return stored_.size() / unit_; }
  bool same(std::size_t a, std::size_t b) const {
    return std::equal(at(a), at(a) + static_cast<std::ptrdiff_t>(unit_), at(b));
  }
  // The length of the run of equal pixels from `i`, up to `limit` pixels.
  std::size_t runAt(std::size_t i, std::size_t limit) const {
    // A pixel is a run of one with itself, so the result is at least 1. `limit` also keeps same()
    // within the buffer: the caller must ensure that i + limit does not pass the last pixel.
    std::size_t n = 1;
    while (n < limit && same(i, i + n)) ++n;
    return n;
  }
  void append(std::size_t first, std::size_t pixels, Bytes& out) const {
    out.insert(out.end(), at(first), at(first + pixels));
  }

 private:
  Bytes::const_iterator at(std::size_t pixel) const {
    return stored_.begin() + static_cast<std::ptrdiff_t>(pixel * unit_);
  }

  const Bytes& stored_;
  std::size_t unit_;
};

// Greedy packets over pixels [begin, end): a run where two or more equal pixels start, else a
// literal packet that stops where such a run begins.
std::size_t appendGreedyTgaPackets(const StoredPixels& pixels, std::size_t begin, std::size_t end,
                                   bool runsOnly, Bytes& out) {
  std::size_t packets = 0;
  for (std::size_t i = begin; i < end; ++packets) {
    // Capping by the pixels left before `end` as well as by the packet length is what lets the
    // row-by-row packing stop packets at a row's end.
    const std::size_t limit = std::min(kLongestTgaPacket, end - i);
    std::size_t n = pixels.runAt(i, limit);
    // With `runsOnly` a lone pixel becomes a run of one, header 0x80, so no literal packet is
    // written.
    const bool run = n >= 2 || runsOnly;
    // The look-ahead asks for at most two pixels, enough to tell whether a run starts at i + n; at
    // the last pixel it can only return 1, so that pixel joins the literal. Pixels A B C C give
    // the literal 01 A B, then the run 81 C.
    if (!run) {
      while (n < limit && pixels.runAt(i + n, std::min(std::size_t{2}, end - i - n)) < 2) ++n;
    }
    out.push_back(byteOf((run ? 0x80 : 0x00) + n - 1));
    // A run stores its pixel once for the reader to repeat; a literal stores all n pixels.
    pixels.append(i, run ? 1 : n, out);
    i += n;
  }
  return packets;
}

std::size_t appendSinglePixelTgaPackets(const StoredPixels& pixels, std::size_t width, Bytes& out) {
  for (std::size_t i = 0; i < pixels.count(); ++i) {
    const auto x = static_cast<std::uint32_t>(i % width);
    const auto row = static_cast<std::uint32_t>(i / width);
    // Multiplication binds tighter than ^, and the unsigned products wrap, so the same position
    // gives the same choice on every run. Pixel (0, 0) hashes to 0 and becomes a literal; (1, 0)
    // hashes to 0x9E3779B1, whose top bit is set, and becomes a run.
    const std::uint32_t hash = x * 0x9E3779B1u ^ row * 0x85EBCA77u;
    // The count bits stay zero in both headers, so each packet holds exactly one pixel and the
    // packet count equals the pixel count.
    out.push_back(byteOf((hash >> 31) != 0 ? 0x80 : 0x00));
    pixels.append(i, 1, out);
  }
  return pixels.count();
}

bool isRunLengthTga(std::uint8_t imageType) {
  return imageType >= 9 && imageType <= 11;
}

// Indices are one byte whatever the map holds; 15- and 16-bit colours take two.
std::size_t tgaPixelBytes(const TgaHeaderFields& header) {
  const bool mapped = header.imageType == 1 || header.imageType == 9;
  // A mapped image with a depth of 16 leaves the one-byte case and takes two bytes per index.
  // Otherwise the depth rounds up to whole bytes: 15 gives 22 / 8 = 2, and 24 gives 3.
  return mapped && header.pixelDepth != 16 ? 1 : (header.pixelDepth + 7u) / 8u;
}

}  // namespace

// Low byte first, so 0x0102 becomes 02 01. Bits above the 16th are dropped without notice.
void appendLe16(Bytes& out, unsigned value) {
  out.push_back(byteOf(value));
  out.push_back(byteOf(value >> 8));
}

void appendLe32(Bytes& out, std::uint32_t value) {
  appendLe16(out, value & 0xFFFF);
  appendLe16(out, value >> 16);
}

bool writeBytesToFile(const Bytes& bytes, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a late write error shows in the state tested next. A
  // failed open also ends in false, as the stream's failure state persists.
  out.close();
  return out.good();
}

// Yields the 18 header bytes with every field as given. Nothing is checked against the image, so a
// caller can declare sizes that disagree with the data.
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

std::size_t appendTgaPackets(const Bytes& stored, std::size_t unit, std::size_t width,
                             TgaPacking packing, Bytes& out) {
  const StoredPixels pixels(stored, unit);
  const std::size_t count = pixels.count();
  switch (packing) {
    case TgaPacking::kAcrossRows:
    case TgaPacking::kRunsOnly:
      // `width` plays no part in these two packings: the whole picture is one range, so a packet
      // may run on from one row into the next.
      return appendGreedyTgaPackets(pixels, 0, count, packing == TgaPacking::kRunsOnly, out);
    case TgaPacking::kRowByRow: {
      std::size_t packets = 0;
      // Each row is packed on its own, so equal pixels on both sides of a row's end go into
      // separate packets. A short last row is cut at `count`, and a zero width writes nothing.
      for (std::size_t start = 0; width > 0 && start < count; start += width) {
        packets +=
            appendGreedyTgaPackets(pixels, start, std::min(start + width, count), false, out);
      }
      return packets;
    }
    case TgaPacking::kSinglePixelMixed:
      return appendSinglePixelTgaPackets(pixels, width, out);
  }
  return 0;
}

Bytes encodeTgaPackets(const Bytes& stored, std::size_t unit, bool runsOnly) {
  Bytes out;
  const TgaPacking packing = runsOnly ? TgaPacking::kRunsOnly : TgaPacking::kAcrossRows;
  // The packings chosen here ignore the width, so the total pixel count serves as one long row.
  appendTgaPackets(stored, unit, stored.size() / unit, packing, out);
  return out;
}

Bytes encodeTga(const TgaImage& image, std::size_t* packets) {
  // The id and the colour map follow the header in the order the format requires. Their lengths
  // are not copied into the header: the caller sets those fields to match.
  Bytes out = encodeTgaHeader(image.header);
  out.insert(out.end(), image.id.begin(), image.id.end());
  out.insert(out.end(), image.colourMap.begin(), image.colourMap.end());
  std::size_t written = 0;
  if (isRunLengthTga(image.header.imageType)) {
    written = appendTgaPackets(image.pixels, tgaPixelBytes(image.header), image.header.width,
                               image.packing, out);
  } else {
    out.insert(out.end(), image.pixels.begin(), image.pixels.end());
  }
  // Stays 0 for types stored without packets; callers that do not need the count pass null.
  if (packets) *packets = written;
  return out;
}

Bytes encodeBmpHeaders(const BmpHeaderFields& f) {
  Bytes out = {'B', 'M'};
  appendLe32(out, f.fileSize);
  appendLe32(out, 0);  // reserved
  appendLe32(out, f.dataOffset);
  appendLe32(out, f.infoHeaderSize);
  appendLe32(out, static_cast<std::uint32_t>(f.width));
  // The cast keeps the two's complement bits, so a top-first height of -4 is stored as 0xFFFFFFFC.
  appendLe32(out, static_cast<std::uint32_t>(f.height));
  appendLe16(out, 1);  // planes
  appendLe16(out, f.bitsPerPixel);
  appendLe32(out, f.compression);
  appendLe32(out, f.imageSize);
  appendLe32(out, f.pixelsPerMetre);  // horizontally
  appendLe32(out, f.pixelsPerMetre);  // and vertically
  appendLe32(out, f.coloursUsed);
  appendLe32(out, 0);  // important colours
  return out;
}

void appendPaddedRows(const Bytes& rows, std::size_t rowBytes, std::uint8_t padByte, Bytes& out,
                      bool padLastRow) {
  // The outer % 4 turns a padding of 4 into 0 for rows already aligned: 15 bytes need 1, 16 need
  // none.
  const std::size_t padding = (4 - rowBytes % 4) % 4;
  for (std::size_t start = 0; rowBytes > 0 && start < rows.size(); start += rowBytes) {
    const auto first = rows.begin() + static_cast<std::ptrdiff_t>(start);
    out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(rowBytes));
    // Without `padLastRow` the file ends right at the last row's own bytes, while earlier rows
    // keep their padding.
    if (start + rowBytes < rows.size() || padLastRow) out.insert(out.end(), padding, padByte);
  }
}

Bytes encodeBmp(const BmpImage& image) {
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * (image.bitsPerPixel / 8u);
  const std::size_t paddedRow = (rowBytes + 3) / 4 * 4;
  // Rows are counted from the data, not from `height`, which may be negative. Five pixels of 24
  // bits make 15 bytes, padded to 16; four such rows give an image size of 64 and, with no
  // palette, a file size of 54 + 64 = 118.
  const std::size_t rowCount = rowBytes == 0 ? 0 : image.rows.size() / rowBytes;
  const std::size_t dataOffset = kBmpHeadersBytes + image.palette.size();
  BmpHeaderFields fields;
  fields.fileSize = static_cast<std::uint32_t>(dataOffset + paddedRow * rowCount);
  fields.dataOffset = static_cast<std::uint32_t>(dataOffset);
  fields.width = image.width;
  fields.height = image.height;
  fields.bitsPerPixel = image.bitsPerPixel;
  fields.imageSize = static_cast<std::uint32_t>(paddedRow * rowCount);
  // A palette entry takes four bytes, so 1024 palette bytes declare 256 colours.
  fields.coloursUsed = static_cast<std::uint32_t>(image.palette.size() / 4);
  Bytes out = encodeBmpHeaders(fields);
  out.insert(out.end(), image.palette.begin(), image.palette.end());
  appendPaddedRows(image.rows, rowBytes, 0, out);
  return out;
}

namespace {

constexpr std::uint32_t kOs2v1HeaderBytes = 12;
constexpr std::uint32_t kOs2ShortHeaderBytes = 16;
constexpr std::uint32_t kMasksInHeaderBytes = 52;
constexpr std::size_t kBmpFileHeaderBytes = 14;

Bytes bmpInfoHeader(const BmpVariantImage& image, std::uint32_t imageBytes) {
  Bytes out;
  appendLe32(out, image.headerBytes);
  // This oldest header has 16-bit dimensions and ends after the depth, so it cannot state a
  // compression, an image size or a colour count.
  if (image.headerBytes == kOs2v1HeaderBytes) {
    appendLe16(out, static_cast<unsigned>(image.width));
    appendLe16(out, static_cast<unsigned>(image.height));
    appendLe16(out, 1);
    appendLe16(out, image.bitsPerPixel);
    return out;
  }
  appendLe32(out, static_cast<std::uint32_t>(image.width));
  appendLe32(out, static_cast<std::uint32_t>(image.height));
  appendLe16(out, 1);  // planes
  appendLe16(out, image.bitsPerPixel);
  if (image.headerBytes == kOs2ShortHeaderBytes) return out;
  appendLe32(out, image.compression);
  appendLe32(out, imageBytes);
  appendLe32(out, 2835);  // 72 dots per inch, both ways
  appendLe32(out, 2835);
  appendLe32(out, image.coloursUsed);
  appendLe32(out, 0);  // important colours
  // From 52 bytes on, the masks are part of the header: three at 52, four in longer ones, with
  // zero for those not given. The 64-byte OS/2 header is left out because it uses these bytes for
  // other fields.
  if (image.headerBytes >= kMasksInHeaderBytes && image.headerBytes != 64) {
    const std::size_t inHeader = image.headerBytes == kMasksInHeaderBytes ? 3 : 4;
    for (std::size_t k = 0; k < inHeader; ++k) {
      appendLe32(out, k < image.masks.size() ? image.masks[k] : 0);
    }
  }
  // Fills the header up to its declared size: at 108 bytes, the 40 bytes of fields and 16 of masks
  // are followed by 52 zeros.
  out.resize(image.headerBytes, 0);
  return out;
}

bool isRunLengthBmp(std::uint32_t compression) {
  return compression == 1 || compression == 2;
}

// One row's codes: runs of two or more equal indices (up to 255), literals of three or more
// (up to 255, padded to an even byte count), and a run of one for what is left.
void appendBmpRow(const std::uint8_t* row, std::size_t width, bool fourBit, Bytes& out) {
  std::size_t x = 0;
  while (x < width) {
    std::size_t run = 1;
    while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
    // A literal of one or two cannot be written, since 0 followed by 1 or 2 means end of bitmap or
    // a position jump. With fewer than three indices left, they therefore go out as runs, even of
    // length one.
    if (run >= 2 || width - x < 3) {
      out.push_back(static_cast<std::uint8_t>(run));
      // A 4-bit run alternates between the two halves of its byte, so both hold the index: 5
      // becomes 0x55.
      out.push_back(fourBit ? static_cast<std::uint8_t>(row[x] << 4 | row[x]) : row[x]);
      x += run;
      continue;
    }
    std::size_t literal = 1;
    // The literal grows until an equal pair starts at the next index; the row's last index has no
    // neighbour to compare and is taken in.
    while (x + literal < width && literal < 255 &&
           (x + literal + 1 >= width || row[x + literal] != row[x + literal + 1])) {
      ++literal;
    }
    // Raising the length to three may take indices from the run that follows. In 8 bits, A B B B
    // becomes 00 03 A B B 00, then 01 B for the one left over.
    if (literal < 3) literal = std::min<std::size_t>(3, width - x);
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(literal));
    const std::size_t start = out.size();
    for (std::size_t i = 0; i < literal; ++i) {
      if (!fourBit) {
        out.push_back(row[x + i]);
      } else if (i % 2 == 0) {
        out.push_back(static_cast<std::uint8_t>(row[x + i] << 4));
      } else {
        out.back() = static_cast<std::uint8_t>(out.back() | row[x + i]);
      }
    }
    // The padding depends on the bytes of this literal alone, hence the count from `start`. Three
    // 4-bit indices fill two bytes and need none.
    if ((out.size() - start) % 2 != 0) out.push_back(0);
    x += literal;
  }
}

}  // namespace

Bytes encodeBmpVariant(const BmpVariantImage& image) {
  const bool runLength = isRunLengthBmp(image.compression);
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t rowBytes = (width * image.bitsPerPixel + 7) / 8;
  Bytes pixels;
  if (runLength) {
    // Run-length data arrives already encoded, as encodeBmpRuns produces it, and its codes must
    // not be broken up by row padding.
    pixels = image.pixels;
  } else if (rowBytes > 0) {
    // A depth a test spoiled may leave the last row short: it is completed with zeros.
    Bytes rows = image.pixels;
    // appendPaddedRows copies `rowBytes` for every row it starts, so the size must be a whole
    // multiple: with rows of 3 bytes, 7 bytes grow to 9.
    rows.resize((rows.size() + rowBytes - 1) / rowBytes * rowBytes, 0);
    appendPaddedRows(rows, rowBytes, 0, pixels);
  }
  Bytes info = bmpInfoHeader(image, static_cast<std::uint32_t>(pixels.size()));
  if (image.headerBytes < kMasksInHeaderBytes) {
    // Shorter headers have no room for masks, so these follow the header. Appending them to `info`
    // makes the data offset count them too.
    for (const std::uint32_t mask : image.masks) appendLe32(info, mask);
  }
  const std::size_t dataOffset = kBmpFileHeaderBytes + info.size() + image.palette.size();
  Bytes out = {'B', 'M'};
  appendLe32(out, static_cast<std::uint32_t>(dataOffset + pixels.size()));
  appendLe32(out, 0);  // reserved
  appendLe32(out, static_cast<std::uint32_t>(dataOffset));
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), image.palette.begin(), image.palette.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

Bytes packBmpIndices(const Bytes& indices, std::size_t width, unsigned bits) {
  // `bits` must divide 8, so that no index straddles two bytes.
  const std::size_t perByte = 8 / bits;
  Bytes out;
  for (std::size_t start = 0; width > 0 && start < indices.size(); start += width) {
    for (std::size_t x = 0; x < width; x += perByte) {
      std::uint8_t byte = 0;
      for (std::size_t k = 0; k < perByte && x + k < width; ++k) {
        // The leftmost pixel takes the highest bits. Five 4-bit indices 1 2 3 4 5 pack to 12 34
        // 50, and the next row starts in a new byte. Indices are not masked, so one too large for
        // `bits` would spill into its neighbour.
        byte = static_cast<std::uint8_t>(byte | indices[start + x + k] << (8 - bits * (k + 1)));
      }
      out.push_back(byte);
    }
  }
  return out;
}

Bytes encodeBmpRuns(const Bytes& indices, std::size_t width, bool fourBit) {
  Bytes out;
  for (std::size_t start = 0; width > 0 && start < indices.size(); start += width) {
    appendBmpRow(indices.data() + start, width, fourBit, out);
    out.push_back(0);
    // The pair 0 0 ends a row and 0 1 ends the bitmap; the last row gets only the latter.
    out.push_back(start + width < indices.size() ? 0 : 1);
  }
  return out;
}

Bytes encodePcxHeader(const PcxHeaderFields& f) {
  Bytes out = {f.manufacturer, f.version, f.encoding, f.bitsPerPlane};
  appendLe16(out, f.xMin);
  appendLe16(out, f.yMin);
  appendLe16(out, f.xMax);
  appendLe16(out, f.yMax);
  appendLe16(out, f.dotsPerInch);  // horizontally
  appendLe16(out, f.dotsPerInch);  // and vertically
  // The 16-colour palette, unused at 8 bits per plane.
  Bytes palette = f.headerPalette;
  // Exactly 48 bytes keep the later fields at their fixed offsets: a shorter palette is filled
  // with zeros, a longer one cut.
  palette.resize(48, 0);
  out.insert(out.end(), palette.begin(), palette.end());
  out.push_back(0);  // reserved
  out.push_back(f.planes);
  appendLe16(out, f.bytesPerLine);
  appendLe16(out, f.paletteInfo);
  out.resize(kPcxHeaderBytes, 0);
  return out;
}

std::size_t appendPcxRuns(const std::uint8_t* bytes, std::size_t length, Bytes& out,
                          std::size_t longestRun) {
  std::size_t codes = 0;
  for (std::size_t i = 0; i < length; ++codes) {
    std::size_t n = 1;
    while (i + n < length && n < longestRun && bytes[i + n] == bytes[i]) ++n;
    // Bytes from 0xC0 up would read as a count, so even a single one needs a run code: 10 10 10 C5
    // becomes C3 10 C1 C5. The count has six bits, so `longestRun` must not exceed 63.
    if (n > 1 || bytes[i] >= 0xC0) out.push_back(byteOf(0xC0 + n));
    out.push_back(bytes[i]);
    i += n;
  }
  return codes;
}

Bytes encodePcxRuns(const Bytes& bytes, std::size_t longestRun) {
  Bytes out;
  appendPcxRuns(bytes.data(), bytes.size(), out, longestRun);
  return out;
}

Bytes encodePcx(const PcxImage& image, std::size_t* codes) {
  Bytes out = encodePcxHeader(image.header);
  const std::size_t lineBytes = image.header.bytesPerLine;
  std::size_t written = 0;
  // Encoding 0 stores the plane lines raw.
  if (image.header.encoding == 0) {
    out.insert(out.end(), image.planeLines.begin(), image.planeLines.end());
  }
  for (std::size_t start = 0;
       image.header.encoding != 0 && lineBytes > 0 && start < image.planeLines.size();
       start += lineBytes) {
    const std::size_t length = std::min(lineBytes, image.planeLines.size() - start);
    // Runs start afresh on every plane line, so none crosses a line's end. The length is cut for a
    // last line that is incomplete.
    written += appendPcxRuns(image.planeLines.data() + start, length, out);
  }
  if (!image.palette.empty()) {
    // The marker goes directly before the palette, where a reader looks for it by counting back
    // from the end of the file.
    out.push_back(kPcxPaletteMarker);
    out.insert(out.end(), image.palette.begin(), image.palette.end());
  }
  if (codes) *codes = written;
  return out;
}

}  // namespace glimmerpane::test
