// SPDX-License-Identifier: MIT
#include "image/byte_cursor.h"

#include <algorithm>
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

FileBlocks::FileBlocks(const char* path) : file_(std::fopen(path, "rb")) {
  if (!file_) return;
  // Reads already go through our own block, so a second stdio buffer would only add a copy.
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  block_.reset(new (std::nothrow) unsigned char[kBlockBytes]);
  if (!block_ || !readFirstBlock()) file_.reset();
}

// A file that ends inside the first block tells its size by ending there, which spares a small
// file the seeks to its end and back; asking for the position still refuses input that cannot
// seek, as for longer files.
bool FileBlocks::readFirstBlock() {
  firstBytes_ = read(block_.get(), kBlockBytes);
  if (firstBytes_ < kBlockBytes && !std::ferror(file_.get())) {
    const long position = std::ftell(file_.get());
    size_ = firstBytes_;
    return position >= 0 && static_cast<std::uint64_t>(position) == firstBytes_;
  }
  if (std::fseek(file_.get(), 0, SEEK_END) != 0) return false;
  const long endOffset = std::ftell(file_.get());
  if (endOffset < 0 || !seek(firstBytes_)) return false;
  size_ = static_cast<std::uint64_t>(endOffset);
  return true;
}

std::size_t FileBlocks::read(unsigned char* destination, std::size_t count) {
  const std::size_t got = std::fread(destination, 1, count, file_.get());
  bytesRead_ += got;
  return got;
}

bool FileBlocks::seek(std::uint64_t offset) {
  return std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) == 0;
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

}  // namespace glimmerpane
