// SPDX-License-Identifier: MIT
// PCX reader.
//
// Supported: version 5 files (manufacturer byte 10) of 8 bits per plane and 1 to 255 planes,
// run-length encoded, with plane lines padded beyond the width; for a load by content also files
// stored raw (encoding 0), of 1, 3 or 4 planes only. One plane delivers its indices
// through the 256-colour palette at the end of the file as red-green-blue, or the indices
// themselves as one component when that palette is the identity grey ramp or absent. Three
// planes are red, green, blue; four are red, green, blue, alpha; any other count is delivered as
// that many components.
// Refused with a message: other manufacturer bytes and versions, bits per plane other than 8 (the
// 1-, 2- and 4-bit files), bytes per line below the width, no planes, a window whose xmax or ymax
// lies below its xmin or ymin, images too large to allocate, and a file that ends before its last
// scanline, or whose scanlines run into its trailing palette.
// Delivered: the picture's bottom row first.
//
// A load by content reads more (the reader by name keeps refusing these, with its messages):
// versions 0, 2, 3 and 4 beside 5 for pictures of fewer than 8 bits per plane, 1 bit per plane
// in 1 to 4 planes, and 2 or 4 bits packed in one plane. One plane of 1 bit is black and white,
// delivered as one grey component (0 or 255); the others are indices into the header's
// 16-colour palette, delivered as red-green-blue, plane p giving bit p of an index. A header
// palette of nothing but zeros, as version 3 ("no palette") leaves it, stands for the default
// EGA colours. 8 bits per plane stay version 5's, as the 256-colour palette after the pixels is.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "image/host_byte_order.h"
#include "image/image_readers.h"
#include "image/pixel_conversion.h"
#include "image/pixel_kernels.h"
#include "image/reader_messages.h"
#include "image/reader_runner.h"
#include "image/row_placement.h"

namespace glimmerpane {
namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::uint8_t kManufacturer = 10;
constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kBitsPerPlane = 8;
constexpr unsigned kRunFlags = 0xC0;
constexpr unsigned kRunCountMask = 0x3F;
constexpr std::uint64_t kMaxRunBytes = 63;
constexpr std::uint8_t kPaletteMarker = 12;
constexpr std::size_t kPaletteEntries = 256;
constexpr std::size_t kPaletteBytes = kPaletteEntries * 3;

constexpr const char* kNotPcxMessage = "[ERROR] %s is not a pcx file!!\n";
constexpr const char* kBadVersionMessage =
    "[ERROR] Only version 5 of the pcx file format is supported....\n";
constexpr const char* kBadDepthMessage =
    "[ERROR] The file %s has a plane depth other than 8 bits which is unsupported\n";
constexpr const char* kNoPlanesMessage = "[ERROR] The file %s has no colour planes\n";
constexpr const char* kNegativeSizeMessage = "[ERROR] The file %s has a negative width or height\n";
// Refused by a load by content only, which delivers 1, 3 or 4 planes.
constexpr const char* kPlaneCountMessage =
    "[ERROR] The file %s has a plane count other than 1, 3 or 4 which is unsupported\n";
// Stored raw: read so by a load by content; the reader by name reads every file as run-length.
constexpr std::uint8_t kEncodingRaw = 0;
constexpr const char* kShortLineMessage =
    "[ERROR] The file %s has plane lines shorter than its width\n";
constexpr std::uint8_t kContentVersions[] = {0, 2, 3, 4, 5};
constexpr std::size_t kHeaderPaletteOffset = 16;
constexpr std::size_t kHeaderPaletteEntries = 16;
constexpr std::size_t kHeaderPaletteBytes = kHeaderPaletteEntries * 3;
// The EGA's 16 colours, for a header without a palette.
constexpr unsigned char kDefaultPalette[kHeaderPaletteBytes] = {
    0,  0,   0,   0,   0,   170, 0,   170, 0,  0,   170, 170, 170, 0,   0,   170,
    0,  170, 170, 85,  0,   170, 170, 170, 85, 85,  85,  85,  85,  255, 85,  255,
    85, 85,  255, 255, 255, 85,  85,  255, 85, 255, 255, 255, 85,  255, 255, 255};
// One plane of 1 bit: black and white, as one grey component.
constexpr unsigned char kBlackAndWhite[2] = {0, 255};

struct PcxHeader {
  std::uint8_t manufacturer = 0;  // offset 0
  std::uint8_t version = 0;       // offset 1
  std::uint8_t encoding = 0;      // offset 2; the reader by name reads every file as run-length
  std::uint8_t bitsPerPlane = 0;  // offset 3
  std::uint16_t xMin = 0;         // offset 4
  std::uint16_t yMin = 0;         // offset 6
  std::uint16_t xMax = 0;         // offset 8
  std::uint16_t yMax = 0;         // offset 10
  std::uint8_t planes = 0;        // offset 65
  std::int32_t bytesPerLine = 0;  // offset 66, stored as a signed 16-bit value
  unsigned char palette[kHeaderPaletteBytes] = {};  // offset 16, 16 entries of red-green-blue
};

bool readPcxHeader(ByteCursor& in, PcxHeader* header) {
  const unsigned char* b = in.take(kHeaderBytes);
  if (!b) return false;
  header->manufacturer = b[0];
  header->version = b[1];
  header->encoding = b[2];
  header->bitsPerPlane = b[3];
  header->xMin = decodeLe16(b + 4);
  header->yMin = decodeLe16(b + 6);
  header->xMax = decodeLe16(b + 8);
  header->yMax = decodeLe16(b + 10);
  header->planes = b[65];
  std::memcpy(header->palette, b + kHeaderPaletteOffset, kHeaderPaletteBytes);
  const std::int32_t stride = decodeLe16(b + 66);
  header->bytesPerLine = stride >= 0x8000 ? stride - 0x10000 : stride;
  return true;
}

// The reader by name reads every file as run-length and delivers any plane count of 8 bits; a
// load by content reads stored raw files as such, delivers 1, 3 or 4 planes of 8 bits, and
// reads fewer bits per plane.
enum class PcxReading { kByName, kByContent };

bool isOneOf(const std::uint8_t* values, std::size_t count, std::uint8_t value) {
  return std::find(values, values + count, value) != values + count;
}

// 1 bit in 1 to 4 planes, 2 or 4 bits in one: the layouts of fewer than 8 bits per plane that
// the format's EGA and CGA pictures use.
bool isPackedLayout(const PcxHeader& header) {
  const unsigned bits = header.bitsPerPlane, planes = header.planes;
  return (bits == 1 && planes >= 1 && planes <= 4) || ((bits == 2 || bits == 4) && planes == 1);
}

bool readsPacked(const PcxHeader& header, PcxReading reading) {
  return reading == PcxReading::kByContent && header.bitsPerPlane < kBitsPerPlane;
}

const char* validateBitsAndVersion(const PcxHeader& header, PcxReading reading) {
  if (reading == PcxReading::kByName || header.bitsPerPlane == kBitsPerPlane) {
    if (header.version != kVersion) return kBadVersionMessage;
    if (header.bitsPerPlane != kBitsPerPlane) return kBadDepthMessage;
    return nullptr;
  }
  if (!isOneOf(kContentVersions, sizeof kContentVersions, header.version)) {
    return kBadVersionMessage;
  }
  if (header.planes == 0) return kNoPlanesMessage;
  // Other depths, and bits and planes that no layout combines, are refused as the reader by name
  // refuses every depth but 8.
  return isPackedLayout(header) ? nullptr : kBadDepthMessage;
}

// The bytes a plane line needs for the width: a byte per pixel at 8 bits, fewer packed.
std::int64_t neededLineBytes(const PcxHeader& header) {
  const std::int64_t width = std::int64_t{header.xMax} - header.xMin + 1;
  return (width * header.bitsPerPlane + 7) / 8;
}

const char* validatePcxHeader(const PcxHeader& header, PcxReading reading) {
  if (header.manufacturer != kManufacturer) return kNotPcxMessage;
  if (const char* message = validateBitsAndVersion(header, reading)) return message;
  if (header.planes == 0) return kNoPlanesMessage;
  if (header.xMax < header.xMin || header.yMax < header.yMin) return kNegativeSizeMessage;
  if (header.bytesPerLine < neededLineBytes(header)) return kShortLineMessage;
  return nullptr;
}

// The shape of the decoded scanlines, from a validated header.
struct PcxLayout {
  explicit PcxLayout(const PcxHeader& header)
      : width(std::size_t{header.xMax} - header.xMin + 1u),
        height(std::size_t{header.yMax} - header.yMin + 1u),
        planes(header.planes),
        bytesPerLine(static_cast<std::size_t>(header.bytesPerLine)) {}

  std::size_t lineBytes() const { return planes * bytesPerLine; }

  std::size_t width;
  std::size_t height;
  std::size_t planes;
  std::size_t bytesPerLine;
};

struct TrailingPalette {
  bool present = false;
  unsigned char entries[kPaletteBytes] = {};
};

constexpr std::uint64_t kTrailerBytes = kPaletteBytes + 1;

// Where the scanlines end is only known once they are all decoded, so the palette is found from
// the end of the file instead. Reading it before the scanlines lets each index be expanded once,
// straight into the result. A file too short to hold a palette after its header has none.
bool readTrailingPalette(ByteCursor& in, TrailingPalette* palette) {
  if (in.size() < kHeaderBytes + kTrailerBytes) return true;
  if (!in.seek(in.size() - kTrailerBytes)) return false;
  const unsigned char* trailer = in.take(kTrailerBytes);
  if (!trailer) return false;
  palette->present = trailer[0] == kPaletteMarker;
  std::memcpy(palette->entries, trailer + 1, kPaletteBytes);
  return true;
}

// Codes are taken 64 bytes at a time, one bit of a mask for each byte (see expandCodeChunks).
constexpr std::size_t kChunkBytes = 64;
constexpr std::size_t kChunkCodeBytes = kChunkBytes - 1;
constexpr std::uint64_t kChunkEndBit = std::uint64_t{1} << kChunkCodeBytes;

// The undecoded bytes of the input's window. Scanlines are decoded straight out of it, and it
// is refilled only when it is used up (never, from memory).
class EncodedBytes {
 public:
  EncodedBytes(ByteCursor& in, const PixelKernels& kernels)
      : next(in.next()), end(in.end()), findRunCodes64(kernels.findPcxRunCodes64), in_(in) {}

  // Takes the next block; false at the end of the input.
  bool refill() {
    in_.advance(next);
    chunkStart = nullptr;
    if (!in_.refill(ByteCursor::kBlockBytes)) return false;
    next = in_.next();
    end = in_.end();
    return true;
  }

  // Whether the code at `at` lies in the chunk whose run-code mask is kept.
  bool chunkHolds(const unsigned char* at) const {
    return chunkStart != nullptr && at >= chunkStart && at < chunkStart + kChunkCodeBytes;
  }

  bool takeByte(unsigned char* byte) {
    if (next == end && !refill()) return false;
    *byte = *next++;
    return true;
  }

  const unsigned char* next;
  const unsigned char* end;
  // The chunk of this block the last codes were taken from, and which of its bytes look like run
  // codes (see expandCodeChunks): the next scanline mostly starts inside it.
  const unsigned char* chunkStart = nullptr;
  std::uint64_t chunkRunCodes = 0;
  // From the kernel table the conversion took for the picture, which a change of the kernels
  // allowed during the decode leaves alone.
  std::uint64_t (*const findRunCodes64)(const unsigned char*);

 private:
  ByteCursor& in_;
};

constexpr std::size_t kWordBytes = 8;
constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kTopBitOfEveryByte = 0x8080808080808080u;

// Eight bytes as a little-endian word, whatever the host's byte order. On a little-endian host
// that is one load: the byte loop is only merged into one at -O3.
std::uint64_t loadLittleEndianWord(const unsigned char* bytes) {
  std::uint64_t word = 0;
  if (kLittleEndianHost) {
    std::memcpy(&word, bytes, kWordBytes);
    return word;
  }
  for (std::size_t i = kWordBytes; i-- > 0;) word = (word << 8) | bytes[i];
  return word;
}

// Which of the eight bytes of `word` look like run codes (both top bits set): the top bit of
// each.
std::uint64_t findRunCodes(std::uint64_t word) {
  return word & (word << 1) & kTopBitOfEveryByte;
}

// Bit i is set when byte i of the 64 at `in` has both top bits set. The multiplication gathers
// the flag of byte j, moved to bit 8j, into bit 56 + j.
std::uint64_t findRunCodesInChunk(const unsigned char* in,
                                  std::uint64_t (*findRunCodes64)(const unsigned char*)) {
  if (findRunCodes64) return findRunCodes64(in);
  std::uint64_t flags = 0;
  for (std::size_t w = 0; w < kChunkBytes / kWordBytes; ++w) {
    const std::uint64_t tops = findRunCodes(loadLittleEndianWord(in + w * kWordBytes)) >> 7;
    flags |= ((tops * 0x0102040810204080u) >> 56) << (w * kWordBytes);
  }
  return flags;
}

constexpr std::size_t kCopyBytes = 16;
// The furthest a literal copy or a run's stores write past the end of the decoded bytes: both are
// made in whole kCopyBytes pieces and are at most 63 bytes long.
constexpr std::size_t kLineSlack = 64;
// The bytes a chunk's codes may read: its literal copies end at most a piece past its last code.
constexpr std::size_t kChunkInputBytes = kChunkBytes + kCopyBytes;

// The position of the lowest set bit of `bits`, which is not 0.
int lowestSetBit(std::uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_ctzll(bits);
#else
  int position = 0;
  for (; (bits & 1) == 0; bits >>= 1) ++position;
  return position;
#endif
}

// Copies `count` (below 64) bytes in whole pieces: up to kCopyBytes - 1 bytes past them are
// written too, and read.
void copyLiterals(unsigned char* out, const unsigned char* in, std::size_t count) {
  std::memcpy(out, in, kCopyBytes);
  for (std::size_t done = kCopyBytes; done < count; done += kCopyBytes) {
    std::memcpy(out + done, in + done, kCopyBytes);
  }
}

// Stores `count` (below 64) copies of `value` in whole pieces, writing up to kCopyBytes - 1 more.
void storeRun(unsigned char* out, unsigned char value, std::size_t count) {
  const std::uint64_t word = value * kEveryByte;
  unsigned char piece[kCopyBytes];
  std::memcpy(piece, &word, kWordBytes);
  std::memcpy(piece + kWordBytes, &word, kWordBytes);
  std::memcpy(out, piece, kCopyBytes);
  std::memcpy(out + kCopyBytes, piece, kCopyBytes);
  for (std::size_t done = 2 * kCopyBytes; done < count; done += kCopyBytes) {
    std::memcpy(out + done, piece, kCopyBytes);
  }
}

// The position of the first byte flagged by findRunCodes: the lowest flag, isolated, is
// 2^(8i + 7), and the multiplication moves byte 7 - i of the constant, which holds i, to the top.
std::size_t firstFlaggedByte(std::uint64_t flags) {
  const std::uint64_t lowest = (flags & (0 - flags)) >> 7;
  return static_cast<std::size_t>((lowest * 0x0001020304050607u) >> 56);
}

// In short scanlines, far from their end and from the end of the block, codes are taken eight
// bytes at a time: the literals before the first run code are copied in one word and the run is
// stored in whole words, since later codes overwrite the surplus.
unsigned char* expandCodesWithSlack(const unsigned char*& in, const unsigned char* const end,
                                    unsigned char* out, const unsigned char* const stop) {
  // A word of literals, then a run rounded up to whole words.
  constexpr std::size_t kOutputSlack = kWordBytes + kMaxRunBytes + 1;
  // A word of codes, then the value byte of a run code in its last byte.
  constexpr std::size_t kInputSlack = kWordBytes + 1;
  while (static_cast<std::size_t>(stop - out) >= kOutputSlack &&
         static_cast<std::size_t>(end - in) >= kInputSlack) {
    const std::uint64_t runCodes = findRunCodes(loadLittleEndianWord(in));
    std::memcpy(out, in, kWordBytes);
    if (runCodes == 0) {
      in += kWordBytes;
      out += kWordBytes;
      continue;
    }
    // Runs that follow runs, as in smooth pictures, skip the search.
    if ((runCodes & 0x80) == 0) {
      const std::size_t literals = firstFlaggedByte(runCodes);
      in += literals;
      out += literals;
    }
    const std::size_t count = in[0] & kRunCountMask;
    const std::uint64_t run = in[1] * kEveryByte;
    in += 2;
    for (std::size_t done = 0; done < count; done += kWordBytes) {
      std::memcpy(out + done, &run, kWordBytes);
    }
    out += count;
  }
  return out;
}

// Far from the end of the block, codes are taken 64 bytes at a time. In a chunk that starts with
// a code, the first byte with both top bits set at or after a code is the next run code, since
// every byte before it is a literal; the byte after the run's value starts the next code. So the
// runs are found from one mask of such bytes, a bit scan each, and only the output position waits
// on the previous code. A branch per code on its kind would be mispredicted whenever literals and
// runs alternate at random, as in dithered pictures. Literals and runs are written in whole
// pieces, past the end of the bytes decoded so far, into the line's slack or over bytes later
// codes write; the last code of the scanline is cut at `stop`.
unsigned char* expandCodeChunks(EncodedBytes& source, const unsigned char*& in, unsigned char* out,
                                unsigned char* const stop) {
  for (;;) {
    if (!source.chunkHolds(in)) {
      if (static_cast<std::size_t>(source.end - in) < kChunkInputBytes) return out;
      // The chunk's last byte is left for the next one, and its bit marks the chunk's end: so
      // every scan finds a bit.
      source.chunkStart = in;
      source.chunkRunCodes = findRunCodesInChunk(in, source.findRunCodes64) | kChunkEndBit;
    }
    const unsigned char* const chunk = source.chunkStart;
    const std::uint64_t runCodes = source.chunkRunCodes;
    std::size_t codeStart = static_cast<std::size_t>(in - chunk);
    for (;;) {
      const std::size_t runAt =
          codeStart + static_cast<std::size_t>(lowestSetBit(runCodes >> codeStart));
      const std::size_t literals = runAt - codeStart;
      const std::size_t room = static_cast<std::size_t>(stop - out);
      copyLiterals(out, chunk + codeStart, literals);
      if (literals >= room) {
        in = chunk + codeStart + room;
        return stop;
      }
      out += literals;
      if (runAt == kChunkCodeBytes) {
        in = chunk + kChunkCodeBytes;
        break;
      }
      const std::size_t count = chunk[runAt] & kRunCountMask;
      storeRun(out, chunk[runAt + 1], count);
      codeStart = runAt + 2;
      if (count >= static_cast<std::size_t>(stop - out)) {
        in = chunk + codeStart;
        return stop;
      }
      out += count;
      if (codeStart >= kChunkCodeBytes) {
        in = chunk + codeStart;
        break;
      }
    }
  }
}

// Scanlines of this many bytes and more are decoded in chunks. Measured on photograph-like
// pictures, the word loop is faster in shorter ones, whose codes are mostly runs that follow runs,
// and the chunks from there on.
constexpr std::size_t kChunkedLineBytes = 256;

// Expands codes while the block holds a whole one (a run needs two bytes) and the scanline has
// room; returns the new end of the decoded bytes.
unsigned char* expandCodesInBlock(EncodedBytes& source, unsigned char* out,
                                  unsigned char* const stop, bool chunked) {
  const unsigned char* in = source.next;
  const unsigned char* const lastWhole = source.end - 1;
  out = chunked ? expandCodeChunks(source, in, out, stop)
                : expandCodesWithSlack(in, source.end, out, stop);
  while (out != stop && in < lastWhole) {
    const unsigned code = *in++;
    if ((code & kRunFlags) != kRunFlags) {
      *out++ = static_cast<unsigned char>(code);
      continue;
    }
    const std::size_t count =
        std::min<std::size_t>(code & kRunCountMask, static_cast<std::size_t>(stop - out));
    std::memset(out, *in++, count);
    out += count;
  }
  source.next = in;
  return out;
}

// Expands one code whose bytes may lie in two blocks; false when the file ends inside it.
bool expandCodeAcrossBlocks(EncodedBytes& source, unsigned char** out, unsigned char* const stop) {
  unsigned char code = 0;
  if (!source.takeByte(&code)) return false;
  unsigned char value = code;
  std::size_t count = 1;
  if ((code & kRunFlags) == kRunFlags) {
    if (!source.takeByte(&value)) return false;
    count = std::min<std::size_t>(code & kRunCountMask, static_cast<std::size_t>(stop - *out));
  }
  std::memset(*out, value, count);
  *out += count;
  return true;
}

// Decodes one scanline of `lineBytes` bytes. A run that would pass the end of the scanline is
// cut there: its surplus copies are dropped and the next scanline starts afresh with the next
// byte of the file, as encoders that keep runs inside scanlines intend.
bool decodePcxScanline(EncodedBytes& source, unsigned char* line, std::size_t lineBytes) {
  unsigned char* out = line;
  unsigned char* const stop = line + lineBytes;
  const bool chunked = lineBytes >= kChunkedLineBytes;
  while (out != stop) {
    if (source.next != source.end) out = expandCodesInBlock(source, out, stop, chunked);
    if (out != stop && !expandCodeAcrossBlocks(source, &out, stop)) return false;
  }
  return true;
}

// The fewest encoded bytes that can make `lineBytes` decoded ones: a two-byte run yields at most
// 63, and runs never carry over from one scanline to the next.
std::uint64_t minimumEncodedBytes(std::uint64_t lineBytes) {
  return lineBytes / kMaxRunBytes * 2 + std::min<std::uint64_t>(lineBytes % kMaxRunBytes, 2);
}

// One decoded scanline into its result row: packed indices, plane lines interleaved, or one
// plane of bytes; padding past the width is dropped. False on an index without an entry.
bool convertScanline(PixelConversion& conversion, const PcxLayout& layout,
                     const unsigned char* line, unsigned char* row) {
  if (conversion.packed()) {
    return conversion.convertPacked(line, layout.bytesPerLine, row, layout.width);
  }
  if (layout.planes > 1) {
    conversion.convertPlanes(line, layout.bytesPerLine, row, layout.width);
    return true;
  }
  return conversion.convert(line, row, layout.width);
}

// File scanline k is the picture's row k from the top. Each becomes a result row in one pass:
// palette lookup, plain copy of the indices, or interleaving of the plane lines into pixels;
// padding past the width is dropped.
bool decodeScanlines(ByteCursor& in, const PcxLayout& layout, PixelConversion& conversion,
                     unsigned char* line, const RowPlacement& rows) {
  EncodedBytes source(in, conversion.kernels());
  for (std::size_t k = 0; k < layout.height; ++k) {
    if (!decodePcxScanline(source, line, layout.lineBytes()) ||
        !convertScanline(conversion, layout, line, rows.fileRow(k))) {
      return false;
    }
  }
  return true;
}

// One plane is indices into the palette, or grey without one; more are components of their own.
StoredLayout storedPcxPixels(const PcxLayout& layout, const TrailingPalette* colourPalette) {
  StoredLayout stored;
  stored.components = layout.planes;
  if (layout.planes > 1) {
    stored.order = StoredOrder::kPlanes;
  } else if (colourPalette) {
    stored.order = StoredOrder::kIndexed;
    stored.components = 3;
    stored.palette = colourPalette->entries;
    stored.paletteEntries = kPaletteEntries;
    stored.paletteStride = 3;
  }
  return stored;
}

bool isAllZero(const unsigned char* bytes, std::size_t count) {
  return std::all_of(bytes, bytes + count, [](unsigned char b) { return b == 0; });
}

// Fewer than 8 bits per plane: black and white for one plane of 1 bit, else the header's
// palette, or the EGA colours where the header holds none.
StoredLayout storedPackedPixels(const PcxHeader& header) {
  StoredLayout stored;
  stored.order = StoredOrder::kPackedIndices;
  stored.indexBits = header.bitsPerPlane;
  stored.indexPlanes = header.planes;
  const std::size_t indexBits = std::size_t{header.bitsPerPlane} * header.planes;
  stored.paletteEntries = std::size_t{1} << indexBits;
  // No index reaches past the entries, so the lookup need not check one.
  stored.missingAreBlack = true;
  if (indexBits == 1) {
    stored.components = 1;
    stored.palette = kBlackAndWhite;
    stored.paletteStride = 1;
    return stored;
  }
  stored.components = 3;
  stored.palette =
      isAllZero(header.palette, kHeaderPaletteBytes) ? kDefaultPalette : header.palette;
  stored.paletteStride = 3;
  return stored;
}

// What the header and trailing palette say about the image, once every check a load makes
// before it allocates the image has passed; the cursor is then at the first scanline.
struct PcxImage {
  PcxHeader header;
  TrailingPalette palette;
  bool expand = false;  // through the palette, to red-green-blue
  PixelConversion conversion;
  std::size_t imageBytes = 0;
};

bool isStoredRaw(const PcxHeader& header, PcxReading reading) {
  return reading == PcxReading::kByContent && header.encoding == kEncodingRaw;
}

const char* readPcxLayout(ByteCursor& in, const DeliveredLayout& delivered, PcxReading reading,
                          ImageShape* shape, PcxImage* image) {
  PcxHeader& header = image->header;
  if (!readPcxHeader(in, &header)) return kTruncatedMessage;
  if (const char* message = validatePcxHeader(header, reading)) return message;
  const PcxLayout layout(header);
  shape->setSize(static_cast<int>(layout.width), static_cast<int>(layout.height));
  const bool packed = readsPacked(header, reading);
  if (reading == PcxReading::kByContent && !packed && (layout.planes == 2 || layout.planes > 4)) {
    return kPlaneCountMessage;
  }

  // Only 8-bit indices have the 256-colour palette after the pixels.
  TrailingPalette& palette = image->palette;
  if ((layout.planes == 1 && !packed && !readTrailingPalette(in, &palette)) ||
      !in.seek(kHeaderBytes)) {
    return kTruncatedMessage;
  }
  // The scanlines must end where the palette begins: data running into it is a truncated file,
  // not codes to decode.
  if (palette.present) in.limitTo(in.size() - kTrailerBytes);
  image->expand = palette.present && !isGreyRamp(palette.entries, 3, 0, 1, 2);
  const StoredLayout stored = packed ? storedPackedPixels(header)
                                     : storedPcxPixels(layout, image->expand ? &palette : nullptr);
  if (!image->conversion.build(stored, delivered)) return kUnconvertibleMessage;
  const std::size_t components = image->conversion.deliveredBytes();
  shape->components = static_cast<int>(components);
  if (!checkedImageSize(static_cast<std::int64_t>(layout.width),
                        static_cast<std::int64_t>(layout.height),
                        static_cast<std::int64_t>(components), &image->imageBytes)) {
    return kTooLargeMessage;
  }
  const std::uint64_t lineBytes = layout.lineBytes();
  const std::uint64_t encodedLineBytes =
      isStoredRaw(header, reading) ? lineBytes : minimumEncodedBytes(lineBytes);
  if (in.remaining() < layout.height * encodedLineBytes) return kTruncatedMessage;
  return nullptr;
}

// Where a probe's line says the colours come from.
const char* describePalette(const PcxImage& image) {
  const PcxHeader& header = image.header;
  if (header.bitsPerPlane < kBitsPerPlane) {
    if (header.bitsPerPlane * header.planes == 1) return "black and white";
    return isAllZero(header.palette, kHeaderPaletteBytes) ? "EGA palette" : "header palette";
  }
  if (!image.palette.present) return "no palette";
  return image.expand ? "colour palette" : "grey palette";
}

// One line for a probe: version, encoding, bits, planes, palette.
void describePcx(const PcxImage& image, char* variant) {
  const PcxHeader& header = image.header;
  const char* palette = describePalette(image);
  std::snprintf(
      variant, kVariantBytes, "version %u, %s, %u bits, %u plane%s, %s", unsigned{header.version},
      header.encoding == kEncodingRaw ? "stored raw" : "run-length", unsigned{header.bitsPerPlane},
      unsigned{header.planes}, header.planes == 1 ? "" : "s", palette);
}

// Stored raw scanlines are whole plane lines back to back, each copied out of the input and
// converted as a decoded one is.
bool readRawScanlines(ByteCursor& in, const PcxLayout& layout, PixelConversion& conversion,
                      unsigned char* line, const RowPlacement& rows) {
  for (std::size_t k = 0; k < layout.height; ++k) {
    if (!in.bytes(line, layout.lineBytes()) ||
        !convertScanline(conversion, layout, line, rows.fileRow(k))) {
      return false;
    }
  }
  return true;
}

const char* decodePcxAs(ByteCursor& in, const DeliveredLayout& delivered, PcxReading reading,
                        DecodedImage* image) {
  PcxImage pcx;
  if (const char* message = readPcxLayout(in, delivered, reading, &image->shape, &pcx)) {
    return message;
  }
  const PcxLayout layout(pcx.header);
  PixelBuffer result = allocatePixels(pcx.imageBytes);
  PixelBuffer line = allocatePixels(layout.lineBytes() + kLineSlack);
  if (!result || !line) return kNoMemoryMessage;

  const RowPlacement rows(result.get(), layout.width, pcx.conversion.deliveredBytes(),
                          layout.height, /*topFirst=*/true, false, delivered.topRowFirst);
  const bool complete = isStoredRaw(pcx.header, reading)
                            ? readRawScanlines(in, layout, pcx.conversion, line.get(), rows)
                            : decodeScanlines(in, layout, pcx.conversion, line.get(), rows);
  if (!complete) return kTruncatedMessage;
  image->pixels = std::move(result);
  return nullptr;
}

}  // namespace

const char* probePcx(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape) {
  PcxImage image;
  return readPcxLayout(in, delivered, PcxReading::kByName, shape, &image);
}

const char* probePcxContent(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape) {
  PcxImage image;
  const char* message = readPcxLayout(in, delivered, PcxReading::kByContent, shape, &image);
  if (!message && shape->variant) describePcx(image, shape->variant);
  return message;
}

const char* decodePcx(ByteCursor& in, const DeliveredLayout& delivered, DecodedImage* image) {
  return decodePcxAs(in, delivered, PcxReading::kByName, image);
}

const char* decodePcxContent(ByteCursor& in, const DeliveredLayout& delivered,
                             DecodedImage* image) {
  return decodePcxAs(in, delivered, PcxReading::kByContent, image);
}

}  // namespace glimmerpane

int loadPCX(const char* path, unsigned char** pixels, int* width, int* height, int* components) {
  return glimmerpane::runFileReader(&glimmerpane::decodePcx, path, pixels, width, height,
                                    components);
}

int loadPCXFromMemory(const void* data, std::size_t size, const char* name, unsigned char** pixels,
                      int* width, int* height, int* components) {
  return glimmerpane::runMemoryReader(&glimmerpane::decodePcx, data, size, name, pixels, width,
                                      height, components);
}
