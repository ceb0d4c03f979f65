// SPDX-License-Identifier: MIT
// The batch benchmark's upload layouts: how long the driver takes one RGB picture in each layout
// it may be handed (the table the texture library's choice for drivers that cannot tell comes
// from), and the options path's uncompressed loadTextures against the flag form's.
#ifndef GLIMMERPANE_BENCH_UPLOAD_LAYOUTS_H
#define GLIMMERPANE_BENCH_UPLOAD_LAYOUTS_H

#include <vector>

#include "bench/batch/compressed_rows.h"

namespace glimmerpane::bench {

// One upload of the first RGB file of `names` into a fresh texture, in every layout, all taking
// turns in each of `rounds` rounds: 3-byte pixels into GL_RGB, 4-byte pixels into GL_RGB (what
// the library hands over where that wins) and 4-byte pixels into GL_RGBA, for scale. Empty when
// no file is RGB.
std::vector<NamedTime> measureUploadLayouts(const std::vector<const char*>& names, int rounds);

// Every file of `names`, decoded beforehand by the reader its name chooses, uploaded on this
// thread into one texture each, all taking turns in each of `rounds` rounds: RGB as 3-byte pixels
// (the flag form's layout) and as 4-byte pixels (the options path's where that wins), RGBA as it
// is in both. Neither load can be quicker than its uploads alone, so their ratio bounds what the
// upload layout can gain the options path.
std::vector<NamedTime> measureUploadsAlone(const std::vector<const char*>& names, int rounds);

// loadTextures of `names` with TextureOptions{} against loadTextures(names, count, false, ...),
// taking turns in each of `rounds` rounds, with the worker cap set now.
std::vector<NamedTime> measureOptionsPath(const std::vector<const char*>& names, int rounds);

}  // namespace glimmerpane::bench

#endif
