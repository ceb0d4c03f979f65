// SPDX-License-Identifier: MIT
#include "bench/heap_meter.h"

#include <malloc.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "image/large_buffer.h"

// The allocator's own entry points, which the replacements below forward to.
extern "C" {
// Replaces the C allocation functions so that each call updates a running byte total and its peak,
// then forwards to the allocator's own entry point. Allocations are counted once they return;
// frees are counted before the block is given back, while its size can still be read. Blocks
// aligned to a huge page also go into a small table, so that the slack left out at allocation is
// left out again at release. The totals are atomics and the table has a mutex, because any thread
// may allocate.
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
std::atomic<std::int64_t> slackInUse{0};
std::atomic<std::int64_t> slackHighest{0};

std::int64_t usableSize(void* block) {
  return block ? static_cast<std::int64_t>(malloc_usable_size(block)) : 0;
}

void raiseTo(std::atomic<std::int64_t>& highest, std::int64_t now) {
  // A failed exchange reloads `seen`, so the loop ends as soon as another thread has stored a
  // value at least as high.
  std::int64_t seen = highest.load();
  while (now > seen && !highest.compare_exchange_weak(seen, now)) {
  }
}

void addBytes(std::int64_t bytes) {
  // fetch_add returns the total from before the addition, so adding `bytes` again gives the total
  // this call produced: 100 in use and 40 added pass 140 to raiseTo.
  raiseTo(peak, inUse.fetch_add(bytes) + bytes);
}

// The few live blocks that were aligned to a huge page, with the slack of each. The benchmark's
// decoders hold at most a handful at once.
struct AlignedBlock {
  void* block;
  std::int64_t slack;
};
constexpr int kMaxAlignedBlocks = 64;
// A fixed array, because a growing container would call malloc from inside the allocation
// functions. A null `block` marks a free entry.
AlignedBlock alignedBlocks[kMaxAlignedBlocks];
std::atomic<int> alignedCount{0};
std::mutex alignedMutex;

void rememberSlack(void* block, std::int64_t slack) {
  std::lock_guard<std::mutex> lock(alignedMutex);
  for (AlignedBlock& entry : alignedBlocks) {
    if (entry.block) continue;
    entry = {block, slack};
    alignedCount.fetch_add(1);
    raiseTo(slackHighest, slackInUse.fetch_add(slack) + slack);
    return;
  }
}

// The slack the block was counted with, now no longer in use; 0 for an ordinary block.
std::int64_t forgetSlack(void* block) {
  // Spares ordinary frees the lock while no aligned block is recorded.
  if (!block || alignedCount.load() == 0) return 0;
  std::lock_guard<std::mutex> lock(alignedMutex);
  for (AlignedBlock& entry : alignedBlocks) {
    if (entry.block != block) continue;
    const std::int64_t slack = entry.slack;
    entry = {nullptr, 0};
    alignedCount.fetch_sub(1);
    slackInUse.fetch_sub(slack);
    return slack;
  }
  return 0;
}

void* noteAllocated(void* block) {
  // A failed allocation arrives as null, counts as 0 bytes and is passed on unchanged.
  addBytes(usableSize(block));
  return block;
}

void* noteAligned(void* block, std::size_t alignment, std::size_t size) {
  if (!block) return nullptr;
  const std::int64_t usable = usableSize(block);
  if (alignment < glimmerpane::kHugePageBytes) {
    addBytes(usable);
    return block;
  }
  // If 5 MiB were asked for and 6 MiB are usable, 5 MiB go into the heap total and 1 MiB is
  // remembered as slack.
  const std::int64_t slack = usable - static_cast<std::int64_t>(size);
  addBytes(usable - slack);
  rememberSlack(block, slack);
  return block;
}

std::atomic<bool> probing{false};
std::atomic<std::int64_t> probeNanoseconds{0};
std::mutex lastPagesMutex;
PageKind lastPages;

std::int64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void probePages(void* block, std::int64_t bytes) {
  if (!probing.load() || bytes < static_cast<std::int64_t>(glimmerpane::kLargeBufferBytes)) return;
  const std::int64_t start = monotonicNanoseconds();
  const PageKind pages = pagesHolding(block);
  {
    std::lock_guard<std::mutex> lock(lastPagesMutex);
    lastPages = pages;
  }
  probeNanoseconds.fetch_add(monotonicNanoseconds() - start);
}

// Every step needs the block still allocated: its size and pages can't be looked up after the
// release, and another thread could by then hold the same address and have recorded it anew.
void noteFreed(void* block) {
  const std::int64_t usable = usableSize(block);
  probePages(block, usable);
  inUse.fetch_sub(usable - forgetSlack(block));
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
  // The peak restarts at the bytes now in use, not at 0, so peakHeapOfCall can subtract its
  // starting value.
  peak.store(inUse.load());
  slackHighest.store(slackInUse.load());
}

std::int64_t heapPeak() {
  return peak.load();
}

std::int64_t slackPeak() {
  return slackHighest.load();
}

void setPageProbe(bool on) {
  probing.store(on);
}

PageKind takeLastLargePages() {
  std::lock_guard<std::mutex> lock(lastPagesMutex);
  const PageKind pages = lastPages;
  lastPages = PageKind{};
  return pages;
}

double pageProbeSeconds() {
  return static_cast<double>(probeNanoseconds.load()) / 1e9;
}

}  // namespace glimmerpane::bench

using glimmerpane::bench::forgetSlack;
using glimmerpane::bench::noteAligned;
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
  // Taken before the call, since the old pointer may be invalid afterwards. The difference is what
  // the block was counted with.
  const std::int64_t oldBytes = usableSize(block) - forgetSlack(block);
  void* moved = __libc_realloc(block, size);
  // A failed realloc keeps the old block; a realloc to size 0 frees it and returns nullptr.
  if (moved || size == 0) noteMoved(oldBytes, moved);
  return moved;
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept {
  // Checked by division because the product itself would wrap: with a 64-bit size_t, 2^33 elements
  // of 2^33 bytes would come out as 0.
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  // Goes through the replacement realloc above, which does the counting.
  return realloc(block, count * size);
}

void free(void* block) noexcept {
  noteFreed(block);
  __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  return noteAligned(__libc_memalign(alignment, size), alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return noteAligned(__libc_memalign(alignment, size), alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
  // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* aligned = noteAligned(__libc_memalign(alignment, size), alignment, size);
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
