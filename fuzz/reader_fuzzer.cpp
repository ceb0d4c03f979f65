#include "fuzz/reader_fuzzer.h"

#include <cstdlib>
#include <cstring>

#include "fuzz/memory_file.h"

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

void expectSame(const Decoded& file, const Decoded& memory) {
  if (file.status != memory.status) abortWith("file and memory input disagree on the result");
  if (file.status != 1) return;
  if (file.width != memory.width || file.height != memory.height ||
      file.components != memory.components ||
      std::memcmp(file.pixels, memory.pixels, file.bytes()) != 0) {
    abortWith("file and memory input delivered different images");
  }
}

}  // namespace

int decodeFuzzInput(ImageReader reader, MemoryImageReader memoryReader, const std::uint8_t* data,
                    std::size_t size) {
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
  expectSame(file, memory);
  return 0;
}

}  // namespace glimmerpane::fuzz
