// SPDX-License-Identifier: MIT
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
constexpr std::size_t kFreshRegime = 0;
constexpr std::size_t kReusedRegime = 1;

// Seconds of one call in one memory regime: the best round, which the ratios use, and the first,
// which is what a program's first load of a picture gets. The page kinds are those of the result
// buffer in those rounds, looked at with fresh pages only.
struct Timing {
  double best = 0;
  double first = 0;
  PageKind bestPages;
  PageKind firstPages;
};

struct DecoderResult {
  Outcome outcome = Outcome::kNotAsked;
  Timing timing[kRegimeCount];
  HeapUse heap;
};

// Only decoders that delivered our pixels are timed.
inline bool isTimed(const DecoderResult& result) {
  return result.outcome == Outcome::kSame || result.outcome == Outcome::kSamePicture;
}

struct FileResult {
  const Fixture* fixture = nullptr;
  Content content = Content::kPhoto;
  int size = 0;  // width and height
  std::uint64_t fileBytes = 0;
  std::uint64_t decodedBytes = 0;
  std::uint64_t packets = 0;  // run-length packets in the file, 0 when uncompressed
  // The limits: reading the file, filling the result.
  Timing read[kRegimeCount];
  Timing fill[kRegimeCount];
  std::vector<DecoderResult> decoders;  // in the order of the decoder list

  // e.g. "tga-10-24-bottom photo 4096"
  std::string label() const;
};

// Returns false, with a message on standard error, when a file could not be written or our
// reader did not deliver the picture that was written.
bool runBenchmark(const RunOptions& options, const std::vector<Fixture>& fixtures,
                  const std::vector<Decoder>& decoders, std::vector<FileResult>* results);

}  // namespace glimmerpane::bench

#endif
