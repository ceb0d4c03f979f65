// SPDX-License-Identifier: MIT
#include "image/large_buffer.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace glimmerpane {
namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr bool kHasHugePageAdvice = true;

void* allocateHugePageAligned(std::size_t bytes) {
  void* block = nullptr;
  if (posix_memalign(&block, kHugePageBytes, bytes) != 0) return nullptr;
  // Advice, not a request: when the kernel refuses it (THP compiled out or disabled), the buffer
  // simply keeps small pages.
  madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}
#else
constexpr bool kHasHugePageAdvice = false;

void* allocateHugePageAligned(std::size_t bytes) {
  return allocatePortableBuffer(bytes);
}
#endif

}  // namespace

void* allocatePortableBuffer(std::size_t bytes) {
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* allocateLargeBuffer(std::size_t bytes) {
  if (!kHasHugePageAdvice || bytes < kLargeBufferBytes) return allocatePortableBuffer(bytes);
  return allocateHugePageAligned(bytes);
}

bool largeBuffersUseHugePages() {
  return kHasHugePageAdvice;
}

}  // namespace glimmerpane
