#include "image/reader_support.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "image/pixel_buffer.h"

namespace glimmerpane {
namespace {

unsigned swapRedBlueBytewise(const unsigned char* source, unsigned char* destination,
                             std::size_t count, std::size_t pixelBytes) {
  unsigned alpha = 0;
  for (std::size_t i = 0; i < count; ++i, source += pixelBytes, destination += pixelBytes) {
    const unsigned char red = source[2];
    destination[1] = source[1];
    destination[2] = source[0];
    destination[0] = red;
    if (pixelBytes == 4) {
      destination[3] = source[3];
      alpha |= source[3];
    }
  }
  return alpha;
}

// Eight 3-byte pixels fill three 64-bit words exactly. In each word a byte keeps its place, or
// takes the byte two places above or below it, which for bytes near a word's edge lies in the
// neighbouring word; the masks say which, per word (little-endian order).
struct SwapMasks {
  std::uint64_t keep[3], fromAbove[3], fromNextWord[3], fromBelow[3], fromPreviousWord[3];
};

constexpr SwapMasks makeSwapMasks() {
  SwapMasks masks{};
  for (int position = 0; position < 24; ++position) {
    const int word = position / 8, byte = position % 8;
    const std::uint64_t mask = std::uint64_t{0xFF} << (8 * byte);
    if (position % 3 == 1) {
      masks.keep[word] |= mask;
    } else if (position % 3 == 0) {
      (byte <= 5 ? masks.fromAbove[word] : masks.fromNextWord[word]) |= mask;
    } else {
      (byte >= 2 ? masks.fromBelow[word] : masks.fromPreviousWord[word]) |= mask;
    }
  }
  return masks;
}

// The red/blue exchange of eight 3-byte pixels at a time in whole words, which runs several
// times faster than moving single bytes.
void swapRedBlue24(const unsigned char* source, unsigned char* destination, std::size_t count) {
  constexpr SwapMasks m = makeSwapMasks();
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8, source += 24, destination += 24) {
    std::uint64_t w0 = 0, w1 = 0, w2 = 0;
    std::memcpy(&w0, source, 8);
    std::memcpy(&w1, source + 8, 8);
    std::memcpy(&w2, source + 16, 8);
    const std::uint64_t out0 = (w0 & m.keep[0]) | ((w0 >> 16) & m.fromAbove[0]) |
                               ((w1 << 48) & m.fromNextWord[0]) | ((w0 << 16) & m.fromBelow[0]);
    const std::uint64_t out1 = (w1 & m.keep[1]) | ((w1 >> 16) & m.fromAbove[1]) |
                               ((w2 << 48) & m.fromNextWord[1]) | ((w1 << 16) & m.fromBelow[1]) |
                               ((w0 >> 48) & m.fromPreviousWord[1]);
    const std::uint64_t out2 = (w2 & m.keep[2]) | ((w2 >> 16) & m.fromAbove[2]) |
                               ((w2 << 16) & m.fromBelow[2]) | ((w1 >> 48) & m.fromPreviousWord[2]);
    std::memcpy(destination, &out0, 8);
    std::memcpy(destination + 8, &out1, 8);
    std::memcpy(destination + 16, &out2, 8);
  }
  swapRedBlueBytewise(source, destination, count - i, 3);
}

unsigned swapRedBlue32(const unsigned char* source, unsigned char* destination, std::size_t count) {
  std::uint32_t alpha = 0;
  for (std::size_t i = 0; i < count; ++i, source += 4, destination += 4) {
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, source, 4);
    alpha |= pixel;
    pixel = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
    std::memcpy(destination, &pixel, 4);
  }
  return alpha >> 24;
}

// Whole-entry copies of a size known at compile time, which become plain loads and stores. A
// 3-byte colour is copied as its whole 4-byte entry, the fourth byte overwritten by the next
// pixel; the last pixel gets exactly 3, since the byte after it may belong to a finished row.
// Indices are read four at a time as one word, which saves a load and a loop step per pixel.
template <std::size_t kBytes>
void expandFixed(const unsigned char* indices, const unsigned char* lookup, unsigned char* output,
                 std::size_t count) {
  constexpr std::size_t kCopyBytes = kBytes == 3 ? kLookupEntryBytes : kBytes;
  std::size_t i = 0;
  for (; i + 4 < count; i += 4, output += 4 * kBytes) {
    const std::uint32_t four = decodeLe32(indices + i);
    for (unsigned k = 0; k < 4; ++k) {
      const std::size_t index = (four >> (8 * k)) & 0xFFu;
      std::memcpy(output + k * kBytes, lookup + index * kLookupEntryBytes, kCopyBytes);
    }
  }
  for (; i + 1 < count; ++i, output += kBytes) {
    std::memcpy(output, lookup + indices[i] * kLookupEntryBytes, kCopyBytes);
  }
  if (count > 0) std::memcpy(output, lookup + indices[count - 1] * kLookupEntryBytes, kBytes);
}

// Exchanges two rows and converts both, a piece at a time through a buffer that stays in the
// fastest cache. The piece size is a multiple of every pixel size up to 4 bytes.
void exchangeRowsConverting(unsigned char* a, unsigned char* b, std::size_t rowBytes,
                            const ConvertBytes& convert) {
  constexpr std::size_t kPieceBytes = 4080;
  unsigned char held[kPieceBytes];
  for (std::size_t offset = 0; offset < rowBytes; offset += kPieceBytes) {
    const std::size_t bytes = std::min(kPieceBytes, rowBytes - offset);
    std::memcpy(held, a + offset, bytes);
    convert(b + offset, a + offset, bytes);
    convert(held, b + offset, bytes);
  }
}

// Converts `count` rows in place, reversing their order when they were stored top row first.
void convertStretch(unsigned char* start, std::size_t count, std::size_t rowBytes, bool reverse,
                    const ConvertBytes& convert) {
  if (!reverse) {
    convert(start, start, count * rowBytes);
    return;
  }
  std::size_t i = 0, j = count - 1;
  for (; i < j; ++i, --j) {
    exchangeRowsConverting(start + i * rowBytes, start + j * rowBytes, rowBytes, convert);
  }
  if (i == j) convert(start + i * rowBytes, start + i * rowBytes, rowBytes);
}

}  // namespace

int reportError(const char* format, const char* path) {
  std::printf(format, path);
  return 0;
}

PixelBuffer allocatePixels(std::size_t bytes) {
  return PixelBuffer(static_cast<unsigned char*>(std::malloc(bytes == 0 ? 1 : bytes)));
}

bool checkedImageSize(std::int64_t width, std::int64_t height, std::int64_t components,
                      std::size_t* bytes) {
  if (width <= 0 || height <= 0 || components <= 0) return false;
  // Each factor is below 2^32 for every header field the readers decode, so the checks below
  // cannot overflow 64 bits before they reject.
  const std::uint64_t limit = kMaxImageBytes;
  const auto w = static_cast<std::uint64_t>(width);
  const auto h = static_cast<std::uint64_t>(height);
  const auto c = static_cast<std::uint64_t>(components);
  if (w > limit || h > limit || c > limit) return false;
  if (w * h > limit) return false;
  if (w * h * c > limit) return false;
  *bytes = static_cast<std::size_t>(w * h * c);
  return true;
}

bool isGreyRamp(const unsigned char* palette, std::size_t entryBytes, std::size_t redOffset,
                std::size_t greenOffset, std::size_t blueOffset) {
  for (std::size_t i = 0; i < 256; ++i) {
    const unsigned char* entry = palette + i * entryBytes;
    if (entry[redOffset] != i || entry[greenOffset] != i || entry[blueOffset] != i) return false;
  }
  return true;
}

unsigned copySwappingRedBlue(const unsigned char* source, unsigned char* destination,
                             std::size_t count, std::size_t pixelBytes) {
  static const bool wordsAreLittleEndian = !isBigEndianHost();
  if (!wordsAreLittleEndian) return swapRedBlueBytewise(source, destination, count, pixelBytes);
  if (pixelBytes == 4) return swapRedBlue32(source, destination, count);
  swapRedBlue24(source, destination, count);
  return 0;
}

void expandIndices(const unsigned char* indices, const unsigned char* lookup, unsigned char* output,
                   std::size_t count, std::size_t outputBytes) {
  switch (outputBytes) {
    case 1:
      expandFixed<1>(indices, lookup, output, count);
      break;
    case 2:
      expandFixed<2>(indices, lookup, output, count);
      break;
    case 3:
      expandFixed<3>(indices, lookup, output, count);
      break;
    default:
      expandFixed<4>(indices, lookup, output, count);
      break;
  }
}

bool readRowStretches(InputFile& in, unsigned char* pixels, std::size_t rowBytes,
                      std::size_t rowCount, bool topFirst, const ConvertBytes& convert) {
  // Larger than the block buffer, so that InputFile::bytes reads straight into the result.
  constexpr std::size_t kStretchBytes = std::size_t{1} << 18;
  const std::size_t rowsPerStretch = std::max<std::size_t>(1, kStretchBytes / rowBytes);
  for (std::size_t k = 0; k < rowCount; k += rowsPerStretch) {
    const std::size_t count = std::min(rowsPerStretch, rowCount - k);
    // File rows k to k + count - 1 fill one contiguous stretch of the result.
    const std::size_t firstRow = topFirst ? rowCount - k - count : k;
    unsigned char* start = pixels + firstRow * rowBytes;
    if (!in.bytes(start, count * rowBytes)) return false;
    convertStretch(start, count, rowBytes, topFirst, convert);
  }
  return true;
}

InputFile::InputFile(const char* path) : file_(std::fopen(path, "rb")) {
  if (!file_) return;
  // Reads already go through our own block, so a second stdio buffer would only add a copy.
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  block_.reset(new (std::nothrow) unsigned char[kBlockBytes]);
  const bool sized = block_ && std::fseek(file_.get(), 0, SEEK_END) == 0;
  const long endOffset = sized ? std::ftell(file_.get()) : -1;
  if (endOffset < 0 || std::fseek(file_.get(), 0, SEEK_SET) != 0) {
    file_.reset();
    return;
  }
  fileSize_ = static_cast<std::uint64_t>(endOffset);
}

bool InputFile::fail() {
  failed_ = true;
  return false;
}

std::uint64_t InputFile::remaining() const {
  const std::uint64_t position = blockStart_ + begin_;
  return position < fileSize_ ? fileSize_ - position : 0;
}

bool InputFile::fill(std::size_t wanted) {
  if (failed_) return false;
  if (buffered() >= wanted) return true;
  if (wanted > kBlockBytes) return fail();
  std::memmove(block_.get(), block_.get() + begin_, buffered());
  blockStart_ += begin_;
  end_ -= begin_;
  begin_ = 0;
  while (end_ < wanted) {
    const std::size_t got = std::fread(block_.get() + end_, 1, kBlockBytes - end_, file_.get());
    if (got == 0) return fail();
    end_ += got;
  }
  return true;
}

std::uint8_t InputFile::u8() {
  if (failed_ || (begin_ == end_ && !fill(1))) return 0;
  return block_[begin_++];
}

std::uint16_t decodeLe16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t decodeLe32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::int32_t decodeLeS32(const unsigned char* bytes) {
  const std::uint32_t raw = decodeLe32(bytes);
  std::int32_t value = 0;
  std::memcpy(&value, &raw, sizeof value);
  return value;
}

std::uint16_t InputFile::u16le() {
  const unsigned char* b = take(2);
  if (!b) return 0;
  return decodeLe16(b);
}

std::uint32_t InputFile::u32le() {
  const unsigned char* b = take(4);
  if (!b) return 0;
  return decodeLe32(b);
}

std::int32_t InputFile::s32le() {
  const unsigned char* b = take(4);
  if (!b) return 0;
  return decodeLeS32(b);
}

const unsigned char* InputFile::take(std::size_t count) {
  if (!fill(count)) return nullptr;
  const unsigned char* start = block_.get() + begin_;
  begin_ += count;
  return start;
}

bool InputFile::bytes(unsigned char* destination, std::size_t count) {
  if (failed_) return false;
  if (count > remaining()) return fail();
  const std::size_t fromBlock = count < buffered() ? count : buffered();
  std::memcpy(destination, block_.get() + begin_, fromBlock);
  begin_ += fromBlock;
  destination += fromBlock;
  count -= fromBlock;
  if (count == 0) return true;
  if (count < kBlockBytes) {
    if (!fill(count)) return false;
    std::memcpy(destination, block_.get() + begin_, count);
    begin_ += count;
    return true;
  }
  // A large read goes straight into the caller's memory rather than through the block.
  blockStart_ += end_;
  begin_ = end_ = 0;
  const std::size_t got = std::fread(destination, 1, count, file_.get());
  blockStart_ += got;
  return got == count || fail();
}

bool InputFile::skip(std::uint64_t count) {
  if (failed_) return false;
  if (count <= buffered()) {
    begin_ += static_cast<std::size_t>(count);
    return true;
  }
  // Checked here, since the target offset of a count near 2^64 would wrap around.
  if (count > remaining()) return fail();
  return seek(blockStart_ + begin_ + count);
}

bool InputFile::seek(std::uint64_t offset) {
  if (failed_) return false;
  if (offset > fileSize_) return fail();
  if (offset >= blockStart_ && offset <= blockStart_ + end_) {
    begin_ = static_cast<std::size_t>(offset - blockStart_);
    return true;
  }
  if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0) return fail();
  blockStart_ = offset;
  begin_ = end_ = 0;
  return true;
}

}  // namespace glimmerpane
