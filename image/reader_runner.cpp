// SPDX-License-Identifier: MIT
#include "image/reader_runner.h"

#include "image/reader_messages.h"

namespace glimmerpane {
namespace {

// Runs a decoding or probing core over a file or memory and turns its outcome into output values
// and a 1 or 0. File and memory reads meet in runDecode; a null message from the core means
// success, any other goes through refuse. Pixels and components are written only on success, but
// width and height whenever the shape is sized, even for a refused image.
void writeSize(const ImageShape& shape, int* width, int* height) {
  if (!shape.sized) return;
  *width = shape.width;
  *height = shape.height;
}

}  // namespace

int refuse(const char* message, const char* name) {
  // Compares addresses, not text: the same words held in another array would be printed.
  if (message == kSilentRefusal) {
    recordFailureReason(message, name);
  } else {
    emitReaderMessage(message, name);
  }
  return 0;
}

int runDecode(DecodeCore core, ByteCursor& in, const DeliveredLayout& delivered, const char* name,
              unsigned char** pixels, int* width, int* height, int* components) {
  DecodedImage image;
  const char* message = core(in, delivered, &image);
  writeSize(image.shape, width, height);
  if (message) return refuse(message, name);
  *components = image.shape.components;
  *pixels = image.pixels.release();
  clearFailureReason();
  return 1;
}

bool readStreamInput(FileBlocks& file, const char* path, PixelBuffer* bytes, std::size_t* size) {
  unsigned char* read = nullptr;
  switch (file.readWhole(kMaxStreamBytes, &read, size)) {
    case FileBlocks::WholeRead::kComplete:
      // Ownership passes to the caller's buffer here; on the other paths `*bytes` stays as it was.
      bytes->reset(read);
      return true;
    case FileBlocks::WholeRead::kTooLong:
      // refuse returns 0, so the comparison yields false.
      return refuse(kTooLargeMessage, path) != 0;
    case FileBlocks::WholeRead::kNoMemory:
      return refuse(kNoMemoryMessage, path) != 0;
    case FileBlocks::WholeRead::kReadError:
      break;
  }
  recordSystemFailure(kCannotOpenMessage, path, file.error());
  return false;
}

int runFileReader(DecodeCore core, const char* path, unsigned char** pixels, int* width,
                  int* height, int* components) {
  return withFileInput(path, [&](ByteCursor& in) {
    return runDecode(core, in, DeliveredLayout(), path, pixels, width, height, components);
  });
}

int runMemoryReader(DecodeCore core, const void* data, std::size_t size, const char* name,
                    unsigned char** pixels, int* width, int* height, int* components) {
  // Null is refused even with a size of 0, without printing and before any output is touched.
  if (!data) {
    recordFailureReason(kNoDataMessage, name);
    return 0;
  }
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
  // Drops the reason an earlier failure on this thread left behind.
  clearFailureReason();
  return 1;
}

}  // namespace glimmerpane
