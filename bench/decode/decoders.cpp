// SPDX-License-Identifier: MIT
#include "bench/decode/decoders.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/image_readers.h"

namespace glimmerpane::bench {
namespace {

// Wraps our own readers and loadImage as Decoder entries, and gathers them with the baselines into
// the lists the benchmark runs. Four thin functions give each way of reading the same signature,
// and two templates turn any of them into the pair of calls a Decoder needs: one that frees the
// pixels at once and one that copies them into a DecodedImage first. The memory variants take
// their bytes from fileInMemory, which holds one file at a time.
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

// Goes through the same chooser as decodeWithOurs, with a sample name of the format.
bool oursReads(FileFormat format) {
  return chooseImageReader(exampleName(format)) != nullptr;
}

bool decodeWithOurs(const char* path, unsigned char** pixels, int* width, int* height,
                    int* components) {
  const ImageReader reader = chooseImageReader(path);
  return reader && reader(path, pixels, width, height, components) == 1;
}

bool decodeWithOursFromMemory(const char* path, unsigned char** pixels, int* width, int* height,
                              int* components) {
  const MemoryImageReader reader = chooseMemoryImageReader(path);
  const std::vector<unsigned char>& bytes = fileInMemory(path);
  // The order of the tests matters: a missing reader or an empty file ends the expression before
  // the reader is called.
  return reader && !bytes.empty() &&
         reader(bytes.data(), bytes.size(), path, pixels, width, height, components) == 1;
}

bool decodeWithLoadImage(const char* path, unsigned char** pixels, int* width, int* height,
                         int* components) {
  return loadImage(path, pixels, width, height, components) == 1;
}

bool decodeWithLoadImageFromMemory(const char* path, unsigned char** pixels, int* width,
                                   int* height, int* components) {
  const std::vector<unsigned char>& bytes = fileInMemory(path);
  return !bytes.empty() && loadImageFromMemory(bytes.data(), bytes.size(), path, pixels, width,
                                               height, components) == 1;
}

ImageOptions fourComponents() {
  ImageOptions options;
  options.components = 4;
  return options;
}

// Red-green-blue-alpha asked of a file of 3 components: what a program that always wants four
// pays on top of the plain load.
bool loadRgbaAndRelease(const char* path, int components) {
  unsigned char* pixels = nullptr;
  // The component test comes first, so a file of another kind costs no load. The size is not asked
  // for, since the pixels are dropped unseen.
  if (components != 3 || !loadImage(path, &pixels, nullptr, nullptr, nullptr, fourComponents())) {
    return false;
  }
  std::free(pixels);
  return true;
}

// Our layout of a 3-component file is the four delivered components without their alpha, which
// must be 255 throughout.
bool loadRgbaToOurLayout(const char* path, int components, DecodedImage* image) {
  unsigned char* pixels = nullptr;
  int delivered = 0;
  if (components != 3 ||
      !loadImage(path, &pixels, &image->width, &image->height, &delivered, fourComponents())) {
    return false;
  }
  // Widened before multiplying, because an int product can overflow: 30000 x 30000 x 3 is 2.7
  // billion, past the int limit of about 2.1 billion.
  const std::size_t count =
      static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
  image->components = 3;
  image->pixels.resize(count * 3);
  bool opaque = true;
  // Copies three bytes of every four: pixel 2 moves from bytes 8 to 10 of the source to bytes 6 to
  // 8 of the result. One alpha other than 255 clears `opaque` for good.
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t c = 0; c < 3; ++c) image->pixels[i * 3 + c] = pixels[i * 4 + c];
    opaque &= pixels[i * 4 + 3] == 255;
  }
  std::free(pixels);
  // The image is already filled here, so a false result does not mean that it is untouched.
  return opaque && delivered == 4;
}

using OurReader = bool (*)(const char* path, unsigned char** pixels, int* width, int* height,
                           int* components);

// The reader is a template argument, not a captured value, so that each instance is a plain
// function whose address fits Decoder's function pointers.
template <OurReader kRead>
bool oursDecodeAndRelease(const char* path, int) {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0, components = 0;
  if (!kRead(path, &pixels, &width, &height, &components)) return false;
  std::free(pixels);
  return true;
}

template <OurReader kRead>
bool oursDecodeToOurLayout(const char* path, int, DecodedImage* image) {
  unsigned char* pixels = nullptr;
  if (!kRead(path, &pixels, &image->width, &image->height, &image->components)) {
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(image->width) *
                            static_cast<std::size_t>(image->height) *
                            static_cast<std::size_t>(image->components);
  // The pixels must be copied before the reader's buffer is freed on the next line.
  image->pixels.assign(pixels, pixels + bytes);
  std::free(pixels);
  return true;
}

}  // namespace

// The returned reference is to a static buffer, so a call for another path replaces the bytes
// behind it. The statics have no lock, so calls must not overlap between threads.
const std::vector<unsigned char>& fileInMemory(const char* path) {
  static std::string heldPath;
  static std::vector<unsigned char> held;
  if (heldPath == path) return held;
  // Recorded before the file is opened, so a failed open is remembered too: repeating the path
  // returns the empty buffer without another try.
  heldPath = path;
  held.clear();
  if (std::FILE* file = std::fopen(path, "rb")) {
    unsigned char block[1 << 16];
    std::size_t got = 0;
    // A file of 150000 bytes arrives as 65536, 65536 and 18928 bytes, and then a count of 0 ends
    // the loop.
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
      held.insert(held.end(), block, block + got);
    }
    std::fclose(file);
  }
  return held;
}

Decoder oursDecoder() {
  return {"ours",
          "",
          "",
          &oursReads,
          &oursDecodeAndRelease<&decodeWithOurs>,
          &oursDecodeToOurLayout<&decodeWithOurs>,
          Input::kFile,
          true};
}

Decoder oursMemoryDecoder() {
  return {"ours-memory",
          "",
          "",
          &oursReads,
          &oursDecodeAndRelease<&decodeWithOursFromMemory>,
          &oursDecodeToOurLayout<&decodeWithOursFromMemory>,
          Input::kMemory,
          true};
}

Decoder loadImageDecoder() {
  return {"loadImage",
          "",
          "",
          &oursReads,
          &oursDecodeAndRelease<&decodeWithLoadImage>,
          &oursDecodeToOurLayout<&decodeWithLoadImage>,
          Input::kFile,
          true};
}

Decoder loadImageMemoryDecoder() {
  return {"loadImage-memory",
          "",
          "",
          &oursReads,
          &oursDecodeAndRelease<&decodeWithLoadImageFromMemory>,
          &oursDecodeToOurLayout<&decodeWithLoadImageFromMemory>,
          Input::kMemory,
          true};
}

Decoder loadImageRgbaDecoder() {
  // Marked with its own layout because the timed call yields four components, while the comparison
  // gets three. oursReads looks only at the format, so files without 3 components are turned down
  // by the calls themselves.
  return {"loadImage-rgba",     "",           "RGBA", &oursReads, &loadRgbaAndRelease,
          &loadRgbaToOurLayout, Input::kFile, true};
}

namespace {

// The guarded adapters are named only when their macro is defined, so a build without those
// libraries does not need them to link.
void addBaselines(std::vector<Decoder>* decoders) {
  decoders->push_back(stbImageDecoder());
  decoders->push_back(stbImageMemoryDecoder());
#ifdef GLIMMERPANE_BENCH_HAVE_WUFFS
  decoders->push_back(wuffsDecoder());
#endif
#ifdef GLIMMERPANE_BENCH_HAVE_SDL_IMAGE
  decoders->push_back(sdlImageDecoder());
#endif
#ifdef GLIMMERPANE_BENCH_HAVE_DEVIL
  decoders->push_back(devilDecoder());
#endif
}

}  // namespace

std::vector<Decoder> availableDecoders() {
  std::vector<Decoder> decoders = {oursDecoder(), oursMemoryDecoder(), loadImageDecoder(),
                                   loadImageRgbaDecoder()};
  addBaselines(&decoders);
  return decoders;
}

std::vector<Decoder> variantDecoders() {
  std::vector<Decoder> decoders = {loadImageDecoder(), loadImageMemoryDecoder()};
  addBaselines(&decoders);
  return decoders;
}

}  // namespace glimmerpane::bench
