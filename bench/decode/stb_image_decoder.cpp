// SPDX-License-Identifier: MIT
#include <stb_image.h>

#include "bench/decode/decoders.h"

namespace glimmerpane::bench {
namespace {

// stb_image has no PCX reader. Saying so here makes checkDecoder report kNoReader without
// attempting a decode.
bool stbReads(FileFormat format) {
  return format != FileFormat::kPcx;
}

// Asked for the file's own components; flipping on load makes it deliver our row order.
unsigned char* loadWithStb(const char* path, int* width, int* height, int* components) {
  // The flip flag is state inside stb_image rather than an argument of the load, so both loaders
  // set it before decoding and depend on no earlier call.
  stbi_set_flip_vertically_on_load(1);
  return stbi_load(path, width, height, components, 0);
}

unsigned char* loadWithStbFromMemory(const char* path, int* width, int* height, int* components) {
  const std::vector<unsigned char>& bytes = fileInMemory(path);
  // An empty vector counts as a failed load, which the callers see as null, just as from
  // stbi_load.
  if (bytes.empty()) return nullptr;
  stbi_set_flip_vertically_on_load(1);
  return stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), width, height,
                               components, 0);
}

using StbLoad = unsigned char* (*)(const char* path, int* width, int* height, int* components);

// The loader is a template argument because Decoder holds plain function pointers, which cannot
// carry a captured loader. Each instantiation has the required signature.
template <StbLoad kLoad>
bool stbDecodeAndRelease(const char* path, int) {
  int width = 0, height = 0, components = 0;
  unsigned char* pixels = kLoad(path, &width, &height, &components);
  stbi_image_free(pixels);
  return pixels != nullptr;
}

template <StbLoad kLoad>
bool stbDecodeToOurLayout(const char* path, int, DecodedImage* image) {
  // The count stored is the file's own, not the one asked for. If it differs from ours,
  // checkDecoder reports kPixelsDiffer.
  unsigned char* pixels = kLoad(path, &image->width, &image->height, &image->components);
  if (!pixels) return false;
  const std::size_t bytes = static_cast<std::size_t>(image->width) *
                            static_cast<std::size_t>(image->height) *
                            static_cast<std::size_t>(image->components);
  // Copied out because the buffer belongs to stb_image and is released on the next line.
  image->pixels.assign(pixels, pixels + bytes);
  stbi_image_free(pixels);
  return true;
}

}  // namespace

Decoder stbImageDecoder() {
  return {"stb_image", GLIMMERPANE_BENCH_STB_IMAGE_VERSION, "",
          &stbReads,   &stbDecodeAndRelease<&loadWithStb>,  &stbDecodeToOurLayout<&loadWithStb>};
}

Decoder stbImageMemoryDecoder() {
  return {"stb_image-memory",
          GLIMMERPANE_BENCH_STB_IMAGE_VERSION,
          "",
          &stbReads,
          &stbDecodeAndRelease<&loadWithStbFromMemory>,
          &stbDecodeToOurLayout<&loadWithStbFromMemory>,
          Input::kMemory};
}

}  // namespace glimmerpane::bench
