// SPDX-License-Identifier: MIT
// The batch benchmark's files: the decode benchmark's photograph-like picture (photo_picture.h)
// written as run-length 24- and 32-bit TGA, 24- and 32-bit BMP and 3- and 4-plane PCX. Its grain
// leaves run-length coding short runs, as in real photographs. Standard library only.
#ifndef GLIMMERPANE_BENCH_BATCH_FILES_H
#define GLIMMERPANE_BENCH_BATCH_FILES_H

#include <cstddef>
#include <string>
#include <vector>

namespace glimmerpane::bench {

// Writes `count` files of `size` x `size` into `dir`, the kinds taking turns, and returns their
// paths in that order; an empty list when a file could not be written.
std::vector<std::string> writeBatchFiles(const std::string& dir, std::size_t count, int size);

}  // namespace glimmerpane::bench

#endif
