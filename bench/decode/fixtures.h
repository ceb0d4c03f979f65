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

namespace glimmerpane::bench {

struct Fixture {
  std::string name;  // e.g. "tga-10-32-top": format, image type, bits, origin
  FileFormat format;
  const char* extension;
  int components;  // what our reader delivers
  bool colourMapped;
  bool singlePixelPackets;  // the worst case of run-length coding, written from the photo only
  int planes;               // PCX only: the planes of a scanline, each of `width` bytes
  // Writes the file and sets the number of run-length packets in it (0 when uncompressed).
  std::function<bool(const Picture&, const std::string&, std::uint64_t*)> write;

  bool holds(Content content) const { return !singlePixelPackets || content == Content::kPhoto; }
};

std::vector<Fixture> benchmarkFixtures();

}  // namespace glimmerpane::bench

#endif
