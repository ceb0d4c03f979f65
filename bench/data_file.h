// SPDX-License-Identifier: MIT
// The run's results as a table for other programs (tab-separated, one row per file): the chart
// that scripts/run-bench.sh draws, and the comparison of two builds of the benchmark at different
// optimisation levels, which can only meet in files since each build is its own program.
#ifndef GLIMMERPANE_BENCH_DATA_FILE_H
#define GLIMMERPANE_BENCH_DATA_FILE_H

#include <string>
#include <vector>

#include "bench/decoders.h"
#include "bench/run.h"

namespace glimmerpane::bench {

// Writes MB/s with fresh pages, best round, per file: the two limits, then ours and each known
// baseline by name, `-` where a decoder has no time. Returns false when the file could not be
// written.
bool writeDataFile(const std::string& path, const std::vector<Decoder>& decoders,
                   const std::vector<FileResult>& results);

// Prints, for every 4096² file of this run also found in `otherPath` (written by another build),
// our speed in both builds and the ratio of times, and whether this build takes at most 1.1 times
// as long as the other on every file. Returns false when `otherPath` could not be read.
bool printBuildComparison(const std::string& otherPath, const std::vector<FileResult>& results);

}  // namespace glimmerpane::bench

#endif
