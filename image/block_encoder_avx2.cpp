// SPDX-License-Identifier: MIT
// The block encoder's AVX2 kernel: eight blocks at a time, one in each lane of a vector.
#include "image/block_encoder.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

// The functions carry the target themselves, so that plain builds of this file still have them;
// they run only on processors with AVX2.
#define GLIMMERPANE_AVX2 __attribute__((target("avx2")))

// GCC also gives this target to what it makes of the functions below by itself (copies of the
// lane types, clones), which the attributes do not reach: without it GCC 12 at -O2 lost the upper
// halves of the AVX2 kernel's vectors between its functions.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace glimmerpane::blocks {
namespace {

struct F {
  __m256 v;
  F() = default;
  GLIMMERPANE_AVX2 F(__m256 value) : v(value) {}
  GLIMMERPANE_AVX2 F(float value) : v(_mm256_set1_ps(value)) {}
};
struct M {
  __m256 v;
};
constexpr int kLanes = 8;

GLIMMERPANE_AVX2 inline F operator+(F a, F b) {
  return _mm256_add_ps(a.v, b.v);
}
GLIMMERPANE_AVX2 inline F operator-(F a, F b) {
  return _mm256_sub_ps(a.v, b.v);
}
GLIMMERPANE_AVX2 inline F operator*(F a, F b) {
  return _mm256_mul_ps(a.v, b.v);
}
GLIMMERPANE_AVX2 inline F operator/(F a, F b) {
  return _mm256_div_ps(a.v, b.v);
}
GLIMMERPANE_AVX2 inline M operator<(F a, F b) {
  return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)};
}
GLIMMERPANE_AVX2 inline M operator>(F a, F b) {
  return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)};
}
GLIMMERPANE_AVX2 inline M operator>=(F a, F b) {
  return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)};
}
GLIMMERPANE_AVX2 inline M operator==(F a, F b) {
  return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)};
}
GLIMMERPANE_AVX2 inline M both(M a, M b) {
  return {_mm256_and_ps(a.v, b.v)};
}
GLIMMERPANE_AVX2 inline F select(M mask, F yes, F no) {
  return _mm256_blendv_ps(no.v, yes.v, mask.v);
}
GLIMMERPANE_AVX2 inline F minOf(F a, F b) {
  return _mm256_min_ps(a.v, b.v);
}
GLIMMERPANE_AVX2 inline F maxOf(F a, F b) {
  return _mm256_max_ps(a.v, b.v);
}
GLIMMERPANE_AVX2 inline F floorOf(F value) {
  return _mm256_floor_ps(value.v);
}
GLIMMERPANE_AVX2 inline F absOf(F value) {
  return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), value.v);
}
template <int kChannel>
GLIMMERPANE_AVX2 inline F loadLanes(const unsigned char* pixels) {
  const __m256i whole = _mm256_load_si256(reinterpret_cast<const __m256i*>(pixels));
  const __m256i channel =
      _mm256_and_si256(_mm256_srli_epi32(whole, 8 * kChannel), _mm256_set1_epi32(0xff));
  return _mm256_cvtepi32_ps(channel);
}
GLIMMERPANE_AVX2 inline void storeLanes(std::uint32_t* words, F value) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(words), _mm256_cvttps_epi32(value.v));
}

GLIMMERPANE_AVX2 inline M either(M a, M b) {
  return {_mm256_or_ps(a.v, b.v)};
}
GLIMMERPANE_AVX2 inline bool allOf(M mask) {
  return _mm256_movemask_ps(mask.v) == 0xff;
}

}  // namespace
}  // namespace glimmerpane::blocks

#define GLIMMERPANE_LANE_TARGET GLIMMERPANE_AVX2
#include "image/block_encoder_core.h"

namespace glimmerpane::blocks {

GLIMMERPANE_AVX2 void encodeBatchAvx2(const BlockBatch& batch, bool withAlpha,
                                      EncodedBatch* encoded) {
  encodeBatchLanes(batch, withAlpha, encoded);
}

}  // namespace glimmerpane::blocks
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
#endif
