// SPDX-License-Identifier: MIT
// The block encoder's SSE4.1 kernel: four blocks at a time, one in each lane of a vector.
#include "image/block_encoder.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

// The functions carry the target themselves, so that plain builds of this file still have them;
// they run only on processors with SSE4.1.
#define GLIMMERPANE_SSE41 __attribute__((target("sse4.1")))

// GCC also gives this target to what it makes of the functions below by itself (copies of the
// lane types, clones), which the attributes do not reach: without it GCC 12 at -O2 lost the upper
// halves of the AVX2 kernel's vectors between its functions. This kernel is built the same way.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("sse4.1")
#endif

namespace glimmerpane::blocks {
namespace {

struct F {
  __m128 v;
  F() = default;
  GLIMMERPANE_SSE41 F(__m128 value) : v(value) {}
  GLIMMERPANE_SSE41 F(float value) : v(_mm_set1_ps(value)) {}
};
struct M {
  __m128 v;
};
constexpr int kLanes = 4;

GLIMMERPANE_SSE41 inline F operator+(F a, F b) {
  return _mm_add_ps(a.v, b.v);
}
GLIMMERPANE_SSE41 inline F operator-(F a, F b) {
  return _mm_sub_ps(a.v, b.v);
}
GLIMMERPANE_SSE41 inline F operator*(F a, F b) {
  return _mm_mul_ps(a.v, b.v);
}
GLIMMERPANE_SSE41 inline F operator/(F a, F b) {
  return _mm_div_ps(a.v, b.v);
}
GLIMMERPANE_SSE41 inline M operator<(F a, F b) {
  return {_mm_cmplt_ps(a.v, b.v)};
}
GLIMMERPANE_SSE41 inline M operator>(F a, F b) {
  return {_mm_cmpgt_ps(a.v, b.v)};
}
GLIMMERPANE_SSE41 inline M operator>=(F a, F b) {
  return {_mm_cmpge_ps(a.v, b.v)};
}
GLIMMERPANE_SSE41 inline M operator==(F a, F b) {
  return {_mm_cmpeq_ps(a.v, b.v)};
}
GLIMMERPANE_SSE41 inline M both(M a, M b) {
  return {_mm_and_ps(a.v, b.v)};
}
GLIMMERPANE_SSE41 inline F select(M mask, F yes, F no) {
  return _mm_blendv_ps(no.v, yes.v, mask.v);
}
GLIMMERPANE_SSE41 inline F minOf(F a, F b) {
  return _mm_min_ps(a.v, b.v);
}
GLIMMERPANE_SSE41 inline F maxOf(F a, F b) {
  return _mm_max_ps(a.v, b.v);
}
GLIMMERPANE_SSE41 inline F floorOf(F value) {
  return _mm_floor_ps(value.v);
}
GLIMMERPANE_SSE41 inline F absOf(F value) {
  return _mm_andnot_ps(_mm_set1_ps(-0.0f), value.v);
}
template <int kChannel>
GLIMMERPANE_SSE41 inline F loadLanes(const unsigned char* pixels) {
  const __m128i whole = _mm_load_si128(reinterpret_cast<const __m128i*>(pixels));
  const __m128i channel = _mm_and_si128(_mm_srli_epi32(whole, 8 * kChannel), _mm_set1_epi32(0xff));
  return _mm_cvtepi32_ps(channel);
}
GLIMMERPANE_SSE41 inline void storeLanes(std::uint32_t* words, F value) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(words), _mm_cvttps_epi32(value.v));
}

GLIMMERPANE_SSE41 inline M either(M a, M b) {
  return {_mm_or_ps(a.v, b.v)};
}
GLIMMERPANE_SSE41 inline bool allOf(M mask) {
  return _mm_movemask_ps(mask.v) == 0xf;
}

}  // namespace
}  // namespace glimmerpane::blocks

#define GLIMMERPANE_LANE_TARGET GLIMMERPANE_SSE41
#include "image/block_encoder_core.h"

namespace glimmerpane::blocks {

GLIMMERPANE_SSE41 void encodeBatchSse41(const BlockBatch& batch, bool withAlpha,
                                        EncodedBatch* encoded) {
  encodeBatchLanes(batch, withAlpha, encoded);
}

}  // namespace glimmerpane::blocks
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
#endif
