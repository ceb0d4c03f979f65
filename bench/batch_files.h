// SPDX-License-Identifier: MIT
// The batch benchmark's files: photograph-like pictures (smooth gradients under a fine grain,
// posterised, as a photograph's colours come out of an 8-bit pipeline) written as run-length
// 24- and 32-bit TGA, 24- and 32-bit BMP and 3- and 4-plane PCX. The grain leaves run-length
// coding few runs, as in real photographs. Standard library only.
#ifndef GLIMMERPANE_BENCH_BATCH_FILES_H
#define GLIMMERPANE_BENCH_BATCH_FILES_H

#include <cstddef>
#include <string>
#include <vector>

namespace glimmerpane::bench {

// Red, green, blue and alpha per pixel, top row first.
struct Photo {
  int width = 0;
  int height = 0;
  bool alpha = false;  // whether the alpha bytes vary; 255 throughout otherwise
  std::vector<unsigned char> rgba;
};

// The same seed gives the same picture.
Photo makePhoto(int width, int height, bool alpha, unsigned seed);

// Writes `count` files of `size` x `size` into `dir`, the kinds taking turns, and returns their
// paths in that order; an empty list when a file could not be written.
std::vector<std::string> writeBatchFiles(const std::string& dir, std::size_t count, int size);

}  // namespace glimmerpane::bench

#endif
