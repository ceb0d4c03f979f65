// SPDX-License-Identifier: MIT
#include "bench/batch/encoder_table.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <sched.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "bench/batch/batch_timing.h"
#include "bench/batch/stb_dxt_blocks.h"
#include "image/block_compression.h"
#include "image/image_readers.h"
#include "tests/block_decoder.h"

namespace glimmerpane::bench {
namespace {

// One decoded picture, its rows packed without padding. Null `pixels` means it could not be used;
// otherwise measureEncoders frees them.
struct Source {
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int components = 0;

  std::size_t bytes() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(components);
  }
};

Source readSource(const std::string& path) {
  Source source;
  const ImageReader reader = chooseImageReader(path.c_str());
  if (!reader ||
      !reader(path.c_str(), &source.pixels, &source.width, &source.height, &source.components) ||
      (source.components != 3 && source.components != 4)) {
    std::free(source.pixels);
    return Source{};
  }
  return source;
}

// Pins the calling thread to the first CPU it may use, and back to all of them when it goes.
class OneCore {
 public:
  OneCore() {
    CPU_ZERO(&all_);
    // `pinned_` stays false here, so the destructor does not set a mask that was never read.
    if (sched_getaffinity(0, sizeof all_, &all_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    // Finds the lowest allowed CPU: a process limited to CPUs 4 to 7 is pinned to 4.
    for (std::size_t cpu = 0; cpu < std::size_t{CPU_SETSIZE}; ++cpu) {
      if (CPU_ISSET(cpu, &all_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    // Pid 0 means the calling thread. Threads already running keep their own masks, while those it
    // starts from now on inherit this one.
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneCore() {
    if (pinned_) sched_setaffinity(0, sizeof all_, &all_);
  }
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;

 private:
  cpu_set_t all_;
  bool pinned_ = false;
};

// `blocks` stays empty when the driver's result could not be read back in the expected size.
struct Encoded {
  double seconds = 0;
  std::vector<std::uint8_t> blocks;
};

Encoded encodeInLibrary(const Source& source, int rounds,
                        const std::function<void(unsigned char*)>& encode) {
  Encoded encoded;
  // Sized before the clock starts, so the allocation is not timed; every round writes over the
  // same blocks.
  encoded.blocks.resize(compressedBytes(source.width, source.height, source.components));
  encoded.seconds = bestOfEach(rounds, {[&] { encode(encoded.blocks.data()); }}, [] {})[0].best;
  return encoded;
}

// The driver's time is that of an upload into the compressed format less that of the same upload
// into the plain one, so that only its encoding counts.
Encoded encodeInDriver(const Source& source, int rounds) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // The rows have no padding. With GL's default alignment of 4, an RGB row 5 pixels wide would be
  // read as 16 bytes instead of 15, shifting each following row.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const GLenum format = source.components == 4 ? GL_RGBA : GL_RGB;
  const GLenum compressed =
      source.components == 4 ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
  const auto upload = [&](GLenum internalFormat) {
    // `internalFormat` is captured by value because the closure runs after this call has returned.
    return [&source, format, internalFormat] {
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), source.width,
                   source.height, 0, format, GL_UNSIGNED_BYTE, source.pixels);
    };
  };
  // The compressed upload must come last: both works redefine level 0 of the same texture, and the
  // blocks read back below are those the final round left there. The empty reset leaves them in
  // place.
  const std::vector<Timed> timed = bestOfEach(rounds, {upload(format), upload(compressed)}, [] {});
  Encoded encoded;
  // With 0.010 s plain and 0.050 s compressed, 0.040 s count as encoding. Noise can make this zero
  // or negative, which figuresOf turns into a speed of 0.
  encoded.seconds = timed[1].best - timed[0].best;
  GLint size = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
  const std::size_t expected = compressedBytes(source.width, source.height, source.components);
  // The driver may choose another format, so the blocks are fetched only if they fill the buffer
  // exactly.
  if (size > 0 && static_cast<std::size_t>(size) == expected) {
    encoded.blocks.resize(expected);
    glGetCompressedTexImage(GL_TEXTURE_2D, 0, encoded.blocks.data());
  }
  glDeleteTextures(1, &id);
  return encoded;
}

EncoderFigures figuresOf(const std::string& picture, const char* encoder, const Source& source,
                         const Encoded& encoded) {
  EncoderFigures figures;
  figures.picture = picture;
  figures.encoder = encoder;
  figures.hasAlpha = source.components == 4;
  const double pixels = static_cast<double>(source.width) * static_cast<double>(source.height);
  // 1024 x 1024 pixels in 0.05 s give about 20.97 megapixels per second.
  figures.megapixelsPerSecond = encoded.seconds > 0 ? pixels / encoded.seconds / 1e6 : 0;
  // The speed still counts without blocks, but the error figures stay 0.
  if (encoded.blocks.empty()) return figures;
  const std::vector<std::uint8_t> original(source.pixels, source.pixels + source.bytes());
  const std::vector<std::uint8_t> decoded =
      test::decodeBlocks(encoded.blocks.data(), source.width, source.height, source.components);
  figures.psnr = test::psnr(original, decoded, source.components, 0, 3);
  if (figures.hasAlpha) {
    // The last two arguments pick one channel starting at index 3, the alpha; dividing by the
    // pixel count makes the sum a mean.
    figures.alphaMse = test::squaredError(original, decoded, source.components, 3, 1) / pixels;
  }
  return figures;
}

void measurePicture(const std::string& label, const Source& source, int rounds,
                    std::vector<EncoderFigures>* table) {
  // Wraps a quality as the block-writing function encodeInLibrary expects. `quality` is copied, as
  // it is gone when the closure runs, while `source` outlives it.
  const auto stb = [&source](StbQuality quality) {
    return [&source, quality](unsigned char* blocks) {
      compressWithStb(source.pixels, source.width, source.height, source.components, quality,
                      blocks);
    };
  };
  const std::string picture = label + (source.components == 4 ? " RGBA" : " RGB");
  table->push_back(figuresOf(picture, "driver", source, encodeInDriver(source, rounds)));
  table->push_back(figuresOf(picture, "stb_dxt", source,
                             encodeInLibrary(source, rounds, stb(StbQuality::kNormal))));
  table->push_back(figuresOf(picture, "stb_dxt HQ", source,
                             encodeInLibrary(source, rounds, stb(StbQuality::kHigh))));
  table->push_back(figuresOf(
      picture, "ours", source, encodeInLibrary(source, rounds, [&source](unsigned char* blocks) {
        compressBlocks(source.pixels, source.width, source.height, source.components, blocks);
      })));
}

}  // namespace

std::vector<EncoderFigures> measureEncoders(const std::vector<PictureFile>& pictures, int rounds) {
  // Lives until the return, so every encoder runs pinned for every picture, and the old mask comes
  // back afterwards.
  const OneCore oneCore;
  std::vector<EncoderFigures> table;
  for (const PictureFile& file : pictures) {
    const Source source = readSource(file.path);
    if (!source.pixels) continue;
    measurePicture(file.label, source, rounds, &table);
    // The table keeps only names and numbers, so nothing in it points into these pixels.
    std::free(source.pixels);
  }
  return table;
}

}  // namespace glimmerpane::bench
