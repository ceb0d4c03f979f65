// Counts the bytes on the heap of this process, so that the benchmark can tell the peak heap of
// one decode. The counting replaces the C allocation functions of the whole process (every
// library's allocations go through them), which is why it lives only in the benchmark binary.
#ifndef GLIMMERPANE_BENCH_HEAP_METER_H
#define GLIMMERPANE_BENCH_HEAP_METER_H

#include <cstdint>

namespace glimmerpane::bench {

// Bytes currently allocated, as the allocator counts them (usable size of each block).
std::int64_t heapInUse();

// Starts a new peak: from now on heapPeak() is the highest heapInUse() seen.
void resetHeapPeak();
std::int64_t heapPeak();

}  // namespace glimmerpane::bench

#endif
