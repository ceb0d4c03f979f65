// SPDX-License-Identifier: MIT
#include "image/tga_packets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "image/host_byte_order.h"
#include "image/pixel_conversion.h"
#include "image/pixel_kernels.h"

namespace glimmerpane {
namespace {

constexpr std::uint8_t kPacketIsRun = 0x80;
constexpr std::size_t kMaxPacketPixels = 128;
constexpr std::size_t kMaxPixelBytes = 4;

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

  bool writeLiterals(const unsigned char* source, std::size_t count, PixelConversion& conversion) {
    while (count > 0) {
      const std::size_t span = std::min(count, roomInRow_);
      if (!conversion.convert(source, cursor_, span)) return false;
      cursor_ += span * pixelBytes_;
      source += span * conversion.storedBytes();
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

// The quick packet loop below writes whole 4-byte words for pixels of fewer bytes and always
// writes its first kUnrolledPixels pixels, whatever the packet's length, so that short packets
// of either kind take no branch on their kind or length: it needs this many pixels of room in
// the row past each packet's last one.
constexpr std::size_t kUnrolledPixels = 8;
constexpr std::size_t kSlackPixels = kUnrolledPixels + 4;
// The most input bytes it reads from a packet's header on: the longest packet, plus the rest of
// a 4-byte word read for the last pixel.
constexpr std::size_t kPacketMargin = 1 + kMaxPacketPixels * kMaxPixelBytes + 4;

std::uint32_t reverseBytes(std::uint32_t word) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap32(word);
#else
  return (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
#endif
}

// How the quick loop makes a delivered pixel of a stored one.
enum class Stored {
  kColour,        // as stored, or blue-green-red(-alpha) exchanged
  kIndexed,       // an index into the lookup
  kFiveFiveFive,  // 2 bytes of 5-5-5 colour, red at the top, bit 15 alpha when delivered
};

// Each 5-bit value widened to 8 bits. A table the compiler knows to be constant: the masked-word
// table of the conversion would be loaded again after every pixel's store.
constexpr auto kFiveBitsWidened = [] {
  std::array<std::uint32_t, 32> widened{};
  for (std::uint32_t v = 0; v < 32; ++v) widened[v] = widenToEightBits(v, 5);
  return widened;
}();

// One stored pixel as delivered, in the low kOutput bytes of a little-endian word. Stored
// blue-green-red(-alpha) reversed is (alpha-)red-green-blue: for 3 bytes the word then drops the
// fourth byte, which belongs to the next pixel and is overwritten by it; for 4 it moves alpha
// back to the end. `tables` is the conversion's lookup or its masked-word table.
// Forced inline: plain -O2 builds keep the 5-5-5 case a call per pixel otherwise.
#if defined(__GNUC__) || defined(__clang__)
#define GLIMMERPANE_PIXEL_INLINE [[gnu::always_inline]] inline
#else
#define GLIMMERPANE_PIXEL_INLINE inline
#endif

template <std::size_t kSource, std::size_t kOutput, Stored kStored>
GLIMMERPANE_PIXEL_INLINE std::uint32_t deliveredWord(const unsigned char* stored,
                                                     const void* tables) {
  std::uint32_t word = 0;
  if constexpr (kStored == Stored::kIndexed) {
    std::memcpy(
        &word,
        static_cast<const unsigned char*>(tables) + std::size_t{stored[0]} * kLookupEntryBytes, 4);
    return word;
  } else if constexpr (kStored == Stored::kFiveFiveFive) {
    const std::uint32_t pixel = stored[0] | std::uint32_t{stored[1]} << 8;
    word = kFiveBitsWidened[(pixel >> 10) & 31] | kFiveBitsWidened[(pixel >> 5) & 31] << 8 |
           kFiveBitsWidened[pixel & 31] << 16;
    return kOutput == 4 ? word | ((0u - (pixel >> 15)) & 0xFF000000u) : word;
  }
  std::memcpy(&word, stored, 4);
  if (kSource < 3) return word;
  const std::uint32_t reversed = reverseBytes(word);
  return kSource == 3 ? reversed >> 8 : (reversed >> 8) | (reversed << 24);
}

template <std::size_t kSource, std::size_t kOutput, Stored kStored, std::size_t... kPixel>
void writeFirstPixels(unsigned char* out, const unsigned char* stored, std::size_t step,
                      const void* tables, std::index_sequence<kPixel...>) {
  (..., [&] {
    // Three stored bytes delivered as four get an opaque alpha in the word's top byte.
    constexpr std::uint32_t kAddedAlpha = kSource == 3 && kOutput == 4 ? 0xFF000000u : 0;
    const std::uint32_t word =
        deliveredWord<kSource, kOutput, kStored>(stored + kPixel * step, tables) | kAddedAlpha;
    std::memcpy(out + kPixel * kOutput, &word, 4);
  }());
}

// The pixels of a long literal packet after the first kUnrolledPixels, four a step: plain -O2
// builds do not unroll the loop themselves. The slack after the packet lets the last step write
// up to three pixels too many, which the next packet overwrites.
template <std::size_t kSource, std::size_t kOutput, Stored kStored>
void writeLiteralTail(unsigned char* out, const unsigned char* stored, std::size_t count,
                      const void* tables) {
  static_assert(kSlackPixels >= kUnrolledPixels + 3, "the last step may write three more");
  for (std::size_t k = kUnrolledPixels; k < count; k += 4) {
    writeFirstPixels<kSource, kOutput, kStored>(out + k * kOutput, stored + k * kSource, kSource,
                                                tables, std::make_index_sequence<4>());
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
template <std::size_t kSource, std::size_t kOutput, Stored kStored>
const unsigned char* expandPacketsQuickly(const unsigned char* in, const unsigned char* stop,
                                          unsigned char** out, std::size_t* room,
                                          const void* tables) {
  unsigned char* cursor = *out;
  std::size_t left = *room;
  while (in < stop) {
    const unsigned header = in[0];
    const std::size_t count = (header & 0x7Fu) + 1;
    if (count + kSlackPixels > left) break;
    const bool isRun = (header & kPacketIsRun) != 0;
    const std::size_t step = kPixelSteps<kSource>[isRun];
    const unsigned char* stored = in + 1;
    writeFirstPixels<kSource, kOutput, kStored>(cursor, stored, step, tables,
                                                std::make_index_sequence<kUnrolledPixels>());
    if (count > kUnrolledPixels && isRun) {
      fillRun(cursor + kUnrolledPixels * kOutput, cursor, count - kUnrolledPixels, kOutput);
    } else if (count > kUnrolledPixels) {
      writeLiteralTail<kSource, kOutput, kStored>(cursor, stored, count, tables);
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
                                                 const void* tables);

// The quick loop for a picture: the kernel table's shuffling one for 3- and 4-byte true colour
// where its set has one, the portable one otherwise; neither where only the exact loop serves.
struct QuickLoop {
  QuickPacketLoop portable = nullptr;
  TgaPacketKernel shuffling = nullptr;

  bool exists() const { return portable || shuffling; }

  const unsigned char* run(const unsigned char* in, const unsigned char* stop, unsigned char** out,
                           std::size_t* room, const void* tables) const {
    if (shuffling) return shuffling(in, stop, out, room, kSlackPixels);
    return portable(in, stop, out, room, tables);
  }
};

QuickLoop quickIndexedLoop(const PixelConversion& conversion) {
  switch (conversion.deliveredBytes()) {
    case 1:
      return {&expandPacketsQuickly<1, 1, Stored::kIndexed>, nullptr};
    case 2:
      return {&expandPacketsQuickly<1, 2, Stored::kIndexed>, nullptr};
    case 3:
      return {&expandPacketsQuickly<1, 3, Stored::kIndexed>, nullptr};
    default:
      return {&expandPacketsQuickly<1, 4, Stored::kIndexed>, nullptr};
  }
}

// 5-5-5 colour (with its alpha bit) delivered as stored: 3 or 4 components.
QuickLoop quickMaskedLoop(const PixelConversion& conversion) {
  const ComponentMasks& masks = conversion.masks();
  const bool fiveFiveFive = masks.red == 0x7C00 && masks.green == 0x03E0 && masks.blue == 0x001F &&
                            (masks.alpha == 0 || masks.alpha == 0x8000);
  if (!fiveFiveFive || conversion.changesComponents()) return {};
  const PixelKernels& kernels = conversion.kernels();
  if (conversion.deliveredBytes() == 3) {
    return {&expandPacketsQuickly<2, 3, Stored::kFiveFiveFive>, kernels.expandTgaPackets555To24};
  }
  return {&expandPacketsQuickly<2, 4, Stored::kFiveFiveFive>, kernels.expandTgaPackets555To32};
}

// None for maps with missing entries, whose indices must each be checked, for pixels whose
// components change (but for red-green-blue given an alpha), and on big-endian hosts.
QuickLoop chooseQuickLoop(const PixelConversion& conversion) {
  if (!kLittleEndianHost) return {};
  if (conversion.indexed()) {
    return conversion.everyIndexValid() ? quickIndexedLoop(conversion) : QuickLoop{};
  }
  const PixelKernels& kernels = conversion.kernels();
  if (conversion.addsAlphaToBgr()) {
    return {&expandPacketsQuickly<3, 4, Stored::kColour>, kernels.expandTgaPackets24To32};
  }
  if (conversion.masked()) return quickMaskedLoop(conversion);
  if (!conversion.keepsComponents()) return {};
  switch (conversion.storedBytes()) {
    case 1:
      return {&expandPacketsQuickly<1, 1, Stored::kColour>, nullptr};
    case 2:
      return {&expandPacketsQuickly<2, 2, Stored::kColour>, nullptr};
    case 3:
      return {&expandPacketsQuickly<3, 3, Stored::kColour>, kernels.expandTgaPackets24};
    default:
      return {&expandPacketsQuickly<4, 4, Stored::kColour>, kernels.expandTgaPackets32};
  }
}

void expandQuickly(const QuickLoop& loop, ByteCursor& in, PacketSink& sink,
                   const PixelConversion& conversion) {
  if (in.available() < kPacketMargin) in.refill(kPacketMargin);
  if (in.failed() || in.available() < kPacketMargin) return;
  unsigned char* out = sink.cursor();
  std::size_t room = sink.roomInRow();
  const std::size_t roomBefore = room;
  in.advance(loop.run(in.next(), in.end() - kPacketMargin, &out, &room, conversion.lookup()));
  sink.wroteWithinRow(out, roomBefore - room);
}

// The rows as the packets fill them: when the stored rows lie in the result as stored, one row
// as long as the picture, so that the quick loop runs on across row ends and only the picture's
// end needs the exact one; narrow pictures would otherwise spend most of their packets there.
RowPlacement packetRows(const RowPlacement& rows) {
  if (!rows.keepsStoredOrder()) return rows;
  return RowPlacement(rows.pixels(), rows.width() * rows.rows(), rows.pixelBytes(), 1, false);
}

}  // namespace

// A packet that would run past the last pixel is cut there: the surplus is dropped. Packets go
// through the quick loop where it serves, and one at a time, exactly, near a row's end and the
// input's end, where a packet may cross into the next row or end the image.
PacketResult expandTgaPackets(ByteCursor& in, const RowPlacement& rows,
                              PixelConversion& conversion) {
  const RowPlacement filled = packetRows(rows);
  PacketSink sink(filled);
  const QuickLoop quickLoop = chooseQuickLoop(conversion);
  const std::size_t sourceBytes = conversion.storedBytes();
  unsigned char runPixel[kMaxPixelBytes];
  while (sink.pixelsLeft() > 0) {
    if (quickLoop.exists()) {
      expandQuickly(quickLoop, in, sink, conversion);
      if (sink.pixelsLeft() == 0) break;
    }
    const std::uint8_t packet = in.u8();
    const std::size_t count = std::min<std::size_t>((packet & 0x7F) + 1u, sink.pixelsLeft());
    const bool isRun = (packet & kPacketIsRun) != 0;
    const unsigned char* source = in.take(isRun ? sourceBytes : count * sourceBytes);
    if (!source) return PacketResult::kTruncated;
    if (isRun) {
      if (!conversion.convert(source, runPixel, 1)) return PacketResult::kBadIndex;
      sink.writeRun(runPixel, count);
    } else if (!sink.writeLiterals(source, count, conversion)) {
      return PacketResult::kBadIndex;
    }
  }
  return PacketResult::kComplete;
}

}  // namespace glimmerpane
