// Texture manager: turns image file names into GL texture objects, one per distinct name.
//
// The reader is chosen by the last three characters of the name, in any mix of case: "bmp" for
// Windows bitmaps, "tga" for TGA files (and "pcx" where that reader is built in). Decoded pixels
// become a texture of the matching format: one component as GL_ALPHA (grey images serve as
// transparency masks), three as GL_RGB, four as GL_RGBA. Row 0 of the pixels, the picture's bottom
// row, lies at texture coordinate t = 0.
//
// Everything here runs on one thread and nothing is locked.
#ifndef GLIMMERPANE_TEXTURE_TEXTURE_MANAGER_H
#define GLIMMERPANE_TEXTURE_TEXTURE_MANAGER_H

#include <GL/gl.h>

#include <cstdint>
#include <map>
#include <string>

// What the registry keeps for each loaded file name.
struct TextureInfo {
  GLuint id = 0;               // the GL texture name, 0 when the image could not be uploaded
  std::int32_t refCount = 0;   // loadTexture calls that returned this entry
  std::int32_t sizeBytes = 0;  // texture memory of level 0, fixed at load; 0 when unknown
};

// Every loaded texture, keyed by the file name exactly as it was passed (case-sensitive; two
// spellings of one file are two entries). Exposed for inspection; change it only through the
// functions below.
extern std::map<std::string, TextureInfo> textureRegistry;

// Returns the texture for `fileName`, loading it on first use. A name already in the registry
// returns its texture again (raising its refCount) and ignores `compress`. Otherwise the file is
// decoded and uploaded; with `compress` set the driver is asked to store it as S3TC (DXT1 for
// RGB, DXT5 for RGBA; alpha textures are never compressed).
// Returns 0 when the name has no known ending ("Unsupported image format" on standard error) or
// the reader refuses the file (the reader prints why); nothing is recorded then, so a later call
// tries the file again. An image of 2 or 5 and more components is recorded with texture 0 and
// size 0, and 0 is returned.
// Needs a current GL context whenever it decodes a file; a registry hit makes no GL call.
GLuint loadTexture(const char* fileName, bool compress);

// The recorded size in bytes of the texture `id` (the driver's compressed size, or
// components x width x height when uploaded uncompressed); 0 when no entry holds `id`.
// Makes no GL call.
std::uint32_t getTextureSize(GLuint id);

// Deletes every texture object in the registry, however often each was loaded, and empties the
// registry. Needs the GL context the textures were made in to be current.
void releaseAllTextures();

// Makes a texture object from tightly packed pixels of `format` (GL_ALPHA, GL_RGB or GL_RGBA,
// unsigned bytes, bottom row first), with linear filtering, repeat wrapping and no mipmaps, and
// leaves it bound to GL_TEXTURE_2D. `compress` asks for S3TC storage as loadTexture describes.
// Returns the new texture name. Needs a current GL context.
GLuint createTexture(GLenum format, const unsigned char* pixels, int width, int height,
                     bool compress);

#endif
