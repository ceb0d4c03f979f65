// SPDX-License-Identifier: MIT
#include "image/linear_light.h"

#include <algorithm>
#include <cmath>

namespace glimmerpane::light {
namespace {

double continuousDecode(double coded) {
  return coded <= 0.04045 ? coded / 12.92 : std::pow((coded + 0.055) / 1.055, 2.4);
}

// Both tables are built once, on first use; the statics' initialisation is thread-safe, so any
// worker may be first.
struct Tables {
  float light[256];
  // The light at which the coded value steps from i to i + 1: halfway between them in coded
  // space, so that a search gives the rounded encoding.
  float steps[255];

  Tables() {
    for (int i = 0; i < 256; ++i) light[i] = static_cast<float>(continuousDecode(i / 255.0));
    for (int i = 0; i < 255; ++i)
      steps[i] = static_cast<float>(continuousDecode((i + 0.5) / 255.0));
  }
};

const Tables& tables() {
  static const Tables instance;
  return instance;
}

}  // namespace

const float* lightOfCoded() {
  return tables().light;
}

unsigned char encodeSrgb(float light) {
  const float* steps = tables().steps;
  return static_cast<unsigned char>(std::upper_bound(steps, steps + 255, light) - steps);
}

}  // namespace glimmerpane::light
