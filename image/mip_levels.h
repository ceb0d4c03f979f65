// SPDX-License-Identifier: MIT
// The mipmap chain of a decoded picture, made without GL so that batch workers can filter while
// the calling thread uploads. Each level halves the one above, rounding down, never below one
// pixel, until 1 x 1. Internal to the libraries; not installed.
#ifndef GLIMMERPANE_IMAGE_MIP_LEVELS_H
#define GLIMMERPANE_IMAGE_MIP_LEVELS_H

#include <cstddef>
#include <cstdint>

namespace glimmerpane::mip {

// How many levels a full chain of a width x height picture has, level 0 included: 1 for 1 x 1,
// 11 for 1024 x 600. Both sides must be at least 1.
int levelCount(int width, int height);

// The width (or height) of level `level` of a picture `extent` pixels wide (or high).
int levelExtent(int extent, int level);

// The bytes of levels 1 to the last, packed one after the other with no gaps, at `components`
// bytes per pixel; 0 for a 1 x 1 picture. In 64 bits, so that no picture a reader delivers can
// overflow it.
std::uint64_t chainBytes(int width, int height, int components);

// Fills `next`, of levelExtent(width, 1) x levelExtent(height, 1) pixels, from `pixels` with a
// 2 x 2 box filter, rows tightly packed as the readers deliver them, each byte of a pixel on its
// own. Where a side is odd, its last three pixels make the last output pixel, so that every
// source pixel counts; a side of 1 stays 1. Averages round to nearest. `next` may be `pixels`:
// each output pixel lies at or before the first of its sources and is written after they are
// read, so a level can be halved in place, over the start of its own pixels.
void halveLevel(const unsigned char* pixels, int width, int height, int components,
                unsigned char* next);

// Fills `chain`, of chainBytes(width, height, components) bytes, with levels 1 to the last, each
// halved from the one before it.
void buildChain(const unsigned char* pixels, int width, int height, int components,
                unsigned char* chain);

// halveLevel and buildChain for sRGB-coded colour: red, green and blue of 3- and 4-component
// pixels are averaged as light and coded again, rounding in coded space; alpha, and pictures of
// fewer components, as halveLevel averages them; in place too.
void halveLevelInLinearLight(const unsigned char* pixels, int width, int height, int components,
                             unsigned char* next);
void buildChainInLinearLight(const unsigned char* pixels, int width, int height, int components,
                             unsigned char* chain);

}  // namespace glimmerpane::mip

#endif
