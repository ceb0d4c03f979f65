// SPDX-License-Identifier: MIT
// The goals our readers are held to, checked against one run's results: ratios measured side by
// side at 4096 x 4096 on the photograph-like pictures (the small files on both classes), our time
// per run-length packet, and the peak heap of one decode.
#ifndef GLIMMERPANE_BENCH_TARGETS_H
#define GLIMMERPANE_BENCH_TARGETS_H

#include <vector>

#include "bench/decoders.h"
#include "bench/run.h"

namespace glimmerpane::bench {

// Prints one markdown row per target: the worst file and its figure with fresh pages (best and
// first round, the best deciding) and with reused pages.
void printTargets(const std::vector<Decoder>& decoders, const std::vector<FileResult>& results);

}  // namespace glimmerpane::bench

#endif
