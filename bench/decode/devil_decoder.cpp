// SPDX-License-Identifier: MIT
#include <IL/il.h>

#include <string>

#include "bench/decode/decoders.h"

namespace glimmerpane::bench {
namespace {

bool devilReads(FileFormat) {
  return true;
}

// DevIL's own settings make it deliver our layout: the lower-left origin puts the bottom row
// first, and the forced format expands palettes and orders the bytes as ours: grey (and alpha),
// or red, green, blue (alpha).
void setUpDevil(int components) {
  static const bool initialised = [] {
    ilInit();
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    ilEnable(IL_FORMAT_SET);
    ilEnable(IL_TYPE_SET);
    ilTypeFunc(IL_UNSIGNED_BYTE);
    return true;
  }();
  (void)initialised;
  const ILenum formats[] = {IL_LUMINANCE, IL_LUMINANCE_ALPHA, IL_RGB, IL_RGBA};
  ilFormatFunc(formats[components >= 1 && components <= 4 ? components - 1 : 2]);
}

// Loads into a fresh image name, which the caller deletes; 0 when the load failed.
ILuint loadWithDevil(const char* path, int components) {
  setUpDevil(components);
  ILuint name = 0;
  ilGenImages(1, &name);
  ilBindImage(name);
  if (ilLoadImage(path) == IL_TRUE) return name;
  ilDeleteImages(1, &name);
  return 0;
}

bool devilDecodeAndRelease(const char* path, int components) {
  ILuint name = loadWithDevil(path, components);
  if (name == 0) return false;
  ilDeleteImages(1, &name);
  return true;
}

bool devilDecodeToOurLayout(const char* path, int components, DecodedImage* image) {
  ILuint name = loadWithDevil(path, components);
  if (name == 0) return false;
  image->width = ilGetInteger(IL_IMAGE_WIDTH);
  image->height = ilGetInteger(IL_IMAGE_HEIGHT);
  image->components = ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL);
  const auto bytes = static_cast<std::size_t>(ilGetInteger(IL_IMAGE_SIZE_OF_DATA));
  const unsigned char* data = ilGetData();
  image->pixels.assign(data, data + bytes);
  ilDeleteImages(1, &name);
  return true;
}

std::string devilVersion() {
  setUpDevil(3);
  const int version = ilGetInteger(IL_VERSION_NUM);
  return std::to_string(version / 100) + "." + std::to_string(version / 10 % 10) + "." +
         std::to_string(version % 10);
}

}  // namespace

Decoder devilDecoder() {
  return {"DevIL",
          devilVersion(),
          "",
          &devilReads,
          &devilDecodeAndRelease,
          &devilDecodeToOurLayout,
          Input::kFile,
          false,
          true};
}

}  // namespace glimmerpane::bench
