// SPDX-License-Identifier: MIT
// What the fuzz targets that ask for other components or row orders share: the pixels they
// expect, worked out here apart from the conversion layer, and names that pick a format's
// reader.
#ifndef GLIMMERPANE_FUZZ_CONVERTED_PIXELS_H
#define GLIMMERPANE_FUZZ_CONVERTED_PIXELS_H

#include <cstddef>
#include <cstdint>

#include "image/image_readers.h"

namespace glimmerpane::fuzz {

// A picture as a reader delivered it: `components` per pixel, rows `width` pixels long.
struct PixelRows {
  const unsigned char* pixels;
  std::size_t width, height, components;
};

// Whether `converted` is `stored` (bottom row first, components as stored) delivered with
// `askedComponents` (0: as stored) and in the row order asked for: grey by the documented
// weights, alpha 255 where none is stored, alpha dropped.
bool matchesConverted(const PixelRows& stored, const PixelRows& converted, int askedComponents,
                      bool topRowFirst);

// Whether a load by content reads the input, which the choice by content gave `format`, as the
// reader by name of that format does: all but PCX stored raw, refused for its plane count or of
// fewer than 8 bits per plane, TGA grey and 5-5-5 colour, and the BMP variants beyond
// uncompressed 8, 24 and 32 bits under a Windows header.
bool readAsByName(const std::uint8_t* data, std::size_t size, ImageFormat format);

// A file name whose ending picks the reader of `format`; `unknown` for ImageFormat::kNone.
const char* nameFor(ImageFormat format, const char* unknown);

// A few hundred bytes of run-length BMP that end their picture at once may ask for a picture of
// a gigabyte, which is valid. Filling and comparing one that large, in every kernel set and from
// a file too, passes the run's time and memory limits on its own, and takes the same paths as a
// small picture does: the probe, which allocates nothing of the picture's size, answers for it.
constexpr std::uint64_t kDecodedBytesLimit = std::uint64_t{64} << 20;

// Whether the picture `info` describes is over kDecodedBytesLimit once decoded.
inline bool tooLargeToDecodeHere(const ImageInfo& info) {
  return std::uint64_t(info.width) * std::uint64_t(info.height) * std::uint64_t(info.components) >
         kDecodedBytesLimit;
}

}  // namespace glimmerpane::fuzz

#endif
