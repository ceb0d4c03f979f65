#include "fuzz/reader_fuzzer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace glimmerpane::fuzz {
namespace {

[[noreturn]] void abortWith(const char* problem) {
  std::fprintf(stderr, "reader fuzzer: %s\n", problem);
  std::abort();
}

// The readers take a path, so every input goes through one in-memory file made at the first
// input and rewritten in place for each later one: two system calls, and nothing on disk.
class MemoryFile {
 public:
  MemoryFile() : descriptor_(memfd_create("fuzz-input", 0)) {
    if (descriptor_ < 0) abortWith("cannot create the in-memory input file");
    path_ = "/proc/self/fd/" + std::to_string(descriptor_);
  }

  const char* path() const { return path_.c_str(); }

  void rewrite(const std::uint8_t* data, std::size_t size) const {
    const auto length = static_cast<off_t>(size);
    if (pwrite(descriptor_, data, size, 0) != static_cast<ssize_t>(size) ||
        ftruncate(descriptor_, length) != 0) {
      abortWith("cannot write the input file");
    }
  }

  // The number the next opened descriptor gets: the lowest free one. A descriptor the reader
  // leaves open takes that number, so the next probe after it gives a higher one.
  int probeLowestFreeDescriptor() const {
    const int probe = dup(descriptor_);
    if (probe < 0) abortWith("cannot probe for a free file descriptor");
    close(probe);
    return probe;
  }

 private:
  int descriptor_;
  std::string path_;
};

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

// The readers print a line for every file they refuse; at tens of thousands of inputs a second
// that would bury the fuzzer's own reports, which go to standard error.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}
