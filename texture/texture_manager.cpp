// SPDX-License-Identifier: MIT
#include "texture/texture_manager.h"

#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <new>

#include "image/image_readers.h"
#include "texture/texture_record.h"

// Loads pictures into OpenGL textures once per name and counts the loads that share each one. A
// load looks its name up in this map first: a hit only raises refCount, while a miss decodes the
// picture, prepares the texture and records it under the name. Size and info queries and the final
// release walk the same map. Adding entries to a std::map leaves the others where they are, so
// pointers to them stay good until they are erased. The map has no lock.
std::map<std::string, TextureInfo> textureRegistry;

// Returns 0 for a component count with no texture format, two included; recordNewTexture then
// makes no texture object.
GLenum formatForComponents(int components) {
  switch (components) {
    case 1:
      return GL_ALPHA;
    case 3:
      return GL_RGB;
    case 4:
      return GL_RGBA;
    default:
      return 0;
  }
}

namespace {

// One-component pictures stay uncompressed even when compression is asked for.
GLenum internalFormatFor(GLenum format, bool compress) {
  if (!compress) return format;
  if (format == GL_RGB) return GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
  if (format == GL_RGBA) return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  return format;
}

std::int32_t uncompressedSize(int components, int width, int height) {
  // Widening the first factor keeps the whole product in 64 bits: 3 * 30000 * 30000 is
  // 2,700,000,000, above the 32-bit limit of 2,147,483,647, so that size is reported as 0.
  const long long bytes = static_cast<long long>(components) * width * height;
  const bool fits = bytes >= 0 && bytes <= std::numeric_limits<std::int32_t>::max();
  return fits ? static_cast<std::int32_t>(bytes) : 0;
}

// The size the driver gives the bound texture's level 0; 0 when it holds no compressed image.
std::int32_t boundCompressedSize() {
  GLint size = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
  return size > 0 ? size : 0;
}

}  // namespace

// Leaves the new texture bound, which recordNewTexture relies on when it asks for the compressed
// size.
GLuint createTexture(GLenum format, const unsigned char* pixels, int width, int height,
                     bool compress) {
  GLuint id = 0;
  glGenTextures(1, &id);
  // Rows arrive without padding. Under GL's default alignment of 4, a row of three RGB pixels (9
  // bytes) would be read as 12 and the picture would shear.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The default minifying filter needs mipmaps; with level 0 alone the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  const auto internalFormat = static_cast<GLint>(internalFormatFor(format, compress));
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE,
               pixels);
  return id;
}

// The name must not be in the registry yet: emplace keeps an existing entry, and the texture made
// here would then belong to none. A picture without a format is still recorded, with id 0.
TextureInfo& recordNewTexture(const std::string& name, const unsigned char* pixels, int width,
                              int height, int components, bool compress) {
  TextureInfo info;
  info.refCount = 1;
  // Images without a texture format get no texture object, and so no size to report.
  if (const GLenum format = formatForComponents(components)) {
    info.id = createTexture(format, pixels, width, height, compress);
    info.sizeBytes = compress ? boundCompressedSize() : uncompressedSize(components, width, height);
    info.width = width;
    info.height = height;
    info.levels = 1;
    info.internalFormat = internalFormatFor(format, compress);
  }
  return textureRegistry.emplace(name, info).first->second;
}

namespace {

// What loadTexture and loadTextureFromMemory share: the registry lookup, the preparation and the
// upload. `readable` tells whether the name's ending chose a reader (or none is needed);
// `decode` reads the picture into its four outputs and returns the reader's status.
template <typename Decode>
GLuint loadOnce(const char* name, LoadMode mode, bool readable, Decode decode) {
  if (!name) return 0;
  const std::string key(name);
  const auto found = textureRegistry.find(key);
  // A hit returns the recorded texture whatever the mode now asks for, and comes before the reader
  // check, so a recorded name needs no readable ending.
  if (found != textureRegistry.end()) {
    ++found->second.refCount;
    return found->second.id;
  }
  if (!readable) {
    std::cerr << "Unsupported image format\n";
    return 0;
  }
  try {
    // Must precede prepareTexture, which receives these facts through the mode.
    if (mode.withOptions) mode.context = queryContextFacts();
    const PreparedTexture prepared = prepareTexture(glimmerpane::batch::decodeWith(decode), mode);
    const TextureInfo* entry = recordPreparedTexture(key, prepared, mode);
    return entry ? entry->id : 0;
  } catch (const std::bad_alloc&) {
    // No room for the levels or blocks of the picture: it fails as a refused one does.
    return 0;
  }
}

GLuint loadFile(const char* fileName, const LoadMode& mode) {
  if (mode.readsEveryVariant()) {
    return loadOnce(fileName, mode, true,
                    [fileName](unsigned char** pixels, int* width, int* height, int* components) {
                      return loadImage(fileName, pixels, width, height, components);
                    });
  }
  const ImageReader reader = chooseImageReader(fileName);
  return loadOnce(
      fileName, mode, reader != nullptr,
      [fileName, reader](unsigned char** pixels, int* width, int* height, int* components) {
        return reader(fileName, pixels, width, height, components);
      });
}

// The name alone is the key: a second call with other bytes under a recorded name returns the
// first texture and never reads them.
GLuint loadMemory(const char* name, const void* data, std::size_t size, const LoadMode& mode) {
  if (mode.readsEveryVariant()) {
    return loadOnce(
        name, mode, true,
        [name, data, size](unsigned char** pixels, int* width, int* height, int* components) {
          return loadImageFromMemory(data, size, name, pixels, width, height, components);
        });
  }
  const MemoryImageReader reader = chooseMemoryImageReader(name);
  return loadOnce(
      name, mode, reader != nullptr,
      [name, data, size, reader](unsigned char** pixels, int* width, int* height, int* components) {
        return reader(data, size, name, pixels, width, height, components);
      });
}

}  // namespace

GLuint loadTexture(const char* fileName, bool compress) {
  return loadFile(fileName, LoadMode::ofFlag(compress));
}

GLuint loadTexture(const char* fileName, const TextureOptions& options) {
  return loadFile(fileName, LoadMode::ofOptions(options));
}

GLuint loadTextureFromMemory(const char* name, const void* data, std::size_t size, bool compress) {
  return loadMemory(name, data, size, LoadMode::ofFlag(compress));
}

GLuint loadTextureFromMemory(const char* name, const void* data, std::size_t size,
                             const TextureOptions& options) {
  return loadMemory(name, data, size, LoadMode::ofOptions(options));
}

// The map is ordered by name, so finding an id takes a linear walk. An unknown id and a size
// recorded as 0 give the same answer.
std::uint32_t getTextureSize(GLuint id) {
  for (const auto& entry : textureRegistry) {
    if (entry.second.id == id) return static_cast<std::uint32_t>(entry.second.sizeBytes);
  }
  return 0;
}

bool getTextureInfo(GLuint id, TextureInfo* info) {
  // Entries without a texture object hold id 0, so the walk could otherwise match one of them.
  if (id == 0) return false;
  for (const auto& entry : textureRegistry) {
    if (entry.second.id != id) continue;
    // A null `info` just asks whether the id is recorded.
    if (info) *info = entry.second;
    return true;
  }
  return false;
}

// Ignores refCount: every id handed out from the registry becomes invalid, and the next load of a
// name decodes it again. The context owning the textures must be current.
void releaseAllTextures() {
  for (const auto& entry : textureRegistry) {
    if (entry.second.id != 0) glDeleteTextures(1, &entry.second.id);
  }
  textureRegistry.clear();
}
