// SPDX-License-Identifier: MIT
#include "bench/common/timing.h"

#include <malloc.h>

#include <chrono>
#include <limits>

#include "bench/common/heap_meter.h"

namespace glimmerpane::bench {
namespace {

// glibc's defaults, which mallopt would otherwise leave changed after kept pages.
constexpr int kMappingThreshold = 128 * 1024;
constexpr int kTrimThreshold = 128 * 1024;
constexpr int kMappingCount = 65536;
constexpr int kTopPad = 128 * 1024;

}  // namespace

const char* pageModeName(PageMode mode) {
  return mode == PageMode::kFresh ? "fresh" : "kept";
}

void setPageMode(PageMode mode) {
  if (mode == PageMode::kFresh) {
    mallopt(M_MMAP_MAX, kMappingCount);
    mallopt(M_MMAP_THRESHOLD, kMappingThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    // With glibc's padding a trimmed heap keeps 128 KiB past its top, where a block of 128 KiB
    // lands on pages an earlier call touched or, after a few bytes more of other allocations,
    // misses them: which one a decoder got decided its time.
    mallopt(M_TOP_PAD, 0);
    malloc_trim(0);
  } else {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_TOP_PAD, kTopPad);
  }
}

Sample timeSample(const Call& call, int calls) {
  // Clears what earlier frees left behind, so that the pages returned below can only come from
  // blocks freed during this sample.
  takeLastLargePages();
  const double probedBefore = pageProbeSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) call();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double probed = pageProbeSeconds() - probedBefore;
  // `calls` must be above zero. Three calls taking 0.9 s, of which 0.3 s went on page lookups,
  // give 0.2 s per call.
  return {(elapsed.count() - probed) / calls, takeLastLargePages()};
}

}  // namespace glimmerpane::bench
