// SPDX-License-Identifier: MIT
// BMP reader.
//
// The readers by name (loadBMP and its memory twin) support: uncompressed (compression 0) Windows
// bitmaps of 8 bits per pixel with a palette of up to 256 entries, and of 24 and 32 bits per
// pixel; information headers of 40 bytes or longer (the 108- and 124-byte versions and any other
// that starts with the same 40 bytes); rows stored bottom row first (positive height) or top row
// first (negative height); any gap between the headers and the pixel data.
// They refuse with a message: every non-zero compression (run-length and bit-field masks alike),
// other bit depths, the 12-byte OS/2 header and any other header shorter than 40 bytes, a zero
// width or height, a negative width, a palette of more than 256 entries, a pixel-data offset
// that points into the headers or palette, and a file that ends before its last pixel.
// Refused silently: a file that does not start with the letters B, M (its failure reason says
// so).
//
// A load by content (loadImage) reads besides: palettes of 1, 2 and 4 bits per pixel; 16 bits
// per pixel, 5-5-5 without compression; bit-field masks (compression 3, and 6 with an alpha mask)
// at 16, 24 and 32 bits, after a 40-byte header or inside a 52, 56, 108 or 124-byte one;
// run-length rows of 8 and 4-bit indices (compressions 1 and 2); the OS/2 1.x header (12 bytes,
// palette entries of 3 bytes, as many as fit before the pixels up to the depth's count) and the
// OS/2 2.x one (16 or 64 bytes). It refuses with a message of its own: embedded JPEG and PNG
// pictures, OS/2 Huffman and 24-bit run-length coding, unknown compressions, depths the format
// does not define, a compression the depth cannot take, masks that select no colour, overlap,
// have gaps or reach past the pixel, and more palette entries than the depth can index.
//
// Delivered: the picture's bottom row first. An 8-bit file whose palette is the 256-entry grey
// ramp gives one component (its indices); any other palette is expanded to red-green-blue, and
// an index past a short palette gives black. 24-bit gives red-green-blue. 32-bit gives
// red-green-blue-alpha from the fourth byte, unless that byte is 0 in every pixel: then it is
// the unused reserved byte most writers leave at 0, and alpha is delivered as 255. Masked pixels
// give red-green-blue, and alpha where a mask selects it (255 throughout when it is 0 in every
// pixel, as for the fourth byte), each component scaled to 8 bits with rounding. Pixels that a
// run-length stream leaves undefined (skipped by a delta, or after an early end of a row or of
// the picture) are index 0, the palette's first entry; indices past a row's end are dropped.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "image/bmp_runs.h"
#include "image/image_readers.h"
#include "image/pixel_conversion.h"
#include "image/pixel_kernels.h"
#include "image/reader_messages.h"
#include "image/reader_runner.h"
#include "image/row_placement.h"

namespace glimmerpane {
namespace {

// Never sizeof of a struct: the file layout has no padding, the structs may.
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kOs2InfoHeaderBytes = 12;
constexpr std::uint32_t kOs2ShortInfoHeaderBytes = 16;  // OS/2 2.x with only the first fields
constexpr std::uint32_t kOs2LongInfoHeaderBytes = 64;
constexpr std::uint32_t kInfoHeaderBytes = 40;  // the fields this reader uses; V4 has 108, V5 124
// Masks inside the header follow its first 40 bytes: red, green and blue from 52 bytes (V2), alpha
// as well from 56 (V3 and longer).
constexpr std::uint32_t kAlphaInHeaderBytes = 56;
constexpr std::size_t kMaskBytes = 4;
constexpr std::size_t kPaletteEntryBytes = 4;     // blue, green, red, reserved
constexpr std::size_t kOs2PaletteEntryBytes = 3;  // blue, green, red
constexpr std::uint32_t kMaxPaletteEntries = 256;
constexpr std::size_t kRowAlignment = 4;

// Compression codes. OS/2 2.x gives 3 and 4 other meanings.
constexpr std::uint32_t kCompressionNone = 0;
constexpr std::uint32_t kCompressionRle8 = 1;
constexpr std::uint32_t kCompressionRle4 = 2;
constexpr std::uint32_t kCompressionBitFields = 3;
constexpr std::uint32_t kCompressionJpeg = 4;
constexpr std::uint32_t kCompressionPng = 5;
constexpr std::uint32_t kCompressionAlphaBitFields = 6;
constexpr std::uint32_t kOs2CompressionHuffman = 3;
constexpr std::uint32_t kOs2CompressionRle24 = 4;

// 16-bit pixels without masks.
constexpr ComponentMasks kMasks555 = {0x7C00, 0x03E0, 0x001F, 0};

constexpr const char* kCompressedMessage =
    "[ERROR] This bitmap loader does not support compressed files (yet)\n";
constexpr const char* kBadDepthMessage = "[ERROR] bitmap loader does not support this bit depth\n";
constexpr const char* kOs2HeaderMessage =
    "[ERROR] The file %s has an OS/2 bitmap header which is unsupported\n";
constexpr const char* kShortHeaderMessage =
    "[ERROR] The file %s has a bitmap information header shorter than 40 bytes\n";
constexpr const char* kNegativeWidthMessage = "[ERROR] The file %s has a negative width\n";
constexpr const char* kLargePaletteMessage =
    "[ERROR] The file %s has a palette of more than 256 colours\n";
constexpr const char* kBadOffsetMessage =
    "[ERROR] The file %s places its pixel data inside its headers or palette\n";

// A load by content's own refusals.
constexpr const char* kJpegMessage =
    "[ERROR] The file %s holds an embedded JPEG picture, which is unsupported\n";
constexpr const char* kPngMessage =
    "[ERROR] The file %s holds an embedded PNG picture, which is unsupported\n";
constexpr const char* kHuffmanMessage =
    "[ERROR] The file %s is compressed with OS/2 Huffman coding, which is unsupported\n";
constexpr const char* kRle24Message =
    "[ERROR] The file %s is compressed with OS/2 24-bit run-length coding, which is unsupported\n";
constexpr const char* kUnknownCompressionMessage =
    "[ERROR] The file %s has a compression method the BMP format does not define\n";
constexpr const char* kUndefinedDepthMessage =
    "[ERROR] The file %s has a bit depth the BMP format does not define\n";
// A compression the depth cannot take is one this loader does not read, as the readers by name
// say of every compression.
constexpr const char* kCompressionDepthMessage = kCompressedMessage;
constexpr const char* kPaletteDepthMessage =
    "[ERROR] The file %s has more palette colours than its bit depth can index\n";
constexpr const char* kNoColourMaskMessage =
    "[ERROR] The file %s has bit-field masks that select no colour\n";
constexpr const char* kOverlappingMasksMessage =
    "[ERROR] The file %s has bit-field masks that overlap\n";
constexpr const char* kScatteredMaskMessage =
    "[ERROR] The file %s has a bit-field mask whose bits are not contiguous\n";
constexpr const char* kWideMaskMessage =
    "[ERROR] The file %s has a bit-field mask wider than its pixels\n";

// Which reader reads: the readers by name keep to the variants they have always read.
enum class BmpReading { kByName, kByContent };
enum class BmpHeaderKind { kWindows, kOs2v1, kOs2v2 };

struct BmpFileHeader {
  // offset 0: the letters B, M, checked before this header is read
  std::uint32_t fileBytes = 0;    // offset 2, not trusted: the file's real size is used
  std::uint16_t reserved1 = 0;    // offset 6
  std::uint16_t reserved2 = 0;    // offset 8
  std::uint32_t pixelOffset = 0;  // offset 10, from the start of the file
};

// Offsets are within the information header, which starts at file offset 14. The OS/2 1.x
// header holds only the size, then width, height, planes and depth as 16-bit fields.
struct BmpInfoHeader {
  std::uint32_t headerBytes = 0;       // offset 0
  std::int32_t width = 0;              // offset 4
  std::int32_t height = 0;             // offset 8, negative when the top row is stored first
  std::uint16_t planes = 0;            // offset 12
  std::uint16_t bitsPerPixel = 0;      // offset 14
  std::uint32_t compression = 0;       // offset 16
  std::uint32_t imageBytes = 0;        // offset 20
  std::int32_t xPixelsPerMetre = 0;    // offset 24
  std::int32_t yPixelsPerMetre = 0;    // offset 28
  std::uint32_t coloursUsed = 0;       // offset 32, 0 meaning all 2^bitsPerPixel
  std::uint32_t coloursImportant = 0;  // offset 36
  // offsets 40, 44, 48 and (56 bytes and longer) 52: red, green, blue and alpha masks
  ComponentMasks masks;
  BmpHeaderKind kind = BmpHeaderKind::kWindows;

  bool runLength() const {
    return compression == kCompressionRle8 || compression == kCompressionRle4;
  }
  bool bitFields() const {
    return kind == BmpHeaderKind::kWindows &&
           (compression == kCompressionBitFields || compression == kCompressionAlphaBitFields);
  }
  bool paletted() const { return bitsPerPixel <= 8; }
  std::size_t paletteEntryBytes() const {
    return kind == BmpHeaderKind::kOs2v1 ? kOs2PaletteEntryBytes : kPaletteEntryBytes;
  }
};

bool hasSignature(ByteCursor& in) {
  const unsigned char* b = in.take(2);
  return b && b[0] == 'B' && b[1] == 'M';
}

bool readBmpFileHeader(ByteCursor& in, BmpFileHeader* header) {
  const unsigned char* b = in.take(kFileHeaderBytes - 2);
  if (!b) return false;
  header->fileBytes = decodeLe32(b);
  header->reserved1 = decodeLe16(b + 4);
  header->reserved2 = decodeLe16(b + 6);
  header->pixelOffset = decodeLe32(b + 8);
  return true;
}

// The OS/2 1.x fields after the size: unsigned 16-bit width and height, rows bottom first.
const char* readOs2v1Fields(ByteCursor& in, BmpInfoHeader* header) {
  const unsigned char* b = in.take(kOs2InfoHeaderBytes - 4);
  if (!b) return kTruncatedMessage;
  header->kind = BmpHeaderKind::kOs2v1;
  header->width = decodeLe16(b);
  header->height = decodeLe16(b + 2);
  header->planes = decodeLe16(b + 4);
  header->bitsPerPixel = decodeLe16(b + 6);
  return nullptr;
}

// The first fields of an OS/2 2.x header cut to 16 bytes; what it leaves out is 0.
const char* readOs2ShortFields(ByteCursor& in, BmpInfoHeader* header) {
  const unsigned char* b = in.take(kOs2ShortInfoHeaderBytes - 4);
  if (!b) return kTruncatedMessage;
  header->kind = BmpHeaderKind::kOs2v2;
  header->width = decodeLeS32(b);
  header->height = decodeLeS32(b + 4);
  header->planes = decodeLe16(b + 8);
  header->bitsPerPixel = decodeLe16(b + 10);
  return nullptr;
}

const char* readWindowsFields(ByteCursor& in, BmpInfoHeader* header) {
  const unsigned char* b = in.take(kInfoHeaderBytes - 4);
  if (!b) return kTruncatedMessage;
  header->width = decodeLeS32(b);
  header->height = decodeLeS32(b + 4);
  header->planes = decodeLe16(b + 8);
  header->bitsPerPixel = decodeLe16(b + 10);
  header->compression = decodeLe32(b + 12);
  header->imageBytes = decodeLe32(b + 16);
  header->xPixelsPerMetre = decodeLeS32(b + 20);
  header->yPixelsPerMetre = decodeLeS32(b + 24);
  header->coloursUsed = decodeLe32(b + 28);
  header->coloursImportant = decodeLe32(b + 32);
  // OS/2 2.x shares the first 40 bytes; its last 24 hold no masks.
  if (header->headerBytes == kOs2LongInfoHeaderBytes) header->kind = BmpHeaderKind::kOs2v2;
  return nullptr;
}

// Reads the information header's fixed fields (the first 40 bytes of a Windows one); the cursor
// is left after them. Returns the message for a header this reader cannot read, or nullptr.
const char* readBmpInfoHeader(ByteCursor& in, BmpReading reading, BmpInfoHeader* header) {
  header->headerBytes = in.u32le();
  if (in.failed()) return kTruncatedMessage;
  const std::uint32_t size = header->headerBytes;
  if (reading == BmpReading::kByContent && size == kOs2InfoHeaderBytes) {
    return readOs2v1Fields(in, header);
  }
  if (reading == BmpReading::kByContent && size == kOs2ShortInfoHeaderBytes) {
    return readOs2ShortFields(in, header);
  }
  if (size == kOs2InfoHeaderBytes) return kOs2HeaderMessage;
  if (size < kInfoHeaderBytes) return kShortHeaderMessage;
  return readWindowsFields(in, header);
}

const char* validateSize(const BmpInfoHeader& header) {
  if (header.width == 0 || header.height == 0) return kZeroSizeMessage;
  if (header.width < 0) return kNegativeWidthMessage;
  // The row count of a top-down file must be representable as a delivered height.
  if (header.height == std::numeric_limits<std::int32_t>::min()) return kTooLargeMessage;
  return nullptr;
}

const char* validateBmpInfoHeader(const BmpInfoHeader& header) {
  if (header.compression != kCompressionNone) return kCompressedMessage;
  if (const char* message = validateSize(header)) return message;
  const std::uint16_t bits = header.bitsPerPixel;
  if (bits != 8 && bits != 24 && bits != 32) return kBadDepthMessage;
  if (bits == 8 && header.coloursUsed > kMaxPaletteEntries) return kLargePaletteMessage;
  return nullptr;
}

// Compressions whose codes mean one thing in a Windows header and another in an OS/2 2.x one.
const char* refuseCompression(const BmpInfoHeader& header) {
  const std::uint32_t code = header.compression;
  if (header.kind == BmpHeaderKind::kOs2v2) {
    if (code == kOs2CompressionHuffman) return kHuffmanMessage;
    if (code == kOs2CompressionRle24) return kRle24Message;
    if (code > kCompressionRle4) return kUnknownCompressionMessage;
  }
  if (code == kCompressionJpeg) return kJpegMessage;
  if (code == kCompressionPng) return kPngMessage;
  if (code > kCompressionAlphaBitFields) return kUnknownCompressionMessage;
  return nullptr;
}

bool isDefinedDepth(std::uint16_t bits) {
  constexpr std::uint16_t kDepths[] = {1, 2, 4, 8, 16, 24, 32};
  return std::find(std::begin(kDepths), std::end(kDepths), bits) != std::end(kDepths);
}

bool compressionFitsDepth(const BmpInfoHeader& header) {
  const std::uint16_t bits = header.bitsPerPixel;
  switch (header.compression) {
    case kCompressionRle8:
      return bits == 8;
    case kCompressionRle4:
      return bits == 4;
    case kCompressionBitFields:
    case kCompressionAlphaBitFields:
      return bits == 16 || bits == 24 || bits == 32;
    default:
      return true;
  }
}

const char* validateContentHeader(const BmpInfoHeader& header) {
  if (const char* message = refuseCompression(header)) return message;
  if (const char* message = validateSize(header)) return message;
  const std::uint16_t bits = header.bitsPerPixel;
  if (!isDefinedDepth(bits)) return kUndefinedDepthMessage;
  if (!compressionFitsDepth(header)) return kCompressionDepthMessage;
  if (header.paletted() && header.coloursUsed > kMaxPaletteEntries) return kLargePaletteMessage;
  if (header.paletted() && header.coloursUsed > (1u << bits)) return kPaletteDepthMessage;
  return nullptr;
}

bool isOneRun(std::uint32_t mask) {
  if (mask == 0) return true;
  while ((mask & 1u) == 0) mask >>= 1;
  return (mask & (mask + 1)) == 0;
}

// Masks the conversion can read as components: some colour, no shared bits, each one run of
// bits, none outside the pixel's word.
const char* validateMasks(const ComponentMasks& masks, std::uint16_t bitsPerPixel) {
  const std::uint32_t each[4] = {masks.red, masks.green, masks.blue, masks.alpha};
  if ((masks.red | masks.green | masks.blue) == 0) return kNoColourMaskMessage;
  std::uint32_t seen = 0;
  for (const std::uint32_t mask : each) {
    if ((seen & mask) != 0) return kOverlappingMasksMessage;
    if (!isOneRun(mask)) return kScatteredMaskMessage;
    seen |= mask;
  }
  if (bitsPerPixel < 32 && (seen >> bitsPerPixel) != 0) return kWideMaskMessage;
  return nullptr;
}

// The stored layout of 24- and 32-bit pixels.
StoredLayout storedTrueColour(std::uint16_t bitsPerPixel) {
  StoredLayout stored;
  stored.order = StoredOrder::kBgr;
  stored.components = bitsPerPixel / 8u;
  return stored;
}

// Masks that select the bytes of blue, green, red (and alpha) in that order: the plain layout.
bool isByteOrderBgr(const ComponentMasks& masks, std::uint16_t bitsPerPixel) {
  const bool bgr = masks.red == 0xFF0000 && masks.green == 0xFF00 && masks.blue == 0xFF;
  return bgr && ((bitsPerPixel == 24 && masks.alpha == 0) ||
                 (bitsPerPixel == 32 && masks.alpha == 0xFF000000u));
}

// Masks that only name the plain byte layout take its kernels, which are faster than unpacking.
StoredLayout storedMasked(const ComponentMasks& masks, std::uint16_t bitsPerPixel) {
  if (isByteOrderBgr(masks, bitsPerPixel)) return storedTrueColour(bitsPerPixel);
  StoredLayout stored;
  stored.order = StoredOrder::kMasked;
  stored.maskedBytes = bitsPerPixel / 8u;
  stored.masks = masks;
  stored.components = masks.alpha != 0 ? 4 : 3;
  return stored;
}

// A palette of `count` stored entries (blue, green, red and, but in OS/2 1.x files, a reserved
// byte) for indices of `indexBits`, or nothing when it is the grey ramp, whose indices are
// delivered as they are. Entries past a short palette are black, so any index is safe to look up.
StoredLayout storedPalette(const unsigned char* palette, std::size_t count, std::size_t entryBytes,
                           unsigned indexBits) {
  StoredLayout stored;
  if (count == kMaxPaletteEntries && isGreyRamp(palette, entryBytes, 2, 1, 0)) {
    return stored;
  }
  stored.order = indexBits < 8 ? StoredOrder::kPackedIndices : StoredOrder::kIndexed;
  stored.indexBits = indexBits;
  stored.components = 3;
  stored.palette = palette;
  stored.paletteEntries = count;
  stored.paletteStride = entryBytes;
  stored.paletteBgr = true;
  stored.missingAreBlack = true;
  return stored;
}

// The stored layout of the pixel rows.
struct RowLayout {
  std::size_t width = 0;
  std::size_t rows = 0;
  std::size_t storedRowBytes = 0;  // without the padding
  std::size_t padding = 0;
  bool topFirst = false;
  // Whether the rows' pixels follow each other with no padding and no spare bits between rows.
  bool contiguous = false;

  // The last row's padding is not required: some writers leave it off the end of the file.
  std::uint64_t minimumDataBytes() const {
    return static_cast<std::uint64_t>(storedRowBytes + padding) * (rows - 1) + storedRowBytes;
  }
};

// Rows without padding lie back to back in the file as in the result, so those that keep their
// pixel size are read straight into it and converted in place.
bool readUnpaddedRows(ByteCursor& in, const RowPlacement& rows, PixelConversion& conversion) {
  const std::size_t pixelBytes = conversion.storedBytes();
  return readStoredRows(in, rows,
                        [&conversion, pixelBytes](const unsigned char* source,
                                                  unsigned char* destination, std::size_t bytes) {
                          conversion.convert(source, destination, bytes / pixelBytes);
                        });
}

bool readRows(ByteCursor& in, const RowLayout& layout, PixelConversion& conversion,
              const DeliveredLayout& delivered, unsigned char* pixels) {
  const RowPlacement rows(pixels, layout.width, conversion.deliveredBytes(), layout.rows,
                          layout.topFirst, false, delivered.topRowFirst);
  if (layout.padding == 0 && conversion.convertsInPlace()) {
    return readUnpaddedRows(in, rows, conversion);
  }
  if (layout.padding == 0 && conversion.addsAlphaToBgr()) {
    return readRowsAddingAlpha(in, rows, conversion);
  }
  // Unpadded rows that keep their order are one run of pixels in the file and in the result,
  // taken in pieces as large as the block rather than a row at a time.
  if (layout.contiguous && rows.keepsStoredOrder()) {
    return convertStoredPixels(in, conversion, layout.width * layout.rows, pixels);
  }
  for (std::size_t k = 0; k < layout.rows; ++k) {
    if (!convertStoredPixels(in, conversion, layout.width, rows.fileRow(k))) return false;
    if (k + 1 < layout.rows && !in.skip(layout.padding)) return false;
  }
  return true;
}

// The fourth byte of a 32-bit file that is 0 everywhere is the format's reserved byte, not a
// picture that is transparent throughout: delivered alpha (the last of 2 or 4 components)
// becomes 255.
void makeOpaque(unsigned char* pixels, std::size_t pixelCount, std::size_t components) {
  if (components != 2 && components != 4) return;
  for (std::size_t i = 0; i < pixelCount; ++i) pixels[i * components + components - 1] = 255;
}

// The masks of a bit-field file, which start right after the 40 bytes read, inside a longer
// header or after a 40-byte one; `*dataStart` moves past those outside the header.
const char* readMasks(ByteCursor& in, BmpInfoHeader* header, std::uint64_t* dataStart) {
  const bool withAlpha = header->compression == kCompressionAlphaBitFields ||
                         header->headerBytes >= kAlphaInHeaderBytes;
  const std::size_t count = withAlpha ? 4 : 3;
  const unsigned char* b = in.take(count * kMaskBytes);
  if (!b) return kTruncatedMessage;
  header->masks.red = decodeLe32(b);
  header->masks.green = decodeLe32(b + 4);
  header->masks.blue = decodeLe32(b + 8);
  header->masks.alpha = withAlpha ? decodeLe32(b + 12) : 0;
  *dataStart =
      std::max<std::uint64_t>(*dataStart, kFileHeaderBytes + kInfoHeaderBytes + count * kMaskBytes);
  return validateMasks(header->masks, header->bitsPerPixel);
}

// How many palette entries the file stores: the header's count, all the depth allows when it
// says 0, and for OS/2 1.x, which has no count, as many as fit before the pixels.
std::size_t paletteEntries(const BmpInfoHeader& header, const BmpFileHeader& fileHeader,
                           std::uint64_t dataStart) {
  const std::size_t allowed = std::size_t{1} << header.bitsPerPixel;
  if (header.kind != BmpHeaderKind::kOs2v1) {
    return header.coloursUsed == 0 ? allowed : header.coloursUsed;
  }
  const std::uint64_t room =
      fileHeader.pixelOffset > dataStart ? fileHeader.pixelOffset - dataStart : 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(allowed, room / kOs2PaletteEntryBytes));
}

// Reads the palette, which starts where the header says the header ends (not after the 40 bytes
// read), and builds the conversion at once: the palette is read out of the input's window,
// which the next read may replace. `*dataStart` moves past it.
const char* readPaletteInto(ByteCursor& in, const BmpInfoHeader& header,
                            const BmpFileHeader& fileHeader, const DeliveredLayout& delivered,
                            PixelConversion* conversion, std::uint64_t* dataStart) {
  const std::size_t entries = paletteEntries(header, fileHeader, *dataStart);
  if (entries == 0) return kBadOffsetMessage;
  const std::size_t paletteBytes = entries * header.paletteEntryBytes();
  if (!in.seek(*dataStart)) return kTruncatedMessage;
  const unsigned char* palette = in.take(paletteBytes);
  if (!palette) return kTruncatedMessage;
  // Run-length rows are expanded to one index a byte before they are converted.
  const unsigned indexBits = header.runLength() ? 8 : header.bitsPerPixel;
  if (!conversion->build(storedPalette(palette, entries, header.paletteEntryBytes(), indexBits),
                         delivered)) {
    return kUnconvertibleMessage;
  }
  *dataStart += paletteBytes;
  return nullptr;
}

// Builds the conversion from the masks, the palette or the depth; `*dataStart` receives the
// file offset just past the headers, any masks and any palette.
const char* readPixelFormat(ByteCursor& in, BmpInfoHeader* header, const BmpFileHeader& fileHeader,
                            const DeliveredLayout& delivered, PixelConversion* conversion,
                            std::uint64_t* dataStart) {
  *dataStart = std::uint64_t{kFileHeaderBytes} + header->headerBytes;
  if (header->paletted()) {
    return readPaletteInto(in, *header, fileHeader, delivered, conversion, dataStart);
  }
  StoredLayout stored = storedTrueColour(header->bitsPerPixel);
  if (header->bitFields()) {
    if (const char* message = readMasks(in, header, dataStart)) return message;
    stored = storedMasked(header->masks, header->bitsPerPixel);
  } else if (header->bitsPerPixel == 16) {
    header->masks = kMasks555;
    stored = storedMasked(kMasks555, 16);
  }
  return conversion->build(stored, delivered) ? nullptr : kUnconvertibleMessage;
}

RowLayout layOutRows(const BmpInfoHeader& header, const PixelConversion& conversion) {
  RowLayout layout;
  layout.width = static_cast<std::size_t>(header.width);
  layout.rows = static_cast<std::size_t>(std::abs(std::int64_t{header.height}));
  layout.storedRowBytes = conversion.storedBytesFor(layout.width);
  layout.padding = (kRowAlignment - layout.storedRowBytes % kRowAlignment) % kRowAlignment;
  layout.topFirst = header.height < 0;
  layout.contiguous =
      layout.padding == 0 && conversion.pixelsIn(layout.storedRowBytes) == layout.width;
  return layout;
}

// What the headers and palette say about the image, once every check a load makes before it
// allocates the image has passed; the cursor is then at the first pixel row.
struct BmpLayout {
  BmpInfoHeader header;
  PixelConversion conversion;
  RowLayout rows;
  std::size_t imageBytes = 0;
  std::size_t paletteEntries = 0;
};

// Everything after the headers have been found readable: palette, size and file-length checks.
// Run-length rows have no least length: an end-of-picture code ends any picture in two bytes.
const char* readBmpRowLayout(ByteCursor& in, const BmpFileHeader& fileHeader,
                             const DeliveredLayout& delivered, BmpLayout* layout) {
  BmpInfoHeader& header = layout->header;
  std::uint64_t dataStart = 0;
  if (const char* message =
          readPixelFormat(in, &header, fileHeader, delivered, &layout->conversion, &dataStart)) {
    return message;
  }
  if (header.paletted()) {
    const std::uint64_t paletteStart = std::uint64_t{kFileHeaderBytes} + header.headerBytes;
    layout->paletteEntries =
        static_cast<std::size_t>((dataStart - paletteStart) / header.paletteEntryBytes());
  }
  if (!checkedImageSize(header.width, std::abs(std::int64_t{header.height}),
                        static_cast<std::int64_t>(layout->conversion.deliveredBytes()),
                        &layout->imageBytes)) {
    return kTooLargeMessage;
  }
  if (fileHeader.pixelOffset < dataStart) return kBadOffsetMessage;
  layout->rows = layOutRows(header, layout->conversion);
  const std::uint64_t least = header.runLength() ? 0 : layout->rows.minimumDataBytes();
  // Rows start where the file header says: writers may put colour-profile data or alignment
  // between the palette and the pixels. A file too short for its rows is refused before the
  // allocation it could otherwise demand.
  if (!in.seek(fileHeader.pixelOffset) || in.remaining() < least) return kTruncatedMessage;
  return nullptr;
}

const char* readBmpLayout(ByteCursor& in, BmpReading reading, const DeliveredLayout& delivered,
                          ImageShape* shape, BmpLayout* layout) {
  if (!hasSignature(in)) return kSilentRefusal;
  BmpFileHeader fileHeader;
  BmpInfoHeader& header = layout->header;
  if (!readBmpFileHeader(in, &fileHeader)) return kTruncatedMessage;
  if (const char* message = readBmpInfoHeader(in, reading, &header)) return message;
  const char* invalid = reading == BmpReading::kByName ? validateBmpInfoHeader(header)
                                                       : validateContentHeader(header);
  if (invalid) return invalid;
  shape->setSize(header.width, std::abs(header.height));
  if (const char* message = readBmpRowLayout(in, fileHeader, delivered, layout)) return message;
  shape->components = static_cast<int>(layout->conversion.deliveredBytes());
  return nullptr;
}

unsigned maskBits(std::uint32_t mask) {
  unsigned count = 0;
  for (; mask != 0; mask &= mask - 1) ++count;
  return count;
}

// One line for a probe: the information header's size, the depth and compression, the palette
// or masks, the row order.
void describeBmp(const BmpLayout& layout, char* variant) {
  const BmpInfoHeader& header = layout.header;
  const char* order = header.height < 0 ? "top-down" : "bottom-up";
  const char* coding = header.runLength() ? " run-length" : "";
  const unsigned size = header.headerBytes;
  const unsigned bits = header.bitsPerPixel;
  const ComponentMasks& m = header.masks;
  const bool masked = (m.red | m.green | m.blue) != 0;
  if (header.paletted()) {
    std::snprintf(variant, kVariantBytes, "header %u, %u-bit%s, %u palette entries, %s", size, bits,
                  coding, static_cast<unsigned>(layout.paletteEntries), order);
  } else if (masked && m.alpha != 0) {
    std::snprintf(variant, kVariantBytes, "header %u, %u-bit, masks %u-%u-%u-%u, %s", size, bits,
                  maskBits(m.red), maskBits(m.green), maskBits(m.blue), maskBits(m.alpha), order);
  } else if (masked) {
    std::snprintf(variant, kVariantBytes, "header %u, %u-bit, masks %u-%u-%u, %s", size, bits,
                  maskBits(m.red), maskBits(m.green), maskBits(m.blue), order);
  } else {
    std::snprintf(variant, kVariantBytes, "header %u, %u-bit, no palette, %s", size, bits, order);
  }
}

const char* probeAs(BmpReading reading, ByteCursor& in, const DeliveredLayout& delivered,
                    ImageShape* shape) {
  BmpLayout layout;
  const char* message = readBmpLayout(in, reading, delivered, shape, &layout);
  if (!message && shape->variant) describeBmp(layout, shape->variant);
  return message;
}

const char* readPixels(ByteCursor& in, BmpLayout& layout, const DeliveredLayout& delivered,
                       unsigned char* pixels) {
  if (!layout.header.runLength()) {
    return readRows(in, layout.rows, layout.conversion, delivered, pixels) ? nullptr
                                                                           : kTruncatedMessage;
  }
  const RowPlacement rows(pixels, layout.rows.width, layout.conversion.deliveredBytes(),
                          layout.rows.rows, layout.rows.topFirst, false, delivered.topRowFirst);
  const bool fourBit = layout.header.compression == kCompressionRle4;
  switch (expandBmpRuns(in, rows, layout.conversion, fourBit)) {
    case RunResult::kComplete:
      return nullptr;
    case RunResult::kNoMemory:
      return kNoMemoryMessage;
    default:
      return kTruncatedMessage;
  }
}

// Alpha that is 0 in every pixel stands for none: the 32-bit reserved byte, or an alpha mask
// a writer filled in without storing alpha.
bool mayLackAlpha(const BmpLayout& layout) {
  return layout.conversion.masked() ? layout.header.masks.alpha != 0
                                    : layout.header.bitsPerPixel == 32;
}

const char* decodeAs(BmpReading reading, ByteCursor& in, const DeliveredLayout& delivered,
                     DecodedImage* image) {
  BmpLayout layout;
  if (const char* message = readBmpLayout(in, reading, delivered, &image->shape, &layout)) {
    return message;
  }
  PixelBuffer result = allocatePixels(layout.imageBytes);
  if (!result) return kNoMemoryMessage;
  if (const char* message = readPixels(in, layout, delivered, result.get())) return message;
  if (mayLackAlpha(layout) && !layout.conversion.sawAlpha()) {
    makeOpaque(result.get(), layout.rows.width * layout.rows.rows,
               layout.conversion.deliveredBytes());
  }
  image->pixels = std::move(result);
  return nullptr;
}

}  // namespace

const char* probeBmp(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape) {
  return probeAs(BmpReading::kByName, in, delivered, shape);
}

const char* decodeBmp(ByteCursor& in, const DeliveredLayout& delivered, DecodedImage* image) {
  return decodeAs(BmpReading::kByName, in, delivered, image);
}

const char* probeBmpContent(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape) {
  return probeAs(BmpReading::kByContent, in, delivered, shape);
}

const char* decodeBmpContent(ByteCursor& in, const DeliveredLayout& delivered,
                             DecodedImage* image) {
  return decodeAs(BmpReading::kByContent, in, delivered, image);
}

}  // namespace glimmerpane

int loadBMP(const char* path, unsigned char** pixels, int* width, int* height, int* components) {
  return glimmerpane::runFileReader(&glimmerpane::decodeBmp, path, pixels, width, height,
                                    components);
}

int loadBMPFromMemory(const void* data, std::size_t size, const char* name, unsigned char** pixels,
                      int* width, int* height, int* components) {
  return glimmerpane::runMemoryReader(&glimmerpane::decodeBmp, data, size, name, pixels, width,
                                      height, components);
}
