// SPDX-License-Identifier: MIT
// The x86-64 SIMD versions of the pixel kernels that gain from them. Each does exactly what its
// portable counterpart in pixel_kernels.cpp does, over a whole number of blocks, and returns how
// many pixels it did; the kernel of the table in pixel_kernels.cpp that runs it finishes the
// rest with portable code. Each is reached only through the table of a set that may run it.
// Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_SIMD_KERNELS_H
#define GLIMMERPANE_IMAGE_SIMD_KERNELS_H

#include <cstddef>
#include <cstdint>

namespace glimmerpane::simd {

#if defined(__x86_64__)
// The red/blue exchange of 4-byte pixels (SSE2), which also ORs every fourth byte into *alpha.
// `source` may equal `destination`.
std::size_t swapRedBlue32(const unsigned char* source, unsigned char* destination,
                          std::size_t count, unsigned* alpha);

// The same, faster, by byte shuffles (SSSE3), and by shuffles of 32 bytes (AVX2).
std::size_t swapRedBlue32Shuffling(const unsigned char* source, unsigned char* destination,
                                   std::size_t count, unsigned* alpha);
std::size_t swapRedBlue32Wide(const unsigned char* source, unsigned char* destination,
                              std::size_t count, unsigned* alpha);

// The red/blue exchange of 3-byte pixels (SSSE3; AVX2, 32 pixels a step). `source` may equal
// `destination`.
std::size_t swapRedBlue24(const unsigned char* source, unsigned char* destination,
                          std::size_t count);
std::size_t swapRedBlue24Wide(const unsigned char* source, unsigned char* destination,
                              std::size_t count);

// 3-byte blue-green-red pixels as 4-byte red-green-blue-alpha ones, alpha 255 (SSSE3, 16 pixels
// a step; AVX2, 32). `source` may lie inside `output`'s room no earlier than output + count:
// each step loads all it reads before it stores.
std::size_t addAlphaToBgr24(const unsigned char* source, unsigned char* output, std::size_t count);
std::size_t addAlphaToBgr24Wide(const unsigned char* source, unsigned char* output,
                                std::size_t count);

// Pixels of three bytes from three planes of one byte each (SSSE3).
std::size_t interleavePlanes3(const unsigned char* first, const unsigned char* second,
                              const unsigned char* third, unsigned char* output, std::size_t count);
// Pixels of four bytes from three planes, the fourth byte 255 (SSE2).
std::size_t interleavePlanes3Opaque(const unsigned char* first, const unsigned char* second,
                                    const unsigned char* third, unsigned char* output,
                                    std::size_t count);

// Run-length packets of 24- or 32-bit true-colour pixels, straight from the input, as the
// readers' quick packet loop does them (SSSE3): from `in` while it is before `stop` and a packet
// with `slack` more pixels fits in the `*room` pixels at `*out`. Returns where it stopped in the
// input, with `*out` and `*room` moved on. Reads at most 128 pixels and 5 bytes from a packet's
// header on, which `stop` must leave room for; writes up to 10 pixels from a packet's start
// whatever its length and up to 5 pixels past its end, which `slack` must cover.
const unsigned char* expandTgaPackets24(const unsigned char* in, const unsigned char* stop,
                                        unsigned char** out, std::size_t* room, std::size_t slack);
const unsigned char* expandTgaPackets32(const unsigned char* in, const unsigned char* stop,
                                        unsigned char** out, std::size_t* room, std::size_t slack);
// The same for 24-bit pixels delivered as red-green-blue-alpha, alpha 255: `*room` and `slack`
// count 4-byte pixels, of which it writes up to 8 from a packet's start and 3 past its end.
const unsigned char* expandTgaPackets24To32(const unsigned char* in, const unsigned char* stop,
                                            unsigned char** out, std::size_t* room,
                                            std::size_t slack);

// The same for 5-5-5 pixels of 2 bytes (red in the top bits) delivered as 3 bytes (bit 15
// ignored) or as 4 (bit 15 the alpha, 0 or 255) (SSSE3), each 5-bit value v as
// round(v * 255 / 31): reads 16 bytes from each step of 8 pixels, so at most 16 bytes past a
// packet's pixels; writes up to 8 pixels (and 4 bytes) past its end.
const unsigned char* expandTgaPackets555To24(const unsigned char* in, const unsigned char* stop,
                                             unsigned char** out, std::size_t* room,
                                             std::size_t slack);
const unsigned char* expandTgaPackets555To32(const unsigned char* in, const unsigned char* stop,
                                             unsigned char** out, std::size_t* room,
                                             std::size_t slack);

// Which of the 64 bytes at `bytes` have both top bits set, as PCX run codes do: bit i for byte i
// (SSE2). Its portable counterpart is the PCX reader's own, and it does all 64 bytes.
std::uint64_t findPcxRunCodes64(const unsigned char* bytes);
#endif

}  // namespace glimmerpane::simd

#endif
