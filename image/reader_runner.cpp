// SPDX-License-Identifier: MIT
#include "image/reader_runner.h"

#include "image/reader_messages.h"

namespace glimmerpane {
namespace {

void writeSize(const ImageShape& shape, int* width, int* height) {
  if (!shape.sized) return;
  *width = shape.width;
  *height = shape.height;
}

int refuse(const char* message, const char* name) {
  if (*message != '\0') emitReaderMessage(message, name);
  return 0;
}

}  // namespace

int runDecode(DecodeCore core, ByteCursor& in, const DeliveredLayout& delivered, const char* name,
              unsigned char** pixels, int* width, int* height, int* components) {
  DecodedImage image;
  const char* message = core(in, delivered, &image);
  writeSize(image.shape, width, height);
  if (message) return refuse(message, name);
  *components = image.shape.components;
  *pixels = image.pixels.release();
  return 1;
}

int runFileReader(DecodeCore core, const char* path, unsigned char** pixels, int* width,
                  int* height, int* components) {
  FileBlocks file(path);
  if (!file.isOpen()) return 0;
  ByteCursor in(file);
  return runDecode(core, in, DeliveredLayout(), path, pixels, width, height, components);
}

int runMemoryReader(DecodeCore core, const void* data, std::size_t size, const char* name,
                    unsigned char** pixels, int* width, int* height, int* components) {
  if (!data) return 0;
  ByteCursor in(data, size);
  return runDecode(core, in, DeliveredLayout(), name, pixels, width, height, components);
}

int runProbe(StoredProbe probe, ByteCursor& in, const char* name, int* width, int* height,
             int* components) {
  ImageShape shape;
  const char* message = probe(in, &shape);
  writeSize(shape, width, height);
  if (message) return refuse(message, name);
  *components = shape.components;
  return 1;
}

}  // namespace glimmerpane
