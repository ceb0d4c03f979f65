// SPDX-License-Identifier: MIT
// BMP reader.
//
// Supported: uncompressed (compression 0) Windows bitmaps of 8 bits per pixel with a palette of
// up to 256 entries, and of 24 and 32 bits per pixel; information headers of 40 bytes or longer
// (the 108- and 124-byte versions and any other that starts with the same 40 bytes); rows stored
// bottom row first (positive height) or top row first (negative height); any gap between the
// headers and the pixel data.
// Refused with a message: every non-zero compression (run-length and bit-field masks alike),
// other bit depths, the 12-byte OS/2 header and any other header shorter than 40 bytes, a zero
// width or height, a negative width, a palette of more than 256 entries, a pixel-data offset
// that points into the headers or palette, and a file that ends before its last pixel.
// Refused silently: a file that does not start with the letters B, M (its failure reason says
// so).
// Delivered: the picture's bottom row first. An 8-bit file whose palette is the 256-entry grey
// ramp gives one component (its indices); any other palette is expanded to red-green-blue, and
// an index past a short palette gives black. 24-bit gives red-green-blue. 32-bit gives
// red-green-blue-alpha from the fourth byte, unless that byte is 0 in every pixel: then it is
// the unused reserved byte most writers leave at 0, and alpha is delivered as 255.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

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
constexpr std::uint32_t kInfoHeaderBytes = 40;  // the fields this reader uses; V4 has 108, V5 124
constexpr std::size_t kPaletteEntryBytes = 4;   // blue, green, red, reserved
constexpr std::uint32_t kMaxPaletteEntries = 256;
constexpr std::uint32_t kCompressionNone = 0;
constexpr std::size_t kRowAlignment = 4;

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

struct BmpFileHeader {
  // offset 0: the letters B, M, checked before this header is read
  std::uint32_t fileBytes = 0;    // offset 2, not trusted: the file's real size is used
  std::uint16_t reserved1 = 0;    // offset 6
  std::uint16_t reserved2 = 0;    // offset 8
  std::uint32_t pixelOffset = 0;  // offset 10, from the start of the file
};

// Offsets are within the information header, which starts at file offset 14.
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

// Reads the first 40 bytes of the information header; the cursor is left after them. Returns the
// message for a header this reader cannot read, or nullptr.
const char* readBmpInfoHeader(ByteCursor& in, BmpInfoHeader* header) {
  header->headerBytes = in.u32le();
  if (in.failed()) return kTruncatedMessage;
  if (header->headerBytes == kOs2InfoHeaderBytes) return kOs2HeaderMessage;
  if (header->headerBytes < kInfoHeaderBytes) return kShortHeaderMessage;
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
  return nullptr;
}

const char* validateBmpInfoHeader(const BmpInfoHeader& header) {
  if (header.compression != kCompressionNone) return kCompressedMessage;
  if (header.width == 0 || header.height == 0) return kZeroSizeMessage;
  if (header.width < 0) return kNegativeWidthMessage;
  // The row count of a top-down file must be representable as a delivered height.
  if (header.height == std::numeric_limits<std::int32_t>::min()) return kTooLargeMessage;
  const std::uint16_t bits = header.bitsPerPixel;
  if (bits != 8 && bits != 24 && bits != 32) return kBadDepthMessage;
  if (bits == 8 && header.coloursUsed > kMaxPaletteEntries) return kLargePaletteMessage;
  return nullptr;
}

// The stored layout of 24- and 32-bit pixels.
StoredLayout storedTrueColour(std::uint16_t bitsPerPixel) {
  StoredLayout stored;
  stored.order = StoredOrder::kBgr;
  stored.components = bitsPerPixel / 8u;
  return stored;
}

// An 8-bit file's palette of `count` stored entries (blue, green, red, reserved), or nothing
// when it is the grey ramp, whose indices are delivered as they are. Entries past a short
// palette are black, so any index is safe to look up.
StoredLayout storedPalette(const unsigned char* palette, std::size_t count) {
  StoredLayout stored;
  if (count == kMaxPaletteEntries && isGreyRamp(palette, kPaletteEntryBytes, 2, 1, 0)) {
    return stored;
  }
  stored.order = StoredOrder::kIndexed;
  stored.components = 3;
  stored.palette = palette;
  stored.paletteEntries = count;
  stored.paletteStride = kPaletteEntryBytes;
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
  if (layout.padding == 0 && rows.keepsStoredOrder()) {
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

// Reads the palette of an 8-bit file, which starts where the header says the header ends (not
// after the 40 bytes read), and builds the conversion at once: the palette is read out of the
// input's window, which the next read may replace. `*dataStart` receives the file offset just
// past the headers and any palette.
const char* readPalette(ByteCursor& in, const BmpInfoHeader& header,
                        const DeliveredLayout& delivered, PixelConversion* conversion,
                        std::uint64_t* dataStart) {
  *dataStart = std::uint64_t{kFileHeaderBytes} + header.headerBytes;
  if (header.bitsPerPixel != 8) {
    return conversion->build(storedTrueColour(header.bitsPerPixel), delivered)
               ? nullptr
               : kUnconvertibleMessage;
  }
  const std::size_t entries = header.coloursUsed == 0 ? kMaxPaletteEntries : header.coloursUsed;
  const std::size_t paletteBytes = entries * kPaletteEntryBytes;
  if (!in.seek(*dataStart)) return kTruncatedMessage;
  const unsigned char* palette = in.take(paletteBytes);
  if (!palette) return kTruncatedMessage;
  if (!conversion->build(storedPalette(palette, entries), delivered)) {
    return kUnconvertibleMessage;
  }
  *dataStart += paletteBytes;
  return nullptr;
}

RowLayout layOutRows(const BmpInfoHeader& header, const PixelConversion& conversion) {
  RowLayout layout;
  layout.width = static_cast<std::size_t>(header.width);
  layout.rows = static_cast<std::size_t>(std::abs(std::int64_t{header.height}));
  layout.storedRowBytes = layout.width * conversion.storedBytes();
  layout.padding = (kRowAlignment - layout.storedRowBytes % kRowAlignment) % kRowAlignment;
  layout.topFirst = header.height < 0;
  return layout;
}

// What the headers and palette say about the image, once every check a load makes before it
// allocates the image has passed; the cursor is then at the first pixel row.
struct BmpLayout {
  BmpInfoHeader header;
  PixelConversion conversion;
  RowLayout rows;
  std::size_t imageBytes = 0;
};

// Everything after the headers have been found readable: palette, size and file-length checks.
const char* readBmpRowLayout(ByteCursor& in, const BmpFileHeader& fileHeader,
                             const DeliveredLayout& delivered, BmpLayout* layout) {
  const BmpInfoHeader& header = layout->header;
  std::uint64_t dataStart = 0;
  if (const char* message = readPalette(in, header, delivered, &layout->conversion, &dataStart)) {
    return message;
  }
  if (!checkedImageSize(header.width, std::abs(std::int64_t{header.height}),
                        static_cast<std::int64_t>(layout->conversion.deliveredBytes()),
                        &layout->imageBytes)) {
    return kTooLargeMessage;
  }
  if (fileHeader.pixelOffset < dataStart) return kBadOffsetMessage;
  layout->rows = layOutRows(header, layout->conversion);
  // Rows start where the file header says: writers may put colour-profile data or alignment
  // between the palette and the pixels. A file too short for its rows is refused before the
  // allocation it could otherwise demand.
  if (!in.seek(fileHeader.pixelOffset) || in.remaining() < layout->rows.minimumDataBytes()) {
    return kTruncatedMessage;
  }
  return nullptr;
}

const char* readBmpLayout(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape,
                          BmpLayout* layout) {
  if (!hasSignature(in)) return kSilentRefusal;
  BmpFileHeader fileHeader;
  BmpInfoHeader& header = layout->header;
  if (!readBmpFileHeader(in, &fileHeader)) return kTruncatedMessage;
  if (const char* message = readBmpInfoHeader(in, &header)) return message;
  if (const char* message = validateBmpInfoHeader(header)) return message;
  shape->setSize(header.width, std::abs(header.height));
  if (const char* message = readBmpRowLayout(in, fileHeader, delivered, layout)) return message;
  shape->components = static_cast<int>(layout->conversion.deliveredBytes());
  return nullptr;
}

// One line for a probe: the information header's size, the depth, the palette, the row order.
void describeBmp(const BmpInfoHeader& header, char* variant) {
  const char* order = header.height < 0 ? "top-down" : "bottom-up";
  if (header.bitsPerPixel == 8) {
    const std::uint32_t entries = header.coloursUsed == 0 ? kMaxPaletteEntries : header.coloursUsed;
    std::snprintf(variant, kVariantBytes, "header %u, 8-bit, %u palette entries, %s",
                  unsigned{header.headerBytes}, unsigned{entries}, order);
  } else {
    std::snprintf(variant, kVariantBytes, "header %u, %u-bit, no palette, %s",
                  unsigned{header.headerBytes}, unsigned{header.bitsPerPixel}, order);
  }
}

}  // namespace

const char* probeBmp(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape) {
  BmpLayout layout;
  const char* message = readBmpLayout(in, delivered, shape, &layout);
  if (!message && shape->variant) describeBmp(layout.header, shape->variant);
  return message;
}

const char* decodeBmp(ByteCursor& in, const DeliveredLayout& delivered, DecodedImage* image) {
  BmpLayout layout;
  if (const char* message = readBmpLayout(in, delivered, &image->shape, &layout)) return message;
  PixelBuffer result = allocatePixels(layout.imageBytes);
  if (!result) return kNoMemoryMessage;
  if (!readRows(in, layout.rows, layout.conversion, delivered, result.get())) {
    return kTruncatedMessage;
  }
  if (layout.header.bitsPerPixel == 32 && !layout.conversion.sawAlpha()) {
    makeOpaque(result.get(), layout.rows.width * layout.rows.rows,
               layout.conversion.deliveredBytes());
  }
  image->pixels = std::move(result);
  return nullptr;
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
