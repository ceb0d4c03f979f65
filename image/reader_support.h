// Plumbing shared by the TGA, BMP and PCX readers: the bounds-checked input type, the checked
// image size, the owned pixel buffer, the error-message helper, the grey-ramp test, and the fast
// pixel conversions and row reading that the readers have in common.
// Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_READER_SUPPORT_H
#define GLIMMERPANE_IMAGE_READER_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace glimmerpane {

// Largest decoded image, in bytes, that any reader accepts: it must fit the texture manager's
// signed 32-bit size bookkeeping and a single GL upload.
//
// The rule every reader follows: width x height x delivered components may be at most
// kMaxImageBytes (2^31 - 1). The product is the one of the buffer handed over, so a PCX file
// expanded through its palette counts 3 components, not its one plane. Each reader computes it
// with checkedImageSize, in 64-bit arithmetic, once the header is read and before it allocates
// anything of the image's size, and refuses a larger image with kTooLargeMessage. Before that
// allocation it also refuses, with kTruncatedMessage, a file too short to hold the claimed image
// even at the format's best compression, so a small hostile file cannot make a reader allocate
// much more than the file's size times that ratio.
constexpr std::uint64_t kMaxImageBytes = 0x7FFFFFFF;

// Messages shared by all readers; each names the file in place of %s.
constexpr const char* kTruncatedMessage = "[ERROR] The file %s is truncated\n";
constexpr const char* kZeroSizeMessage = "[ERROR] The file %s has a zero width or height\n";
constexpr const char* kTooLargeMessage = "[ERROR] The file %s is too large to load\n";
constexpr const char* kNoMemoryMessage = "[ERROR] Not enough memory to load the file %s\n";

// Prints `format` (with `path` in place of a %s, if it has one) to standard output and returns 0,
// so that a reader can write `return reportError(...)`.
int reportError(const char* format, const char* path);

struct FreeDeleter {
  void operator()(void* memory) const { std::free(memory); }
};
using PixelBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

// Allocates with malloc, since callers of the readers release pixel buffers with free.
PixelBuffer allocatePixels(std::size_t bytes);

// width x height x components in 64-bit arithmetic; false when any factor is not positive or the
// product exceeds kMaxImageBytes.
bool checkedImageSize(std::int64_t width, std::int64_t height, std::int64_t components,
                      std::size_t* bytes);

// True when `palette` (256 entries, `entryBytes` apart, with red, green and blue at the given
// offsets) maps every index i to the grey (i, i, i).
bool isGreyRamp(const unsigned char* palette, std::size_t entryBytes, std::size_t redOffset,
                std::size_t greenOffset, std::size_t blueOffset);

// Copies `count` pixels of `pixelBytes` bytes (3 or 4) from `source` to `destination`,
// exchanging byte 0 and byte 2 of each (blue-green-red becomes red-green-blue); any fourth byte
// is copied unchanged. `source` may equal `destination` but must not overlap it otherwise.
// Returns the bitwise OR of every fourth byte (0 for 3-byte pixels), which tells a reader whether
// any pixel had alpha.
unsigned copySwappingRedBlue(const unsigned char* source, unsigned char* destination,
                             std::size_t count, std::size_t pixelBytes);

// Bytes per entry of a colour lookup table: entries of up to 4 bytes, padded to 4 so that an
// index is expanded with one whole-word copy.
constexpr std::size_t kLookupEntryBytes = 4;

// Writes, for each of `count` indices, the first `outputBytes` (1 to 4) bytes of its entry in
// `lookup` (entries kLookupEntryBytes apart) to `output`.
void expandIndices(const unsigned char* indices, const unsigned char* lookup, unsigned char* output,
                   std::size_t count, std::size_t outputBytes);

// Little-endian fields of a header block already taken from an InputFile.
std::uint16_t decodeLe16(const unsigned char* bytes);
std::uint32_t decodeLe32(const unsigned char* bytes);
std::int32_t decodeLeS32(const unsigned char* bytes);

// A bounds-checked little-endian cursor over a file, read in large blocks. Running off the end of
// the file sets a sticky failure flag; values read after that are 0 and must not be used, so a
// reader checks `failed()` before it reports success. The file is closed by the destructor.
class InputFile {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

  // Opens `path` in binary mode; `isOpen()` tells whether that worked.
  explicit InputFile(const char* path);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  bool failed() const { return failed_; }

  std::uint8_t u8();
  std::uint16_t u16le();
  std::uint32_t u32le();
  std::int32_t s32le();
  // Copies the next `count` bytes into `destination`. Large copies bypass the block buffer.
  bool bytes(unsigned char* destination, std::size_t count);
  bool skip(std::uint64_t count);
  // Returns a pointer to the next `count` contiguous bytes (count <= kBlockBytes) and consumes
  // them, or nullptr (and sets the failure flag) when the file holds fewer.
  const unsigned char* take(std::size_t count);

  // Bytes between the cursor and the end of the file.
  std::uint64_t remaining() const;
  std::uint64_t size() const { return fileSize_; }
  // Moves the cursor to an absolute offset; an offset past the end sets the failure flag.
  bool seek(std::uint64_t offset);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  bool fill(std::size_t wanted);
  bool fail();
  std::size_t buffered() const { return end_ - begin_; }

  std::unique_ptr<std::FILE, FileCloser> file_;
  std::unique_ptr<unsigned char[]> block_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t fileSize_ = 0;
  std::uint64_t blockStart_ = 0;  // file offset of block_[0]
  bool failed_ = false;
};

// Turns `bytes` stored bytes at `source` into delivered ones at `destination`, which is `source`
// itself or a separate buffer.
using ConvertBytes =
    std::function<void(const unsigned char* source, unsigned char* destination, std::size_t bytes)>;

// Reads `rowCount` rows of `rowBytes` bytes, stored back to back in the file, into `pixels`,
// which holds them bottom row first: file row k becomes row k, or row rowCount - 1 - k when
// `topFirst`. The kernel fills fresh pages faster than a copy out of the block buffer does, so the
// rows are read straight into the result, a few hundred kilobytes at a time, then converted (and
// put in order) in place while they are still in the cache.
bool readRowStretches(InputFile& in, unsigned char* pixels, std::size_t rowBytes,
                      std::size_t rowCount, bool topFirst, const ConvertBytes& convert);

}  // namespace glimmerpane

#endif
