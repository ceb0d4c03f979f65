#include "fuzz/reader_fuzzer.h"

#include <cstdlib>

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

}  // namespace

int decodeFuzzInput(ImageReader reader, const std::uint8_t* data, std::size_t size) {
  static const MemoryFile input;
  input.rewrite(data, size);
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int components = 0;
  const int descriptorBefore = input.probeLowestFreeDescriptor();
  const int status = reader(input.path(), &pixels, &width, &height, &components);
  if (input.probeLowestFreeDescriptor() != descriptorBefore) {
    abortWith("the reader left a file descriptor open");
  }
  if (status == 1) {
    touchDelivered(pixels, width, height, components);
  } else if (status != 0 || pixels != nullptr) {
    abortWith("the reader failed but handed over a buffer or returned neither 0 nor 1");
  }
  std::free(pixels);
  return 0;
}

}  // namespace glimmerpane::fuzz
