// SPDX-License-Identifier: MIT
#include "fuzz/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace glimmerpane::fuzz {

void abortWith(const char* problem) {
  std::fprintf(stderr, "fuzz target: %s\n", problem);
  std::abort();
}

MemoryFile::MemoryFile() : descriptor_(memfd_create("fuzz-input", 0)) {
  if (descriptor_ < 0) abortWith("cannot create the in-memory input file");
  path_ = "/proc/self/fd/" + std::to_string(descriptor_);
}

void MemoryFile::rewrite(const std::uint8_t* data, std::size_t size) const {
  const auto length = static_cast<off_t>(size);
  if (pwrite(descriptor_, data, size, 0) != static_cast<ssize_t>(size) ||
      ftruncate(descriptor_, length) != 0) {
    abortWith("cannot write the input file");
  }
}

int MemoryFile::probeLowestFreeDescriptor() const {
  const int probe = dup(descriptor_);
  if (probe < 0) abortWith("cannot probe for a free file descriptor");
  close(probe);
  return probe;
}

}  // namespace glimmerpane::fuzz

// The readers print a line for every file they refuse; at tens of thousands of inputs a second
// that would bury the fuzzer's own reports, which go to standard error.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}
