// SPDX-License-Identifier: MIT
#include "image/byte_cursor.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace glimmerpane {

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

FileBlocks::FileBlocks(const char* path, std::size_t tailBytes) : file_(std::fopen(path, "rb")) {
  if (!file_) {
    error_ = errno;
    return;
  }
  // Reads already go through our own block, so a second stdio buffer would only add a copy.
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  block_.reset(new (std::nothrow) unsigned char[kBlockBytes]);
  if (!block_) {
    error_ = ENOMEM;
    file_.reset();
    return;
  }
  switch (readFirstBlock(std::min(tailBytes, kMaxTailBytes))) {
    case FirstBlock::kSized:
      break;
    case FirstBlock::kStream:
      stream_ = true;
      break;
    case FirstBlock::kReadError:
      error_ = errno != 0 ? errno : EIO;
      file_.reset();
      break;
  }
}

// A file that ends inside the first block tells its size by ending there, which spares a small
// file the seeks to its end and back; the position query that confirms it is also what tells
// input that cannot seek, as the seek to the end does for longer input.
FileBlocks::FirstBlock FileBlocks::readFirstBlock(std::size_t tailBytes) {
  errno = 0;
  firstBytes_ = read(block_.get(), kBlockBytes);
  if (std::ferror(file_.get())) return FirstBlock::kReadError;
  if (firstBytes_ < kBlockBytes) {
    const long position = std::ftell(file_.get());
    size_ = firstBytes_;
    const bool sized = position >= 0 && static_cast<std::uint64_t>(position) == firstBytes_;
    return sized ? FirstBlock::kSized : FirstBlock::kStream;
  }
  if (!readTail(tailBytes)) return FirstBlock::kStream;
  const long endOffset = std::ftell(file_.get());
  if (endOffset < 0 || !seek(firstBytes_)) return FirstBlock::kStream;
  size_ = static_cast<std::uint64_t>(endOffset);
  return FirstBlock::kSized;
}

// Leaves the file at its end, with its last `tailBytes` bytes (when asked for) in tail_. The
// file is longer than the first block, so it holds them all.
bool FileBlocks::readTail(std::size_t tailBytes) {
  if (tailBytes == 0) return std::fseek(file_.get(), 0, SEEK_END) == 0;
  if (std::fseek(file_.get(), -static_cast<long>(tailBytes), SEEK_END) != 0) return false;
  // Read directly, not through read(): the tail is no part of the bytes a reader asked for.
  if (std::fread(tail_, 1, tailBytes, file_.get()) != tailBytes) return false;
  tailBytes_ = tailBytes;
  return true;
}

bool FileBlocks::copyFromTail(std::uint64_t offset, unsigned char* destination,
                              std::size_t count) const {
  const std::uint64_t tailStart = size_ - tailBytes_;
  if (tailBytes_ == 0 || offset < tailStart || count > size_ - offset) return false;
  std::memcpy(destination, tail_ + static_cast<std::size_t>(offset - tailStart), count);
  return true;
}

FileBlocks::WholeRead FileBlocks::readWhole(std::uint64_t limit, unsigned char** bytes,
                                            std::size_t* size) {
  *bytes = nullptr;
  *size = 0;
  std::size_t capacity = std::max<std::size_t>(firstBytes_, kBlockBytes);
  auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
  if (!buffer) return WholeRead::kNoMemory;
  std::memcpy(buffer, block_.get(), firstBytes_);
  std::size_t held = firstBytes_;
  // A first block that came short already holds the whole input.
  bool ended = firstBytes_ < kBlockBytes;
  while (!ended && held <= limit) {
    if (held == capacity) {
      // Doubling keeps the copies few; large blocks are moved by remapping their pages.
      const auto grown =
          static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{capacity} * 2, limit + 1));
      auto* larger = static_cast<unsigned char*>(std::realloc(buffer, grown));
      if (!larger) {
        std::free(buffer);
        return WholeRead::kNoMemory;
      }
      buffer = larger;
      capacity = grown;
    }
    const std::size_t got = read(buffer + held, capacity - held);
    held += got;
    if (got == 0 || std::ferror(file_.get()) || std::feof(file_.get())) ended = true;
  }
  if (std::ferror(file_.get())) {
    error_ = errno != 0 ? errno : EIO;
    std::free(buffer);
    return WholeRead::kReadError;
  }
  if (held > limit) {
    std::free(buffer);
    return WholeRead::kTooLong;
  }
  // The spare room goes back, so that the input costs no more than its own size while it is
  // decoded.
  if (held > 0 && held < capacity) {
    if (auto* fitted = static_cast<unsigned char*>(std::realloc(buffer, held))) buffer = fitted;
  }
  *bytes = buffer;
  *size = held;
  return WholeRead::kComplete;
}

std::size_t FileBlocks::read(unsigned char* destination, std::size_t count) {
  const std::size_t got = std::fread(destination, 1, count, file_.get());
  bytesRead_ += got;
  return got;
}

bool FileBlocks::seek(std::uint64_t offset) {
  return std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) == 0;
}

bool FileBlocks::readAt(std::uint64_t offset, unsigned char* destination, std::size_t count) {
  if (copyFromTail(offset, destination, count)) return true;
  const long position = std::ftell(file_.get());
  if (position < 0 || !seek(offset)) return false;
  const bool complete = read(destination, count) == count;
  return std::fseek(file_.get(), position, SEEK_SET) == 0 && complete;
}

ByteCursor::ByteCursor(const void* data, std::size_t size)
    : base_(static_cast<const unsigned char*>(data)),
      next_(base_),
      end_(base_ + size),
      size_(size) {}

ByteCursor::ByteCursor(FileBlocks& file) : file_(&file), size_(file.size()) {
  emptyWindowAt(0);
  end_ += std::min<std::uint64_t>(file.firstBytes_, size_);
}

bool ByteCursor::fail() {
  failed_ = true;
  next_ = end_;
  return false;
}

void ByteCursor::emptyWindowAt(std::uint64_t offset) {
  base_ = next_ = end_ = file_->block_.get();
  windowStart_ = offset;
}

void ByteCursor::limitTo(std::uint64_t offset) {
  if (offset >= size_) return;
  size_ = offset;
  const std::uint64_t windowBytes = static_cast<std::size_t>(end_ - base_);
  if (windowStart_ + windowBytes > offset) {
    end_ = base_ + static_cast<std::size_t>(offset > windowStart_ ? offset - windowStart_ : 0);
    next_ = std::min(next_, end_);
  }
}

bool ByteCursor::refill(std::size_t wanted) {
  if (failed_) return false;
  // Asking for nothing still asks for a byte, so that the answer tells whether any is left.
  wanted = std::max<std::size_t>(wanted, 1);
  if (isMemory() || available() >= wanted) return available() > 0;
  // The unread tail moves to the front of the block, so the window stays contiguous.
  const std::size_t kept = available();
  const std::uint64_t start = position();
  unsigned char* block = file_->block_.get();
  std::memmove(block, next_, kept);
  base_ = next_ = block;
  end_ = block + kept;
  windowStart_ = start;
  const std::size_t target = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, remaining()));
  while (available() < target) {
    const std::uint64_t unread = size_ - (windowStart_ + available());
    const std::size_t room = kBlockBytes - available();
    const std::size_t got = file_->read(
        block + available(), static_cast<std::size_t>(std::min<std::uint64_t>(room, unread)));
    if (got == 0) return fail();  // the file shrank, or a read error
    end_ += got;
  }
  return available() > 0;
}

const unsigned char* ByteCursor::takeSlow(std::size_t count) {
  if (failed_) return nullptr;
  if (count > remaining() || count > kBlockBytes) {
    fail();
    return nullptr;
  }
  if (!refill(count)) return nullptr;
  const unsigned char* start = next_;
  next_ += count;
  return start;
}

bool ByteCursor::bytes(unsigned char* destination, std::size_t count) {
  if (failed_) return false;
  if (count > remaining()) return fail();
  const std::size_t fromWindow = std::min(count, available());
  std::memcpy(destination, next_, fromWindow);
  next_ += fromWindow;
  destination += fromWindow;
  count -= fromWindow;
  if (count == 0) return true;
  if (count < kBlockBytes) {
    const unsigned char* rest = take(count);
    if (!rest) return false;
    std::memcpy(destination, rest, count);
    return true;
  }
  // A large read goes straight into the caller's memory rather than through the block.
  const std::uint64_t start = position();
  const std::size_t got = file_->read(destination, count);
  emptyWindowAt(start + got);
  return got == count || fail();
}

bool ByteCursor::skip(std::uint64_t count) {
  if (failed_) return false;
  // Checked here, since the target offset of a count near 2^64 would wrap around.
  if (count > remaining()) return fail();
  return seek(position() + count);
}

bool ByteCursor::seek(std::uint64_t offset) {
  if (failed_) return false;
  if (offset > size_) return fail();
  const std::uint64_t windowBytes = static_cast<std::size_t>(end_ - base_);
  if (offset >= windowStart_ && offset <= windowStart_ + windowBytes) {
    next_ = base_ + static_cast<std::size_t>(offset - windowStart_);
    return true;
  }
  if (!file_->seek(offset)) return fail();
  emptyWindowAt(offset);
  return true;
}

bool ByteCursor::peekAt(std::uint64_t offset, unsigned char* destination, std::size_t count) {
  if (failed_) return false;
  if (offset > size_ || count > size_ - offset) return fail();
  const std::uint64_t windowBytes = static_cast<std::size_t>(end_ - base_);
  if (offset >= windowStart_ && offset + count <= windowStart_ + windowBytes) {
    std::memcpy(destination, base_ + static_cast<std::size_t>(offset - windowStart_), count);
    return true;
  }
  return (file_ && file_->readAt(offset, destination, count)) || fail();
}

}  // namespace glimmerpane
