// SPDX-License-Identifier: MIT
// The batch benchmark's compressed textures: the driver's compression, one file after another and
// in loadTextures; stb_dxt on as many workers as loadTextures starts, its blocks uploaded by the
// calling thread as ours are; and the library's own encoder in loadTextures.
#ifndef GLIMMERPANE_BENCH_COMPRESSED_ROWS_H
#define GLIMMERPANE_BENCH_COMPRESSED_ROWS_H

#include <functional>
#include <string>
#include <vector>

#include "bench/batch/batch_timing.h"

namespace glimmerpane::bench {

struct NamedTime {
  std::string measure;
  Timed value;
  std::function<void()> work;  // what was timed
};

// Every way of loading `names` as compressed textures, without mipmaps and with them, all taking
// turns in each of `rounds` rounds, with the worker cap set now; the textures are released
// between loads.
std::vector<NamedTime> measureCompressedLoads(const std::vector<const char*>& names, int rounds);

}  // namespace glimmerpane::bench

#endif
