// SPDX-License-Identifier: MIT
#include <cstring>

#include "image/image_readers.h"
#include "image/reader_runner.h"

namespace glimmerpane {
namespace {

template <ProbeCore kProbe>
const char* probeAsStored(ByteCursor& in, ImageShape* shape) {
  return kProbe(in, DeliveredLayout(), shape);
}

// Walked in order; the first suffix that matches picks the format.
constexpr ImageFormat kFormats[] = {
    {"bmp", &loadBMP, &loadBMPFromMemory, &probeAsStored<&probeBmp>, &decodeBmp, &probeBmp},
    {"pcx", &loadPCX, &loadPCXFromMemory, &probeAsStored<&probePcx>, &decodePcx, &probePcx},
    {"tga", &loadTGA, &loadTGAFromMemory, &probeAsStored<&probeTga>, &decodeTga, &probeTga},
};

char toLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

const ImageFormat* chooseImageFormat(const char* name) {
  const std::size_t length = name ? std::strlen(name) : 0;
  if (length < 3) return nullptr;
  const char* ending = name + length - 3;
  for (const ImageFormat& format : kFormats) {
    if (toLower(ending[0]) == format.suffix[0] && toLower(ending[1]) == format.suffix[1] &&
        toLower(ending[2]) == format.suffix[2]) {
      return &format;
    }
  }
  return nullptr;
}

}  // namespace glimmerpane

ImageReader chooseImageReader(const char* name) {
  const glimmerpane::ImageFormat* format = glimmerpane::chooseImageFormat(name);
  return format ? format->reader : nullptr;
}

MemoryImageReader chooseMemoryImageReader(const char* name) {
  const glimmerpane::ImageFormat* format = glimmerpane::chooseImageFormat(name);
  return format ? format->memoryReader : nullptr;
}

int probeImage(const char* path, int* width, int* height, int* components) {
  const glimmerpane::ImageFormat* format = glimmerpane::chooseImageFormat(path);
  if (!format) return 0;
  glimmerpane::FileBlocks file(path);
  if (!file.isOpen()) return 0;
  glimmerpane::ByteCursor in(file);
  return glimmerpane::runProbe(format->probe, in, path, width, height, components);
}

int probeImageFromMemory(const void* data, std::size_t size, const char* name, int* width,
                         int* height, int* components) {
  const glimmerpane::ImageFormat* format = glimmerpane::chooseImageFormat(name);
  if (!format || !data) return 0;
  glimmerpane::ByteCursor in(data, size);
  return glimmerpane::runProbe(format->probe, in, name, width, height, components);
}
