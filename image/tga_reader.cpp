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
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "image/image_readers.h"
#include "image/kernel_choice.h"
#include "image/pixel_buffer.h"
#include "image/pixel_kernels.h"
#include "image/reader_messages.h"
#include "image/reader_runner.h"
#include "image/row_placement.h"
#include "image/simd_kernels.h"

namespace glimmerpane {
namespace {

constexpr std::size_t kHeaderBytes = 18;
constexpr std::uint8_t kTypeColourMapped = 1;
constexpr std::uint8_t kTypeTrueColour = 2;
constexpr std::uint8_t kTypeRleColourMapped = 9;
constexpr std::uint8_t kTypeRleTrueColour = 10;
constexpr std::uint8_t kDescriptorTopOrigin = 0x20;
constexpr std::uint8_t kDescriptorRightToLeft = 0x10;
constexpr std::uint8_t kPacketIsRun = 0x80;
constexpr std::size_t kMaxPacketPixels = 128;
constexpr std::size_t kMaxPixelBytes = 4;
constexpr std::size_t kIndexValues = 256;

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

bool isRunLength(std::uint8_t type) {
  return type == kTypeRleColourMapped || type == kTypeRleTrueColour;
}

const char* messageForUnsupportedType(std::uint8_t type) {
  if (type == kTypeColourMapped || type == kTypeTrueColour || type == kTypeRleColourMapped ||
      type == kTypeRleTrueColour) {
    return nullptr;
  }
  for (const RejectedType& rejected : kRejectedTypes) {
    if (rejected.type == type) return rejected.message;
  }
  return kInvalidTypeMessage;
}

// 1 to 4 bytes for the depths this reader decodes, 0 for any other.
std::size_t bytesForDepth(std::uint8_t bits) {
  return (bits == 8 || bits == 16 || bits == 24 || bits == 32) ? bits / 8u : 0;
}

// Stored true-colour bytes to delivered ones; `source` may equal `destination`.
void convertTrueColour(const unsigned char* source, unsigned char* destination, std::size_t bytes,
                       std::size_t pixelBytes) {
  if (pixelBytes >= 3) {
    copySwappingRedBlue(source, destination, bytes / pixelBytes, pixelBytes);
  } else if (source != destination) {
    std::memcpy(destination, source, bytes);
  }
}

// Turns stored pixels into delivered ones: a red/blue exchange for 3- and 4-byte true colour, a
// copy for 1- and 2-byte true colour, and a colour-map lookup for indexed pixels.
class PixelTranslator {
 public:
  static PixelTranslator forTrueColour(std::size_t pixelBytes) {
    PixelTranslator t;
    t.sourceBytes_ = t.outputBytes_ = pixelBytes;
    return t;
  }

  // `map` holds `length` entries of `entryBytes`, already in delivered byte order; index
  // `first + k` selects entry k.
  static PixelTranslator forColourMap(const unsigned char* map, std::size_t length,
                                      std::size_t first, std::size_t entryBytes) {
    PixelTranslator t;
    t.indexed_ = true;
    t.sourceBytes_ = 1;
    t.outputBytes_ = entryBytes;
    std::size_t validCount = 0;
    for (std::size_t index = first; index < kIndexValues && index - first < length; ++index) {
      std::memcpy(t.lookup_ + index * kLookupEntryBytes, map + (index - first) * entryBytes,
                  entryBytes);
      t.valid_[index] = true;
      ++validCount;
    }
    t.everyIndexValid_ = validCount == kIndexValues;
    return t;
  }

  std::size_t sourceBytes() const { return sourceBytes_; }
  std::size_t outputBytes() const { return outputBytes_; }
  bool indexed() const { return indexed_; }
  // Indexed only: whether every index has an entry, so that no index needs checking.
  bool everyIndexValid() const { return everyIndexValid_; }
  // Indexed only: 256 entries of kLookupEntryBytes in delivered byte order.
  const unsigned char* lookup() const { return lookup_; }

  // Writes `count` delivered pixels for `count` stored ones; false on an index outside the map.
  bool translate(const unsigned char* source, unsigned char* output, std::size_t count) const {
    if (!indexed_) {
      convertTrueColour(source, output, count * sourceBytes_, sourceBytes_);
      return true;
    }
    if (!everyIndexValid_ && !areValid(source, count)) return false;
    expandIndices(source, lookup_, output, count, outputBytes_);
    return true;
  }

 private:
  bool areValid(const unsigned char* indices, std::size_t count) const {
    bool allValid = true;
    for (std::size_t i = 0; i < count; ++i) allValid &= valid_[indices[i]];
    return allValid;
  }

  bool indexed_ = false;
  bool everyIndexValid_ = false;
  std::size_t sourceBytes_ = 0;
  std::size_t outputBytes_ = 0;
  unsigned char lookup_[kIndexValues * kLookupEntryBytes] = {};
  bool valid_[kIndexValues] = {};
};

// Uncompressed true colour.
bool readTrueColourRows(ByteCursor& in, const RowPlacement& rows) {
  const std::size_t pixelBytes = rows.pixelBytes();
  return readStoredRows(
      in, rows,
      [pixelBytes](const unsigned char* source, unsigned char* destination, std::size_t bytes) {
        convertTrueColour(source, destination, bytes, pixelBytes);
      });
}

// Uncompressed colour-mapped, from the block buffer, which always holds a whole row of 8-bit
// indices: a row at a time, or, where the rows lie in the result as stored (and so need no
// finishing), every whole row the window holds at once.
bool readIndexedRows(ByteCursor& in, const RowPlacement& rows, const PixelTranslator& translator,
                     bool* badIndex) {
  const std::size_t width = rows.width();
  for (std::size_t k = 0; k < rows.rows();) {
    const std::size_t count =
        rows.keepsStoredOrder()
            ? std::clamp<std::size_t>(in.available() / width, 1, rows.rows() - k)
            : 1;
    const unsigned char* indices = in.take(count * width);
    if (!indices) return false;
    unsigned char* row = rows.fileRow(k);
    if (!translator.translate(indices, row, count * width)) {
      *badIndex = true;
      return false;
    }
    rows.finishRow(row);
    k += count;
  }
  return true;
}

// Writes pixels into the result in file order, moving to the next file row whenever one fills:
// run-length packets may run on from one row into the next.
class PacketSink {
 public:
  explicit PacketSink(const RowPlacement& rows)
      : rows_(rows), pixelBytes_(rows.pixelBytes()), rowPixels_(rows.width()) {
    pixelsLeft_ = rowPixels_ * rows.rows();
    startRow();
  }

  std::size_t pixelsLeft() const { return pixelsLeft_; }
  unsigned char* cursor() const { return cursor_; }
  std::size_t roomInRow() const { return roomInRow_; }

  // Records `count` pixels written at the cursor by a caller that stayed inside the row and left
  // some of it.
  void wroteWithinRow(unsigned char* cursor, std::size_t count) {
    cursor_ = cursor;
    roomInRow_ -= count;
    pixelsLeft_ -= count;
  }

  void writeRun(const unsigned char* pixel, std::size_t count) {
    while (count > 0) {
      const std::size_t span = std::min(count, roomInRow_);
      fillRun(cursor_, pixel, span, pixelBytes_);
      cursor_ += span * pixelBytes_;
      advance(span);
      count -= span;
    }
  }

  bool writeLiterals(const unsigned char* source, std::size_t count,
                     const PixelTranslator& translator) {
    while (count > 0) {
      const std::size_t span = std::min(count, roomInRow_);
      if (!translator.translate(source, cursor_, span)) return false;
      cursor_ += span * pixelBytes_;
      source += span * translator.sourceBytes();
      advance(span);
      count -= span;
    }
    return true;
  }

 private:
  void startRow() {
    if (pixelsLeft_ == 0) return;
    row_ = cursor_ = rows_.fileRow(fileRow_);
    roomInRow_ = rowPixels_;
  }

  void advance(std::size_t written) {
    pixelsLeft_ -= written;
    roomInRow_ -= written;
    if (roomInRow_ == 0) {
      rows_.finishRow(row_);
      ++fileRow_;
      startRow();
    }
  }

  const RowPlacement& rows_;
  std::size_t pixelBytes_;
  std::size_t rowPixels_;
  std::size_t pixelsLeft_ = 0;
  std::size_t fileRow_ = 0;
  std::size_t roomInRow_ = 0;
  unsigned char* row_ = nullptr;
  unsigned char* cursor_ = nullptr;
};

enum class PacketResult { kComplete, kTruncated, kBadIndex };

// The quick packet loop below writes whole 4-byte words for pixels of fewer bytes and always
// writes its first kUnrolledPixels pixels, whatever the packet's length, so that short packets
// of either kind take no branch on their kind or length: it needs this many pixels of room in
// the row past each packet's last one.
constexpr std::size_t kUnrolledPixels = 8;
constexpr std::size_t kSlackPixels = kUnrolledPixels + 4;
// The most input bytes it reads from a packet's header on: the longest packet, plus the rest of
// a 4-byte word read for the last pixel.
constexpr std::size_t kPacketMargin = 1 + kMaxPacketPixels * kMaxPixelBytes + 4;
constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

std::uint32_t reverseBytes(std::uint32_t word) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap32(word);
#else
  return (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
#endif
}

// One stored pixel as delivered, in the low kOutput bytes of a little-endian word. Stored
// blue-green-red(-alpha) reversed is (alpha-)red-green-blue: for 3 bytes the word then drops the
// fourth byte, which belongs to the next pixel and is overwritten by it; for 4 it moves alpha
// back to the end.
template <std::size_t kSource, bool kIndexed>
std::uint32_t deliveredWord(const unsigned char* stored, const unsigned char* lookup) {
  std::uint32_t word = 0;
  if (kIndexed) {
    std::memcpy(&word, lookup + std::size_t{stored[0]} * kLookupEntryBytes, 4);
    return word;
  }
  std::memcpy(&word, stored, 4);
  if (kSource < 3) return word;
  const std::uint32_t reversed = reverseBytes(word);
  return kSource == 3 ? reversed >> 8 : (reversed >> 8) | (reversed << 24);
}

template <std::size_t kSource, std::size_t kOutput, bool kIndexed, std::size_t... kPixel>
void writeFirstPixels(unsigned char* out, const unsigned char* stored, std::size_t step,
                      const unsigned char* lookup, std::index_sequence<kPixel...>) {
  (..., [&] {
    const std::uint32_t word = deliveredWord<kSource, kIndexed>(stored + kPixel * step, lookup);
    std::memcpy(out + kPixel * kOutput, &word, 4);
  }());
}

// The pixels of a long literal packet after the first kUnrolledPixels, four a step: plain -O2
// builds do not unroll the loop themselves. The slack after the packet lets the last step write
// up to three pixels too many, which the next packet overwrites.
template <std::size_t kSource, std::size_t kOutput, bool kIndexed>
void writeLiteralTail(unsigned char* out, const unsigned char* stored, std::size_t count,
                      const unsigned char* lookup) {
  static_assert(kSlackPixels >= kUnrolledPixels + 3, "the last step may write three more");
  for (std::size_t k = kUnrolledPixels; k < count; k += 4) {
    writeFirstPixels<kSource, kOutput, kIndexed>(out + k * kOutput, stored + k * kSource, kSource,
                                                 lookup, std::make_index_sequence<4>());
  }
}

// The step from one stored pixel to the next: a run repeats its one pixel. Taken from a table
// rather than a conditional: compilers turn a conditional known to be 0 or kSource into mask
// arithmetic for every pixel's offset, where a plain multiple takes one address computation.
template <std::size_t kSource>
constexpr std::size_t kPixelSteps[2] = {kSource, 0};

// Expands packets straight from the input window while each one, with its slack, fits in the
// row and the window holds kPacketMargin bytes from its header on: one check per packet, header
// and pixels read in line. A run reads its one pixel with a step of 0, a literal packet its
// pixels with a step of one pixel, so both share the same stores. Returns where it stopped in
// the input; `*out` and `*room` follow the output. The loop works on copies of them, which
// the compiler can keep in registers: stores of pixel bytes could alias anything else.
template <std::size_t kSource, std::size_t kOutput, bool kIndexed>
const unsigned char* expandPacketsQuickly(const unsigned char* in, const unsigned char* stop,
                                          unsigned char** out, std::size_t* room,
                                          const unsigned char* lookup) {
  unsigned char* cursor = *out;
  std::size_t left = *room;
  while (in < stop) {
    const unsigned header = in[0];
    const std::size_t count = (header & 0x7Fu) + 1;
    if (count + kSlackPixels > left) break;
    const bool isRun = (header & kPacketIsRun) != 0;
    const std::size_t step = kPixelSteps<kSource>[isRun];
    const unsigned char* stored = in + 1;
    writeFirstPixels<kSource, kOutput, kIndexed>(cursor, stored, step, lookup,
                                                 std::make_index_sequence<kUnrolledPixels>());
    if (count > kUnrolledPixels && isRun) {
      fillRun(cursor + kUnrolledPixels * kOutput, cursor, count - kUnrolledPixels, kOutput);
    } else if (count > kUnrolledPixels) {
      writeLiteralTail<kSource, kOutput, kIndexed>(cursor, stored, count, lookup);
    }
    in = stored + (isRun ? kSource : count * kSource);
    cursor += count * kOutput;
    left -= count;
  }
  *out = cursor;
  *room = left;
  return in;
}

using QuickPacketLoop = const unsigned char* (*)(const unsigned char* in, const unsigned char* stop,
                                                 unsigned char** out, std::size_t* room,
                                                 const unsigned char* lookup);

bool shufflePackets() {
#if defined(__x86_64__)
  return kernelsUsable(KernelSet::kSsse3);
#else
  return false;
#endif
}

#if defined(__x86_64__)
const unsigned char* shufflePackets24(const unsigned char* in, const unsigned char* stop,
                                      unsigned char** out, std::size_t* room,
                                      const unsigned char*) {
  return simd::expandTgaPackets24(in, stop, out, room, kSlackPixels);
}

const unsigned char* shufflePackets32(const unsigned char* in, const unsigned char* stop,
                                      unsigned char** out, std::size_t* room,
                                      const unsigned char*) {
  return simd::expandTgaPackets32(in, stop, out, room, kSlackPixels);
}
#else
constexpr QuickPacketLoop shufflePackets24 = nullptr;
constexpr QuickPacketLoop shufflePackets32 = nullptr;
#endif

// The quick loop for the translator's pixels, or nullptr where only the exact one serves: for
// maps with missing entries, whose indices must each be checked, and on big-endian hosts.
QuickPacketLoop chooseQuickLoop(const PixelTranslator& translator) {
  if (!kLittleEndianHost) return nullptr;
  if (translator.indexed()) {
    if (!translator.everyIndexValid()) return nullptr;
    switch (translator.outputBytes()) {
      case 1:
        return &expandPacketsQuickly<1, 1, true>;
      case 2:
        return &expandPacketsQuickly<1, 2, true>;
      case 3:
        return &expandPacketsQuickly<1, 3, true>;
      default:
        return &expandPacketsQuickly<1, 4, true>;
    }
  }
  switch (translator.sourceBytes()) {
    case 1:
      return &expandPacketsQuickly<1, 1, false>;
    case 2:
      return &expandPacketsQuickly<2, 2, false>;
    case 3:
      return shufflePackets() ? shufflePackets24 : &expandPacketsQuickly<3, 3, false>;
    default:
      return shufflePackets() ? shufflePackets32 : &expandPacketsQuickly<4, 4, false>;
  }
}

void expandQuickly(QuickPacketLoop loop, ByteCursor& in, PacketSink& sink,
                   const PixelTranslator& translator) {
  if (in.available() < kPacketMargin) in.refill(kPacketMargin);
  if (in.failed() || in.available() < kPacketMargin) return;
  unsigned char* out = sink.cursor();
  std::size_t room = sink.roomInRow();
  const std::size_t roomBefore = room;
  in.advance(loop(in.next(), in.end() - kPacketMargin, &out, &room, translator.lookup()));
  sink.wroteWithinRow(out, roomBefore - room);
}

// The rows as the packets fill them: when the stored rows lie in the result as stored, one row
// as long as the picture, so that the quick loop runs on across row ends and only the picture's
// end needs the exact one; narrow pictures would otherwise spend most of their packets there.
RowPlacement packetRows(const RowPlacement& rows) {
  if (!rows.keepsStoredOrder()) return rows;
  return RowPlacement(rows.pixels(), rows.width() * rows.rows(), rows.pixelBytes(), 1, false);
}

// A packet that would run past the last pixel is cut there: the surplus is dropped. Packets go
// through the quick loop where it serves, and one at a time, exactly, near a row's end and the
// input's end, where a packet may cross into the next row or end the image.
PacketResult expandTgaPackets(ByteCursor& in, const RowPlacement& rows,
                              const PixelTranslator& translator) {
  const RowPlacement filled = packetRows(rows);
  PacketSink sink(filled);
  const QuickPacketLoop quickLoop = chooseQuickLoop(translator);
  const std::size_t sourceBytes = translator.sourceBytes();
  unsigned char runPixel[kMaxPixelBytes];
  while (sink.pixelsLeft() > 0) {
    if (quickLoop) {
      expandQuickly(quickLoop, in, sink, translator);
      if (sink.pixelsLeft() == 0) break;
    }
    const std::uint8_t packet = in.u8();
    const std::size_t count = std::min<std::size_t>((packet & 0x7F) + 1u, sink.pixelsLeft());
    const bool isRun = (packet & kPacketIsRun) != 0;
    const unsigned char* source = in.take(isRun ? sourceBytes : count * sourceBytes);
    if (!source) return PacketResult::kTruncated;
    if (isRun) {
      if (!translator.translate(source, runPixel, 1)) return PacketResult::kBadIndex;
      sink.writeRun(runPixel, count);
    } else if (!sink.writeLiterals(source, count, translator)) {
      return PacketResult::kBadIndex;
    }
  }
  return PacketResult::kComplete;
}

// The fewest file bytes that can hold `pixels` stored pixels: every packet covers at most 128.
std::uint64_t minimumDataBytes(std::uint64_t pixels, std::size_t sourceBytes, bool runLength) {
  if (!runLength) return pixels * sourceBytes;
  return (pixels + kMaxPacketPixels - 1) / kMaxPacketPixels * (1 + sourceBytes);
}

struct ColourMap {
  PixelBuffer entries;
  std::size_t entryBytes = 0;
};

// Reads the colour map of an indexed file into delivered byte order. For true-colour files a
// declared map is skipped, since the pixels only start after it.
bool readOrSkipColourMap(ByteCursor& in, const TgaHeader& header, ColourMap* map) {
  const std::size_t entryBytes = (header.colourMapEntryBits + 7u) / 8u;
  const std::size_t mapBytes = std::size_t{header.colourMapLength} * entryBytes;
  if (!isColourMapped(header.imageType)) return in.skip(mapBytes);
  map->entryBytes = entryBytes;
  map->entries = allocatePixels(mapBytes);
  if (!map->entries || !in.bytes(map->entries.get(), mapBytes)) return false;
  if (entryBytes >= 3) swapRedBlue(map->entries.get(), header.colourMapLength, entryBytes);
  return true;
}

const char* validateTgaHeader(const TgaHeader& header) {
  if (const char* message = messageForUnsupportedType(header.imageType)) return message;
  // Map fields next to a colour-map type of 0 describe no map: the bytes after the header would
  // be taken for one.
  if (isColourMapped(header.imageType) && header.colourMapType != kColourMapPresent) {
    return kNoColourMapMessage;
  }
  if (header.width == 0 || header.height == 0) return kZeroSizeMessage;
  if (isColourMapped(header.imageType)) {
    if (header.pixelDepth != 8 || bytesForDepth(header.colourMapEntryBits) == 0) {
      return kBadDepthMessage;
    }
  } else if (bytesForDepth(header.pixelDepth) == 0) {
    return kBadDepthMessage;
  }
  return nullptr;
}

// What the header says about the image, once every check a load makes before it allocates
// the image has passed.
struct TgaLayout {
  TgaHeader header;
  std::size_t pixelBytes = 0;   // delivered
  std::size_t sourceBytes = 0;  // stored per pixel: a colour-map index, or the pixel itself
  std::size_t imageBytes = 0;
};

std::size_t colourMapBytes(const TgaHeader& header) {
  return std::size_t{header.colourMapLength} * ((header.colourMapEntryBits + 7u) / 8u);
}

// Leaves the cursor just after the header, at the ID field.
const char* readTgaLayout(ByteCursor& in, ImageShape* shape, TgaLayout* layout) {
  TgaHeader& header = layout->header;
  if (!readTgaHeader(in, &header)) return kTruncatedMessage;
  shape->setSize(header.width, header.height);
  if (const char* message = validateTgaHeader(header)) return message;
  const bool mapped = isColourMapped(header.imageType);
  layout->pixelBytes = bytesForDepth(mapped ? header.colourMapEntryBits : header.pixelDepth);
  layout->sourceBytes = mapped ? 1 : layout->pixelBytes;
  shape->components = static_cast<int>(layout->pixelBytes);

  // The ID field and any colour map come before the pixels, for every type.
  const std::uint64_t prelude = std::uint64_t{header.idLength} + colourMapBytes(header);
  if (in.remaining() < prelude) return kTruncatedMessage;
  if (!checkedImageSize(header.width, header.height, static_cast<std::int64_t>(layout->pixelBytes),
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

const char* decodeTgaPixels(ByteCursor& in, const TgaLayout& layout, const RowPlacement& rows) {
  const TgaHeader& header = layout.header;
  ColourMap map;
  if (!in.skip(header.idLength) || !readOrSkipColourMap(in, header, &map)) {
    return in.failed() ? kTruncatedMessage : kNoMemoryMessage;
  }
  const PixelTranslator translator =
      isColourMapped(header.imageType)
          ? PixelTranslator::forColourMap(map.entries.get(), header.colourMapLength,
                                          header.colourMapFirst, map.entryBytes)
          : PixelTranslator::forTrueColour(layout.pixelBytes);
  bool badIndex = false;
  bool complete = false;
  if (isRunLength(header.imageType)) {
    const PacketResult outcome = expandTgaPackets(in, rows, translator);
    complete = outcome == PacketResult::kComplete;
    badIndex = outcome == PacketResult::kBadIndex;
  } else if (isColourMapped(header.imageType)) {
    complete = readIndexedRows(in, rows, translator, &badIndex);
  } else {
    complete = readTrueColourRows(in, rows);
  }
  if (complete) return nullptr;
  return badIndex ? kBadIndexMessage : kTruncatedMessage;
}

// One line for a probe: the type, the stored pixel or map, where the first stored pixel sits.
void describeTga(const TgaHeader& header, char* variant) {
  static constexpr const char* kOrigins[] = {"bottom-left", "bottom-right", "top-left",
                                             "top-right"};
  const char* origin = kOrigins[(header.descriptor >> 4) & 3u];
  if (isColourMapped(header.imageType)) {
    std::snprintf(variant, kVariantBytes, "type %u, 8-bit indices, %u entries of %u bits, %s",
                  unsigned{header.imageType}, unsigned{header.colourMapLength},
                  unsigned{header.colourMapEntryBits}, origin);
  } else {
    std::snprintf(variant, kVariantBytes, "type %u, %u-bit, %s, %u alpha bits",
                  unsigned{header.imageType}, unsigned{header.pixelDepth}, origin,
                  header.descriptor & 0x0Fu);
  }
}

}  // namespace

const char* probeTga(ByteCursor& in, ImageShape* shape) {
  TgaLayout layout;
  const char* message = readTgaLayout(in, shape, &layout);
  if (!message && shape->variant) describeTga(layout.header, shape->variant);
  return message;
}

const char* decodeTga(ByteCursor& in, DecodedImage* image) {
  TgaLayout layout;
  if (const char* message = readTgaLayout(in, &image->shape, &layout)) return message;
  PixelBuffer result = allocatePixels(layout.imageBytes);
  if (!result) return kNoMemoryMessage;
  const TgaHeader& header = layout.header;
  const RowPlacement rows(result.get(), header.width, layout.pixelBytes, header.height,
                          (header.descriptor & kDescriptorTopOrigin) != 0,
                          (header.descriptor & kDescriptorRightToLeft) != 0);
  if (const char* message = decodeTgaPixels(in, layout, rows)) return message;
  image->pixels = std::move(result);
  return nullptr;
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
