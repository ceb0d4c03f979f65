// SPDX-License-Identifier: MIT
// The readers' input: a bounds-checked little-endian cursor over a window of bytes, which is
// either the caller's memory (the whole input, never refilled) or a 32 KiB block refilled from an
// open file. Running off the end sets a sticky failure flag; a value read after that is 0 and
// must not be used, so a reader checks `failed()` (or the pointer `take` returns) before it
// reports success. Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_BYTE_CURSOR_H
#define GLIMMERPANE_IMAGE_BYTE_CURSOR_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace glimmerpane {

std::uint16_t decodeLe16(const unsigned char* bytes);
std::uint32_t decodeLe32(const unsigned char* bytes);
std::int32_t decodeLeS32(const unsigned char* bytes);

// An open file read in large blocks; the file is closed when the object goes.
class FileBlocks {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 15;

  // The most of a file's end that can be kept as it opens.
  static constexpr std::size_t kMaxTailBytes = 32;

  // Opens `path` in binary mode and reads its first block; `isOpen()` tells whether that worked.
  // A caller that will look at the file's last `tailBytes` bytes (up to kMaxTailBytes) has them
  // read while the size is found, at the end the size query seeks to anyway, which costs one
  // read where a later look would cost two seeks and a read.
  explicit FileBlocks(const char* path, std::size_t tailBytes = 0);

  // Whether the input is open and can seek, as a cursor over it needs.
  bool isOpen() const { return file_ != nullptr && !stream_; }
  // Whether the input opened but cannot seek (a pipe, a FIFO, a terminal): the failing seek or
  // position query of the first block tells, so a regular file costs no extra call. Such input
  // is read whole with readWhole and decoded from memory.
  bool isStream() const { return file_ != nullptr && stream_; }
  // The errno value of a failed open or read, when neither isOpen() nor isStream().
  int error() const { return error_; }

  enum class WholeRead { kComplete, kTooLong, kNoMemory, kReadError };
  // A stream's bytes, the block it opened with and then the rest up to its end, into a malloc
  // buffer grown as they come, which `*bytes` receives (the caller frees it) with their count.
  // Input longer than `limit` bytes is refused as kTooLong once that many have been read.
  WholeRead readWhole(std::uint64_t limit, unsigned char** bytes, std::size_t* size);
  std::uint64_t size() const { return size_; }
  // Bytes asked of the file so far, for checking that a probe reads little.
  std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  friend class ByteCursor;
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  enum class FirstBlock { kSized, kStream, kReadError };
  FirstBlock readFirstBlock(std::size_t tailBytes);
  bool readTail(std::size_t tailBytes);
  bool copyFromTail(std::uint64_t offset, unsigned char* destination, std::size_t count) const;
  std::size_t read(unsigned char* destination, std::size_t count);
  bool seek(std::uint64_t offset);
  // Reads `count` bytes at `offset` and puts the file back where it was, so that the block and
  // the reads that follow it are left as they were.
  bool readAt(std::uint64_t offset, unsigned char* destination, std::size_t count);

  std::unique_ptr<std::FILE, FileCloser> file_;
  std::unique_ptr<unsigned char[]> block_;
  std::uint64_t size_ = 0;
  std::uint64_t bytesRead_ = 0;
  std::size_t firstBytes_ = 0;  // of the file's start, in the block since it was opened
  unsigned char tail_[kMaxTailBytes] = {};
  std::size_t tailBytes_ = 0;  // of the file's end, in tail_ since it was opened
  bool stream_ = false;
  int error_ = 0;
};

class ByteCursor {
 public:
  static constexpr std::size_t kBlockBytes = FileBlocks::kBlockBytes;

  // The caller's `size` bytes at `data`, which must stay valid while the cursor is used.
  ByteCursor(const void* data, std::size_t size);
  // An open file, from its first byte; one cursor per FileBlocks, since it starts on the block
  // the file was opened with.
  explicit ByteCursor(FileBlocks& file);
  ByteCursor(const ByteCursor&) = delete;
  ByteCursor& operator=(const ByteCursor&) = delete;

  bool failed() const { return failed_; }
  bool isMemory() const { return file_ == nullptr; }

  std::uint8_t u8() {
    if (next_ != end_) return *next_++;
    const unsigned char* b = takeSlow(1);
    return b ? *b : 0;
  }
  std::uint16_t u16le() {
    const unsigned char* b = take(2);
    return b ? decodeLe16(b) : 0;
  }
  std::uint32_t u32le() {
    const unsigned char* b = take(4);
    return b ? decodeLe32(b) : 0;
  }
  std::int32_t s32le() {
    const unsigned char* b = take(4);
    return b ? decodeLeS32(b) : 0;
  }

  // Returns a pointer to the next `count` contiguous bytes (count <= kBlockBytes for a file) and
  // consumes them, or nullptr (and sets the failure flag) when the input holds fewer.
  const unsigned char* take(std::size_t count) {
    if (count <= available() && !failed_) {
      const unsigned char* start = next_;
      next_ += count;
      return start;
    }
    return takeSlow(count);
  }

  // Copies the next `count` bytes into `destination`. Large copies from a file bypass the block.
  bool bytes(unsigned char* destination, std::size_t count);
  bool skip(std::uint64_t count);
  // Moves to an absolute offset; an offset past the end sets the failure flag.
  bool seek(std::uint64_t offset);
  // Copies the `count` bytes at `offset` without moving the cursor or replacing its window: a
  // look at a file's end that costs no second read of its start.
  bool peekAt(std::uint64_t offset, unsigned char* destination, std::size_t count);

  std::uint64_t size() const { return size_; }
  std::uint64_t position() const { return windowStart_ + static_cast<std::size_t>(next_ - base_); }
  std::uint64_t remaining() const { return size_ - position(); }
  // Ends the input at `offset` (at most the current size): bytes past it are no longer read.
  void limitTo(std::uint64_t offset);

  // The window, for hot loops that check their bounds once per packet or per block: the bytes
  // from next() to end() are readable, and advance() consumes those a loop used.
  const unsigned char* next() const { return next_; }
  const unsigned char* end() const { return end_; }
  std::size_t available() const { return static_cast<std::size_t>(end_ - next_); }
  void advance(const unsigned char* to) { next_ = to; }
  // Makes at least min(wanted, remaining()) bytes readable in the window, keeping the unread
  // ones (wanted <= kBlockBytes); returns false when the input holds none, or on a read error.
  bool refill(std::size_t wanted);

 private:
  const unsigned char* takeSlow(std::size_t count);
  bool fail();
  void emptyWindowAt(std::uint64_t offset);

  FileBlocks* file_ = nullptr;
  const unsigned char* base_ = nullptr;  // first byte of the window, at input offset windowStart_
  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;
  std::uint64_t windowStart_ = 0;
  std::uint64_t size_ = 0;
  bool failed_ = false;
};

}  // namespace glimmerpane

#endif
