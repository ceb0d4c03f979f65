/*
 * Adapts stb_image to the benchmark's decoder interface: one entry point frees the pixels at once,
 * the other copies them out for comparison, and both load through one helper so that they ask for
 * the same result.
 */
#include <stb_image.h>

#include "bench/decoders.h"

namespace glimmerpane::bench {
namespace {

bool stbReads(FileFormat format) {
  return format != FileFormat::kPcx;
}

// Asked for the file's own components; flipping on load makes it deliver our row order.
unsigned char* loadWithStb(const char* path, int* width, int* height, int* components) {
  // This flag is global to stb_image and outlasts the call, so it is set before the load rather
  // than relied on from earlier.
  stbi_set_flip_vertically_on_load(1);
  return stbi_load(path, width, height, components, 0);
}

bool stbDecodeAndRelease(const char* path, int) {
  int width = 0, height = 0, components = 0;
  unsigned char* pixels = loadWithStb(path, &width, &height, &components);
  stbi_image_free(pixels);
  return pixels != nullptr;
}

bool stbDecodeToOurLayout(const char* path, int, DecodedImage* image) {
  unsigned char* pixels = loadWithStb(path, &image->width, &image->height, &image->components);
  if (!pixels) return false;
  // Widened before multiplying, so that the product is not computed in int.
  const std::size_t bytes = static_cast<std::size_t>(image->width) *
                            static_cast<std::size_t>(image->height) *
                            static_cast<std::size_t>(image->components);
  // The copy owns its bytes, so stb_image's buffer can be freed right after.
  image->pixels.assign(pixels, pixels + bytes);
  stbi_image_free(pixels);
  return true;
}

}  // namespace

Decoder stbImageDecoder() {
  return {"stb_image",
          GLIMMERPANE_BENCH_STB_IMAGE_VERSION,
          "",
          &stbReads,
          &stbDecodeAndRelease,
          &stbDecodeToOurLayout};
}

}  // namespace glimmerpane::bench
