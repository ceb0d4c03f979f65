// SPDX-License-Identifier: MIT
// The registry-miss step every loading call shares: decoded pixels in, a recorded texture out.
// Internal to the texture library; not installed.
#ifndef GLIMMERPANE_TEXTURE_TEXTURE_RECORD_H
#define GLIMMERPANE_TEXTURE_TEXTURE_RECORD_H

#include <GL/gl.h>

#include <memory>
#include <string>

#include "image/decode_pipeline.h"
#include "texture/texture_manager.h"

// The S3TC names and the compressed-size query, for GL headers older than them.
#ifndef GL_COMPRESSED_RGB_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGB_S3TC_DXT1_EXT 0x83F0
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif
#ifndef GL_TEXTURE_COMPRESSED_IMAGE_SIZE
#define GL_TEXTURE_COMPRESSED_IMAGE_SIZE 0x86A0
#endif

// The GL pixel format of a component count; 0 for counts that have no texture format.
GLenum formatForComponents(int components);

// Makes the texture of `name` from its decoded pixels, as the loading calls do for a name the
// registry does not hold (texture 0 for a component count without a texture format), records it
// with a refCount of 1 and returns its entry. `name` must not be in the registry yet. Needs a
// current GL context when the component count has a texture format.
TextureInfo& recordNewTexture(const std::string& name, const unsigned char* pixels, int width,
                              int height, int components, bool compress);

// What the current GL context takes, asked on the calling thread once per loading call with
// options, before anything is decoded, so that workers can prepare pictures for it.
struct ContextFacts {
  bool core = false;            // a core profile: no GL_ALPHA or GL_LUMINANCE_ALPHA
  bool unpackBuffers = false;   // GL 2.1 and on: a GL_PIXEL_UNPACK_BUFFER may be bound
  int maxTextureSize = 0;       // GL_MAX_TEXTURE_SIZE
  bool rgbAsFourBytes = false;  // RGB textures upload fastest from 4-byte pixels
};

// Makes the GL calls that fill ContextFacts; consumes the errors pending before it and leaves
// none of its own.
ContextFacts queryContextFacts();

// What a loading call was asked for: the `compress` flag, or options.
struct LoadMode {
  bool withOptions = false;
  bool compress = false;
  TextureOptions options;
  ContextFacts context;  // with options, filled before the first decode
  // Preparing on batch workers: only there is widening RGB to 4-byte pixels a gain, since the
  // calling thread's uploads get quicker by more than the workers' work grows. Done on the
  // calling thread the widening costs more than the upload saves.
  bool onWorkers = false;

  static LoadMode ofFlag(bool compress) { return {false, compress, TextureOptions{}, {}, false}; }
  static LoadMode ofOptions(const TextureOptions& options) {
    return {true, false, options, {}, false};
  }
  // Pictures are read through loadImage, whatever their names end in.
  bool readsEveryVariant() const { return withOptions && options.everyVariant; }
};

// A decoded picture made ready for the GL: its mipmap levels filtered and, under kLibrary, every
// level encoded, so that the calling thread only uploads. The flag form prepares nothing.
struct PreparedTexture {
  glimmerpane::DecodedImage image;  // freed once its blocks are encoded
  int width = 0;
  int height = 0;
  int components = 0;
  int levelCount = 0;  // with options: 0 when no texture can be made of the picture
  int pixelBytes = 0;  // bytes of a pixel as uploaded: `components`, or 4 for widened RGB
  // Level 0 when it is not the decoded picture: the picture scaled down to the size limit, or
  // widened to 4-byte pixels.
  glimmerpane::PixelBuffer scaled;
  // Levels 1 and on as pixels, one after the other, or under kLibrary the blocks of every level.
  glimmerpane::PixelBuffer levels;

  const unsigned char* level0() const { return scaled ? scaled.get() : image.pixels.get(); }
  unsigned char* level0() { return scaled ? scaled.get() : image.pixels.get(); }
};

// Makes no GL call and keeps no state, so batch workers run it on the pictures they decode. A
// failed decode stays failed. Throws std::bad_alloc when the levels or blocks cannot be had.
PreparedTexture prepareTexture(glimmerpane::DecodedImage&& decoded, const LoadMode& mode);

// Uploads a prepared picture, records it under `name` with a refCount of 1 and returns its entry;
// null, recording nothing, for a failed decode and, with options, for a picture of which no
// texture is made. `name` must not be in the registry yet. Needs a current GL context whenever
// there is something to upload.
TextureInfo* recordPreparedTexture(const std::string& name, const PreparedTexture& prepared,
                                   const LoadMode& mode);

#endif
