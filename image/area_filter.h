// SPDX-License-Identifier: MIT
// Scaling a decoded picture down to a size limit, without GL, so that batch workers can do it
// before they filter mipmaps and encode blocks. Internal to the libraries; not installed.
#ifndef GLIMMERPANE_IMAGE_AREA_FILTER_H
#define GLIMMERPANE_IMAGE_AREA_FILTER_H

namespace glimmerpane::area {

struct Extent {
  int width = 0;
  int height = 0;
};

// The size of a width x height picture scaled to fit a square of `cap` (at least 1) keeping its
// aspect: the longer side becomes `cap` and the shorter one is rounded, never below 1. A picture
// that fits keeps its size.
Extent fitWithin(int width, int height, int cap);

// Fills `out`, `to` in size and no larger than the source on either side, with each output
// pixel the mean of the source area it covers, every source pixel weighted by the share of it
// that falls inside. With `linearLight` the red, green and blue of 3- and 4-component pixels
// are averaged as light, as an sRGB texture is sampled. Rows are tightly packed, bottom first.
// Throws std::bad_alloc when its working rows cannot be had.
void scaleDown(const unsigned char* pixels, int width, int height, int components, Extent to,
               bool linearLight, unsigned char* out);

}  // namespace glimmerpane::area

#endif
