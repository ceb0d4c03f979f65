// SPDX-License-Identifier: MIT
// Small encoders that write the benchmark's files from the test picture. They write only what
// the benchmark needs: well-formed files as common tools write them.
#ifndef GLIMMERPANE_BENCH_FIXTURE_WRITERS_H
#define GLIMMERPANE_BENCH_FIXTURE_WRITERS_H

#include <cstdint>
#include <string>

#include "bench/common/pictures.h"

namespace glimmerpane::bench {

struct TgaOptions {
  int imageType = 2;  // 1, 2, 9 or 10
  int bits = 24;      // pixel depth for types 2 and 10, colour-map entry size for 1 and 9
  bool topOrigin = false;
  // Run-length types only: every packet holds one pixel, as a run or a literal packet at random,
  // which is the most work per pixel a decoder can be given.
  bool singlePixelPackets = false;
};

// Each returns false when the file could not be written. `*packets` receives the number of
// run-length packets written (PCX: codes, a run's two bytes or a single literal byte), 0 for
// uncompressed files.
bool writeTga(const Picture& picture, const TgaOptions& options, const std::string& path,
              std::uint64_t* packets);
// 8 bits (with the picture's colours as palette), 24 or 32 bits; rows bottom first, padded.
bool writeBmp(const Picture& picture, int bits, const std::string& path, std::uint64_t* packets);
// One plane of indices with the trailing palette, or three planes of red, green and blue.
bool writePcx(const Picture& picture, int planes, const std::string& path, std::uint64_t* packets);

}  // namespace glimmerpane::bench

#endif
