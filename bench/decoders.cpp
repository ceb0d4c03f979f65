/*
 * Adapts our own image readers to the benchmark's Decoder interface and assembles the list of
 * decoders to compare. Both decode calls go through one helper, which picks a reader by path and
 * runs it; they differ in whether the pixels are freed at once or first copied into a
 * DecodedImage. The list depends on which baselines the build defines.
 */
#include "bench/decoders.h"

#include <cstdlib>

#include "image/image_readers.h"

namespace glimmerpane::bench {
namespace {

const char* exampleName(FileFormat format) {
  switch (format) {
    case FileFormat::kTga:
      return "picture.tga";
    case FileFormat::kBmp:
      return "picture.bmp";
    case FileFormat::kPcx:
      return "picture.pcx";
  }
  return "";
}

bool oursReads(FileFormat format) {
  // Asks the same chooser that decoding uses, so the answer cannot drift from what decodeWithOurs
  // will find.
  return chooseImageReader(exampleName(format)) != nullptr;
}

bool decodeWithOurs(const char* path, unsigned char** pixels, int* width, int* height,
                    int* components) {
  const ImageReader reader = chooseImageReader(path);
  // Only a return of exactly 1 counts as success; a path without a reader fails before any call.
  return reader && reader(path, pixels, width, height, components) == 1;
}

bool oursDecodeAndRelease(const char* path, int) {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0, components = 0;
  if (!decodeWithOurs(path, &pixels, &width, &height, &components)) return false;
  std::free(pixels);
  return true;
}

bool oursDecodeToOurLayout(const char* path, int, DecodedImage* image) {
  unsigned char* pixels = nullptr;
  if (!decodeWithOurs(path, &pixels, &image->width, &image->height, &image->components)) {
    return false;
  }
  // Widened before multiplying, since a product such as 40000 * 40000 * 4 does not fit a 32-bit
  // int.
  const std::size_t bytes = static_cast<std::size_t>(image->width) *
                            static_cast<std::size_t>(image->height) *
                            static_cast<std::size_t>(image->components);
  image->pixels.assign(pixels, pixels + bytes);
  std::free(pixels);
  return true;
}

}  // namespace

Decoder oursDecoder() {
  return {"ours", "", "", &oursReads, &oursDecodeAndRelease, &oursDecodeToOurLayout};
}

std::vector<Decoder> availableDecoders() {
  // Ours must stay first: the runner takes element 0 as the reference the others are checked
  // against.
  std::vector<Decoder> decoders = {oursDecoder(), stbImageDecoder()};
#ifdef GLIMMERPANE_BENCH_HAVE_WUFFS
  decoders.push_back(wuffsDecoder());
#endif
#ifdef GLIMMERPANE_BENCH_HAVE_SDL_IMAGE
  decoders.push_back(sdlImageDecoder());
#endif
#ifdef GLIMMERPANE_BENCH_HAVE_DEVIL
  decoders.push_back(devilDecoder());
#endif
  return decoders;
}

}  // namespace glimmerpane::bench
