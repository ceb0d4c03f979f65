// SPDX-License-Identifier: MIT
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <string>

#include "bench/decode/decoders.h"

namespace glimmerpane::bench {
namespace {

// Accepts each format without looking at it, so whether a file can be loaded is left to IMG_Load.
bool sdlReads(FileFormat) {
  return true;
}

bool sdlDecodeAndRelease(const char* path, int) {
  SDL_Surface* surface = IMG_Load(path);
  // SDL_FreeSurface does nothing on a null pointer, so a failed load takes the same path and is
  // told apart by the return value.
  SDL_FreeSurface(surface);
  return surface != nullptr;
}

// SDL has no grey pixel format to convert to: grey comes as red-green-blue, whose red is kept
// where green and blue equal it, and grey and alpha as red-green-blue-alpha.
bool keepGrey(const unsigned char* rgba, int components, unsigned char* out) {
  // (90, 90, 90) passes as 90, while (90, 91, 90) fails the whole copy instead of losing its
  // colour unnoticed.
  if (rgba[1] != rgba[0] || rgba[2] != rgba[0]) return false;
  out[0] = rgba[0];
  if (components == 2) out[1] = rgba[3];
  return true;
}

bool copyRow(const unsigned char* row, int width, int components, unsigned char* out) {
  if (components >= 3) {
    std::memcpy(out, row, static_cast<std::size_t>(width * components));
    return true;
  }
  // Must agree with the format copyToOurLayout converts to: grey with alpha arrives as 4 bytes a
  // pixel, plain grey as 3.
  const int step = components == 2 ? 4 : 3;
  for (int x = 0; x < width; ++x) {
    if (!keepGrey(row + x * step, components, out + x * components)) return false;
  }
  return true;
}

// Converts to our bytes and reverses the rows, which start at the top here.
bool copyToOurLayout(SDL_Surface* surface, int components, DecodedImage* image) {
  const bool alpha = components == 4 || components == 2;
  const Uint32 format = alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, format, 0);
  if (!converted) return false;
  image->width = converted->w;
  image->height = converted->h;
  image->components = components;
  const auto rowBytes = static_cast<std::size_t>(converted->w * components);
  image->pixels.resize(rowBytes * static_cast<std::size_t>(converted->h));
  const auto* rows = static_cast<const unsigned char*>(converted->pixels);
  bool copied = true;
  for (int y = 0; y < converted->h && copied; ++y) {
    // Steps by pitch, as SDL may pad its rows, while the output is tightly packed. With 4 rows,
    // row 0 lands at 3 x rowBytes.
    const unsigned char* row = rows + static_cast<std::ptrdiff_t>(y) * converted->pitch;
    copied =
        copyRow(row, converted->w, components,
                image->pixels.data() + static_cast<std::size_t>(converted->h - 1 - y) * rowBytes);
  }
  // Reached after a failed row too, since the loop ends instead of returning.
  SDL_FreeSurface(converted);
  return copied;
}

bool sdlDecodeToOurLayout(const char* path, int components, DecodedImage* image) {
  SDL_Surface* surface = IMG_Load(path);
  if (!surface) return false;
  const bool copied = copyToOurLayout(surface, components, image);
  // Read from the loaded surface, before it is freed: the converted one would give the size of our
  // format, not of SDL's own.
  image->ownPixelBytes = surface->format->BytesPerPixel;
  SDL_FreeSurface(surface);
  return copied;
}

std::string sdlImageVersion() {
  // The version of the library linked at run time, which can differ from the headers compiled
  // against.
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
