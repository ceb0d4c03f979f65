// SPDX-License-Identifier: MIT
// The decoders the benchmark compares: ours, and the baselines that this build found. Each is
// driven through two calls: one that decodes and releases (the timed one), and one that
// delivers the pixels in our layout, so that they can be compared with ours outside the timing.
#ifndef GLIMMERPANE_BENCH_DECODERS_H
#define GLIMMERPANE_BENCH_DECODERS_H

#include <string>
#include <vector>

namespace glimmerpane::bench {

enum class FileFormat { kTga, kBmp, kPcx };

// A picture in our layout: bottom row first, tightly packed, grey (and alpha) or
// red-green-blue(-alpha).
struct DecodedImage {
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<unsigned char> pixels;
  // Bytes per pixel of the decoder's own result, where it keeps them as stored and converts
  // only outside the timing; 0 for a result in our layout.
  int ownPixelBytes = 0;

  bool operator==(const DecodedImage& other) const {
    return width == other.width && height == other.height && components == other.components &&
           pixels == other.pixels;
  }
};

enum class Input { kFile, kMemory };

struct Decoder {
  const char* name;
  std::string version;
  // How its own result is laid out, when that differs from ours; empty when it delivers our
  // layout itself. Results in another layout are converted outside the timing.
  const char* ownLayout;
  bool (*reads)(FileFormat format);
  // `components` is what our reader delivers for the file, for decoders that are told the
  // pixel format to deliver.
  bool (*decodeAndRelease)(const char* path, int components);
  bool (*decodeToOurLayout)(const char* path, int components, DecodedImage* image);
  // Decoders that read from memory are handed the file's bytes, read once outside the timing
  // (see fileInMemory); their path names the file those bytes came from.
  Input input = Input::kFile;
  bool ours = false;
  // It keeps a colour-mapped TGA or BMP picture as indices, a third of our bytes, so its time
  // is not that of delivering our pixels.
  bool keepsIndices = false;
};

// Ours from a file, ours from memory, loadImage as the file holds it and, on 3-component files,
// as red-green-blue-alpha, then every baseline of this build (stb_image from a file and from
// memory).
std::vector<Decoder> availableDecoders();
// For the variants only loadImage reads: loadImage from a file and from memory, then the
// baselines.
std::vector<Decoder> variantDecoders();

// The bytes of the file at `path`, read on the first call for that path and kept until a call
// for another path. Empty when the file cannot be read.
const std::vector<unsigned char>& fileInMemory(const char* path);

// Each decoder's adapter, the baselines' each in its own source file.
Decoder oursDecoder();
Decoder oursMemoryDecoder();
Decoder loadImageDecoder();
Decoder loadImageMemoryDecoder();
Decoder loadImageRgbaDecoder();
Decoder stbImageDecoder();
Decoder stbImageMemoryDecoder();
Decoder wuffsDecoder();
Decoder sdlImageDecoder();
Decoder devilDecoder();

}  // namespace glimmerpane::bench

#endif
