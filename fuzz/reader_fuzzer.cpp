// SPDX-License-Identifier: MIT
#include "fuzz/reader_fuzzer.h"

#include <cstdlib>
#include <cstring>

#include "fuzz/converted_pixels.h"
#include "fuzz/memory_file.h"
#include "image/kernel_choice.h"
#include "image/reader_messages.h"
#include "image/reader_runner.h"

namespace glimmerpane::fuzz {
namespace {

// Where the sum of the delivered bytes goes, so that reading them cannot be optimised away.
volatile unsigned deliveredSum = 0;

// Reads every delivered byte: a buffer shorter than width x height x components is reported by
// AddressSanitizer right here.
void touchDelivered(const unsigned char* pixels, int width, int height, int components) {
  if (pixels == nullptr || width <= 0 || height <= 0 || components <= 0) {
    abortWith("the reader reported success without a whole image");
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                            static_cast<std::size_t>(components);
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += pixels[i];
  deliveredSum = sum;
}

struct Decoded {
  int status = 0;
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int components = 0;

  ~Decoded() { std::free(pixels); }

  // Checks the contract of one call and reads every delivered byte.
  void check() const {
    if (status == 1) {
      touchDelivered(pixels, width, height, components);
    } else if (status != 0 || pixels != nullptr) {
      abortWith("the reader failed but handed over a buffer or returned neither 0 nor 1");
    }
  }

  std::size_t bytes() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(components);
  }
};

void expectSame(const Decoded& first, const Decoded& second, const char* what) {
  if (first.status != second.status) abortWith(what);
  if (first.status != 1) return;
  if (first.width != second.width || first.height != second.height ||
      first.components != second.components ||
      std::memcmp(first.pixels, second.pixels, first.bytes()) != 0) {
    abortWith(what);
  }
}

// The same bytes from memory again with each lower kernel set down to the portable kernels,
// which must agree with the best set in every result.
void expectSameWithEveryKernelSet(MemoryImageReader memoryReader, const std::uint8_t* data,
                                  std::size_t size, const Decoded& best) {
  constexpr KernelSet kLowerSets[] = {KernelSet::kSse41, KernelSet::kSsse3, KernelSet::kSse2,
                                      KernelSet::kPortable};
  for (const KernelSet set : kLowerSets) {
    if (set >= processorKernelSet()) continue;
    limitKernels(set);
    Decoded lower;
    lower.status = memoryReader(data, size, "fuzz", &lower.pixels, &lower.width, &lower.height,
                                &lower.components);
    limitKernels(KernelSet::kAvx2);
    lower.check();
    expectSame(best, lower, "two kernel sets delivered different results");
  }
}

// One delivered layout per input, picked by its length so that the fuzzer walks them all,
// through the format's decoding core: the pixels must be the default decode's, converted. Only
// a count the stored components cannot become, or a picture that the count makes too large for
// the limit or for the memory left, may turn the default's success into a refusal.
void expectDeliveredLayout(const ReaderFormat& format, const std::uint8_t* data, std::size_t size,
                           const Decoded& stored) {
  if (stored.status != 1) return;
  const DeliveredLayout delivered{static_cast<int>(size % 5), (size / 5) % 2 == 1};
  ByteCursor in(data, size);
  DecodedImage converted;
  const char* message = format.decode(in, delivered, &converted);
  const int components = delivered.components == 0 ? stored.components : delivered.components;
  if (message) {
    const std::uint64_t bytes = std::uint64_t(stored.width) * std::uint64_t(stored.height) *
                                static_cast<std::uint64_t>(components);
    const bool unconvertible = stored.components > 4 && delivered.components != 0;
    if ((unconvertible && std::strcmp(message, kUnconvertibleMessage) == 0) ||
        (bytes > kMaxImageBytes && std::strcmp(message, kTooLargeMessage) == 0) ||
        std::strcmp(message, kNoMemoryMessage) == 0) {
      return;
    }
    abortWith("a delivered layout refused a picture the default layout decodes");
  }
  if (converted.shape.width != stored.width || converted.shape.height != stored.height ||
      converted.shape.components != components) {
    abortWith("a delivered layout gave another shape than the default and the count asked for");
  }
  const PixelRows storedRows = {stored.pixels, static_cast<std::size_t>(stored.width),
                                static_cast<std::size_t>(stored.height),
                                static_cast<std::size_t>(stored.components)};
  const PixelRows convertedRows = {converted.pixels.get(), storedRows.width, storedRows.height,
                                   static_cast<std::size_t>(components)};
  if (!matchesConverted(storedRows, convertedRows, delivered.components, delivered.topRowFirst)) {
    abortWith("a delivered layout's pixels are not the default decode's, converted");
  }
}

}  // namespace

int decodeFuzzInput(const char* formatSuffix, const std::uint8_t* data, std::size_t size) {
  const ReaderFormat& format = *chooseFormatByName(formatSuffix);
  const ImageReader reader = format.reader;
  const MemoryImageReader memoryReader = format.memoryReader;
  static const MemoryFile input;
  input.rewrite(data, size);
  Decoded file;
  const int descriptorBefore = input.probeLowestFreeDescriptor();
  file.status = reader(input.path(), &file.pixels, &file.width, &file.height, &file.components);
  if (input.probeLowestFreeDescriptor() != descriptorBefore) {
    abortWith("the reader left a file descriptor open");
  }
  file.check();
  // libFuzzer's buffer is exactly `size` bytes, so a read past it is reported right here.
  Decoded memory;
  memory.status = memoryReader(data, size, "fuzz", &memory.pixels, &memory.width, &memory.height,
                               &memory.components);
  memory.check();
  expectSame(file, memory, "file and memory input delivered different results");
  expectSameWithEveryKernelSet(memoryReader, data, size, memory);
  expectDeliveredLayout(format, data, size, memory);
  return 0;
}

}  // namespace glimmerpane::fuzz
