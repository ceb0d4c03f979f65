// SPDX-License-Identifier: MIT
#include "image/simd_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <array>

// The SSSE3 and AVX2 functions carry the target themselves, so that plain builds of this file (no
// -mssse3 or -mavx2) still have them; they run only on processors that have those instructions.
#define GLIMMERPANE_SSSE3 __attribute__((target("ssse3")))
#define GLIMMERPANE_AVX2 __attribute__((target("avx2")))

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

// Sixteen 3-byte pixels fill three vectors exactly. Output byte k of vector j is byte 2 - c of
// the same pixel, where c is its place in the pixel, and that byte may lie in the neighbouring
// vector; these are the shuffles that gather vector j from source vector v (0x80: nothing).
constexpr ByteOrder swap24Order(std::size_t j, std::size_t v) {
  ByteOrder order{};
  for (std::size_t k = 0; k < 16; ++k) {
    const std::size_t position = 16 * j + k;
    const std::size_t source = position - position % 3 + (2 - position % 3);
    order[k] = static_cast<unsigned char>(source / 16 == v ? source % 16 : 0x80);
  }
  return order;
}

constexpr ByteOrder kSwap32Order = {2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15};

constexpr ByteOrder kSwap24Orders[3][3] = {
    {swap24Order(0, 0), swap24Order(0, 1), swap24Order(0, 2)},
    {swap24Order(1, 0), swap24Order(1, 1), swap24Order(1, 2)},
    {swap24Order(2, 0), swap24Order(2, 1), swap24Order(2, 2)}};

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

GLIMMERPANE_AVX2 __m256i loadOrderTwice(const ByteOrder& order) {
  return _mm256_broadcastsi128_si256(loadOrder(order));
}

GLIMMERPANE_AVX2 __m256i loadWide(const unsigned char* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// Two 16-byte pieces, `low` in the lower lane and `high` in the upper one.
GLIMMERPANE_AVX2 __m256i loadLanes(const unsigned char* low, const unsigned char* high) {
  return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high),
                             reinterpret_cast<const __m128i*>(low));
}

GLIMMERPANE_AVX2 void storeLanes(unsigned char* low, unsigned char* high, __m256i value) {
  _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(high), reinterpret_cast<__m128i*>(low), value);
}

}  // namespace

// The fourth bytes of the four 32-bit lanes of `seen`, ORed together.
unsigned orOfFourthBytes(__m128i seen) {
  const __m128i halves = _mm_or_si128(seen, _mm_srli_si128(seen, 8));
  const __m128i lanes = _mm_or_si128(halves, _mm_srli_si128(halves, 4));
  return static_cast<unsigned>(_mm_cvtsi128_si32(lanes)) >> 24;
}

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
  *alpha |= orOfFourthBytes(seen);
  return i;
}

GLIMMERPANE_SSSE3 std::size_t swapRedBlue32Shuffling(const unsigned char* source,
                                                     unsigned char* destination, std::size_t count,
                                                     unsigned* alpha) {
  const __m128i order = loadOrder(kSwap32Order);
  __m128i seen = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16, source += 64, destination += 64) {
    const __m128i a = load(source), b = load(source + 16);
    const __m128i c = load(source + 32), d = load(source + 48);
    seen = _mm_or_si128(seen, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
    store(destination, _mm_shuffle_epi8(a, order));
    store(destination + 16, _mm_shuffle_epi8(b, order));
    store(destination + 32, _mm_shuffle_epi8(c, order));
    store(destination + 48, _mm_shuffle_epi8(d, order));
  }
  *alpha |= orOfFourthBytes(seen);
  return i;
}

GLIMMERPANE_AVX2 std::size_t swapRedBlue32Wide(const unsigned char* source,
                                               unsigned char* destination, std::size_t count,
                                               unsigned* alpha) {
  const __m256i order = loadOrderTwice(kSwap32Order);
  __m256i seen = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16, source += 64, destination += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 32));
    seen = _mm256_or_si256(seen, _mm256_or_si256(a, b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination), _mm256_shuffle_epi8(a, order));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 32),
                        _mm256_shuffle_epi8(b, order));
  }
  *alpha |= orOfFourthBytes(
      _mm_or_si128(_mm256_castsi256_si128(seen), _mm256_extracti128_si256(seen, 1)));
  return i;
}

// Two blocks of sixteen pixels at once, one in each 16-byte lane, with the shuffles of the SSSE3
// kernel below: AVX2 shuffles stay within a lane, which the 3-byte pixels of one 32-byte load
// would cross.
GLIMMERPANE_AVX2 std::size_t swapRedBlue24Wide(const unsigned char* source,
                                               unsigned char* destination, std::size_t count) {
  const __m256i order00 = loadOrderTwice(kSwap24Orders[0][0]);
  const __m256i order01 = loadOrderTwice(kSwap24Orders[0][1]);
  const __m256i order10 = loadOrderTwice(kSwap24Orders[1][0]);
  const __m256i order11 = loadOrderTwice(kSwap24Orders[1][1]);
  const __m256i order12 = loadOrderTwice(kSwap24Orders[1][2]);
  const __m256i order21 = loadOrderTwice(kSwap24Orders[2][1]);
  const __m256i order22 = loadOrderTwice(kSwap24Orders[2][2]);
  std::size_t i = 0;
  // All six pieces are loaded before any is stored, so the exchange may work in place.
  for (; i + 32 <= count; i += 32, source += 96, destination += 96) {
    const __m256i a = loadLanes(source, source + 48);
    const __m256i b = loadLanes(source + 16, source + 64);
    const __m256i c = loadLanes(source + 32, source + 80);
    storeLanes(destination, destination + 48,
               _mm256_or_si256(_mm256_shuffle_epi8(a, order00), _mm256_shuffle_epi8(b, order01)));
    storeLanes(destination + 16, destination + 64,
               _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, order10),
                                               _mm256_shuffle_epi8(b, order11)),
                               _mm256_shuffle_epi8(c, order12)));
    storeLanes(destination + 32, destination + 80,
               _mm256_or_si256(_mm256_shuffle_epi8(b, order21), _mm256_shuffle_epi8(c, order22)));
  }
  return i;
}

GLIMMERPANE_SSSE3 std::size_t swapRedBlue24(const unsigned char* source, unsigned char* destination,
                                            std::size_t count) {
  const __m128i order00 = loadOrder(kSwap24Orders[0][0]), order01 = loadOrder(kSwap24Orders[0][1]);
  const __m128i order10 = loadOrder(kSwap24Orders[1][0]), order11 = loadOrder(kSwap24Orders[1][1]);
  const __m128i order12 = loadOrder(kSwap24Orders[1][2]);
  const __m128i order21 = loadOrder(kSwap24Orders[2][1]), order22 = loadOrder(kSwap24Orders[2][2]);
  std::size_t i = 0;
  // All three vectors are loaded before any is stored, so the exchange may work in place.
  for (; i + 16 <= count; i += 16, source += 48, destination += 48) {
    const __m128i a = load(source), b = load(source + 16), c = load(source + 32);
    store(destination, _mm_or_si128(_mm_shuffle_epi8(a, order00), _mm_shuffle_epi8(b, order01)));
    store(destination + 16,
          _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, order10), _mm_shuffle_epi8(b, order11)),
                       _mm_shuffle_epi8(c, order12)));
    store(destination + 32,
          _mm_or_si128(_mm_shuffle_epi8(b, order21), _mm_shuffle_epi8(c, order22)));
  }
  return i;
}

// Four stored 3-byte pixels in a vector's first 12 bytes become four 4-byte ones, red first;
// the fourth bytes take nothing and get their 255 from kOpaque.
constexpr ByteOrder kAddAlphaOrder = {2, 1, 0, 0x80, 5, 4, 3, 0x80, 8, 7, 6, 0x80, 11, 10, 9, 0x80};
constexpr unsigned kOpaque = 0xFF000000u;

// Sixteen pixels are three vectors; the second, third and fourth groups of four start 12, 24
// and 36 bytes in, and are moved to the start of a vector before the shuffle.
GLIMMERPANE_SSSE3 std::size_t addAlphaToBgr24(const unsigned char* source, unsigned char* output,
                                              std::size_t count) {
  const __m128i order = loadOrder(kAddAlphaOrder);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16, source += 48, output += 64) {
    const __m128i a = load(source), b = load(source + 16), c = load(source + 32);
    const __m128i groups[4] = {a, _mm_alignr_epi8(b, a, 12), _mm_alignr_epi8(c, b, 8),
                               _mm_srli_si128(c, 4)};
    for (std::size_t g = 0; g < 4; ++g) {
      store(output + 16 * g, _mm_or_si128(_mm_shuffle_epi8(groups[g], order), opaque));
    }
  }
  return i;
}

// Thirty-two pixels from four 32-byte loads that together cover exactly their 96 bytes, each
// holding eight pixels whose two groups of four a lane permutation moves to the start of the
// two lanes; a lane's shuffle is then the SSSE3 kernel's.
GLIMMERPANE_AVX2 std::size_t addAlphaToBgr24Wide(const unsigned char* source, unsigned char* output,
                                                 std::size_t count) {
  const __m256i fromStart = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
  const __m256i fromByte8 = _mm256_setr_epi32(2, 3, 4, 0, 5, 6, 7, 0);
  const __m256i order = loadOrderTwice(kAddAlphaOrder);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kOpaque));
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32, source += 96, output += 128) {
    // Pixels 0-7 lie at bytes 0-23, 8-15 at 24-47 (8 into the load at 16), 16-23 at 48-71 and
    // 24-31 at 72-95 (8 into the load at 64).
    const __m256i eights[4] = {_mm256_permutevar8x32_epi32(loadWide(source), fromStart),
                               _mm256_permutevar8x32_epi32(loadWide(source + 16), fromByte8),
                               _mm256_permutevar8x32_epi32(loadWide(source + 48), fromStart),
                               _mm256_permutevar8x32_epi32(loadWide(source + 64), fromByte8)};
    for (std::size_t e = 0; e < 4; ++e) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + 32 * e),
                          _mm256_or_si256(_mm256_shuffle_epi8(eights[e], order), opaque));
    }
  }
  return i;
}

namespace {

// Run-length packets of 3- or 4-byte blue-green-red(-alpha) pixels, delivered as kOut-byte ones
// (kIn, or 4 with an opaque alpha for 3): a 16-byte window holds four whole output pixels, which
// one shuffle either takes from four stored ones (a literal packet) or repeats from the first (a
// run). Windows lie kOutStride bytes apart in the output, and for a literal kInStride apart in
// the input, so a packet's first eight pixels take two shuffles whatever its kind.
template <std::size_t kIn, std::size_t kOut>
struct PacketShuffles {
  static constexpr std::size_t kInStride = 4 * kIn;
  static constexpr std::size_t kOutStride = 4 * kOut;
  static constexpr bool kAddsAlpha = kIn != kOut;

  static constexpr ByteOrder order(bool run) {
    ByteOrder order{};
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t pixel = run ? 0 : k / kOut, place = k % kOut;
      const bool colour = place < 3 && (run || k < kOutStride);
      order[k] = static_cast<unsigned char>(colour ? pixel * kIn + 2 - place : k);
      // A stored alpha keeps its place; an added one is ORed in after the shuffle.
      if (place == 3) order[k] = static_cast<unsigned char>(kAddsAlpha ? 0x80 : pixel * 4 + 3);
    }
    return order;
  }
};

template <bool kAddsAlpha>
GLIMMERPANE_SSSE3 __m128i shuffleWindow(const unsigned char* stored, __m128i order) {
  const __m128i pixels = _mm_shuffle_epi8(load(stored), order);
  return kAddsAlpha ? _mm_or_si128(pixels, _mm_set1_epi32(static_cast<int>(kOpaque))) : pixels;
}

template <std::size_t kIn, std::size_t kOut>
GLIMMERPANE_SSSE3 const unsigned char* expandPackets(const unsigned char* in,
                                                     const unsigned char* stop, unsigned char** out,
                                                     std::size_t* room, std::size_t slack) {
  using Shuffles = PacketShuffles<kIn, kOut>;
  constexpr std::size_t kWindowSteps[2] = {Shuffles::kInStride, 0};
  static constexpr ByteOrder kOrders[2] = {Shuffles::order(false), Shuffles::order(true)};
  const __m128i literalOrder = loadOrder(kOrders[0]);
  constexpr bool kAddsAlpha = Shuffles::kAddsAlpha;
  unsigned char* cursor = *out;
  std::size_t left = *room;
  while (in < stop) {
    const unsigned header = in[0];
    const std::size_t count = (header & 0x7Fu) + 1;
    if (count + slack > left) break;
    const bool isRun = (header & 0x80u) != 0;
    const unsigned char* stored = in + 1;
    // Loaded by the header's bit rather than blended from both: a shorter chain of dependent
    // steps from the header to the stores.
    const __m128i order = loadOrder(kOrders[isRun]);
    const __m128i first = shuffleWindow<kAddsAlpha>(stored, order);
    store(cursor, first);
    store(cursor + Shuffles::kOutStride,
          shuffleWindow<kAddsAlpha>(stored + kWindowSteps[isRun], order));
    // Long packets four pixels a step; the slack covers the last step's surplus. One branch on
    // the kind, not a conditional move for where the next packet starts: where the kinds follow
    // a pattern, the processor then reads the next header before this one's count is known.
    if (isRun) {
      for (std::size_t k = 8; k < count; k += 4) store(cursor + k * kOut, first);
      in = stored + kIn;
    } else {
      for (std::size_t k = 8; k < count; k += 4) {
        store(cursor + k * kOut, shuffleWindow<kAddsAlpha>(stored + k * kIn, literalOrder));
      }
      in = stored + count * kIn;
    }
    cursor += count * kOut;
    left -= count;
  }
  *out = cursor;
  *room = left;
  return in;
}

// Eight 5-5-5 pixels (red in the top bits) as red-green-blue-alpha words, each 5-bit value v
// widened as (v * 527 + 23) >> 6, which is round(v * 255 / 31) for every v, and alpha 255 where
// bit 15 is set when kAlpha, else 0 (left for the 3-byte shuffle to drop).
template <bool kAlpha>
void widenFiveFiveFive(__m128i pixels, __m128i* low, __m128i* high) {
  const __m128i five = _mm_set1_epi16(0x1F);
  const __m128i scale = _mm_set1_epi16(527), rounding = _mm_set1_epi16(23);
  const auto widen = [&](__m128i value) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(value, scale), rounding), 6);
  };
  const __m128i red = widen(_mm_and_si128(_mm_srli_epi16(pixels, 10), five));
  const __m128i green = widen(_mm_and_si128(_mm_srli_epi16(pixels, 5), five));
  const __m128i blue = widen(_mm_and_si128(pixels, five));
  const __m128i redGreen = _mm_or_si128(red, _mm_slli_epi16(green, 8));
  __m128i blueAlpha = blue;
  if (kAlpha) {
    const __m128i alpha = _mm_and_si128(_mm_srai_epi16(pixels, 15), _mm_set1_epi16(-256));
    blueAlpha = _mm_or_si128(blue, alpha);
  }
  *low = _mm_unpacklo_epi16(redGreen, blueAlpha);
  *high = _mm_unpackhi_epi16(redGreen, blueAlpha);
}

// Four red-green-blue-alpha words as twelve bytes of red-green-blue, and four bytes of nothing.
constexpr ByteOrder kDropAlpha = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0x80, 0x80, 0x80, 0x80};

// Eight delivered pixels of kOut bytes at `out`; 3-byte ones write 4 bytes more.
template <std::size_t kOut>
GLIMMERPANE_SSSE3 void storeFiveFiveFive(unsigned char* out, __m128i pixels, __m128i dropAlpha) {
  __m128i low, high;
  widenFiveFiveFive<kOut == 4>(pixels, &low, &high);
  if (kOut == 4) {
    store(out, low);
    store(out + 16, high);
  } else {
    store(out, _mm_shuffle_epi8(low, dropAlpha));
    store(out + 12, _mm_shuffle_epi8(high, dropAlpha));
  }
}

// Run-length packets of 5-5-5 pixels: eight a step, a literal's from its stored bytes, a run's
// from its one pixel repeated across the vector, chosen by a mask rather than a branch.
template <std::size_t kOut>
GLIMMERPANE_SSSE3 const unsigned char* expandFiveFiveFivePackets(const unsigned char* in,
                                                                 const unsigned char* stop,
                                                                 unsigned char** out,
                                                                 std::size_t* room,
                                                                 std::size_t slack) {
  const __m128i dropAlpha = loadOrder(kDropAlpha);
  unsigned char* cursor = *out;
  std::size_t left = *room;
  while (in < stop) {
    const unsigned header = in[0];
    const std::size_t count = (header & 0x7Fu) + 1;
    if (count + slack > left) break;
    const bool isRun = (header & 0x80u) != 0;
    const unsigned char* stored = in + 1;
    const __m128i literal = load(stored);
    const __m128i repeated = _mm_shuffle_epi32(_mm_shufflelo_epi16(literal, 0), 0);
    const __m128i runMask = _mm_set1_epi16(static_cast<short>(isRun ? -1 : 0));
    const __m128i first =
        _mm_or_si128(_mm_and_si128(runMask, repeated), _mm_andnot_si128(runMask, literal));
    storeFiveFiveFive<kOut>(cursor, first, dropAlpha);
    if (isRun) {
      for (std::size_t k = 8; k < count; k += 8)
        storeFiveFiveFive<kOut>(cursor + k * kOut, first, dropAlpha);
      in = stored + 2;
    } else {
      for (std::size_t k = 8; k < count; k += 8) {
        storeFiveFiveFive<kOut>(cursor + k * kOut, load(stored + 2 * k), dropAlpha);
      }
      in = stored + 2 * count;
    }
    cursor += count * kOut;
    left -= count;
  }
  *out = cursor;
  *room = left;
  return in;
}

}  // namespace

const unsigned char* expandTgaPackets555To24(const unsigned char* in, const unsigned char* stop,
                                             unsigned char** out, std::size_t* room,
                                             std::size_t slack) {
  return expandFiveFiveFivePackets<3>(in, stop, out, room, slack);
}

const unsigned char* expandTgaPackets555To32(const unsigned char* in, const unsigned char* stop,
                                             unsigned char** out, std::size_t* room,
                                             std::size_t slack) {
  return expandFiveFiveFivePackets<4>(in, stop, out, room, slack);
}

const unsigned char* expandTgaPackets24(const unsigned char* in, const unsigned char* stop,
                                        unsigned char** out, std::size_t* room, std::size_t slack) {
  return expandPackets<3, 3>(in, stop, out, room, slack);
}

const unsigned char* expandTgaPackets32(const unsigned char* in, const unsigned char* stop,
                                        unsigned char** out, std::size_t* room, std::size_t slack) {
  return expandPackets<4, 4>(in, stop, out, room, slack);
}

const unsigned char* expandTgaPackets24To32(const unsigned char* in, const unsigned char* stop,
                                            unsigned char** out, std::size_t* room,
                                            std::size_t slack) {
  return expandPackets<3, 4>(in, stop, out, room, slack);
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

// Bytes of the first two planes paired, then the third with 255, then the pairs of pairs: four
// pixels per store, with unpacks alone.
std::size_t interleavePlanes3Opaque(const unsigned char* first, const unsigned char* second,
                                    const unsigned char* third, unsigned char* output,
                                    std::size_t count) {
  const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16, output += 64) {
    const __m128i a = load(first + i), b = load(second + i), c = load(third + i);
    const __m128i abLow = _mm_unpacklo_epi8(a, b), abHigh = _mm_unpackhi_epi8(a, b);
    const __m128i cLow = _mm_unpacklo_epi8(c, opaque), cHigh = _mm_unpackhi_epi8(c, opaque);
    store(output, _mm_unpacklo_epi16(abLow, cLow));
    store(output + 16, _mm_unpackhi_epi16(abLow, cLow));
    store(output + 32, _mm_unpacklo_epi16(abHigh, cHigh));
    store(output + 48, _mm_unpackhi_epi16(abHigh, cHigh));
  }
  return i;
}

std::uint64_t findPcxRunCodes64(const unsigned char* bytes) {
  const __m128i topBits = _mm_set1_epi8(static_cast<char>(0xC0));
  std::uint64_t flags = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const __m128i tops = _mm_and_si128(load(bytes + 16 * i), topBits);
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(tops, topBits)));
    flags |= std::uint64_t{found} << (16 * i);
  }
  return flags;
}

}  // namespace glimmerpane::simd

#endif
