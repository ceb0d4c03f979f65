// SPDX-License-Identifier: MIT
// The host's byte order, answered once at compile time for every file of the library: word
// loads of stored little-endian bytes are only taken as they are on a little-endian host.
// Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_HOST_BYTE_ORDER_H
#define GLIMMERPANE_IMAGE_HOST_BYTE_ORDER_H

namespace glimmerpane {

#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__)
constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
#else
// Compilers without the predefined order (MSVC) target only little-endian processors.
constexpr bool kLittleEndianHost = true;
#endif

}  // namespace glimmerpane

#endif
