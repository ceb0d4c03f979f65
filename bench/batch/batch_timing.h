// SPDX-License-Identifier: MIT
// The batch benchmark's timing: the best and the first of several rounds of works that take
// turns, each ended by glFinish so that the driver's work counts.
#ifndef GLIMMERPANE_BENCH_BATCH_TIMING_H
#define GLIMMERPANE_BENCH_BATCH_TIMING_H

#include <functional>
#include <vector>

namespace glimmerpane::bench {

// Seconds of the best round and of the first.
struct Timed {
  double best = 0;
  double first = 0;
};

// Seconds that `work` and the GL work it queued took.
double secondsOf(const std::function<void()>& work);

// The best of `rounds` runs of each of `works`, which take turns in every round so that they
// meet the same state of the machine; `reset` runs before each, outside the timing.
std::vector<Timed> bestOfEach(int rounds, const std::vector<std::function<void()>>& works,
                              const std::function<void()>& reset);

}  // namespace glimmerpane::bench

#endif
