// SPDX-License-Identifier: MIT
#include "bench/decode/fixtures.h"

#include "bench/decode/fixture_writers.h"

namespace glimmerpane::bench {
namespace {

// Types 1 and 9 hold 8-bit indices into a map of `bits`-bit entries; 2 and 10 hold the colours.
Fixture tgaFixture(const TgaOptions& options) {
  const bool mapped = options.imageType == 1 || options.imageType == 9;
  const std::string origin = options.topOrigin ? "-top" : "-bottom";
  return {"tga-" + std::to_string(options.imageType) + "-" + std::to_string(options.bits) +
              (options.singlePixelPackets ? "-single" : origin),
          FileFormat::kTga,
          "tga",
          options.bits / 8,
          mapped,
          options.singlePixelPackets,
          0,
          [options](const Picture& picture, const std::string& path, std::uint64_t* packets) {
            return writeTga(picture, options, path, packets);
          }};
}

// 8-bit files use the picture's colours as a palette, which is not the grey ramp, so our
// reader expands them to red-green-blue.
Fixture bmpFixture(int bits) {
  return {"bmp-" + std::to_string(bits),
          FileFormat::kBmp,
          "bmp",
          bits == 32 ? 4 : 3,
          bits == 8,
          false,
          0,
          [bits](const Picture& picture, const std::string& path, std::uint64_t* packets) {
            return writeBmp(picture, bits, path, packets);
          }};
}

Fixture pcxFixture(int planes) {
  return {"pcx-" + std::to_string(planes * 8),
          FileFormat::kPcx,
          "pcx",
          3,
          planes == 1,
          false,
          planes,
          [planes](const Picture& picture, const std::string& path, std::uint64_t* packets) {
            return writePcx(picture, planes, path, packets);
          }};
}

}  // namespace

std::vector<Fixture> benchmarkFixtures() {
  std::vector<Fixture> fixtures;
  for (int imageType : {2, 10, 1, 9}) {
    for (int bits : {24, 32}) {
      for (bool topOrigin : {false, true})
        fixtures.push_back(tgaFixture({imageType, bits, topOrigin}));
    }
  }
  fixtures.push_back(tgaFixture({10, 24, false, true}));
  for (int bits : {24, 32, 8}) fixtures.push_back(bmpFixture(bits));
  for (int planes : {1, 3}) fixtures.push_back(pcxFixture(planes));
  return fixtures;
}

}  // namespace glimmerpane::bench
