// SPDX-License-Identifier: MIT
// The benchmark's report, in markdown: the machine, decode speeds and ratios, peak heap, and
// whether each target was met.
#ifndef GLIMMERPANE_BENCH_REPORT_H
#define GLIMMERPANE_BENCH_REPORT_H

#include <vector>

#include "bench/decoders.h"
#include "bench/run.h"

namespace glimmerpane::bench {

void printReport(const RunOptions& options, const std::vector<Decoder>& decoders,
                 const std::vector<FileResult>& results);

}  // namespace glimmerpane::bench

#endif
