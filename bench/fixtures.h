// The benchmark's file variants, each with the targets it is held to.
#ifndef GLIMMERPANE_BENCH_FIXTURES_H
#define GLIMMERPANE_BENCH_FIXTURES_H

#include <functional>
#include <string>
#include <vector>

#include "bench/decoders.h"
#include "bench/test_picture.h"

namespace glimmerpane::bench {

struct Fixture {
  std::string name;  // e.g. "tga-10-32-top": format, image type, bits, origin
  FileFormat format;
  const char* extension;
  int components;  // what our reader delivers
  bool uncompressedTrueColour;
  bool runLength;
  bool colourMapped;
  std::function<bool(const Picture&, const std::string&)> write;
};

std::vector<Fixture> benchmarkFixtures();

}  // namespace glimmerpane::bench

#endif
