// SPDX-License-Identifier: MIT
// The two kinds of pages the benchmarks give a decoder, and the timing of single calls.
#ifndef GLIMMERPANE_BENCH_TIMING_H
#define GLIMMERPANE_BENCH_TIMING_H

#include <functional>

#include "bench/common/page_kind.h"

namespace glimmerpane::bench {

// Fresh pages: every block of 128 KiB or more is mapped from the kernel and returned when freed,
// and the heap's top is trimmed at the allocator's default threshold with no padding kept, so
// that no such block lands on pages an earlier call touched and the kernel's page faults are part
// of every call, as in a program's first loads. Fixing the mapping threshold also keeps the
// allocator from raising it after the first large free, which it otherwise does. Kept pages: the
// heap maps nothing and trims nothing, so later calls get the pages earlier ones used, and the
// times show the code's own work.
enum class PageMode { kFresh, kKept };

constexpr PageMode kPageModes[] = {PageMode::kFresh, PageMode::kKept};

// "fresh" or "kept", as the benchmarks' tables call them.
const char* pageModeName(PageMode mode);

void setPageMode(PageMode mode);

using Call = std::function<bool()>;

struct Sample {
  double seconds = 0;  // per call
  PageKind pages;      // of the last large block freed, when the heap meter's page probe is on
};

// One sample of `calls` calls; the page probe's own time is left out.
Sample timeSample(const Call& call, int calls);

}  // namespace glimmerpane::bench

#endif
