// SPDX-License-Identifier: MIT
// One benchmark run: writes each file, checks every decoder's pixels against ours, measures the
// peak heap of one decode, then times all decoders side by side, on fresh and on kept pages.
#ifndef GLIMMERPANE_BENCH_RUN_H
#define GLIMMERPANE_BENCH_RUN_H

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "bench/decode/decoders.h"
#include "bench/decode/fixtures.h"

namespace glimmerpane::bench {

// From this width on a file takes `largeRounds`: its calls are long enough to vary little, and
// they make most of the run's time.
constexpr int kLargeSize = 4096;

struct RunOptions {
  std::vector<int> sizes = {64, 256, 1024, 4096};
  int rounds = 5;
  int largeRounds = 3;
  double sampleSeconds = 0.01;
  std::string only;     // run only files whose name contains this
  std::string keepDir;  // write the files here and keep them, instead of a removed temp dir
};

// What became of a decoder on a file. The timed ones are all but kNoReader, kRefused and
// kPixelsDiffer; the ratios take kSame and kAlphaDiffers.
enum class Outcome {
  kNoReader,      // it does not read this format
  kRefused,       // it refused the file
  kPixelsDiffer,  // it delivered other colours than ours
  kIndicesOnly,   // our colours, but it keeps a colour-mapped picture as indices
  kStoredPixels,  // our colours, but it keeps 16-bit pixels as stored, 2 bytes of our 3 or 4
  kAlphaDiffers,  // our colours, another fourth byte (read as reserved, or alpha left out)
  kSame,          // our pixels, in our layout or in its own one converted outside the timing
};

const char* outcomeName(Outcome outcome);

inline bool isTimed(Outcome outcome) {
  return outcome != Outcome::kNoReader && outcome != Outcome::kRefused &&
         outcome != Outcome::kPixelsDiffer;
}

constexpr std::size_t kPageModeCount = std::size(kPageModes);

// Seconds of one call: the best round, which the ratios use, and the first, which is what a
// program's first load of a picture gets, with the page kinds of the result in those rounds
// (looked at on fresh pages only).
struct Timing {
  double best = 0;
  double first = 0;
  PageKind bestPages;
  PageKind firstPages;
};

struct HeapUse {
  std::int64_t peak = 0;   // bytes beyond what was in use before the call
  std::int64_t slack = 0;  // bytes of untouched alignment slack, apart from the peak
};

// A decoder's figures on one file, or those of a limit (reading the file, filling the result).
struct Entry {
  std::string name;
  Outcome outcome = Outcome::kNoReader;
  Timing timing[kPageModeCount];
  HeapUse heap[kPageModeCount];
  std::string difference;  // where its pixels first differ from ours, when they do
};

struct FileResult {
  std::string file;  // e.g. "tga-10-24-bottom-photo-4096.tga"
  const Fixture* fixture = nullptr;
  Content content = Content::kPhoto;
  int size = 0;  // width and height
  std::uint64_t fileBytes = 0;
  std::uint64_t decodedBytes = 0;
  std::uint64_t packets = 0;    // run-length packets in the file, 0 when uncompressed
  std::vector<Entry> limits;    // reading the file, filling the result
  std::vector<Entry> decoders;  // in the order of the decoder list
};

// Runs every file, calling `done` with each file's figures as soon as they are taken. Returns
// false, with a message on standard error, when a file could not be written or our reader did not
// deliver the picture that was written.
bool runBenchmark(const RunOptions& options, const std::vector<Fixture>& fixtures,
                  const std::vector<Decoder>& decoders,
                  const std::function<void(const FileResult&)>& done);

}  // namespace glimmerpane::bench

#endif
