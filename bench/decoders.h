// The decoders the benchmark compares: ours, and the baselines that this build found. Each is
// driven through two calls: one that decodes and releases (the timed one), and one that
// delivers the pixels in our layout, so that they can be compared with ours outside the timing.
#ifndef GLIMMERPANE_BENCH_DECODERS_H
#define GLIMMERPANE_BENCH_DECODERS_H

#include <string>
#include <vector>

namespace glimmerpane::bench {

enum class FileFormat { kTga, kBmp, kPcx };

// A picture in our layout: bottom row first, tightly packed, red-green-blue(-alpha).
struct DecodedImage {
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<unsigned char> pixels;

  bool operator==(const DecodedImage& other) const {
    return width == other.width && height == other.height && components == other.components &&
           pixels == other.pixels;
  }
};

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
};

// Ours first, then every baseline of this build.
std::vector<Decoder> availableDecoders();

// Each decoder's adapter, the baselines' each in its own source file.
Decoder oursDecoder();
Decoder stbImageDecoder();
Decoder wuffsDecoder();
Decoder sdlImageDecoder();
Decoder devilDecoder();

}  // namespace glimmerpane::bench

#endif
