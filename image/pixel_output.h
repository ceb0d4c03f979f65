// SPDX-License-Identifier: MIT
// The pixel buffer a reader hands over, and the one size limit every reader checks before it
// allocates one. Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_PIXEL_OUTPUT_H
#define GLIMMERPANE_IMAGE_PIXEL_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace glimmerpane {

// Largest decoded image, in bytes, that any reader accepts: it must fit the texture manager's
// signed 32-bit size bookkeeping and a single GL upload.
//
// The rule every reader follows: width x height x delivered components may be at most
// kMaxImageBytes (2^31 - 1). The product is the one of the buffer handed over, so a PCX file
// expanded through its palette counts 3 components, not its one plane. Each reader computes it
// with checkedImageSize, in 64-bit arithmetic, once the header is read and before it allocates
// anything of the image's size, and refuses a larger image as too large. Before that allocation
// it also refuses as truncated a file too short to hold the claimed image even at the format's
// best compression, so a small hostile file cannot make a reader allocate much more than the
// file's size times that ratio.
constexpr std::uint64_t kMaxImageBytes = 0x7FFFFFFF;

struct FreeDeleter {
  void operator()(void* memory) const { std::free(memory); }
};
// Released into the caller's hands only on success, so every failure path frees it.
using PixelBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

// What a full load would deliver, known from the header. `sized` is set once width and height
// are known; they are handed to the caller from then on, even when the load then fails.
struct ImageShape {
  int width = 0;
  int height = 0;
  int components = 0;
  bool sized = false;
  // Where a probe by content wants the description of the stored variant (kVariantBytes), or
  // null: decoding never writes it.
  char* variant = nullptr;

  void setSize(int w, int h) {
    width = w;
    height = h;
    sized = true;
  }
};

// The one decoded picture of the library: what a reader's core, a reader and a batch decode
// hand on. Null pixels when the decode failed.
struct DecodedImage {
  ImageShape shape;
  PixelBuffer pixels;
};

// Callers of the readers release pixel buffers with free, so they come from malloc, or for large
// images from allocateLargeBuffer, which callers release the same way.
PixelBuffer allocatePixels(std::size_t bytes);

// width x height x components in 64-bit arithmetic; false when any factor is not positive or the
// product exceeds kMaxImageBytes.
bool checkedImageSize(std::int64_t width, std::int64_t height, std::int64_t components,
                      std::size_t* bytes);

}  // namespace glimmerpane

#endif
