// Timing and heap measurement of single decoder calls.
#ifndef GLIMMERPANE_BENCH_MEASURE_H
#define GLIMMERPANE_BENCH_MEASURE_H

#include <cstddef>
#include <cstdint>
#include <functional>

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

// Seconds per call over one sample of `calls` calls.
double timeSample(const Call& call, int calls);

// The most heap the call held at any moment beyond what was in use before it.
std::int64_t peakHeapOfCall(const Call& call);

// The limit a decoder is measured against: reading the whole file into memory.
bool readWholeFile(const char* path);

// The least any decoder does with its result: allocating `bytes`, writing each once, freeing
// them. With fresh pages this is mostly the kernel's page faults.
bool fillBuffer(std::size_t bytes);

}  // namespace glimmerpane::bench

#endif
