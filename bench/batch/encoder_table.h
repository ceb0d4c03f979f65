// SPDX-License-Identifier: MIT
// The batch benchmark's encoder table: the driver's compression, stb_dxt in both its modes and the
// library's encoder on one core, each picture's blocks decoded by the tests' one decoder
// (tests/block_decoder.h) and compared with the picture.
#ifndef GLIMMERPANE_BENCH_ENCODER_TABLE_H
#define GLIMMERPANE_BENCH_ENCODER_TABLE_H

#include <string>
#include <vector>

namespace glimmerpane::bench {

struct PictureFile {
  std::string label;
  std::string path;
};

struct EncoderFigures {
  std::string picture;  // the file's label and RGB or RGBA
  std::string encoder;
  double megapixelsPerSecond = 0;
  double psnr = 0;      // over red, green and blue
  double alphaMse = 0;  // RGBA pictures only
  bool hasAlpha = false;
};

// Each picture's figures for every encoder, its time the best of `rounds`, on the first CPU the
// process may use; pictures our readers cannot read, or not RGB or RGBA, are left out.
std::vector<EncoderFigures> measureEncoders(const std::vector<PictureFile>& pictures, int rounds);

}  // namespace glimmerpane::bench

#endif
