// The picture every benchmark file holds: a sky of flat colour bands with textured shapes over
// about half of it, so that run-length coding finds long runs in the bands and none in the
// shapes, as in a real picture, and halves the file. Its 256 colours serve both the colour-mapped
// files (as indices and palette) and the true-colour ones (as the colours themselves).
#ifndef GLIMMERPANE_BENCH_TEST_PICTURE_H
#define GLIMMERPANE_BENCH_TEST_PICTURE_H

#include <array>
#include <cstddef>
#include <vector>

namespace glimmerpane::bench {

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

Picture makeTestPicture(int width, int height);

// The picture as our readers deliver it: bottom row first, `components` (3 or 4) bytes of red,
// green, blue (and alpha) per pixel.
std::vector<unsigned char> expectedPixels(const Picture& picture, int components);

}  // namespace glimmerpane::bench

#endif
