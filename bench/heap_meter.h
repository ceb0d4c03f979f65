// SPDX-License-Identifier: MIT
// Counts the bytes on the heap of this process, so that the benchmark can tell the peak heap of
// one decode. The counting replaces the C allocation functions of the whole process (every
// library's allocations go through them), which is why it lives only in the benchmark binary.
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

#include "bench/page_kind.h"

namespace glimmerpane::bench {

// Bytes currently allocated, as the allocator counts them (usable size of each block), less the
// alignment slack.
std::int64_t heapInUse();

// Starts a new peak: from now on heapPeak() is the highest heapInUse() seen, and slackPeak() the
// highest alignment slack in use.
void resetHeapPeak();
std::int64_t heapPeak();
std::int64_t slackPeak();

// While on, every free of a block of at least kLargeBufferBytes looks up its pages; that takes
// longer than the rest of a free, so the time is added up apart for timings to leave out.
void setPageProbe(bool on);
// The pages of the last large block freed since the last call, which clears them.
PageKind takeLastLargePages();
// All time spent looking up pages so far.
double pageProbeSeconds();

}  // namespace glimmerpane::bench

#endif
