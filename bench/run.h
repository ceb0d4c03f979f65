// One benchmark run: writes each file, checks every decoder's pixels against ours, measures the
// peak heap of one decode, then times all decoders side by side.
#ifndef GLIMMERPANE_BENCH_RUN_H
#define GLIMMERPANE_BENCH_RUN_H

#include <cstdint>
#include <string>
#include <vector>

#include "bench/decoders.h"
#include "bench/fixtures.h"
#include "bench/measure.h"

namespace glimmerpane::bench {

struct RunOptions {
  std::vector<int> sizes = {4096, 256};
  int rounds = 7;
  double sampleSeconds = 0.02;
  std::string only;     // run only files whose name contains this
  std::string keepDir;  // write the files here and keep them, instead of a removed temp dir
};

enum class Outcome {
  kNotAsked,      // the decoder does not read this format
  kFails,         // it refused the file
  kDiffers,       // it delivered other pixels than ours
  kAlphaDiffers,  // it delivered our colours, but another alpha
  kSame,          // it delivered our buffer byte for byte
  kSamePicture,   // it delivered our pixels in its own layout (converted outside the timing)
};

constexpr MemoryRegime kRegimes[] = {MemoryRegime::kFreshPages, MemoryRegime::kReusedPages};
constexpr std::size_t kRegimeCount = 2;

struct DecoderResult {
  Outcome outcome = Outcome::kNotAsked;
  double seconds[kRegimeCount] = {};  // best time of one decode, per memory regime
  std::int64_t peakHeap = 0;          // bytes
};

// Only decoders that delivered our pixels are timed.
inline bool isTimed(const DecoderResult& result) {
  return result.outcome == Outcome::kSame || result.outcome == Outcome::kSamePicture;
}

struct FileResult {
  const Fixture* fixture = nullptr;
  int size = 0;  // width and height
  std::uint64_t fileBytes = 0;
  std::uint64_t decodedBytes = 0;
  double readSeconds[kRegimeCount] = {};  // the limits: reading the file, filling the result
  double fillSeconds[kRegimeCount] = {};
  std::vector<DecoderResult> decoders;  // in the order of the decoder list
};

// Returns false, with a message on standard error, when a file could not be written or our
// reader did not deliver the picture that was written.
bool runBenchmark(const RunOptions& options, const std::vector<Fixture>& fixtures,
                  const std::vector<Decoder>& decoders, std::vector<FileResult>* results);

}  // namespace glimmerpane::bench

#endif
