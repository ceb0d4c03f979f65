// SPDX-License-Identifier: MIT
#include "bench/measure.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "bench/heap_meter.h"
#include "image/large_buffer.h"

namespace glimmerpane::bench {

// Sets up the allocator for a memory regime and measures calls under it, by time and by peak heap.
// callsPerSample finds the length of a sample by running timeSample itself. fillBuffer and
// readWholeFile can be timed in the same way as a decoder. The regime holds for the whole process
// until it is set again, so it has to be chosen before calibrating and timing.
void setMemoryRegime(MemoryRegime regime) {
  // 32 MiB is the largest mapping threshold the allocator adopts by itself, and it then trims the
  // heap at twice that.
  constexpr int kLargestMappingThreshold = 32 << 20;
  constexpr int kDefaultMappingCount = 65536;
  if (regime == MemoryRegime::kFreshPages) {
    mallopt(M_MMAP_MAX, kDefaultMappingCount);
    mallopt(M_MMAP_THRESHOLD, kLargestMappingThreshold);
    mallopt(M_TRIM_THRESHOLD, 2 * kLargestMappingThreshold);
    // Gives back free memory the heap kept under the reused regime.
    malloc_trim(0);
  } else {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  }
}

Sample timeSample(const Call& call, int calls) {
  // Clears a note left by earlier frees, so that the pages returned below come from this sample's
  // own calls.
  takeLastLargePages();
  const double probedBefore = pageProbeSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) call();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double probed = pageProbeSeconds() - probedBefore;
  return {(elapsed.count() - probed) / calls, takeLastLargePages()};
}

int callsPerSample(const Call& call, double sampleSeconds) {
  const double once = timeSample(call, 1).seconds;
  if (once >= sampleSeconds) return 1;
  const double perCall = timeSample(call, 10).seconds;
  // Samples of 0.05 s at 0.004 s per call give 12 + 1 = 13 calls; the extra one makes up for
  // rounding down.
  return perCall > 0 ? static_cast<int>(sampleSeconds / perCall) + 1 : 1000;
}

HeapUse peakHeapOfCall(const Call& call) {
  const std::int64_t before = heapInUse();
  resetHeapPeak();
  call();
  return {heapPeak() - before, slackPeak()};
}

bool fillBuffer(std::size_t bytes) {
  auto* buffer = static_cast<unsigned char*>(allocateLargeBuffer(bytes));
  if (!buffer) return false;
  std::memset(buffer, 0x5A, bytes);
  // Reading a byte back keeps the compiler from dropping the writes with the buffer.
  const volatile unsigned char* last = buffer + bytes - 1;
  const bool written = *last == 0x5A;
  std::free(buffer);
  return written;
}

bool readWholeFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  bool read = std::fseek(file, 0, SEEK_END) == 0;
  const long size = read ? std::ftell(file) : -1;
  // An empty file fails here, as does a failed seek, which leaves `size` at -1.
  read = size > 0 && std::fseek(file, 0, SEEK_SET) == 0;
  void* contents = read ? allocateLargeBuffer(static_cast<std::size_t>(size)) : nullptr;
  read = contents && std::fread(contents, 1, static_cast<std::size_t>(size), file) ==
                         static_cast<std::size_t>(size);
  std::free(contents);
  std::fclose(file);
  return read;
}

}  // namespace glimmerpane::bench
