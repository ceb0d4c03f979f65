// SPDX-License-Identifier: MIT
// What every reader has in common around its decoding core: the core reads from a ByteCursor
// and returns its refusal message, or none; the runner opens the input, writes the outputs and
// sends the message on. Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_READER_RUNNER_H
#define GLIMMERPANE_IMAGE_READER_RUNNER_H

#include <cstddef>

#include "image/byte_cursor.h"
#include "image/image_readers.h"
#include "image/pixel_conversion.h"
#include "image/pixel_output.h"

namespace glimmerpane {

// The refusal a core returns for inputs refused without a message (a BMP without its signature).
constexpr const char* kSilentRefusal = "";

// Decodes the whole image into the delivered layout, or returns the refusal message.
using DecodeCore = const char* (*)(ByteCursor& in, const DeliveredLayout& delivered,
                                   DecodedImage* image);
// Reads the header (and what the component count depends on) and makes every check a full load
// into the delivered layout makes before it allocates the image; allocates nothing of the
// image's size.
using ProbeCore = const char* (*)(ByteCursor& in, const DeliveredLayout& delivered,
                                  ImageShape* shape);
// A probe for the layout the readers by name deliver (components as stored, bottom row first).
using StoredProbe = const char* (*)(ByteCursor& in, ImageShape* shape);

// The readers by name: `core` with the default delivered layout.
int runFileReader(DecodeCore core, const char* path, unsigned char** pixels, int* width,
                  int* height, int* components);
int runMemoryReader(DecodeCore core, const void* data, std::size_t size, const char* name,
                    unsigned char** pixels, int* width, int* height, int* components);
// Runs `core` over `in` into `delivered` and writes the outputs as a reader does: 1, or 0 after
// the message, which names `name`.
int runDecode(DecodeCore core, ByteCursor& in, const DeliveredLayout& delivered, const char* name,
              unsigned char** pixels, int* width, int* height, int* components);

// The formats, by file-name ending, for the choosers and the probe.
struct ImageFormat {
  char suffix[4];
  ImageReader reader;
  MemoryImageReader memoryReader;
  StoredProbe probe;
  DecodeCore decode;
  ProbeCore probeAs;
};
// The format the name's last three characters pick, in any case, or nullptr.
const ImageFormat* chooseImageFormat(const char* name);

// Runs `probe` over `in` and writes the shape as a full load would: 1, or 0 after the message.
int runProbe(StoredProbe probe, ByteCursor& in, const char* name, int* width, int* height,
             int* components);

const char* decodeTga(ByteCursor& in, const DeliveredLayout& delivered, DecodedImage* image);
const char* probeTga(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape);
const char* decodeBmp(ByteCursor& in, const DeliveredLayout& delivered, DecodedImage* image);
const char* probeBmp(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape);
const char* decodePcx(ByteCursor& in, const DeliveredLayout& delivered, DecodedImage* image);
const char* probePcx(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape);

}  // namespace glimmerpane

#endif
