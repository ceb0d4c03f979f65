// SPDX-License-Identifier: MIT
// Counts the heap of the batch benchmark's process, and apart from it the blocks allocated on
// threads other than the main one. A batch's decoded images and the readers' input blocks are
// allocated on its worker threads, while the driver keeps its copy of every texture on the main
// thread, so the second count is what a batch holds beyond the textures it made. The counting
// replaces the C allocation functions of the whole process, which is why it lives only in the
// benchmark binary.
#ifndef GLIMMERPANE_BENCH_BATCH_HEAP_H
#define GLIMMERPANE_BENCH_BATCH_HEAP_H

#include <cstdint>

namespace glimmerpane::bench {

// The thread that calls this is the main one; call it first thing in main.
void markMainThread();

// Bytes currently allocated, as the allocator counts them (usable size of each block).
std::int64_t heapInUse();

// Starts new peaks and the counting of other threads' blocks; until the matching stop, every
// free looks its block up among theirs, which slows it.
void startHeapPeaks();
void stopHeapPeaks();
std::int64_t heapPeak();
std::int64_t otherThreadsPeak();

// True when more blocks of other threads were alive at once than the counter can follow, which
// makes otherThreadsPeak meaningless.
bool otherThreadsOverflowed();

}  // namespace glimmerpane::bench

#endif
