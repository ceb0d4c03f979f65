// SPDX-License-Identifier: MIT
// TGA reader.
//
// Supported: image types 1 (colour-mapped), 2 (true-colour), 9 (run-length colour-mapped) and
// 10 (run-length true-colour); pixel depths of 8, 16, 24 and 32 bits for true-colour images;
// colour maps of 8-, 16-, 24- and 32-bit entries indexed by 8-bit pixels, where a pixel's index
// counts from the map's first-entry index; all four origins (descriptor bit 5: rows stored top
// first; bit 4: pixels stored right to left).
// Refused with a message: every other image type, a colour-mapped type whose colour-map type is
// not 1 (no map present), other depths and entry sizes, a zero width or height, an index outside
// the stored map, and a file that ends before its last pixel.
// Delivered: the picture's bottom row first, red-green-blue(-alpha) for 3- and 4-byte pixels,
// 1- and 2-byte pixels as stored.
//
// A load by content reads more (the readers by name keep refusing these, with their messages):
// - types 3 and 11, grey: 8 bits as one component, 16 bits as grey and alpha;
// - true colour of 15 and 16 bits, 5-5-5 with red highest, as red-green-blue, or as
//   red-green-blue-alpha with the top bit as alpha when a 16-bit pixel's descriptor declares
//   one alpha bit;
// - colour-map entries of 15 and 16 bits, 5-5-5 as red-green-blue (their top bit is not alpha);
// - colour maps indexed by 16-bit pixels, little-endian, counted from the first-entry index.
// Each 5-bit component becomes round(v * 255 / 31).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "image/image_readers.h"
#include "image/pixel_conversion.h"
#include "image/reader_messages.h"
#include "image/reader_runner.h"
#include "image/row_placement.h"
#include "image/tga_packets.h"

namespace glimmerpane {
namespace {

constexpr std::size_t kHeaderBytes = 18;
constexpr std::uint8_t kTypeColourMapped = 1;
constexpr std::uint8_t kTypeTrueColour = 2;
constexpr std::uint8_t kTypeRleColourMapped = 9;
constexpr std::uint8_t kTypeRleTrueColour = 10;
constexpr std::uint8_t kTypeGrey = 3;
constexpr std::uint8_t kTypeRleGrey = 11;
constexpr std::uint8_t kDescriptorTopOrigin = 0x20;
constexpr std::uint8_t kDescriptorRightToLeft = 0x10;
constexpr std::size_t kMaxPacketPixels = 128;

constexpr const char* kBadDepthMessage =
    "[ERROR] The file %s has a pixel depth or colour-map entry size that is unsupported\n";
constexpr const char* kBadIndexMessage =
    "[ERROR] The file %s uses a colour-map index outside its colour map\n";

struct RejectedType {
  std::uint8_t type;
  const char* message;
};

constexpr RejectedType kRejectedTypes[] = {
    {0, "[ERROR] The file %s contains no image data\n"},
    {3, "[ERROR] The file %s contains black & white data which is unsupported\n"},
    {11, "[ERROR] The file %s contains compressed black & white data which is unsupported\n"},
    {32, "[ERROR] The file %s contains compressed color map data which is un-supported\n"},
    {33,
     "[ERROR] The file %s contains compressed color map data which is un-supported (4pass quad "
     "tree process)\n"},
};
constexpr const char* kInvalidTypeMessage = "[ERROR] The file %s does not appear to be valid\n";
constexpr const char* kNoColourMapMessage =
    "[ERROR] The file %s is colour-mapped but has no colour map\n";
constexpr std::uint8_t kColourMapPresent = 1;

// 5-5-5 words, red in the highest bits; the top bit is alpha where it counts as such.
constexpr ComponentMasks kMasks555{0x7C00, 0x03E0, 0x001F, 0};
constexpr std::uint32_t kTopBitAlpha = 0x8000;
constexpr std::uint8_t kDescriptorAlphaBits = 0x0F;

// The readers by name keep refusing what a load by content reads besides.
enum class TgaReading { kByName, kByContent };

struct TgaHeader {
  std::uint8_t idLength = 0;            // offset 0
  std::uint8_t colourMapType = 0;       // offset 1
  std::uint8_t imageType = 0;           // offset 2
  std::uint16_t colourMapFirst = 0;     // offset 3
  std::uint16_t colourMapLength = 0;    // offset 5
  std::uint8_t colourMapEntryBits = 0;  // offset 7
  std::uint16_t xOrigin = 0;            // offset 8
  std::uint16_t yOrigin = 0;            // offset 10
  std::uint16_t width = 0;              // offset 12
  std::uint16_t height = 0;             // offset 14
  std::uint8_t pixelDepth = 0;          // offset 16
  std::uint8_t descriptor = 0;          // offset 17
};

bool readTgaHeader(ByteCursor& in, TgaHeader* header) {
  const unsigned char* b = in.take(kHeaderBytes);
  if (!b) return false;
  header->idLength = b[0];
  header->colourMapType = b[1];
  header->imageType = b[2];
  header->colourMapFirst = decodeLe16(b + 3);
  header->colourMapLength = decodeLe16(b + 5);
  header->colourMapEntryBits = b[7];
  header->xOrigin = decodeLe16(b + 8);
  header->yOrigin = decodeLe16(b + 10);
  header->width = decodeLe16(b + 12);
  header->height = decodeLe16(b + 14);
  header->pixelDepth = b[16];
  header->descriptor = b[17];
  return true;
}

bool isColourMapped(std::uint8_t type) {
  return type == kTypeColourMapped || type == kTypeRleColourMapped;
}

bool isGrey(std::uint8_t type) {
  return type == kTypeGrey || type == kTypeRleGrey;
}

bool isRunLength(std::uint8_t type) {
  return type == kTypeRleColourMapped || type == kTypeRleTrueColour || type == kTypeRleGrey;
}

const char* rejectedTypeMessage(std::uint8_t type) {
  for (const RejectedType& rejected : kRejectedTypes) {
    if (rejected.type == type) return rejected.message;
  }
  return kInvalidTypeMessage;
}

const char* messageForUnsupportedType(std::uint8_t type, TgaReading reading) {
  if (type == kTypeColourMapped || type == kTypeTrueColour || type == kTypeRleColourMapped ||
      type == kTypeRleTrueColour) {
    return nullptr;
  }
  if (reading == TgaReading::kByContent && isGrey(type)) return nullptr;
  return rejectedTypeMessage(type);
}

// 1 to 4 bytes for the depths this reader decodes, 0 for any other.
std::size_t bytesForDepth(std::uint8_t bits) {
  return (bits == 8 || bits == 16 || bits == 24 || bits == 32) ? bits / 8u : 0;
}

// 15 bits are stored in two bytes like 16, their top bit unused.
std::size_t bytesForDepth(std::uint8_t bits, TgaReading reading) {
  if (reading == TgaReading::kByContent && bits == 15) return 2;
  return bytesForDepth(bits);
}

// Bytes of a colour-map index: 8 bits, and 16 in a load by content (other loaders read them); 0 for
// any other depth.
std::size_t bytesForIndex(std::uint8_t bits, TgaReading reading) {
  if (bits == 8) return 1;
  return reading == TgaReading::kByContent && bits == 16 ? 2 : 0;
}

// Where a load by content reads two-byte colour as 5-5-5: true colour and colour-map entries.
bool isFiveFiveFive(std::uint8_t bits, TgaReading reading) {
  return reading == TgaReading::kByContent && (bits == 15 || bits == 16);
}

// True colour of 3 and 4 bytes is stored blue-green-red(-alpha); 1 and 2 bytes are delivered
// as stored.
StoredLayout storedTrueColour(std::size_t pixelBytes) {
  StoredLayout stored;
  stored.order = pixelBytes >= 3 ? StoredOrder::kBgr : StoredOrder::kDelivered;
  stored.components = pixelBytes;
  return stored;
}

// Only a 16-bit pixel has a bit to spare for alpha, and only one declared alpha bit makes it
// alpha: the loaders that read it go by the descriptor, and files that declare none
// leave the bit at 0, which would make every pixel transparent.
StoredLayout storedFiveFiveFive(std::uint8_t depth, std::uint8_t descriptor) {
  StoredLayout stored;
  stored.order = StoredOrder::kMasked;
  stored.maskedBytes = 2;
  stored.masks = kMasks555;
  if (depth == 16 && (descriptor & kDescriptorAlphaBits) == 1) stored.masks.alpha = kTopBitAlpha;
  stored.components = stored.masks.alpha != 0 ? 4 : 3;
  return stored;
}

// Uncompressed rows straight into the result, where the conversion keeps the pixel size: read
// whole and converted in place (see readStoredRows).
bool readRowsInPlace(ByteCursor& in, const RowPlacement& rows, PixelConversion& conversion) {
  const std::size_t pixelBytes = conversion.storedBytes();
  return readStoredRows(
      in, rows,
      [&conversion, pixelBytes](const unsigned char* source, unsigned char* destination,
                                std::size_t bytes) {
        conversion.convert(source, destination, bytes / pixelBytes);
      },
      conversion.deliversAsStored());
}

// Uncompressed rows of any other conversion: 24-bit pixels given alpha as the conversion layer
// reads them (see readRowsAddingAlpha); the rest from the block buffer, a row at a time, or,
// where the rows lie in the result as stored (and so need no finishing), all of them as one span.
bool readConvertedRows(ByteCursor& in, const RowPlacement& rows, PixelConversion& conversion) {
  if (conversion.addsAlphaToBgr()) return readRowsAddingAlpha(in, rows, conversion);
  if (rows.keepsStoredOrder()) {
    return convertStoredPixels(in, conversion, rows.width() * rows.rows(), rows.pixels());
  }
  for (std::size_t k = 0; k < rows.rows(); ++k) {
    unsigned char* row = rows.fileRow(k);
    if (!convertStoredPixels(in, conversion, rows.width(), row)) return false;
    rows.finishRow(row);
  }
  return true;
}

// The fewest file bytes that can hold `pixels` stored pixels: every packet covers at most 128.
std::uint64_t minimumDataBytes(std::uint64_t pixels, std::size_t sourceBytes, bool runLength) {
  if (!runLength) return pixels * sourceBytes;
  return (pixels + kMaxPacketPixels - 1) / kMaxPacketPixels * (1 + sourceBytes);
}

struct ColourMap {
  PixelBuffer entries;
  std::size_t entryBytes = 0;
  bool delivered = false;  // the entries are red-green-blue, not as stored
};

// 5-5-5 entries become red-green-blue through the conversion layer once, so that the pixels
// are indexed through an ordinary 3-byte map. The map holds at most 65535 entries: the second
// buffer is the map's size, not the picture's.
bool convertFiveFiveFiveMap(const TgaHeader& header, ColourMap* map) {
  PixelConversion conversion;
  if (!conversion.build(storedFiveFiveFive(15, 0), DeliveredLayout())) return false;
  PixelBuffer entries = allocatePixels(std::size_t{header.colourMapLength} * 3);
  if (!entries) return false;
  conversion.convert(map->entries.get(), entries.get(), header.colourMapLength);
  map->entries = std::move(entries);
  map->entryBytes = 3;
  map->delivered = true;
  return true;
}

// Reads the colour map of an indexed file as stored. For true-colour files a declared map is
// skipped, since the pixels only start after it.
bool readOrSkipColourMap(ByteCursor& in, const TgaHeader& header, TgaReading reading,
                         ColourMap* map) {
  const std::size_t entryBytes = (header.colourMapEntryBits + 7u) / 8u;
  const std::size_t mapBytes = std::size_t{header.colourMapLength} * entryBytes;
  if (!isColourMapped(header.imageType)) return in.skip(mapBytes);
  map->entryBytes = entryBytes;
  map->entries = allocatePixels(mapBytes);
  if (!map->entries || !in.bytes(map->entries.get(), mapBytes)) return false;
  return !isFiveFiveFive(header.colourMapEntryBits, reading) || convertFiveFiveFiveMap(header, map);
}

const char* validateTgaHeader(const TgaHeader& header, TgaReading reading) {
  if (const char* message = messageForUnsupportedType(header.imageType, reading)) return message;
  // Map fields next to a colour-map type of 0 describe no map: the bytes after the header would
  // be taken for one.
  if (isColourMapped(header.imageType) && header.colourMapType != kColourMapPresent) {
    return kNoColourMapMessage;
  }
  if (header.width == 0 || header.height == 0) return kZeroSizeMessage;
  if (isColourMapped(header.imageType)) {
    if (bytesForIndex(header.pixelDepth, reading) == 0 ||
        bytesForDepth(header.colourMapEntryBits, reading) == 0) {
      return kBadDepthMessage;
    }
  } else if (isGrey(header.imageType)) {
    // Grey of another depth is refused as the reader by name refuses every grey file.
    if (header.pixelDepth != 8 && header.pixelDepth != 16) {
      return rejectedTypeMessage(header.imageType);
    }
  } else if (bytesForDepth(header.pixelDepth, reading) == 0) {
    return kBadDepthMessage;
  }
  return nullptr;
}

// What the header says about the image, once every check a load makes before it allocates
// the image has passed.
struct TgaLayout {
  TgaHeader header;
  TgaReading reading = TgaReading::kByName;
  std::size_t pixelBytes = 0;   // delivered with components 0
  std::size_t sourceBytes = 0;  // stored per pixel: a colour-map index, or the pixel itself
  std::size_t components = 0;   // delivered
  std::size_t imageBytes = 0;
};

std::size_t colourMapBytes(const TgaHeader& header) {
  return std::size_t{header.colourMapLength} * ((header.colourMapEntryBits + 7u) / 8u);
}

// Delivered with components 0: 5-5-5 colour as red-green-blue(-alpha), anything else as many
// components as it has bytes.
std::size_t storedComponents(const TgaHeader& header, TgaReading reading) {
  const bool mapped = isColourMapped(header.imageType);
  const std::uint8_t bits = mapped ? header.colourMapEntryBits : header.pixelDepth;
  if (isGrey(header.imageType) || !isFiveFiveFive(bits, reading)) return bytesForDepth(bits);
  return mapped ? 3 : storedFiveFiveFive(header.pixelDepth, header.descriptor).components;
}

// Leaves the cursor just after the header, at the ID field.
const char* readTgaLayout(ByteCursor& in, const DeliveredLayout& delivered, TgaReading reading,
                          ImageShape* shape, TgaLayout* layout) {
  TgaHeader& header = layout->header;
  layout->reading = reading;
  if (!readTgaHeader(in, &header)) return kTruncatedMessage;
  shape->setSize(header.width, header.height);
  if (const char* message = validateTgaHeader(header, reading)) return message;
  const bool mapped = isColourMapped(header.imageType);
  layout->pixelBytes = storedComponents(header, reading);
  layout->sourceBytes = mapped ? bytesForIndex(header.pixelDepth, reading)
                               : bytesForDepth(header.pixelDepth, reading);
  // Every stored kind has 1 to 4 components, so any count asked for in 0 to 4 can be delivered.
  if (delivered.components < 0 || delivered.components > 4) return kUnconvertibleMessage;
  layout->components = delivered.components == 0 ? layout->pixelBytes
                                                 : static_cast<std::size_t>(delivered.components);
  shape->components = static_cast<int>(layout->components);

  // The ID field and any colour map come before the pixels, for every type.
  const std::uint64_t prelude = std::uint64_t{header.idLength} + colourMapBytes(header);
  if (in.remaining() < prelude) return kTruncatedMessage;
  if (!checkedImageSize(header.width, header.height, static_cast<std::int64_t>(layout->components),
                        &layout->imageBytes)) {
    return kTooLargeMessage;
  }
  const std::uint64_t pixelCount = std::uint64_t{header.width} * header.height;
  if (in.remaining() - prelude <
      minimumDataBytes(pixelCount, layout->sourceBytes, isRunLength(header.imageType))) {
    return kTruncatedMessage;
  }
  return nullptr;
}

// Colour-map entries of 3 and 4 bytes are stored blue-green-red(-alpha), like true colour;
// index first + k selects entry k.
StoredLayout storedColourMapped(const TgaHeader& header, const ColourMap& map) {
  StoredLayout stored;
  stored.order = StoredOrder::kIndexed;
  stored.components = map.entryBytes;
  stored.palette = map.entries.get();
  stored.paletteEntries = header.colourMapLength;
  stored.paletteStride = map.entryBytes;
  stored.paletteBgr = !map.delivered;
  stored.firstIndex = header.colourMapFirst;
  stored.indexBytes = header.pixelDepth / 8u;
  return stored;
}

StoredLayout storedTgaPixels(const TgaLayout& layout, const ColourMap& map) {
  const TgaHeader& header = layout.header;
  if (isColourMapped(header.imageType)) return storedColourMapped(header, map);
  if (!isGrey(header.imageType) && isFiveFiveFive(header.pixelDepth, layout.reading)) {
    return storedFiveFiveFive(header.pixelDepth, header.descriptor);
  }
  return storedTrueColour(layout.pixelBytes);
}

const char* decodeTgaPixels(ByteCursor& in, const TgaLayout& layout,
                            const DeliveredLayout& delivered, const RowPlacement& rows) {
  const TgaHeader& header = layout.header;
  ColourMap map;
  if (!in.skip(header.idLength) || !readOrSkipColourMap(in, header, layout.reading, &map)) {
    return in.failed() ? kTruncatedMessage : kNoMemoryMessage;
  }
  PixelConversion conversion;
  const StoredLayout stored = storedTgaPixels(layout, map);
  if (!conversion.build(stored, delivered)) {
    return conversion.lacksMemory() ? kNoMemoryMessage : kUnconvertibleMessage;
  }
  bool complete = false;
  if (isRunLength(header.imageType)) {
    complete = expandTgaPackets(in, rows, conversion) == PacketResult::kComplete;
  } else if (conversion.convertsInPlace()) {
    complete = readRowsInPlace(in, rows, conversion);
  } else {
    complete = readConvertedRows(in, rows, conversion);
  }
  if (complete) return nullptr;
  return conversion.sawBadIndex() ? kBadIndexMessage : kTruncatedMessage;
}

// One line for a probe: the type, the stored pixel or map, where the first stored pixel sits.
void describeTga(const TgaHeader& header, char* variant) {
  static constexpr const char* kOrigins[] = {"bottom-left", "bottom-right", "top-left",
                                             "top-right"};
  const char* origin = kOrigins[(header.descriptor >> 4) & 3u];
  if (isColourMapped(header.imageType)) {
    std::snprintf(variant, kVariantBytes, "type %u, %u-bit indices, %u entries of %u bits, %s",
                  unsigned{header.imageType}, unsigned{header.pixelDepth},
                  unsigned{header.colourMapLength}, unsigned{header.colourMapEntryBits}, origin);
  } else {
    std::snprintf(variant, kVariantBytes, "type %u, %u-bit, %s, %u alpha bits",
                  unsigned{header.imageType}, unsigned{header.pixelDepth}, origin,
                  header.descriptor & 0x0Fu);
  }
}

const char* probeTgaAs(ByteCursor& in, const DeliveredLayout& delivered, TgaReading reading,
                       ImageShape* shape) {
  TgaLayout layout;
  const char* message = readTgaLayout(in, delivered, reading, shape, &layout);
  if (!message && shape->variant) describeTga(layout.header, shape->variant);
  return message;
}

const char* decodeTgaAs(ByteCursor& in, const DeliveredLayout& delivered, TgaReading reading,
                        DecodedImage* image) {
  TgaLayout layout;
  if (const char* message = readTgaLayout(in, delivered, reading, &image->shape, &layout)) {
    return message;
  }
  PixelBuffer result = allocatePixels(layout.imageBytes);
  if (!result) return kNoMemoryMessage;
  const TgaHeader& header = layout.header;
  const RowPlacement rows(result.get(), header.width, layout.components, header.height,
                          (header.descriptor & kDescriptorTopOrigin) != 0,
                          (header.descriptor & kDescriptorRightToLeft) != 0, delivered.topRowFirst);
  if (const char* message = decodeTgaPixels(in, layout, delivered, rows)) return message;
  image->pixels = std::move(result);
  return nullptr;
}

}  // namespace

const char* probeTga(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape) {
  return probeTgaAs(in, delivered, TgaReading::kByName, shape);
}

const char* probeTgaContent(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape) {
  return probeTgaAs(in, delivered, TgaReading::kByContent, shape);
}

const char* decodeTga(ByteCursor& in, const DeliveredLayout& delivered, DecodedImage* image) {
  return decodeTgaAs(in, delivered, TgaReading::kByName, image);
}

const char* decodeTgaContent(ByteCursor& in, const DeliveredLayout& delivered,
                             DecodedImage* image) {
  return decodeTgaAs(in, delivered, TgaReading::kByContent, image);
}

}  // namespace glimmerpane

int loadTGA(const char* path, unsigned char** pixels, int* width, int* height, int* components) {
  return glimmerpane::runFileReader(&glimmerpane::decodeTga, path, pixels, width, height,
                                    components);
}

int loadTGAFromMemory(const void* data, std::size_t size, const char* name, unsigned char** pixels,
                      int* width, int* height, int* components) {
  return glimmerpane::runMemoryReader(&glimmerpane::decodeTga, data, size, name, pixels, width,
                                      height, components);
}
