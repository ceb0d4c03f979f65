// SPDX-License-Identifier: MIT
#include "image/pixel_kernels.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "image/host_byte_order.h"
#include "image/kernel_choice.h"
#include "image/simd_kernels.h"

namespace glimmerpane {
namespace {

// Converts spans of pixels: it exchanges red and blue, adds opaque alpha, interleaves planes,
// expands palette indices, fills runs and mirrors rows. Exchange, alpha and interleaving go
// through a table of function pointers that pixelKernels() picks for the usable kernel set, while
// index expansion, run fills and mirroring use templates instantiated per pixel size. A SIMD entry
// in a table wraps a block kernel that returns how many pixels it did, and a portable loop
// finishes from there. The tables are constants, so the choice of set is the one thing that can
// differ between calls.
unsigned swapRedBlueBytewise(const unsigned char* source, unsigned char* destination,
                             std::size_t count, std::size_t pixelBytes) {
  unsigned alpha = 0;
  for (std::size_t i = 0; i < count; ++i, source += pixelBytes, destination += pixelBytes) {
    // Held before the writes below, because with `source` equal to `destination` the store to byte
    // 2 would already have replaced it.
    const unsigned char red = source[2];
    destination[1] = source[1];
    destination[2] = source[0];
    destination[0] = red;
    if (pixelBytes == 4) {
      destination[3] = source[3];
      alpha |= source[3];
    }
  }
  return alpha;
}

// Eight 3-byte pixels fill three 64-bit words exactly. In each word a byte keeps its place, or
// takes the byte two places above or below it, which for bytes near a word's edge lies in the
// neighbouring word; the masks say which, per word (little-endian order).
struct SwapMasks {
  std::uint64_t keep[3], fromAbove[3], fromNextWord[3], fromBelow[3], fromPreviousWord[3];
};

// Works out the masks from byte positions 0 to 23. Position 6 (word 0, byte 6) needs position 8,
// which is byte 0 of word 1, so it goes to fromNextWord[0]; position 17 (word 2, byte 1) needs
// position 15, byte 7 of word 1, so it goes to fromPreviousWord[2]. Each position lands in exactly
// one mask, which lets the shifted words be combined with plain ORs.
constexpr SwapMasks makeSwapMasks() {
  SwapMasks masks{};
  for (int position = 0; position < 24; ++position) {
    const int word = position / 8, byte = position % 8;
    const std::uint64_t mask = std::uint64_t{0xFF} << (8 * byte);
    // The middle byte of a pixel is green and stays; the first byte takes the third, two places
    // up, and the third takes the first, two places down.
    if (position % 3 == 1) {
      masks.keep[word] |= mask;
    } else if (position % 3 == 0) {
      (byte <= 5 ? masks.fromAbove[word] : masks.fromNextWord[word]) |= mask;
    } else {
      (byte >= 2 ? masks.fromBelow[word] : masks.fromPreviousWord[word]) |= mask;
    }
  }
  return masks;
}

// The red/blue exchange of eight 3-byte pixels at a time in whole words, which runs several
// times faster than moving single bytes.
void swapRedBlue24Words(const unsigned char* source, unsigned char* destination,
                        std::size_t count) {
  constexpr SwapMasks m = makeSwapMasks();
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8, source += 24, destination += 24) {
    std::uint64_t w0 = 0, w1 = 0, w2 = 0;
    // All three words are loaded before any is stored: out1 needs the old w0 and out0 the old w1,
    // and an exchange in place would otherwise read bytes already swapped.
    std::memcpy(&w0, source, 8);
    std::memcpy(&w1, source + 8, 8);
    std::memcpy(&w2, source + 16, 8);
    // A shift by 16 moves bytes two places within the word; a shift by 48 brings in the one byte
    // that crosses a word boundary, here byte 0 of w1 to byte 6.
    const std::uint64_t out0 = (w0 & m.keep[0]) | ((w0 >> 16) & m.fromAbove[0]) |
                               ((w1 << 48) & m.fromNextWord[0]) | ((w0 << 16) & m.fromBelow[0]);
    const std::uint64_t out1 = (w1 & m.keep[1]) | ((w1 >> 16) & m.fromAbove[1]) |
                               ((w2 << 48) & m.fromNextWord[1]) | ((w1 << 16) & m.fromBelow[1]) |
                               ((w0 >> 48) & m.fromPreviousWord[1]);
    // The group ends with this word, so no byte comes from a next word, just as out0 takes none
    // from a previous one.
    const std::uint64_t out2 = (w2 & m.keep[2]) | ((w2 >> 16) & m.fromAbove[2]) |
                               ((w2 << 16) & m.fromBelow[2]) | ((w1 >> 48) & m.fromPreviousWord[2]);
    std::memcpy(destination, &out0, 8);
    std::memcpy(destination + 8, &out1, 8);
    std::memcpy(destination + 16, &out2, 8);
  }
  // The pointers have already moved past the whole groups, so this does the 0 to 7 pixels left.
  // The result is dropped, being 0 for 3-byte pixels.
  swapRedBlueBytewise(source, destination, count - i, 3);
}

unsigned swapRedBlue32Words(const unsigned char* source, unsigned char* destination,
                            std::size_t count) {
  std::uint32_t alpha = 0;
  for (std::size_t i = 0; i < count; ++i, source += 4, destination += 4) {
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, source, 4);
    // ORs whole pixels, colours included; the shift at the return keeps the top byte alone, which
    // in little-endian order is the fourth byte in memory.
    alpha |= pixel;
    // Bytes 11 22 33 44 (hex) load as 0x44332211; the first mask keeps 0x44002200, the shifts give
    // 0x33 and 0x110000, and the sum 0x44112233 is stored as 33 22 11 44.
    pixel = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
    std::memcpy(destination, &pixel, 4);
  }
  return alpha >> 24;
}

// Whole-entry copies of a size known at compile time, which become plain loads and stores. A
// 3-byte colour is copied as its whole 4-byte entry, the fourth byte overwritten by the next
// pixel; the last pixel gets exactly 3, since the byte after it may belong to a finished row.
// Indices are read eight at a time as one word and the eight copies are written out in full, so
// that the loop is as fast at -O2 as the vectoriser makes it at -O3.
template <std::size_t kBytes, std::size_t... kPixel>
void expandEight(std::uint64_t eight, const unsigned char* lookup, unsigned char* output,
                 std::index_sequence<kPixel...>) {
  // The fold over the comma runs from pixel 0 up, and 3-byte output depends on it: each 4-byte
  // copy spills one byte into the next pixel, which must be written afterwards.
  constexpr std::size_t kCopyBytes = kBytes == 3 ? kLookupEntryBytes : kBytes;
  (..., std::memcpy(output + kPixel * kBytes,
                    lookup + ((eight >> (8 * kPixel)) & 0xFFu) * kLookupEntryBytes, kCopyBytes));
}

template <std::size_t kBytes>
void expandFixed(const unsigned char* indices, const unsigned char* lookup, unsigned char* output,
                 std::size_t count) {
  constexpr std::size_t kCopyBytes = kBytes == 3 ? kLookupEntryBytes : kBytes;
  std::size_t i = 0;
  if (kLittleEndianHost) {
    // Strictly less, so at least one pixel always follows a block and the spilled fourth byte
    // falls inside the output. With count 8 no block runs; with count 9 one does and the final
    // copy writes the ninth pixel.
    for (; i + 8 < count; i += 8, output += 8 * kBytes) {
      std::uint64_t eight = 0;
      std::memcpy(&eight, indices + i, 8);
      expandEight<kBytes>(eight, lookup, output, std::make_index_sequence<8>());
    }
  }
  // Stops one short of the end for the same reason, leaving the last pixel to the exact-size copy.
  for (; i + 1 < count; ++i, output += kBytes) {
    std::memcpy(output, lookup + indices[i] * kLookupEntryBytes, kCopyBytes);
  }
  // The check keeps count - 1 from wrapping round when there are no indices.
  if (count > 0) std::memcpy(output, lookup + indices[count - 1] * kLookupEntryBytes, kBytes);
}

// Long runs are written from a pattern of sixteen copies, two patterns a step: whole 16-byte
// stores without the vectoriser's help, which plain -O2 builds do not get.
template <std::size_t kBytes>
void fillRunOf(unsigned char* output, const unsigned char* pixel, std::size_t count) {
  constexpr std::size_t kPatternPixels = 16;
  // Runs shorter than one pattern skip building it. A run of 50 takes one double step of 32, one
  // single pattern of 16 and then 2 separate pixels.
  if (count >= kPatternPixels) {
    unsigned char pattern[kPatternPixels * kBytes];
    for (std::size_t k = 0; k < kPatternPixels; ++k) {
      std::memcpy(pattern + k * kBytes, pixel, kBytes);
    }
    for (; count >= 2 * kPatternPixels; count -= 2 * kPatternPixels) {
      std::memcpy(output, pattern, sizeof pattern);
      std::memcpy(output + sizeof pattern, pattern, sizeof pattern);
      output += 2 * sizeof pattern;
    }
    if (count >= kPatternPixels) {
      std::memcpy(output, pattern, sizeof pattern);
      output += sizeof pattern;
      count -= kPatternPixels;
    }
  }
  // At most 15 pixels are left here, whether or not a pattern was used.
  for (; count > 0; --count, output += kBytes) std::memcpy(output, pixel, kBytes);
}

template <std::size_t kBytes>
void mirrorFixed(unsigned char* row, std::size_t count) {
  unsigned char* left = row;
  // Needs count to be at least 1, or the subtraction wraps; mirrorPixels returns early for fewer
  // than 2.
  unsigned char* right = row + (count - 1) * kBytes;
  // With an odd count the pointers meet on the middle pixel, which stays put; with an even count
  // they cross. Five pixels take two swaps.
  for (; left < right; left += kBytes, right -= kBytes) {
    unsigned char held[kBytes];
    std::memcpy(held, left, kBytes);
    std::memcpy(left, right, kBytes);
    std::memcpy(right, held, kBytes);
  }
}

}  // namespace

bool isGreyRamp(const unsigned char* palette, std::size_t entryBytes, std::size_t redOffset,
                std::size_t greenOffset, std::size_t blueOffset) {
  // Stops at the first entry that differs, so a ramp that runs backwards or has one altered colour
  // is refused.
  for (std::size_t i = 0; i < 256; ++i) {
    const unsigned char* entry = palette + i * entryBytes;
    if (entry[redOffset] != i || entry[greenOffset] != i || entry[blueOffset] != i) return false;
  }
  return true;
}

namespace {

void swapRedBlue24Portable(const unsigned char* source, unsigned char* destination,
                           std::size_t count) {
  // The word version's masks and shifts assume that the first byte in memory is the lowest of the
  // word, so other hosts move single bytes.
  if (kLittleEndianHost) {
    swapRedBlue24Words(source, destination, count);
  } else {
    swapRedBlueBytewise(source, destination, count, 3);
  }
}

unsigned swapRedBlue32Portable(const unsigned char* source, unsigned char* destination,
                               std::size_t count) {
  if (kLittleEndianHost) return swapRedBlue32Words(source, destination, count);
  return swapRedBlueBytewise(source, destination, count, 4);
}

void interleavePlanes3Bytewise(const unsigned char* first, const unsigned char* second,
                               const unsigned char* third, unsigned char* output,
                               std::size_t count) {
  for (std::size_t x = 0; x < count; ++x, output += 3) {
    output[0] = first[x];
    output[1] = second[x];
    output[2] = third[x];
  }
}

// One word per pixel where the host allows: each word read but the last takes the next pixel's
// first byte, which the shift drops. Reads each pixel before writing it, which the stored rows
// waiting at the end of the result's room need.
void addAlphaToBgr24Portable(const unsigned char* source, unsigned char* output,
                             std::size_t count) {
  // Shared by both loops: after the word loop the byte loop has just the last pixel to do, while
  // on a big-endian host it does them all.
  std::size_t i = 0;
  if constexpr (kLittleEndianHost) {
    // The 4-byte read at pixel i reaches the first byte of pixel i + 1, so the last pixel is left
    // out to avoid reading past the end of `source`.
    for (; i + 1 < count; ++i) {
      std::uint32_t word = 0;
      std::memcpy(&word, source + i * 3, 4);
      // Bytes 10 20 30 followed by 40 (hex) load as 0x40302010 and become 0xFF102030, stored as 30
      // 20 10 FF.
      const std::uint32_t rgba =
          ((word & 0xFFu) << 16) | (word & 0xFF00u) | ((word >> 16) & 0xFFu) | 0xFF000000u;
      std::memcpy(output + i * 4, &rgba, 4);
    }
  }
  for (; i < count; ++i) {
    // All three are read before any write, since the last pixel can overlap its own output. With 4
    // pixels stored from output + 4, it is read from bytes 13 to 15 and written to 12 to 15.
    // Earlier writes stay below what is still unread: pixel 2 ends at byte 11.
    const unsigned char blue = source[i * 3], green = source[i * 3 + 1], red = source[i * 3 + 2];
    output[i * 4] = red;
    output[i * 4 + 1] = green;
    output[i * 4 + 2] = blue;
    output[i * 4 + 3] = 255;
  }
}

void interleavePlanes3OpaqueWords(const unsigned char* first, const unsigned char* second,
                                  const unsigned char* third, unsigned char* output,
                                  std::size_t count) {
  for (std::size_t x = 0; x < count; ++x, output += 4) {
    if constexpr (kLittleEndianHost) {
      const std::uint32_t pixel = first[x] | (std::uint32_t{second[x]} << 8) |
                                  (std::uint32_t{third[x]} << 16) | 0xFF000000u;
      std::memcpy(output, &pixel, 4);
    } else {
      output[0] = first[x];
      output[1] = second[x];
      output[2] = third[x];
      output[3] = 255;
    }
  }
}

// The entries are positional and must follow the field order of PixelKernels. The six nulls are
// the five TGA packet kernels and the PCX run-code search, for which callers use their portable
// code.
constexpr PixelKernels kPortableKernels = {&swapRedBlue24Portable,
                                           &swapRedBlue32Portable,
                                           &addAlphaToBgr24Portable,
                                           &interleavePlanes3Bytewise,
                                           &interleavePlanes3OpaqueWords,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr};

#if defined(__x86_64__)
// Each SIMD kernel does its whole blocks and leaves the last few pixels to the word loops above.
template <std::size_t (*kBlocks)(const unsigned char*, unsigned char*, std::size_t)>
void swapRedBlue24With(const unsigned char* source, unsigned char* destination, std::size_t count) {
  // `done` counts pixels, not bytes, hence the factor of 3 on both pointers.
  const std::size_t done = kBlocks(source, destination, count);
  swapRedBlue24Words(source + 3 * done, destination + 3 * done, count - done);
}

template <std::size_t (*kBlocks)(const unsigned char*, unsigned char*, std::size_t, unsigned*)>
unsigned swapRedBlue32With(const unsigned char* source, unsigned char* destination,
                           std::size_t count) {
  // Starts at 0 and is ORed with the tail's result, so alpha found in either part reaches the
  // caller.
  unsigned alpha = 0;
  const std::size_t done = kBlocks(source, destination, count, &alpha);
  return alpha | swapRedBlue32Words(source + 4 * done, destination + 4 * done, count - done);
}

void interleavePlanes3Shuffling(const unsigned char* first, const unsigned char* second,
                                const unsigned char* third, unsigned char* output,
                                std::size_t count) {
  // Planes advance by one byte per pixel and the output by three: after 16 pixels done, the tail
  // starts at byte 16 of each plane and byte 48 of the output.
  const std::size_t done = simd::interleavePlanes3(first, second, third, output, count);
  interleavePlanes3Bytewise(first + done, second + done, third + done, output + 3 * done,
                            count - done);
}

template <std::size_t (*kBlocks)(const unsigned char*, unsigned char*, std::size_t)>
void addAlphaToBgr24With(const unsigned char* source, unsigned char* output, std::size_t count) {
  // Source and output advance at different rates, 3 and 4 bytes a pixel. The tail must run after
  // the blocks, keeping the low-to-high order that overlapping stored rows rely on.
  const std::size_t done = kBlocks(source, output, count);
  addAlphaToBgr24Portable(source + 3 * done, output + 4 * done, count - done);
}

void interleavePlanes3OpaqueUnpacking(const unsigned char* first, const unsigned char* second,
                                      const unsigned char* third, unsigned char* output,
                                      std::size_t count) {
  const std::size_t done = simd::interleavePlanes3Opaque(first, second, third, output, count);
  interleavePlanes3OpaqueWords(first + done, second + done, third + done, output + 4 * done,
                               count - done);
}

// Only the 4-byte exchange, the opaque interleave and the PCX search have SIMD versions here; the
// TGA entries stay null.
constexpr PixelKernels kSse2Kernels = {&swapRedBlue24Portable,
                                       &swapRedBlue32With<&simd::swapRedBlue32>,
                                       &addAlphaToBgr24Portable,
                                       &interleavePlanes3Bytewise,
                                       &interleavePlanes3OpaqueUnpacking,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       &simd::findPcxRunCodes64};
constexpr PixelKernels kSsse3Kernels = {&swapRedBlue24With<&simd::swapRedBlue24>,
                                        &swapRedBlue32With<&simd::swapRedBlue32Shuffling>,
                                        &addAlphaToBgr24With<&simd::addAlphaToBgr24>,
                                        &interleavePlanes3Shuffling,
                                        &interleavePlanes3OpaqueUnpacking,
                                        &simd::expandTgaPackets24,
                                        &simd::expandTgaPackets32,
                                        &simd::expandTgaPackets24To32,
                                        &simd::expandTgaPackets555To24,
                                        &simd::expandTgaPackets555To32,
                                        &simd::findPcxRunCodes64};
// Differs from the SSSE3 table in its first three entries, which use the wide block kernels.
constexpr PixelKernels kAvx2Kernels = {&swapRedBlue24With<&simd::swapRedBlue24Wide>,
                                       &swapRedBlue32With<&simd::swapRedBlue32Wide>,
                                       &addAlphaToBgr24With<&simd::addAlphaToBgr24Wide>,
                                       &interleavePlanes3Shuffling,
                                       &interleavePlanes3OpaqueUnpacking,
                                       &simd::expandTgaPackets24,
                                       &simd::expandTgaPackets32,
                                       &simd::expandTgaPackets24To32,
                                       &simd::expandTgaPackets555To24,
                                       &simd::expandTgaPackets555To32,
                                       &simd::findPcxRunCodes64};
// The readers have no kernels of their own for SSE4.1: that set reads with the SSSE3 ones.
constexpr const PixelKernels* kKernelsBySet[] = {&kPortableKernels, &kSse2Kernels, &kSsse3Kernels,
                                                 &kSsse3Kernels, &kAvx2Kernels};
#else
// Every set still has a row, so pixelKernels() can index by set without knowing the platform.
constexpr const PixelKernels* kKernelsBySet[] = {
    &kPortableKernels, &kPortableKernels, &kPortableKernels, &kPortableKernels, &kPortableKernels};
#endif

// pixelKernels() indexes without a bounds check, so a set added up to kAvx2 without a row must
// fail to build. This checks the number of rows, not their order.
static_assert(std::size(kKernelsBySet) == static_cast<std::size_t>(KernelSet::kAvx2) + 1,
              "one table for every kernel set");

}  // namespace

const PixelKernels& pixelKernels() {
  return *kKernelsBySet[static_cast<int>(usableKernelSet())];
}

unsigned copySwappingRedBlue(const unsigned char* source, unsigned char* destination,
                             std::size_t count, std::size_t pixelBytes) {
  const PixelKernels& kernels = pixelKernels();
  // Any size other than 4 is handled as 3-byte pixels.
  if (pixelBytes == 4) return kernels.swapRedBlue32(source, destination, count);
  kernels.swapRedBlue24(source, destination, count);
  return 0;
}

void interleavePlanes3(const unsigned char* first, const unsigned char* second,
                       const unsigned char* third, unsigned char* output, std::size_t count) {
  pixelKernels().interleavePlanes3(first, second, third, output, count);
}

void addAlphaToBgr24(const unsigned char* source, unsigned char* output, std::size_t count) {
  pixelKernels().addAlphaToBgr24(source, output, count);
}

void interleavePlanes3Opaque(const unsigned char* first, const unsigned char* second,
                             const unsigned char* third, unsigned char* output, std::size_t count) {
  pixelKernels().interleavePlanes3Opaque(first, second, third, output, count);
}

void expandIndices(const unsigned char* indices, const unsigned char* lookup, unsigned char* output,
                   std::size_t count, std::size_t outputBytes) {
  // Turns the run-time size into a template constant, so that each copy has a fixed length; any
  // value outside 1 to 3 is taken as 4.
  switch (outputBytes) {
    case 1:
      expandFixed<1>(indices, lookup, output, count);
      break;
    case 2:
      expandFixed<2>(indices, lookup, output, count);
      break;
    case 3:
      expandFixed<3>(indices, lookup, output, count);
      break;
    default:
      expandFixed<4>(indices, lookup, output, count);
      break;
  }
}

void fillRun(unsigned char* output, const unsigned char* pixel, std::size_t count,
             std::size_t pixelBytes) {
  switch (pixelBytes) {
    case 1:
      // One byte per pixel makes the pixel count the byte count as well.
      std::memset(output, pixel[0], count);
      break;
    case 2:
      fillRunOf<2>(output, pixel, count);
      break;
    case 3:
      fillRunOf<3>(output, pixel, count);
      break;
    default:
      fillRunOf<4>(output, pixel, count);
      break;
  }
}

void mirrorPixels(unsigned char* row, std::size_t count, std::size_t pixelBytes) {
  // Nothing to reverse, and a count of 0 would wrap in mirrorFixed's count - 1.
  if (count < 2) return;
  switch (pixelBytes) {
    case 1:
      std::reverse(row, row + count);
      break;
    case 2:
      mirrorFixed<2>(row, count);
      break;
    case 3:
      mirrorFixed<3>(row, count);
      break;
    default:
      mirrorFixed<4>(row, count);
      break;
  }
}

}  // namespace glimmerpane
