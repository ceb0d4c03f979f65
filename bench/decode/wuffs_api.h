// SPDX-License-Identifier: MIT
// Wuffs' single-file release, with only the modules the benchmark uses: its BMP and TGA decoders
// and the image API over them. The file's path comes from the build
// (GLIMMERPANE_BENCH_WUFFS_SOURCE).
#ifndef GLIMMERPANE_BENCH_WUFFS_API_H
#define GLIMMERPANE_BENCH_WUFFS_API_H

#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__AUX__BASE
#define WUFFS_CONFIG__MODULE__AUX__IMAGE
#define WUFFS_CONFIG__MODULE__BMP
#define WUFFS_CONFIG__MODULE__TARGA
#include GLIMMERPANE_BENCH_WUFFS_HEADER

#endif
