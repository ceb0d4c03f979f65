// SPDX-License-Identifier: MIT
#include "bench/common/heap_meter.h"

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

// Constant-initialised, so reading it needs no allocation, even inside malloc.
thread_local bool isMainThread = false;
std::atomic<bool> followingOthers{false};
std::atomic<std::int64_t> othersInUse{0};
std::atomic<std::int64_t> othersPeak{0};
std::atomic<std::int64_t> othersSlackInUse{0};
std::atomic<std::int64_t> othersSlackPeak{0};

std::int64_t usableSize(void* block) {
  return block ? static_cast<std::int64_t>(malloc_usable_size(block)) : 0;
}

void raiseTo(std::atomic<std::int64_t>& highest, std::int64_t now) {
  std::int64_t seen = highest.load();
  while (now > seen && !highest.compare_exchange_weak(seen, now)) {
  }
}

void addTo(std::atomic<std::int64_t>& count, std::atomic<std::int64_t>& highest,
           std::int64_t bytes) {
  raiseTo(highest, count.fetch_add(bytes) + bytes);
}

// The live blocks the meter must know again when they are freed: those with alignment slack, and
// while other threads are followed, theirs. A fixed table, since the meter cannot allocate; a
// batch has a few blocks alive per worker, the decode benchmark a handful in all.
struct NotedBlock {
  void* block = nullptr;
  std::int64_t counted = 0;  // in the heap in use
  std::int64_t slack = 0;
  bool other = false;  // allocated on another thread while they were followed
};
constexpr std::size_t kMaxNoted = 4096;
NotedBlock noted[kMaxNoted];
std::size_t notedEnd = 0;  // no noted block at or past this index
std::mutex notedMutex;
std::atomic<int> slackBlocks{0};
std::atomic<int> otherBlocks{0};
std::atomic<bool> overflowed{false};

// Only a block of at least a huge page has its slack counted apart, so that the frees of smaller
// blocks need no look-up.
bool mayHaveSlack(std::int64_t usable) {
  return usable >= static_cast<std::int64_t>(glimmerpane::kHugePageBytes);
}

bool mayBeNoted(std::int64_t usable) {
  return (slackBlocks.load() > 0 && mayHaveSlack(usable)) || otherBlocks.load() > 0;
}

void countNoted(const NotedBlock& entry, int sign) {
  if (entry.slack > 0) {
    slackBlocks.fetch_add(sign);
    addTo(slackInUse, slackHighest, sign * entry.slack);
  }
  if (entry.other) {
    otherBlocks.fetch_add(sign);
    addTo(othersInUse, othersPeak, sign * entry.counted);
    addTo(othersSlackInUse, othersSlackPeak, sign * entry.slack);
  }
}

bool remember(const NotedBlock& entry) {
  const std::lock_guard<std::mutex> lock(notedMutex);
  for (std::size_t i = 0; i < kMaxNoted; ++i) {
    if (noted[i].block) continue;
    noted[i] = entry;
    if (i + 1 > notedEnd) notedEnd = i + 1;
    countNoted(entry, 1);
    return true;
  }
  overflowed.store(true);
  return false;
}

// Takes the block out of the table; a block that was not noted counts its whole usable size.
NotedBlock forget(void* block, std::int64_t usable) {
  NotedBlock plain{block, usable, 0, false};
  if (!block || !mayBeNoted(usable)) return plain;
  const std::lock_guard<std::mutex> lock(notedMutex);
  for (std::size_t i = 0; i < notedEnd; ++i) {
    if (noted[i].block != block) continue;
    const NotedBlock entry = noted[i];
    noted[i] = NotedBlock{};
    countNoted(entry, -1);
    return entry;
  }
  return plain;
}

// `slack` bytes of the block's usable size were never asked for and stay untouched.
void* noteAllocated(void* block, std::int64_t slack = 0) {
  if (!block) return nullptr;
  const std::int64_t usable = usableSize(block);
  NotedBlock entry;
  entry.block = block;
  entry.slack = mayHaveSlack(usable) ? slack : 0;
  entry.counted = usable - entry.slack;
  entry.other = followingOthers.load(std::memory_order_relaxed) && !isMainThread;
  // A block the table has no room for keeps its slack in the heap in use, where its free will
  // take it off again.
  if ((entry.slack > 0 || entry.other) && !remember(entry)) entry.counted = usable;
  addTo(inUse, peak, entry.counted);
  return block;
}

void* noteAligned(void* block, std::size_t alignment, std::size_t size) {
  if (!block || alignment < glimmerpane::kHugePageBytes) return noteAllocated(block);
  return noteAllocated(block, usableSize(block) - static_cast<std::int64_t>(size));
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

void noteFreed(void* block) {
  if (!block) return;
  const std::int64_t usable = usableSize(block);
  probePages(block, usable);
  inUse.fetch_sub(forget(block, usable).counted);
}

}  // namespace

std::int64_t heapInUse() {
  return inUse.load();
}

void resetHeapPeak() {
  peak.store(inUse.load());
  slackHighest.store(slackInUse.load());
}

std::int64_t heapPeak() {
  return peak.load();
}

std::int64_t slackPeak() {
  return slackHighest.load();
}

void markMainThread() {
  isMainThread = true;
}

void startOtherThreadsPeak() {
  othersPeak.store(othersInUse.load());
  othersSlackPeak.store(othersSlackInUse.load());
  followingOthers.store(true);
}

// The blocks still alive stop being followed, so that later frees, which timings may include, do
// not look them up.
void stopOtherThreadsPeak() {
  followingOthers.store(false);
  const std::lock_guard<std::mutex> lock(notedMutex);
  for (std::size_t i = 0; i < notedEnd; ++i) {
    NotedBlock& entry = noted[i];
    if (!entry.block || !entry.other) continue;
    countNoted(entry, -1);
    entry.other = false;
    if (entry.slack > 0) {
      countNoted(entry, 1);
    } else {
      entry = NotedBlock{};
    }
  }
}

std::int64_t otherThreadsPeak() {
  return othersPeak.load();
}

std::int64_t otherThreadsSlackPeak() {
  return othersSlackPeak.load();
}

bool blocksOverflowed() {
  return overflowed.load();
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

using glimmerpane::bench::noteAligned;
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
// moment. The old one is taken out of the table first, so that its address, once free, can be
// noted again for the new block; a moved block keeps no slack apart.
void* realloc(void* block, std::size_t size) noexcept {
  using namespace glimmerpane::bench;
  if (!block) return malloc(size);
  const NotedBlock old = forget(block, usableSize(block));
  void* moved = __libc_realloc(block, size);
  if (!moved && size != 0) {
    // A failed realloc keeps the old block.
    if (old.slack > 0 || old.other) remember(old);
    return nullptr;
  }
  noteAllocated(moved);
  inUse.fetch_sub(old.counted);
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
  return noteAligned(__libc_memalign(alignment, size), alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return noteAligned(__libc_memalign(alignment, size), alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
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
