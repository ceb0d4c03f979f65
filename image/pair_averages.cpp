// SPDX-License-Identifier: MIT
#include "image/pair_averages.h"

#include <cstdint>
#include <cstring>

#include "image/kernel_choice.h"

#if defined(__x86_64__)
#include <immintrin.h>

// The SSSE3 function carries its target itself, so that plain builds of this file still have it;
// it runs only where the kernel choice allows that set.
#define GLIMMERPANE_SSSE3 __attribute__((target("ssse3")))
#endif

namespace glimmerpane::mip {
namespace {

template <std::size_t kPixelBytes>
void averagePairsPortable(const unsigned char* row0, const unsigned char* row1, std::size_t pairs,
                          unsigned char* out) {
  for (std::size_t x = 0; x < pairs; ++x, row0 += 2 * kPixelBytes, row1 += 2 * kPixelBytes) {
    for (std::size_t k = 0; k < kPixelBytes; ++k) {
      const int sum = row0[k] + row0[k + kPixelBytes] + row1[k] + row1[k + kPixelBytes];
      out[x * kPixelBytes + k] = static_cast<unsigned char>((sum + 2) >> 2);
    }
  }
}

#if defined(__x86_64__)
__m128i load(const unsigned char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Two output pixels of 4 bytes from two of each row: the rows are added as words, then each pixel
// to its right-hand neighbour, whose words lie 8 bytes on.
__m128i averageTwoPairs32(__m128i above, __m128i below) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(above, zero), _mm_unpacklo_epi8(below, zero));
  const __m128i high =
      _mm_add_epi16(_mm_unpackhi_epi8(above, zero), _mm_unpackhi_epi8(below, zero));
  const __m128i sums = _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
  return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(2)), 2);
}

// Four output pixels a step; returns how many it did.
std::size_t averagePairs32Blocks(const unsigned char* row0, const unsigned char* row1,
                                 std::size_t pairs, unsigned char* out) {
  std::size_t x = 0;
  for (; x + 4 <= pairs; x += 4, row0 += 32, row1 += 32, out += 16) {
    const __m128i first = averageTwoPairs32(load(row0), load(row1));
    const __m128i second = averageTwoPairs32(load(row0 + 16), load(row1 + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
  }
  return x;
}

// Two output pixels of 3 bytes from four pixels (and four bytes more) of each row: the shuffle
// sets each channel of a pixel beside the same channel of its neighbour, so that one
// multiply-add by ones sums the pair. The averages are in words 0 to 5.
GLIMMERPANE_SSSE3 __m128i averageTwoPairs24(const unsigned char* above,
                                            const unsigned char* below) {
  const __m128i pairOrder =
      _mm_setr_epi8(0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, -128, -128, -128, -128);
  const __m128i ones = _mm_set1_epi8(1);
  const __m128i sums =
      _mm_add_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(load(above), pairOrder), ones),
                    _mm_maddubs_epi16(_mm_shuffle_epi8(load(below), pairOrder), ones));
  return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(2)), 2);
}

// Four output pixels a step. A step reads 4 bytes past its last pixel pair, so the last pair of
// the row is left to the portable loop.
GLIMMERPANE_SSSE3 std::size_t averagePairs24Blocks(const unsigned char* row0,
                                                   const unsigned char* row1, std::size_t pairs,
                                                   unsigned char* out) {
  const __m128i packOrder =
      _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -128, -128, -128, -128);
  std::size_t x = 0;
  for (; x + 5 <= pairs; x += 4, row0 += 24, row1 += 24, out += 12) {
    const __m128i first = averageTwoPairs24(row0, row1);
    const __m128i second = averageTwoPairs24(row0 + 12, row1 + 12);
    const __m128i packed = _mm_shuffle_epi8(_mm_packus_epi16(first, second), packOrder);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    const auto last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
    std::memcpy(out + 8, &last, 4);
  }
  return x;
}

template <std::size_t kPixelBytes,
          std::size_t (*kBlocks)(const unsigned char*, const unsigned char*, std::size_t,
                                 unsigned char*)>
void averagePairsWith(const unsigned char* row0, const unsigned char* row1, std::size_t pairs,
                      unsigned char* out) {
  const std::size_t done = kBlocks(row0, row1, pairs, out);
  const std::size_t skipped = 2 * kPixelBytes * done;
  averagePairsPortable<kPixelBytes>(row0 + skipped, row1 + skipped, pairs - done,
                                    out + kPixelBytes * done);
}
#endif

}  // namespace

PairAverager pairAveragerFor(std::size_t pixelBytes) {
#if defined(__x86_64__)
  const KernelSet set = usableKernelSet();
  if (pixelBytes == 4 && set >= KernelSet::kSse2) {
    return &averagePairsWith<4, &averagePairs32Blocks>;
  }
  if (pixelBytes == 3 && set >= KernelSet::kSsse3) {
    return &averagePairsWith<3, &averagePairs24Blocks>;
  }
#endif
  switch (pixelBytes) {
    case 1:
      return &averagePairsPortable<1>;
    case 2:
      return &averagePairsPortable<2>;
    case 3:
      return &averagePairsPortable<3>;
    default:
      return &averagePairsPortable<4>;
  }
}

}  // namespace glimmerpane::mip
