// SPDX-License-Identifier: MIT
// The block encoder's portable kernel: one block at a time, in plain floats.
#include <cmath>
#include <cstdint>

#include "image/block_encoder.h"

namespace glimmerpane::blocks {
namespace {

using F = float;
using M = bool;
constexpr int kLanes = 1;

template <int kChannel>
inline F loadLanes(const unsigned char* pixel) {
  return static_cast<F>(pixel[kChannel]);
}
inline void storeLanes(std::uint32_t* words, F value) {
  *words = static_cast<std::uint32_t>(value);
}
inline F select(M mask, F yes, F no) {
  return mask ? yes : no;
}
// The same operand order as the SIMD minimum and maximum, which matters only for signed zeros.
inline F minOf(F a, F b) {
  return a < b ? a : b;
}
inline F maxOf(F a, F b) {
  return a > b ? a : b;
}
inline F floorOf(F value) {
  return std::floor(value);
}
inline F absOf(F value) {
  return std::fabs(value);
}
inline M both(M a, M b) {
  return a && b;
}

inline M either(M a, M b) {
  return a || b;
}
inline bool allOf(M mask) {
  return mask;
}

}  // namespace
}  // namespace glimmerpane::blocks

#define GLIMMERPANE_LANE_TARGET
#include "image/block_encoder_core.h"

namespace glimmerpane::blocks {

void encodeBatchPortable(const BlockBatch& batch, bool withAlpha, EncodedBatch* encoded) {
  encodeBatchLanes(batch, withAlpha, encoded);
}

}  // namespace glimmerpane::blocks
