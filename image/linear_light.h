// SPDX-License-Identifier: MIT
// sRGB-coded bytes to linear light and back, for filters that average what the eye sees as a
// sRGB texture is sampled: the mean of two coded values is darker than the mean of their light.
// Internal to the libraries; not installed.
#ifndef GLIMMERPANE_IMAGE_LINEAR_LIGHT_H
#define GLIMMERPANE_IMAGE_LINEAR_LIGHT_H

namespace glimmerpane::light {

// The light of each coded byte, 0 to 1, a table of 256 for loops that look up every byte:
// fetched once, outside them.
const float* lightOfCoded();

// The coded byte nearest to `light` in coded space, as a rounding encoder gives it; light
// outside 0 to 1 is clamped.
unsigned char encodeSrgb(float light);

}  // namespace glimmerpane::light

#endif
