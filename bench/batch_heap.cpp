// SPDX-License-Identifier: MIT
#include "bench/batch_heap.h"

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

// Constant-initialised, so reading it needs no allocation, even inside malloc.
thread_local bool isMainThread = false;

std::atomic<std::int64_t> inUse{0};
std::atomic<std::int64_t> peak{0};
std::atomic<bool> following{false};

// The other threads' live blocks: a fixed table, since the counter cannot allocate. A batch has
// a few blocks alive per worker at any moment.
constexpr std::size_t kFollowed = 4096;
std::atomic<void*> followedBlock[kFollowed];
std::atomic<std::int64_t> followedBytes[kFollowed];
std::atomic<std::size_t> followedEnd{0};  // no followed block at or past this index
std::atomic<std::int64_t> othersInUse{0};
std::atomic<std::int64_t> othersPeak{0};
std::atomic<bool> overflowed{false};

std::int64_t usableSize(void* block) {
  return block ? static_cast<std::int64_t>(malloc_usable_size(block)) : 0;
}

void raise(std::atomic<std::int64_t>& highest, std::int64_t now) {
  std::int64_t seen = highest.load();
  while (now > seen && !highest.compare_exchange_weak(seen, now)) {
  }
}

void follow(void* block, std::int64_t bytes) {
  for (std::size_t i = 0; i < kFollowed; ++i) {
    void* empty = nullptr;
    if (!followedBlock[i].compare_exchange_strong(empty, block)) continue;
    followedBytes[i].store(bytes);
    std::size_t end = followedEnd.load();
    while (end < i + 1 && !followedEnd.compare_exchange_weak(end, i + 1)) {
    }
    raise(othersPeak, othersInUse.fetch_add(bytes) + bytes);
    return;
  }
  overflowed.store(true);
}

// The bytes `block` was followed with, or 0 when it was not.
std::int64_t unfollow(void* block) {
  const std::size_t end = followedEnd.load();
  for (std::size_t i = 0; i < end; ++i) {
    void* expected = block;
    if (followedBlock[i].load() != block) continue;
    const std::int64_t bytes = followedBytes[i].load();
    if (followedBlock[i].compare_exchange_strong(expected, nullptr)) {
      othersInUse.fetch_sub(bytes);
      return bytes;
    }
  }
  return 0;
}

bool followingOthers() {
  return following.load(std::memory_order_relaxed) && othersInUse.load() > 0;
}

void* noteAllocated(void* block) {
  if (!block) return block;
  const std::int64_t bytes = usableSize(block);
  raise(peak, inUse.fetch_add(bytes) + bytes);
  if (following.load(std::memory_order_relaxed) && !isMainThread) follow(block, bytes);
  return block;
}

void noteFreed(void* block) {
  if (!block) return;
  if (followingOthers()) unfollow(block);
  inUse.fetch_sub(usableSize(block));
}

}  // namespace

void markMainThread() {
  isMainThread = true;
}

std::int64_t heapInUse() {
  return inUse.load();
}

void startHeapPeaks() {
  peak.store(inUse.load());
  othersPeak.store(othersInUse.load());
  following.store(true);
}

void stopHeapPeaks() {
  following.store(false);
}

std::int64_t heapPeak() {
  return peak.load();
}

std::int64_t otherThreadsPeak() {
  return othersPeak.load();
}

bool otherThreadsOverflowed() {
  return overflowed.load();
}

}  // namespace glimmerpane::bench

using glimmerpane::bench::noteAllocated;
using glimmerpane::bench::noteFreed;

extern "C" {

void* malloc(std::size_t size) noexcept {
  return noteAllocated(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  return noteAllocated(__libc_calloc(count, size));
}

// The new block is counted before the old one leaves: a block that moves exists twice for a
// moment. The old one stops being followed first, so that its address, once free, can be
// followed again as another thread's block.
void* realloc(void* block, std::size_t size) noexcept {
  using namespace glimmerpane::bench;
  if (!block) return malloc(size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  const std::int64_t oldBytes = usableSize(block);
  const std::int64_t followedBefore = followingOthers() ? unfollow(block) : 0;
  void* moved = __libc_realloc(block, size);
  if (!moved) {
    // A failed realloc keeps the old block.
    if (followedBefore != 0) follow(block, followedBefore);
    return nullptr;
  }
  noteAllocated(moved);
  inUse.fetch_sub(oldBytes);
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
