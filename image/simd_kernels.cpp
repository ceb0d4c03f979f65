#include "image/simd_kernels.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#include <tmmintrin.h>

#include <array>

// The SSSE3 functions carry the target themselves, so that plain builds of this file (no -mssse3)
// still have them; they run only on processors that have SSSE3.
#define GLIMMERPANE_SSSE3 __attribute__((target("ssse3")))

namespace glimmerpane::simd {
namespace {

using ByteOrder = std::array<unsigned char, 16>;

// Output byte k of a pixel-exchanging vector takes source byte order[k].
__m128i loadOrder(const ByteOrder& order) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(order.data()));
}

__m128i load(const unsigned char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

void store(unsigned char* bytes, __m128i value) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), value);
}

// Four 3-byte pixels with bytes 0 and 2 exchanged; the last 4 bytes, part of the next pixels,
// stay as they are, so a vector may be stored back where it was loaded.
constexpr ByteOrder kSwap24Order = {2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15};

// Which plane and pixel output byte `position` of a 48-byte block of 3-byte pixels comes from,
// as the three shuffles, one per plane, that gather them (0x80: none from this plane).
constexpr std::array<ByteOrder, 3> planeOrders(std::size_t block) {
  std::array<ByteOrder, 3> orders{};
  for (std::size_t k = 0; k < 16; ++k) {
    const std::size_t position = block * 16 + k;
    for (std::size_t plane = 0; plane < 3; ++plane) {
      orders[plane][k] = static_cast<unsigned char>(position % 3 == plane ? position / 3 : 0x80);
    }
  }
  return orders;
}

constexpr std::array<ByteOrder, 3> kInterleaveOrders[3] = {planeOrders(0), planeOrders(1),
                                                           planeOrders(2)};

GLIMMERPANE_SSSE3 __m128i gatherBlock(__m128i a, __m128i b, __m128i c,
                                      const std::array<ByteOrder, 3>& orders) {
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, loadOrder(orders[0])),
                                   _mm_shuffle_epi8(b, loadOrder(orders[1]))),
                      _mm_shuffle_epi8(c, loadOrder(orders[2])));
}

}  // namespace

std::size_t swapRedBlue32(const unsigned char* source, unsigned char* destination,
                          std::size_t count, unsigned* alpha) {
  const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m128i lowByte = _mm_set1_epi32(0xFF);
  __m128i seen = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4, source += 16, destination += 16) {
    const __m128i pixels = load(source);
    seen = _mm_or_si128(seen, pixels);
    const __m128i red = _mm_and_si128(_mm_srli_epi32(pixels, 16), lowByte);
    const __m128i blue = _mm_slli_epi32(_mm_and_si128(pixels, lowByte), 16);
    store(destination, _mm_or_si128(_mm_and_si128(pixels, greenAlpha), _mm_or_si128(red, blue)));
  }
  const __m128i halves = _mm_or_si128(seen, _mm_srli_si128(seen, 8));
  const __m128i lanes = _mm_or_si128(halves, _mm_srli_si128(halves, 4));
  *alpha |= static_cast<unsigned>(_mm_cvtsi128_si32(lanes)) >> 24;
  return i;
}

GLIMMERPANE_SSSE3 std::size_t swapRedBlue24(const unsigned char* source, unsigned char* destination,
                                            std::size_t count) {
  const __m128i order = loadOrder(kSwap24Order);
  std::size_t i = 0;
  // Sixteen pixels a time from four overlapping vectors, all loaded before any is stored, which
  // reach 4 bytes past the sixteenth pixel: those are stored back unchanged.
  for (; i + 18 <= count; i += 16, source += 48, destination += 48) {
    const __m128i a = _mm_shuffle_epi8(load(source), order);
    const __m128i b = _mm_shuffle_epi8(load(source + 12), order);
    const __m128i c = _mm_shuffle_epi8(load(source + 24), order);
    const __m128i d = _mm_shuffle_epi8(load(source + 36), order);
    store(destination, a);
    store(destination + 12, b);
    store(destination + 24, c);
    store(destination + 36, d);
  }
  return i;
}

GLIMMERPANE_SSSE3 std::size_t interleavePlanes3(const unsigned char* first,
                                                const unsigned char* second,
                                                const unsigned char* third, unsigned char* output,
                                                std::size_t count) {
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16, output += 48) {
    const __m128i a = load(first + i), b = load(second + i), c = load(third + i);
    store(output, gatherBlock(a, b, c, kInterleaveOrders[0]));
    store(output + 16, gatherBlock(a, b, c, kInterleaveOrders[1]));
    store(output + 32, gatherBlock(a, b, c, kInterleaveOrders[2]));
  }
  return i;
}

}  // namespace glimmerpane::simd

#endif
