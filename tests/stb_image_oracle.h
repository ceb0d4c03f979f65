// SPDX-License-Identifier: MIT
// stb_image (Debian's libstb-dev) as an oracle of the readers' pixels, when its header was found
// as the tests were configured.
#ifndef GLIMMERPANE_TESTS_STB_IMAGE_ORACLE_H
#define GLIMMERPANE_TESTS_STB_IMAGE_ORACLE_H

#include <string>

#include "tests/writers/test_file_writers.h"

namespace glimmerpane::test {

bool stbImageAvailable();

// What stb_image makes of a file held in memory: its pixels top row first, in as many components
// as it reports, or why it refused the file.
struct StbImageDecode {
  bool read = false;
  int width = 0;
  int height = 0;
  int components = 0;
  Bytes pixels;
  std::string refusal;
};

StbImageDecode decodeWithStbImage(const Bytes& file);

}  // namespace glimmerpane::test

#endif
