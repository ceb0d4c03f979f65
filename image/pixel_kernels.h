// SPDX-License-Identifier: MIT
// The pixel kernels the readers share: red/blue exchange, opaque alpha for blue-green-red,
// colour lookup, run fills, plane interleaving, row mirroring and the grey-ramp test. Where SIMD
// pays, the kernel table holds, per kernel set, a kernel that runs the x86-64 SIMD version
// (simd_kernels.h) and finishes the span's tail itself; a conversion takes the table once per
// picture. Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_PIXEL_KERNELS_H
#define GLIMMERPANE_IMAGE_PIXEL_KERNELS_H

#include <cstddef>
#include <cstdint>

namespace glimmerpane {

// True when `palette` (256 entries, `entryBytes` apart, with red, green and blue at the given
// offsets) maps every index i to the grey (i, i, i).
bool isGreyRamp(const unsigned char* palette, std::size_t entryBytes, std::size_t redOffset,
                std::size_t greenOffset, std::size_t blueOffset);

// Run-length packets of 3- or 4-byte true-colour pixels, straight from the input, as the TGA
// packet loop expands them (see simd::expandTgaPackets24).
using TgaPacketKernel = const unsigned char* (*)(const unsigned char* in, const unsigned char* stop,
                                                 unsigned char** out, std::size_t* room,
                                                 std::size_t slack);

// The kernels of one kernel set, each of which converts a whole span, tail included.
struct PixelKernels {
  // The red/blue exchange of 3-byte pixels; `source` may equal `destination`.
  void (*swapRedBlue24)(const unsigned char* source, unsigned char* destination, std::size_t count);
  // The same for 4-byte pixels; returns the bitwise OR of every fourth byte.
  unsigned (*swapRedBlue32)(const unsigned char* source, unsigned char* destination,
                            std::size_t count);
  // 3-byte blue-green-red pixels as 4-byte red-green-blue-alpha ones, alpha 255. `source` may
  // lie in `output`'s room from output + count on, where stored rows read into the result wait
  // to be expanded; it must not overlap it otherwise.
  void (*addAlphaToBgr24)(const unsigned char* source, unsigned char* output, std::size_t count);
  // Pixels of three bytes, byte j of pixel x taken from byte x of plane j.
  void (*interleavePlanes3)(const unsigned char* first, const unsigned char* second,
                            const unsigned char* third, unsigned char* output, std::size_t count);
  // The same as four bytes, the fourth 255.
  void (*interleavePlanes3Opaque)(const unsigned char* first, const unsigned char* second,
                                  const unsigned char* third, unsigned char* output,
                                  std::size_t count);
  // nullptr where the packet loop's portable code serves.
  TgaPacketKernel expandTgaPackets24;
  TgaPacketKernel expandTgaPackets32;
  // 24-bit packets delivered as red-green-blue-alpha, alpha 255.
  TgaPacketKernel expandTgaPackets24To32;
  // 5-5-5 packets as red-green-blue, and with bit 15 as alpha.
  TgaPacketKernel expandTgaPackets555To24;
  TgaPacketKernel expandTgaPackets555To32;
  // Which of 64 bytes have both top bits set, one bit each; nullptr for the portable code.
  std::uint64_t (*findPcxRunCodes64)(const unsigned char* bytes);
};

// The table of the best kernel set usableKernelSet() allows at the time of the call. The tables
// are fixed when the program starts, one per set, so a decode keeps the one it took while
// limitKernels changes the choice for the next.
const PixelKernels& pixelKernels();

// Copies `count` pixels of `pixelBytes` bytes (3 or 4) from `source` to `destination`,
// exchanging byte 0 and byte 2 of each (blue-green-red becomes red-green-blue); any fourth byte
// is copied unchanged. `source` may equal `destination` but must not overlap it otherwise.
// Returns the bitwise OR of every fourth byte (0 for 3-byte pixels), which tells a reader whether
// any pixel had alpha.
unsigned copySwappingRedBlue(const unsigned char* source, unsigned char* destination,
                             std::size_t count, std::size_t pixelBytes);

// Bytes per entry of a colour lookup table: entries of up to 4 bytes, padded to 4 so that an
// index is expanded with one whole-word copy.
constexpr std::size_t kLookupEntryBytes = 4;

// Writes, for each of `count` indices, the first `outputBytes` (1 to 4) bytes of its entry in
// `lookup` (entries kLookupEntryBytes apart) to `output`.
void expandIndices(const unsigned char* indices, const unsigned char* lookup, unsigned char* output,
                   std::size_t count, std::size_t outputBytes);

// Writes `count` copies of the `pixelBytes`-byte (1 to 4) pixel at `pixel` to `output`.
void fillRun(unsigned char* output, const unsigned char* pixel, std::size_t count,
             std::size_t pixelBytes);

// Writes `count` pixels of three bytes, byte j of pixel x taken from byte x of plane j.
void interleavePlanes3(const unsigned char* first, const unsigned char* second,
                       const unsigned char* third, unsigned char* output, std::size_t count);

// The kernel table's addAlphaToBgr24 and interleavePlanes3Opaque of the moment, for tests.
void addAlphaToBgr24(const unsigned char* source, unsigned char* output, std::size_t count);
void interleavePlanes3Opaque(const unsigned char* first, const unsigned char* second,
                             const unsigned char* third, unsigned char* output, std::size_t count);

// Reverses the order of the `count` pixels of `pixelBytes` bytes in `row`, in place.
void mirrorPixels(unsigned char* row, std::size_t count, std::size_t pixelBytes);

}  // namespace glimmerpane

#endif
