// SPDX-License-Identifier: MIT
// Timing and heap measurement of single decoder calls.
#ifndef GLIMMERPANE_BENCH_MEASURE_H
#define GLIMMERPANE_BENCH_MEASURE_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "bench/page_kind.h"

namespace glimmerpane::bench {

using Call = std::function<bool()>;

// Where the decoded buffer's memory comes from. With fresh pages, every buffer of 32 MiB or more
// is mapped from the kernel and returned after, as a program with the allocator's default
// settings does once it has freed a large buffer: the kernel's page faults are then part of
// every decode, the same for every decoder. With reused pages, the heap keeps and hands out the
// same pages again, so the times show the decoders' own work.
enum class MemoryRegime { kFreshPages, kReusedPages };

void setMemoryRegime(MemoryRegime regime);

// How many back-to-back calls make one sample of at least `sampleSeconds`: 1 for calls that
// take that long already, more for short ones, so that clock resolution does not matter.
int callsPerSample(const Call& call, double sampleSeconds);

struct Sample {
  double seconds = 0;  // per call
  PageKind pages;      // of the last large block freed, when the page probe is on
};

// One sample of `calls` calls; the page probe's own time is left out.
Sample timeSample(const Call& call, int calls);

struct HeapUse {
  std::int64_t peak = 0;   // bytes
  std::int64_t slack = 0;  // bytes of untouched alignment slack, apart from the peak
};

// The most heap the call held at any moment beyond what was in use before it.
HeapUse peakHeapOfCall(const Call& call);

// The limit a decoder is measured against: reading the whole file into memory, in a buffer of
// the kind our readers deliver their results in.
bool readWholeFile(const char* path);

// The least any decoder does with its result: allocating `bytes` as our readers do, writing each
// once, freeing them. With fresh pages this is mostly the kernel's page faults.
bool fillBuffer(std::size_t bytes);

}  // namespace glimmerpane::bench

#endif
