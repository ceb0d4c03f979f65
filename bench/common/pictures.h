// SPDX-License-Identifier: MIT
// The pictures the benchmark files hold, in two classes. Both are made of at most 256 colours, so
// that one picture serves the colour-mapped files (as indices and palette) and the true-colour
// ones (as the colours themselves).
//
// Photo: smooth gradients with fine grain, posterised to six levels per channel, as a photograph
// reduced to few colours is. Neighbouring pixels often agree but seldom for long, so run-length
// packets cover only a few pixels each and the files keep about half their raw size: the decoder's
// cost per packet shows.
//
// Bands: a sky of flat colour bands with textured shapes over about half of it, so that
// run-length coding finds long runs in the bands and none in the shapes. It flatters run-length
// decoders and shows what they do with long runs.
#ifndef GLIMMERPANE_BENCH_PICTURES_H
#define GLIMMERPANE_BENCH_PICTURES_H

#include <array>
#include <cstddef>
#include <vector>

namespace glimmerpane::bench {

enum class Content { kPhoto, kBands };

constexpr Content kContents[] = {Content::kPhoto, Content::kBands};

// "photo" or "bands", as the benchmark's file names and report call them.
const char* contentName(Content content);

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> indices;            // width x height, top row first
  std::array<unsigned char, 256 * 4> colours{};  // red, green, blue, alpha per index

  const unsigned char* topRow(int y) const {
    return indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
  const unsigned char* colour(unsigned char index) const { return colours.data() + index * 4; }
};

Picture makePicture(Content content, int width, int height);

// The picture as our readers deliver it: bottom row first, `components` (3 or 4) bytes of red,
// green, blue (and alpha) per pixel.
std::vector<unsigned char> expectedPixels(const Picture& picture, int components);

}  // namespace glimmerpane::bench

#endif
