// SPDX-License-Identifier: MIT
// The photograph-like picture class (see pictures.h), made in its own file since nothing of
// the banded picture's construction is shared.
#ifndef GLIMMERPANE_BENCH_PHOTO_PICTURE_H
#define GLIMMERPANE_BENCH_PHOTO_PICTURE_H

#include "bench/common/pictures.h"

namespace glimmerpane::bench {

Picture makePhotoPicture(int width, int height);

}  // namespace glimmerpane::bench

#endif
