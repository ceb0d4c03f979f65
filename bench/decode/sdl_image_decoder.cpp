// SPDX-License-Identifier: MIT
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <string>

#include "bench/decode/decoders.h"

namespace glimmerpane::bench {
namespace {

// Turns no format away, so checkDecoder tries each file, and one that IMG_Load cannot read counts
// as refused, not as having no reader.
bool sdlReads(FileFormat) {
  return true;
}

// Leaves the pixels in the format IMG_Load chose and ignores the component count. SDL_FreeSurface
// accepts null, so a failed load needs no branch.
bool sdlDecodeAndRelease(const char* path, int) {
  SDL_Surface* surface = IMG_Load(path);
  SDL_FreeSurface(surface);
  return surface != nullptr;
}

// Converts to red-green-blue(-alpha) bytes and reverses the rows, which start at the top here.
bool copyToOurLayout(SDL_Surface* surface, int components, DecodedImage* image) {
  // RGBA32 is SDL's alias for red, green, blue, alpha in memory order on either endianness, which
  // a byte-wise comparison needs.
  const Uint32 format = components == 4 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, format, 0);
  if (!converted) return false;
  image->width = converted->w;
  image->height = converted->h;
  image->components = components;
  const auto rowBytes = static_cast<std::size_t>(converted->w * components);
  image->pixels.resize(rowBytes * static_cast<std::size_t>(converted->h));
  const auto* rows = static_cast<const unsigned char*>(converted->pixels);
  for (int y = 0; y < converted->h; ++y) {
    // SDL may pad rows, so the source steps by pitch and the target by rowBytes. With three rows,
    // row 0 lands at offset 2 * rowBytes.
    const unsigned char* row = rows + static_cast<std::ptrdiff_t>(y) * converted->pitch;
    std::memcpy(image->pixels.data() + static_cast<std::size_t>(converted->h - 1 - y) * rowBytes,
                row, rowBytes);
  }
  SDL_FreeSurface(converted);
  return true;
}

bool sdlDecodeToOurLayout(const char* path, int components, DecodedImage* image) {
  SDL_Surface* surface = IMG_Load(path);
  if (!surface) return false;
  const bool copied = copyToOurLayout(surface, components, image);
  // Reached whether or not the conversion worked, as copyToOurLayout frees only its converted
  // copy.
  SDL_FreeSurface(surface);
  return copied;
}

std::string sdlImageVersion() {
  // Asks the library loaded at run time, which can differ from the headers compiled against.
  const SDL_version* linked = IMG_Linked_Version();
  return std::to_string(linked->major) + "." + std::to_string(linked->minor) + "." +
         std::to_string(linked->patch);
}

}  // namespace

Decoder sdlImageDecoder() {
  return {"SDL2_image",
          sdlImageVersion(),
          "top row first, in its own pixel format (8-bit files as palette indices)",
          &sdlReads,
          &sdlDecodeAndRelease,
          &sdlDecodeToOurLayout,
          Input::kFile,
          false,
          true};
}

}  // namespace glimmerpane::bench
