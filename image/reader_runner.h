// SPDX-License-Identifier: MIT
// What every reader has in common around its decoding core: the core reads from a ByteCursor
// and returns its refusal message, or none; the runner opens the input, writes the outputs and
// sends the message on. Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_READER_RUNNER_H
#define GLIMMERPANE_IMAGE_READER_RUNNER_H

#include <cstddef>

#include "image/byte_cursor.h"
#include "image/image_readers.h"
#include "image/pixel_output.h"

namespace glimmerpane {

// The refusal a core returns for inputs refused without a message (a BMP without its signature).
constexpr const char* kSilentRefusal = "";

// What a full load would deliver, known from the header. `sized` is set once width and height
// are known; they are handed to the caller from then on, even when the load then fails.
struct ImageShape {
  int width = 0;
  int height = 0;
  int components = 0;
  bool sized = false;

  void setSize(int w, int h) {
    width = w;
    height = h;
    sized = true;
  }
};

struct DecodedImage {
  ImageShape shape;
  PixelBuffer pixels;
};

// Decodes the whole image, or returns the refusal message.
using DecodeCore = const char* (*)(ByteCursor& in, DecodedImage* image);
// Reads the header (and what the component count depends on) and makes every check a full load
// makes before it allocates the image; allocates nothing of the image's size.
using ProbeCore = const char* (*)(ByteCursor& in, ImageShape* shape);

int runFileReader(DecodeCore core, const char* path, unsigned char** pixels, int* width,
                  int* height, int* components);
int runMemoryReader(DecodeCore core, const void* data, std::size_t size, const char* name,
                    unsigned char** pixels, int* width, int* height, int* components);

// The formats, by file-name ending, for the choosers and the probe.
struct ImageFormat {
  char suffix[4];
  ImageReader reader;
  MemoryImageReader memoryReader;
  ProbeCore probe;
};
// The format the name's last three characters pick, in any case, or nullptr.
const ImageFormat* chooseImageFormat(const char* name);

// Runs `probe` over `in` and writes the shape as a full load would: 1, or 0 after the message.
int runProbe(ProbeCore probe, ByteCursor& in, const char* name, int* width, int* height,
             int* components);

const char* decodeTga(ByteCursor& in, DecodedImage* image);
const char* probeTga(ByteCursor& in, ImageShape* shape);
const char* decodeBmp(ByteCursor& in, DecodedImage* image);
const char* probeBmp(ByteCursor& in, ImageShape* shape);
const char* decodePcx(ByteCursor& in, DecodedImage* image);
const char* probePcx(ByteCursor& in, ImageShape* shape);

}  // namespace glimmerpane

#endif
