#include "bench/heap_meter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

// The allocator's own entry points, which the replacements below forward to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* block);
}

namespace glimmerpane::bench {
namespace {

std::atomic<std::int64_t> inUse{0};
std::atomic<std::int64_t> peak{0};

std::int64_t usableSize(void* block) {
  return block ? static_cast<std::int64_t>(malloc_usable_size(block)) : 0;
}

void addBytes(std::int64_t bytes) {
  const std::int64_t now = inUse.fetch_add(bytes) + bytes;
  std::int64_t highest = peak.load();
  while (now > highest && !peak.compare_exchange_weak(highest, now)) {
  }
}

void* noteAllocated(void* block) {
  addBytes(usableSize(block));
  return block;
}

void noteFreed(void* block) {
  inUse.fetch_sub(usableSize(block));
}

// A block that moves exists twice for a moment, so the new one is counted before the old one
// leaves.
void noteMoved(std::int64_t oldBytes, void* moved) {
  addBytes(usableSize(moved));
  inUse.fetch_sub(oldBytes);
}

}  // namespace

std::int64_t heapInUse() {
  return inUse.load();
}

void resetHeapPeak() {
  peak.store(inUse.load());
}

std::int64_t heapPeak() {
  return peak.load();
}

}  // namespace glimmerpane::bench

using glimmerpane::bench::noteAllocated;
using glimmerpane::bench::noteFreed;
using glimmerpane::bench::noteMoved;
using glimmerpane::bench::usableSize;

extern "C" {

void* malloc(std::size_t size) noexcept {
  return noteAllocated(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  return noteAllocated(__libc_calloc(count, size));
}

void* realloc(void* block, std::size_t size) noexcept {
  const std::int64_t oldBytes = usableSize(block);
  void* moved = __libc_realloc(block, size);
  // A failed realloc keeps the old block; a realloc to size 0 frees it and returns nullptr.
  if (moved || size == 0) noteMoved(oldBytes, moved);
  return moved;
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, count * size);
}

void free(void* block) noexcept {
  noteFreed(block);
  __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  return noteAllocated(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return noteAllocated(__libc_memalign(alignment, size));
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* aligned = noteAllocated(__libc_memalign(alignment, size));
  if (!aligned) return ENOMEM;
  *block = aligned;
  return 0;
}

void* valloc(std::size_t size) noexcept {
  return noteAllocated(__libc_valloc(size));
}

void* pvalloc(std::size_t size) noexcept {
  return noteAllocated(__libc_pvalloc(size));
}
}
