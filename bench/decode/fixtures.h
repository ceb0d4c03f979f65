// SPDX-License-Identifier: MIT
// The benchmark's file variants.
#ifndef GLIMMERPANE_BENCH_FIXTURES_H
#define GLIMMERPANE_BENCH_FIXTURES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/common/pictures.h"
#include "bench/decode/decoders.h"
#include "tests/writers/test_file_writers.h"

namespace glimmerpane::bench {

struct Fixture {
  std::string name;  // e.g. "tga-10-32-top": format, image type, bits, origin
  FileFormat format;
  const char* extension;
  int components;  // what our reader delivers
  bool colourMapped;
  bool singlePixelPackets;  // the worst case of run-length coding, written from the photo only
  int planes;               // PCX only: the planes of a scanline
  // Writes the file and sets the number of run-length packets in it (0 when uncompressed).
  std::function<bool(const Picture&, const std::string&, std::uint64_t*)> write;
  // Variants of fewer colours or bits than the benchmark's pictures store them reduced: fewer
  // indices, or colours that survive their channels' depth. Empty: the picture as it is.
  std::function<Picture(const Picture&)> reduce = nullptr;
  int bitsPerPlane = 8;  // PCX only
  // Channels kept in fewer than 8 bits, which decoders widen to 8 with roundings of their own:
  // their pixels then count as ours when each channel is within 1.
  bool widened = false;

  bool holds(Content content) const { return !singlePixelPackets || content == Content::kPhoto; }
  // The picture the file holds, and what loadImage delivers of it: bottom row first, and for
  // 2 components grey and alpha.
  Picture stored(const Picture& picture) const { return reduce ? reduce(picture) : picture; }
  std::vector<unsigned char> expected(const Picture& stored) const;
  // Bytes of one PCX scanline, all planes, each line padded to an even length; 0 for others.
  std::uint64_t scanlineBytes(int width) const;
};

// A TGA of the picture's size with its header filled in: types 1 and 9 hold 8-bit indices into a
// map of 256 entries of `bits` bits (left for the caller to fill, as the pixels are); the others
// `bits`-bit pixels.
glimmerpane::test::TgaImage tgaOfPictureSize(const Picture& picture, int imageType, int bits,
                                             unsigned descriptor);
// Encodes `image` into `path`, setting `*packets` to its run-length packets.
bool writeTgaFile(const glimmerpane::test::TgaImage& image, const std::string& path,
                  std::uint64_t* packets);

// The files both the readers by name and loadImage read.
std::vector<Fixture> benchmarkFixtures();
// The variants only loadImage reads (the readers by name refuse them).
std::vector<Fixture> variantFixtures();

}  // namespace glimmerpane::bench

#endif
