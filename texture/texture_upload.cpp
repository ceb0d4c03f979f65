// SPDX-License-Identifier: MIT
// The loads with options: the mipmap levels and blocks prepared without GL, then one upload.
#include <GL/gl.h>

#include <limits>
#include <new>

#include "image/block_compression.h"
#include "image/mip_levels.h"
#include "texture/texture_record.h"

#ifndef GL_LINEAR_MIPMAP_LINEAR
#define GL_LINEAR_MIPMAP_LINEAR 0x2703
#endif

namespace {

using glimmerpane::DecodedImage;

GLenum s3tcFormatFor(GLenum format) {
  return format == GL_RGB ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

bool isColour(GLenum format) {
  return format == GL_RGB || format == GL_RGBA;
}

bool encodesBlocks(const TextureOptions& options, int components) {
  return options.compression == TextureCompression::kLibrary &&
         isColour(formatForComponents(components));
}

std::size_t levelPixelBytes(const PreparedTexture& prepared, int level) {
  return static_cast<std::size_t>(glimmerpane::mip::levelExtent(prepared.width, level)) *
         static_cast<std::size_t>(glimmerpane::mip::levelExtent(prepared.height, level)) *
         static_cast<std::size_t>(prepared.components);
}

std::unique_ptr<unsigned char[]> allocateBytes(std::uint64_t bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
  return std::unique_ptr<unsigned char[]>(new unsigned char[static_cast<std::size_t>(bytes)]);
}

void filterLevels(PreparedTexture& prepared) {
  const std::uint64_t bytes =
      glimmerpane::mip::chainBytes(prepared.width, prepared.height, prepared.components);
  if (bytes == 0) return;
  prepared.levels = allocateBytes(bytes);
  glimmerpane::mip::buildChain(prepared.image.pixels.get(), prepared.width, prepared.height,
                               prepared.components, prepared.levels.get());
}

std::size_t levelBlockBytes(const PreparedTexture& prepared, int level) {
  return glimmerpane::compressedBytes(glimmerpane::mip::levelExtent(prepared.width, level),
                                      glimmerpane::mip::levelExtent(prepared.height, level),
                                      prepared.components);
}

// Every level's blocks, level 0 from the decoded pixels and each other level from its filtered
// pixels. The decoded pixels and the chain are freed here, on the thread that encodes, so that
// only the blocks wait for the upload.
void encodeLevels(PreparedTexture& prepared) {
  std::uint64_t bytes = 0;
  for (int level = 0; level < prepared.levelCount; ++level) {
    bytes += levelBlockBytes(prepared, level);
  }
  std::unique_ptr<unsigned char[]> blocks = allocateBytes(bytes);
  if (prepared.levelCount > 1) filterLevels(prepared);
  const unsigned char* pixels = prepared.image.pixels.get();
  unsigned char* out = blocks.get();
  for (int level = 0; level < prepared.levelCount; ++level) {
    glimmerpane::compressBlocks(pixels, glimmerpane::mip::levelExtent(prepared.width, level),
                                glimmerpane::mip::levelExtent(prepared.height, level),
                                prepared.components, out);
    out += levelBlockBytes(prepared, level);
    pixels = level == 0 ? prepared.levels.get() : pixels + levelPixelBytes(prepared, level);
  }
  prepared.image.pixels.reset();
  prepared.levels = std::move(blocks);
}

void setSampling(bool mipmaps) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
}

GLint boundLevelParameter(int level, GLenum name) {
  GLint value = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
  return value > 0 ? value : 0;
}

// Each level from its pixels with glTexImage2D; under kDriver the driver compresses each one
// from the filtered pixels, and the bytes counted are what it reports it keeps.
std::int64_t uploadPixelLevels(const PreparedTexture& prepared, bool driverCompresses) {
  const GLenum format = formatForComponents(prepared.components);
  const bool compressed = driverCompresses && isColour(format);
  const auto internalFormat = static_cast<GLint>(compressed ? s3tcFormatFor(format) : format);
  const unsigned char* pixels = prepared.image.pixels.get();
  std::int64_t bytes = 0;
  for (int level = 0; level < prepared.levelCount; ++level) {
    glTexImage2D(
        GL_TEXTURE_2D, level, internalFormat, glimmerpane::mip::levelExtent(prepared.width, level),
        glimmerpane::mip::levelExtent(prepared.height, level), 0, format, GL_UNSIGNED_BYTE, pixels);
    const std::size_t levelBytes = levelPixelBytes(prepared, level);
    bytes += compressed ? boundLevelParameter(level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE)
                        : static_cast<std::int64_t>(levelBytes);
    pixels = level == 0 ? prepared.levels.get() : pixels + levelBytes;
  }
  return bytes;
}

// The blocks of every level as they are, on the calling thread.
std::int64_t uploadBlockLevels(const PreparedTexture& prepared) {
  const GLenum internalFormat = s3tcFormatFor(formatForComponents(prepared.components));
  const unsigned char* blocks = prepared.levels.get();
  std::int64_t bytes = 0;
  for (int level = 0; level < prepared.levelCount; ++level) {
    const std::size_t levelBytes = levelBlockBytes(prepared, level);
    glCompressedTexImage2D(GL_TEXTURE_2D, level, internalFormat,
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

// Makes the texture object of a prepared picture, left bound; 0 when the driver kept no image
// (a size or format it refuses), as far as the GL tells without touching its error state.
GLuint uploadPrepared(const PreparedTexture& prepared, const TextureOptions& options,
                      std::int32_t* sizeBytes) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, id);
  setSampling(options.mipmaps);
  const std::int64_t bytes =
      encodesBlocks(options, prepared.components)
          ? uploadBlockLevels(prepared)
          : uploadPixelLevels(prepared, options.compression == TextureCompression::kDriver);
  if (boundLevelParameter(0, GL_TEXTURE_WIDTH) == 0) {
    glDeleteTextures(1, &id);
    return 0;
  }
  *sizeBytes = fitSize(bytes);
  return id;
}

}  // namespace

PreparedTexture prepareTexture(DecodedImage&& decoded, const LoadMode& mode) {
  PreparedTexture prepared;
  prepared.width = decoded.shape.width;
  prepared.height = decoded.shape.height;
  prepared.components = decoded.shape.components;
  prepared.image = std::move(decoded);
  if (!mode.withOptions || !prepared.image.pixels) return prepared;
  if (formatForComponents(prepared.components) == 0) return prepared;
  prepared.levelCount =
      mode.options.mipmaps ? glimmerpane::mip::levelCount(prepared.width, prepared.height) : 1;
  if (encodesBlocks(mode.options, prepared.components)) {
    encodeLevels(prepared);
  } else if (prepared.levelCount > 1) {
    filterLevels(prepared);
  }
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
  TextureInfo info;
  info.refCount = 1;
  info.id = uploadPrepared(prepared, mode.options, &info.sizeBytes);
  if (info.id == 0) return nullptr;
  return &textureRegistry.emplace(name, info).first->second;
}
