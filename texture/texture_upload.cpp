// SPDX-License-Identifier: MIT
// The loads with options: the picture scaled, its mipmap levels and blocks prepared without GL,
// then one upload that leaves the caller's unpack state and error flags as it found them.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "image/area_filter.h"
#include "image/block_compression.h"
#include "image/large_buffer.h"
#include "image/mip_levels.h"
#include "texture/texture_record.h"

namespace {

using glimmerpane::DecodedImage;

// How a picture of some component count is stored and handed to the driver.
struct Layout {
  GLenum internalFormat = 0;  // 0: no texture is made of the picture
  GLenum pixelFormat = 0;
  bool libraryBlocks = false;  // the library's BC1 or BC3 blocks, uploaded as they are
  bool driverCompresses = false;
  bool widened = false;            // RGB pixels handed over as RGBA, the alpha ignored
  const GLint* swizzle = nullptr;  // core profile: how the red and green of R8 or RG8 sample
};

constexpr GLint kAlphaSwizzle[] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
constexpr GLint kGreyAlphaSwizzle[] = {GL_RED, GL_RED, GL_RED, GL_GREEN};

// The component counts that make no texture: 2 means grey and alpha only as loadImage delivers
// it; a reader by name hands its 16-bit pixels over as 2 bytes of colour.
bool hasTextureFormat(int components, const LoadMode& mode) {
  if (components == 2) return mode.readsEveryVariant();
  return components == 1 || components == 3 || components == 4;
}

Layout maskLayout(int components, const ContextFacts& context) {
  Layout layout;
  if (context.core) {
    layout.internalFormat = components == 1 ? GL_R8 : GL_RG8;
    layout.pixelFormat = components == 1 ? GL_RED : GL_RG;
    layout.swizzle = components == 1 ? kAlphaSwizzle : kGreyAlphaSwizzle;
  } else {
    layout.internalFormat = components == 1 ? GL_ALPHA : GL_LUMINANCE_ALPHA;
    layout.pixelFormat = layout.internalFormat;
  }
  return layout;
}

GLenum compressedFormat(bool alpha, bool srgb) {
  if (srgb) {
    return alpha ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_SRGB_S3TC_DXT1_EXT;
  }
  return alpha ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
}

GLenum uncompressedFormat(bool alpha, bool srgb) {
  if (srgb) return alpha ? GL_SRGB8_ALPHA8 : GL_SRGB8;
  return alpha ? GL_RGBA : GL_RGB;
}

// Grey pictures (masks, and grey with alpha) are never compressed nor sRGB: their one channel of
// colour is a coverage, not a shade to be seen.
Layout layoutFor(int components, const LoadMode& mode) {
  if (!hasTextureFormat(components, mode)) return {};
  if (components < 3) return maskLayout(components, mode.context);
  const TextureOptions& options = mode.options;
  const bool alpha = components == 4;
  Layout layout;
  layout.pixelFormat = alpha ? GL_RGBA : GL_RGB;
  layout.libraryBlocks = options.compression == TextureCompression::kLibrary;
  layout.driverCompresses = options.compression == TextureCompression::kDriver;
  layout.internalFormat = options.compression == TextureCompression::kNone
                              ? uncompressedFormat(alpha, options.srgb)
                              : compressedFormat(alpha, options.srgb);
  // The internal format stays RGB: only the layout the pixels travel in changes.
  if (!alpha && options.compression == TextureCompression::kNone && mode.onWorkers &&
      mode.context.rgbAsFourBytes) {
    layout.pixelFormat = GL_RGBA;
    layout.widened = true;
  }
  return layout;
}

std::size_t levelPixelBytes(const PreparedTexture& prepared, int level) {
  return static_cast<std::size_t>(glimmerpane::mip::levelExtent(prepared.width, level)) *
         static_cast<std::size_t>(glimmerpane::mip::levelExtent(prepared.height, level)) *
         static_cast<std::size_t>(prepared.components);
}

std::size_t levelTransferBytes(const PreparedTexture& prepared, int level) {
  return levelPixelBytes(prepared, level) / static_cast<std::size_t>(prepared.components) *
         static_cast<std::size_t>(prepared.pixelBytes);
}

// Memory for levels, blocks and widened pixels, taken as the readers take a decoded picture's:
// on fresh pages a worker's small-page faults would cost more than its work, and hold up the
// calling thread's own faults in the driver's texture memory.
glimmerpane::PixelBuffer allocateBytes(std::uint64_t bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
  glimmerpane::PixelBuffer buffer(static_cast<unsigned char*>(
      glimmerpane::allocateLargeBuffer(static_cast<std::size_t>(bytes))));
  if (!buffer) throw std::bad_alloc();
  return buffer;
}

// The side no level 0 may exceed: the caller's limit as given (one above the driver's lets the
// driver refuse the picture), or the driver's.
int sizeLimit(const LoadMode& mode) {
  return mode.options.maxSize > 0 ? mode.options.maxSize : mode.context.maxTextureSize;
}

// Replaces level 0 by the picture scaled to the limit, freeing the decoded one at once so that
// the worker holds one picture.
void scaleToLimit(PreparedTexture& prepared, const LoadMode& mode) {
  const int limit = sizeLimit(mode);
  if (limit <= 0) return;
  const glimmerpane::area::Extent fitted =
      glimmerpane::area::fitWithin(prepared.width, prepared.height, limit);
  if (fitted.width == prepared.width && fitted.height == prepared.height) return;
  glimmerpane::PixelBuffer scaled = allocateBytes(static_cast<std::uint64_t>(fitted.width) *
                                                  static_cast<std::uint64_t>(fitted.height) *
                                                  static_cast<std::uint64_t>(prepared.components));
  glimmerpane::area::scaleDown(prepared.image.pixels.get(), prepared.width, prepared.height,
                               prepared.components, fitted, mode.options.srgb, scaled.get());
  prepared.image.pixels.reset();
  prepared.scaled = std::move(scaled);
  prepared.width = fitted.width;
  prepared.height = fitted.height;
}

// RGB pixels to RGBA with an opaque alpha, one 4-byte load, or and store a pixel: each load takes
// the pixel's three bytes and the next pixel's first, which the or overwrites. The last pixel
// is copied on its own, so nothing past the source is read.
void widenRgb(const unsigned char* rgb, std::size_t pixels, unsigned char* rgba) {
  if (pixels == 0) return;
  const unsigned char opaqueBytes[4] = {0, 0, 0, 255};
  std::uint32_t opaque = 0;
  std::memcpy(&opaque, opaqueBytes, 4);
  for (std::size_t i = 0; i + 1 < pixels; ++i) {
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, rgb + 3 * i, 4);
    pixel |= opaque;
    std::memcpy(rgba + 4 * i, &pixel, 4);
  }
  const std::size_t last = pixels - 1;
  std::memcpy(rgba + 4 * last, rgb + 3 * last, 3);
  rgba[4 * last + 3] = 255;
}

glimmerpane::PixelBuffer widened(const unsigned char* rgb, std::uint64_t pixels) {
  glimmerpane::PixelBuffer rgba = allocateBytes(pixels * 4);
  widenRgb(rgb, static_cast<std::size_t>(pixels), rgba.get());
  return rgba;
}

// Every level of an RGB picture in 4-byte pixels, made on the worker from the filtered levels,
// whose 3-byte copies are freed at once.
void widenLevels(PreparedTexture& prepared) {
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(prepared.width) * static_cast<std::uint64_t>(prepared.height);
  glimmerpane::PixelBuffer level0 = widened(prepared.level0(), pixels);
  if (prepared.levels) {
    prepared.levels = widened(prepared.levels.get(),
                              glimmerpane::mip::chainBytes(prepared.width, prepared.height, 1));
  }
  prepared.image.pixels.reset();
  prepared.scaled = std::move(level0);
  prepared.pixelBytes = 4;
}

void filterLevels(PreparedTexture& prepared, bool linearLight) {
  const std::uint64_t bytes =
      glimmerpane::mip::chainBytes(prepared.width, prepared.height, prepared.components);
  if (bytes == 0) return;
  prepared.levels = allocateBytes(bytes);
  const auto build =
      linearLight ? glimmerpane::mip::buildChainInLinearLight : glimmerpane::mip::buildChain;
  build(prepared.level0(), prepared.width, prepared.height, prepared.components,
        prepared.levels.get());
}

std::size_t levelBlockBytes(const PreparedTexture& prepared, int level) {
  return glimmerpane::compressedBytes(glimmerpane::mip::levelExtent(prepared.width, level),
                                      glimmerpane::mip::levelExtent(prepared.height, level),
                                      prepared.components);
}

// Every level's blocks. Each level is encoded and then halved in place into the next, over the
// start of the decoded (or scaled) pixels, so that the chain needs no room of its own and the
// level to encode is the one just written, still in the cache. The pixels are freed here, on the
// thread that encodes, so that only the blocks wait for the upload.
void encodeLevels(PreparedTexture& prepared, bool linearLight) {
  std::uint64_t bytes = 0;
  for (int level = 0; level < prepared.levelCount; ++level) {
    bytes += levelBlockBytes(prepared, level);
  }
  glimmerpane::PixelBuffer blocks = allocateBytes(bytes);
  const auto halve =
      linearLight ? glimmerpane::mip::halveLevelInLinearLight : glimmerpane::mip::halveLevel;
  unsigned char* pixels = prepared.level0();
  unsigned char* out = blocks.get();
  for (int level = 0; level < prepared.levelCount; ++level) {
    const int width = glimmerpane::mip::levelExtent(prepared.width, level);
    const int height = glimmerpane::mip::levelExtent(prepared.height, level);
    glimmerpane::compressBlocks(pixels, width, height, prepared.components, out);
    out += levelBlockBytes(prepared, level);
    if (level + 1 < prepared.levelCount) {
      halve(pixels, width, height, prepared.components, pixels);
    }
  }
  prepared.image.pixels.reset();
  prepared.scaled.reset();
  prepared.levels = std::move(blocks);
}

// The errors the GL holds, taken until it reports none; true when there were any. Bounded, since
// some drivers repeat an error (a lost context) for ever.
bool takeErrors() {
  bool any = false;
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) any = true;
  return any;
}

GLint integerState(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// The unpack state an upload of tightly packed client rows depends on, set for the upload and
// put back as the caller had it when the upload is done.
class TightUnpacking {
 public:
  explicit TightUnpacking(const ContextFacts& context) : unpackBuffers_(context.unpackBuffers) {
    for (std::size_t i = 0; i < kCount; ++i) {
      saved_[i] = integerState(kNames[i]);
      glPixelStorei(kNames[i], kTight[i]);
    }
    if (unpackBuffers_) {
      buffer_ = integerState(GL_PIXEL_UNPACK_BUFFER_BINDING);
      if (buffer_ != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
  }
  ~TightUnpacking() {
    for (std::size_t i = 0; i < kCount; ++i) glPixelStorei(kNames[i], saved_[i]);
    if (buffer_ != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(buffer_));
  }
  TightUnpacking(const TightUnpacking&) = delete;
  TightUnpacking& operator=(const TightUnpacking&) = delete;

 private:
  static constexpr std::size_t kCount = 6;
  static constexpr GLenum kNames[kCount] = {GL_UNPACK_ALIGNMENT,    GL_UNPACK_ROW_LENGTH,
                                            GL_UNPACK_SKIP_PIXELS,  GL_UNPACK_SKIP_ROWS,
                                            GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SWAP_BYTES};
  static constexpr GLint kTight[kCount] = {1, 0, 0, 0, 0, GL_FALSE};
  const bool unpackBuffers_;
  GLint saved_[kCount] = {};
  GLint buffer_ = 0;
};

void setSampling(const Layout& layout, bool mipmaps) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  if (layout.swizzle) glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, layout.swizzle);
}

GLint boundLevelParameter(int level, GLenum name) {
  GLint value = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
  return value > 0 ? value : 0;
}

// Each level from its pixels with glTexImage2D; under kDriver the driver compresses each one
// from the filtered pixels, and the bytes counted are what it reports it keeps.
std::int64_t uploadPixelLevels(const PreparedTexture& prepared, const Layout& layout) {
  const unsigned char* pixels = prepared.level0();
  std::int64_t bytes = 0;
  for (int level = 0; level < prepared.levelCount; ++level) {
    glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(layout.internalFormat),
                 glimmerpane::mip::levelExtent(prepared.width, level),
                 glimmerpane::mip::levelExtent(prepared.height, level), 0, layout.pixelFormat,
                 GL_UNSIGNED_BYTE, pixels);
    bytes += layout.driverCompresses ? boundLevelParameter(level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE)
                                     : static_cast<std::int64_t>(levelPixelBytes(prepared, level));
    pixels = level == 0 ? prepared.levels.get() : pixels + levelTransferBytes(prepared, level);
  }
  return bytes;
}

// The blocks of every level as they are, on the calling thread.
std::int64_t uploadBlockLevels(const PreparedTexture& prepared, const Layout& layout) {
  const unsigned char* blocks = prepared.levels.get();
  std::int64_t bytes = 0;
  for (int level = 0; level < prepared.levelCount; ++level) {
    const std::size_t levelBytes = levelBlockBytes(prepared, level);
    glCompressedTexImage2D(GL_TEXTURE_2D, level, layout.internalFormat,
                           glimmerpane::mip::levelExtent(prepared.width, level),
                           glimmerpane::mip::levelExtent(prepared.height, level), 0,
                           static_cast<GLsizei>(levelBytes), blocks);
    blocks += levelBytes;
    bytes += static_cast<std::int64_t>(levelBytes);
  }
  return bytes;
}

std::int32_t fitSize(std::int64_t bytes) {
  return bytes <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(bytes) : 0;
}

// Makes the texture object of a prepared picture, left bound; 0, with the texture deleted, when
// the driver refused any of it. Errors pending before are taken first, so that only the
// upload's own count.
GLuint uploadPrepared(const PreparedTexture& prepared, const LoadMode& mode, const Layout& layout,
                      std::int32_t* sizeBytes) {
  takeErrors();
  GLuint id = 0;
  glGenTextures(1, &id);
  std::int64_t bytes = 0;
  {
    const TightUnpacking unpacking(mode.context);
    glBindTexture(GL_TEXTURE_2D, id);
    setSampling(layout, mode.options.mipmaps);
    bytes = layout.libraryBlocks ? uploadBlockLevels(prepared, layout)
                                 : uploadPixelLevels(prepared, layout);
  }
  const bool refused = boundLevelParameter(0, GL_TEXTURE_WIDTH) == 0;
  if (takeErrors() || refused) {
    glDeleteTextures(1, &id);
    takeErrors();
    return 0;
  }
  *sizeBytes = fitSize(bytes);
  return id;
}

// "4.5 (Core Profile) Mesa ..." as 45; 0 when the string is missing or malformed.
int versionNumber(const char* version) {
  if (!version) return 0;
  char* end = nullptr;
  const long major = std::strtol(version, &end, 10);
  if (end == version || *end != '.') return 0;
  const long minor = std::strtol(end + 1, nullptr, 10);
  return static_cast<int>(major * 10 + std::min(minor, 9L));
}

bool hasExtension(const char* name, int version) {
  if (version < 30) return false;
  const GLint count = integerState(GL_NUM_EXTENSIONS);
  for (GLint i = 0; i < count; ++i) {
    const auto* extension =
        reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (extension && std::strcmp(extension, name) == 0) return true;
  }
  return false;
}

// Renderers whose uploads of RGB textures the batch benchmark's upload-layout rows timed, by the
// start of their GL_RENDERER, for drivers that give no answer in bytes: llvmpipe takes a 1024 x
// 1024 picture in 2.2 ms as RGB bytes and in 0.75 ms as RGBA bytes.
struct MeasuredRenderer {
  const char* prefix;
  bool rgbAsFourBytes;
};
constexpr MeasuredRenderer kMeasuredRenderers[] = {{"llvmpipe", true}};

bool measuredAsFourBytes() {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!renderer) return false;
  for (const MeasuredRenderer& measured : kMeasuredRenderers) {
    if (std::strncmp(renderer, measured.prefix, std::strlen(measured.prefix)) == 0) {
      return measured.rgbAsFourBytes;
    }
  }
  return false;
}

// The layout the driver names for RGB8 textures, where it names one in bytes (Mesa answers
// GL_RGB with GL_FLOAT, which tells nothing of bytes); otherwise the measured table.
bool rgbTakesFourBytes(int version) {
  if (version >= 43 || hasExtension("GL_ARB_internalformat_query2", version)) {
    GLint format = 0;
    GLint type = 0;
    glGetInternalformativ(GL_TEXTURE_2D, GL_RGB8, GL_TEXTURE_IMAGE_FORMAT, 1, &format);
    glGetInternalformativ(GL_TEXTURE_2D, GL_RGB8, GL_TEXTURE_IMAGE_TYPE, 1, &type);
    if (type == GL_UNSIGNED_BYTE && (format == GL_RGB || format == GL_BGR)) return false;
    if (type == GL_UNSIGNED_BYTE && (format == GL_RGBA || format == GL_BGRA)) return true;
  }
  return measuredAsFourBytes();
}

}  // namespace

ContextFacts queryContextFacts() {
  takeErrors();
  ContextFacts facts;
  const int version = versionNumber(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  facts.unpackBuffers = version >= 21;
  if (version >= 32) {
    facts.core = (integerState(GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
  }
  facts.maxTextureSize = integerState(GL_MAX_TEXTURE_SIZE);
  facts.rgbAsFourBytes = rgbTakesFourBytes(version);
  takeErrors();
  return facts;
}

PreparedTexture prepareTexture(DecodedImage&& decoded, const LoadMode& mode) {
  PreparedTexture prepared;
  prepared.width = decoded.shape.width;
  prepared.height = decoded.shape.height;
  prepared.components = decoded.shape.components;
  prepared.pixelBytes = prepared.components;
  prepared.image = std::move(decoded);
  if (!mode.withOptions || !prepared.image.pixels) return prepared;
  const Layout layout = layoutFor(prepared.components, mode);
  if (layout.internalFormat == 0) return prepared;
  scaleToLimit(prepared, mode);
  prepared.levelCount =
      mode.options.mipmaps ? glimmerpane::mip::levelCount(prepared.width, prepared.height) : 1;
  const bool linearLight = mode.options.srgb && prepared.components >= 3;
  if (layout.libraryBlocks) {
    encodeLevels(prepared, linearLight);
  } else if (prepared.levelCount > 1) {
    filterLevels(prepared, linearLight);
  }
  if (layout.widened) widenLevels(prepared);
  return prepared;
}

TextureInfo* recordPreparedTexture(const std::string& name, const PreparedTexture& prepared,
                                   const LoadMode& mode) {
  if (!mode.withOptions) {
    if (!prepared.image.pixels) return nullptr;
    return &recordNewTexture(name, prepared.image.pixels.get(), prepared.width, prepared.height,
                             prepared.components, mode.compress);
  }
  if (prepared.levelCount == 0) return nullptr;
  const Layout layout = layoutFor(prepared.components, mode);
  TextureInfo info;
  info.refCount = 1;
  info.id = uploadPrepared(prepared, mode, layout, &info.sizeBytes);
  if (info.id == 0) return nullptr;
  info.width = prepared.width;
  info.height = prepared.height;
  info.levels = prepared.levelCount;
  info.internalFormat = layout.internalFormat;
  return &textureRegistry.emplace(name, info).first->second;
}
