// SPDX-License-Identifier: MIT
#include "image/large_buffer.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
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

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
constexpr bool kCanPrefault = true;

// The most an allocator puts before a block that has a mapping of its own (glibc: 16 bytes).
constexpr std::uintptr_t kMappingHeaderBytes = 64;

// The whole pages inside [block, block + bytes), or an empty range when there are none.
struct PageRange {
  unsigned char* start = nullptr;
  std::size_t bytes = 0;
};

PageRange wholePagesOf(void* block, std::size_t bytes, std::size_t pageSize) {
  const std::uintptr_t page = pageSize;
  const auto first = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t start = (first + page - 1) / page * page;
  const std::uintptr_t end = (first + bytes) / page * page;
  if (end <= start) return {};
  return {reinterpret_cast<unsigned char*>(start), end - start};
}

bool lastPageIsResident(const PageRange& pages, std::size_t pageSize) {
  unsigned char resident = 0;
  if (mincore(pages.start + pages.bytes - pageSize, pageSize, &resident) != 0) return true;
  return (resident & 1) != 0;
}

#else
constexpr bool kCanPrefault = false;
#endif

}  // namespace

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
void prefaultIfFresh(void* block, std::size_t bytes) {
  const long answer = sysconf(_SC_PAGESIZE);
  if (answer <= 0) return;
  const auto pageSize = static_cast<std::size_t>(answer);
  // malloc hands out blocks of this size either from memory the process has touched before or
  // as a new mapping, whose block starts just past the allocator's header at the start of a
  // page. Only a new mapping's pages are absent, and a block is one or the other throughout, so
  // its last page tells; the start rules out most reused blocks without asking the kernel.
  // Asking for a present block's pages would cost a walk over them for nothing.
  if (reinterpret_cast<std::uintptr_t>(block) % pageSize > kMappingHeaderBytes) return;
  const PageRange pages = wholePagesOf(block, bytes, pageSize);
  if (pages.bytes == 0 || lastPageIsResident(pages, pageSize)) return;
  // One call faults them all in, a fifth cheaper than taking a fault per page as the decoder
  // writes. Advice only: a kernel without it answers EINVAL and the pages fault in as usual.
  madvise(pages.start, pages.bytes, MADV_POPULATE_WRITE);
}
#else
void prefaultIfFresh(void*, std::size_t) {}
#endif

void* allocatePortableBuffer(std::size_t bytes) {
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* allocateLargeBuffer(std::size_t bytes) {
  if (kHasHugePageAdvice && bytes >= kLargeBufferBytes) return allocateHugePageAligned(bytes);
  void* block = allocatePortableBuffer(bytes);
  if (block != nullptr && bytes >= kPrefaultBytes) prefaultIfFresh(block, bytes);
  return block;
}

bool largeBuffersUseHugePages() {
  return kHasHugePageAdvice;
}

bool freshBuffersArePrefaulted() {
  return kCanPrefault;
}

}  // namespace glimmerpane
