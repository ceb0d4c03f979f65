// SPDX-License-Identifier: MIT
// Counts the bytes on the heap of this process, so that the benchmarks can tell the peak heap of
// one decode, and that of a batch's worker threads. The counting replaces the C allocation
// functions of the whole process (every library's allocations go through them), which is why it
// lives only in the benchmark binaries.
//
// A block allocated on a huge-page boundary may hold up to a huge page more than was asked for:
// the allocator rounds the mapping, and those bytes are never touched. They are counted apart, as
// alignment slack, and not in the heap in use.
//
// The meter also notes the page kind of large blocks as they are freed, when asked to (see
// setPageProbe), since at that moment the decoder has written the whole block.
#ifndef GLIMMERPANE_BENCH_HEAP_METER_H
#define GLIMMERPANE_BENCH_HEAP_METER_H

#include <cstdint>

#include "bench/common/page_kind.h"

namespace glimmerpane::bench {

// Bytes currently allocated, as the allocator counts them (usable size of each block), less the
// alignment slack.
std::int64_t heapInUse();

// Starts a new peak: from now on heapPeak() is the highest heapInUse() seen, and slackPeak() the
// highest alignment slack in use.
void resetHeapPeak();
std::int64_t heapPeak();
std::int64_t slackPeak();

// The blocks of threads other than the main one: a batch's decoded images and the readers' input
// blocks are allocated on its worker threads, while the driver keeps its copy of every texture on
// the main thread, so their count is what a batch holds beyond the textures it made.
// markMainThread names the thread that calls it the main one; call it first thing in main.
// Between the start and the stop every block another thread allocates is followed until it is
// freed, on whichever thread, and every free looks its block up among them, which slows it.
void markMainThread();
void startOtherThreadsPeak();
void stopOtherThreadsPeak();
// The highest bytes (less alignment slack) and alignment slack of those blocks alive at once.
std::int64_t otherThreadsPeak();
std::int64_t otherThreadsSlackPeak();

// True when more blocks were alive at once than the meter can follow, alignment slack included:
// the slack of the blocks it missed then counts as in use, and otherThreadsPeak misses blocks.
bool blocksOverflowed();

// While on, every free of a block of at least kLargeBufferBytes looks up its pages; that takes
// longer than the rest of a free, so the time is added up apart for timings to leave out.
void setPageProbe(bool on);
// The pages of the last large block freed since the last call, which clears them.
PageKind takeLastLargePages();
// All time spent looking up pages so far.
double pageProbeSeconds();

}  // namespace glimmerpane::bench

#endif
