// SPDX-License-Identifier: MIT
#include "bench/batch/batch_timing.h"

#include <GL/gl.h>

#include <chrono>

namespace glimmerpane::bench {

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  glFinish();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<Timed> bestOfEach(int rounds, const std::vector<std::function<void()>>& works,
                              const std::function<void()>& reset) {
  std::vector<Timed> timed(works.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < works.size(); ++i) {
      reset();
      const double seconds = secondsOf(works[i]);
      // The first round fills both fields, because a best left at its default 0 would beat every
      // real time.
      if (round == 0) timed[i] = {seconds, seconds};
      if (seconds < timed[i].best) timed[i].best = seconds;
    }
  }
  // Clears what the last work left behind, so `reset` runs once more than the works do: 3 rounds
  // of 2 works make 7 calls.
  reset();
  return timed;
}

}  // namespace glimmerpane::bench
