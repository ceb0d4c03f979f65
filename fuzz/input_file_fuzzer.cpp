// SPDX-License-Identifier: MIT
// libFuzzer target for the readers' shared input type, checked against a plain model of its
// contract. The reader targets' inputs stay mostly below one 32 KiB block, so the refills, the
// seeks outside the block and the large reads that bypass it are reached mostly here: the input
// chooses a file of up to three and a half blocks and a sequence of reads, skips, seeks and
// refills over it, run both on the file and on the same bytes in memory, and every value, every
// copied byte and the failure flag must be what the model says.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "fuzz/memory_file.h"
#include "image/byte_cursor.h"

namespace glimmerpane::fuzz {
namespace {

constexpr std::size_t kBlock = ByteCursor::kBlockBytes;
constexpr std::size_t kMaxFileBytes = 3 * kBlock + kBlock / 2;

// File byte i; every offset's byte differs from its neighbours', so a read from the wrong
// offset shows.
std::uint8_t fileByte(std::size_t i) {
  return static_cast<std::uint8_t>((i * 2654435761u) >> 11);
}

const std::vector<std::uint8_t>& fileBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> all(kMaxFileBytes);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = fileByte(i);
    return all;
  }();
  return bytes;
}

// What the contract promises: a position, and a failure flag that once set stays set.
class Model {
 public:
  explicit Model(std::uint64_t size) : size_(size) {}

  bool failed() const { return failed_; }
  std::uint64_t position() const { return position_; }
  std::uint64_t remaining() const { return size_ - position_; }

  // Consumes `count` bytes; false (and failed from then on) when the file holds fewer.
  bool consume(std::uint64_t count) {
    if (failed_ || count > remaining()) return fail();
    position_ += count;
    return true;
  }

  bool seek(std::uint64_t offset) {
    if (failed_ || offset > size_) return fail();
    position_ = offset;
    return true;
  }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }

  std::uint64_t size_;
  std::uint64_t position_ = 0;
  bool failed_ = false;
};

std::uint64_t decodeLe24(const std::uint8_t* bytes) {
  return std::uint64_t{bytes[0]} | (std::uint64_t{bytes[1]} << 8) | (std::uint64_t{bytes[2]} << 16);
}

void expect(bool condition, const char* problem) {
  if (!condition) abortWith(problem);
}

// The model's next `count` bytes (before it consumes them) must be these.
void expectBytes(const Model& model, const unsigned char* actual, std::size_t count) {
  const unsigned char* wanted = fileBytes().data() + model.position();
  expect(count == 0 || std::memcmp(actual, wanted, count) == 0, "bytes differ from the file's");
}

// A little-endian value of `count` bytes, checked against the file.
void checkValue(ByteCursor& in, Model& model, std::size_t count) {
  std::uint64_t wanted = 0;
  const bool fits = !model.failed() && count <= model.remaining();
  for (std::size_t i = fits ? count : 0; i-- > 0;) {
    wanted = (wanted << 8) | fileBytes()[model.position() + i];
  }
  std::uint64_t actual = 0;
  switch (count) {
    case 1:
      actual = in.u8();
      break;
    case 2:
      actual = in.u16le();
      break;
    default:
      actual = in.u32le();
      break;
  }
  model.consume(count);
  expect(actual == wanted, "a value read differs from the file's, or is not 0 after a failure");
}

// `count` is at most a block, as take requires.
void checkTake(ByteCursor& in, Model& model, std::size_t count) {
  const unsigned char* actual = in.take(count);
  const bool fits = !model.failed() && count <= model.remaining();
  expect((actual != nullptr) == fits, "take succeeded or failed against the contract");
  if (actual != nullptr) expectBytes(model, actual, count);
  model.consume(count);
}

void checkBytes(ByteCursor& in, Model& model, std::size_t count) {
  // Exactly `count` bytes, so that a copy past the end is reported by AddressSanitizer; never a
  // null pointer, even for no bytes, as no caller passes one.
  const std::unique_ptr<unsigned char[]> destination(new unsigned char[count]);
  const bool copied = in.bytes(destination.get(), count);
  const bool fits = !model.failed() && count <= model.remaining();
  expect(copied == fits, "bytes succeeded or failed against the contract");
  if (copied) expectBytes(model, destination.get(), count);
  model.consume(count);
}

// One operation from four input bytes: a code and a 24-bit argument.
void applyOperation(ByteCursor& in, Model& model, const std::uint8_t* op, std::uint64_t size) {
  const std::uint64_t argument = decodeLe24(op + 1);
  switch (op[0] % 10) {
    case 0:
    case 1:
    case 2:
      checkValue(in, model, std::size_t{1} << (op[0] % 10));
      break;
    case 3:
      checkTake(in, model, static_cast<std::size_t>(argument % (kBlock + 1)));
      break;
    case 4:
      checkBytes(in, model, static_cast<std::size_t>(argument % (2 * kBlock + 16)));
      break;
    case 5: {
      const std::uint64_t count = argument % (2 * kBlock);
      expect(in.skip(count) == model.consume(count), "skip against the contract");
      break;
    }
    case 6: {
      // Counts near 2^64, which no reader passes today, must fail rather than wrap around.
      const std::uint64_t count = std::numeric_limits<std::uint64_t>::max() - argument;
      expect(in.skip(count) == model.consume(count), "a huge skip against the contract");
      break;
    }
    case 7: {
      const std::uint64_t offset = argument % (size + kBlock);
      expect(in.seek(offset) == model.seek(offset), "seek against the contract");
      break;
    }
    case 8: {
      // Hot loops read the window directly after asking for a margin.
      const std::size_t wanted = static_cast<std::size_t>(argument % (kBlock + 1));
      const bool filled = in.refill(wanted);
      expect(model.failed() || filled == (model.remaining() > 0), "refill against the contract");
      const std::uint64_t margin = std::min<std::uint64_t>(wanted, model.remaining());
      expect(model.failed() || in.available() >= margin, "refill left too few bytes readable");
      if (!model.failed()) expectBytes(model, in.next(), static_cast<std::size_t>(margin));
      break;
    }
    default:
      expect(in.size() == size, "size differs from the file's");
      expect(model.failed() || in.remaining() == model.remaining(), "remaining is wrong");
      break;
  }
  expect(in.failed() == model.failed(), "the failure flag differs from the contract's");
}

}  // namespace
}  // namespace glimmerpane::fuzz

// The first three bytes choose the file's size; each following four bytes are one operation.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glimmerpane::fuzz;
  if (size < 3) return 0;
  const std::uint64_t fileSize = decodeLe24(data) % (kMaxFileBytes + 1);
  static const MemoryFile file;
  file.rewrite(fileBytes().data(), static_cast<std::size_t>(fileSize));
  glimmerpane::FileBlocks blocks(file.path());
  expect(blocks.isOpen(), "cannot open the input file");
  glimmerpane::ByteCursor fromFile(blocks);
  glimmerpane::ByteCursor fromMemory(fileBytes().data(), static_cast<std::size_t>(fileSize));
  Model fileModel(fileSize);
  Model memoryModel(fileSize);
  for (std::size_t at = 3; at + 4 <= size; at += 4) {
    applyOperation(fromFile, fileModel, data + at, fileSize);
    applyOperation(fromMemory, memoryModel, data + at, fileSize);
  }
  return 0;
}
