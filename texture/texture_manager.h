// Texture manager: turns image file names into GL texture objects, one per distinct name.
//
// The reader is chosen by the last three characters of the name, in any mix of case: "bmp" for
// Windows bitmaps, "pcx" for PCX files and "tga" for TGA files. Decoded pixels become a texture of
// the matching format: one component as GL_ALPHA (grey images serve as transparency masks), three
// as GL_RGB, four as GL_RGBA; other component counts get no texture. Row 0 of the pixels, the
// picture's bottom row, lies at texture coordinate t = 0.
//
// Everything here runs on one thread and nothing is locked.
#ifndef GLIMMERPANE_TEXTURE_TEXTURE_MANAGER_H
#define GLIMMERPANE_TEXTURE_TEXTURE_MANAGER_H

#include <GL/gl.h>

#include <cstddef>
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
// functions below. Reading it makes no GL call.
extern std::map<std::string, TextureInfo> textureRegistry;

// Takes a file name (zero-terminated, relative to the working directory or absolute) and returns
// the texture made from that file, loading it on first use. A name already in the registry
// returns its texture again (raising its refCount) and ignores `compress`. Otherwise the file is
// decoded and uploaded; with `compress` set the driver is asked to store it as S3TC (DXT1 for
// RGB, DXT5 for RGBA; alpha textures are never compressed). A fresh texture is left bound to
// GL_TEXTURE_2D. The decoded pixels are freed here; the texture object belongs to the registry
// until releaseAllTextures: do not delete it yourself.
// Returns 0 for a null name, a name with no known ending ("Unsupported image format" on standard
// error) and a file the reader refuses or cannot open (the reader prints why on standard output,
// except in the silent cases image_readers.h lists); nothing is recorded then, so a later call
// tries the file again. An image of 2 or of 5
// and more components is recorded with texture 0 and size 0, and 0 is returned.
// Needs a current GL context whenever it decodes a file; a registry hit, a null name and an
// unknown ending make no GL call.
GLuint loadTexture(const char* fileName, bool compress);

// Takes `size` bytes at `data` holding an image file (from an archive, a resource or a network
// buffer) and `name`, which chooses the reader by its ending and is the registry key, and works
// exactly as loadTexture does for a file of that name: assets from memory and from disk share
// one registry, so a later loadTexture or loadTextureFromMemory of the same name is a hit, and a
// hit does not look at `data`. The bytes are only read during the call; the caller keeps them.
// The reader's messages name the input `name`. Returns 0 for a null name (nothing is read), an
// unknown ending ("Unsupported image format" on standard error), a null `data` (silently) and
// bytes the reader refuses; nothing is recorded then. Needs a current GL context whenever it
// decodes.
GLuint loadTextureFromMemory(const char* name, const void* data, std::size_t size, bool compress);

// Takes a texture name returned by loadTexture and returns its recorded size in bytes: the
// driver's compressed size, or components x width x height when uploaded uncompressed. Returns 0
// when no entry holds `id`, and for a texture whose compressed size the driver did not report
// (an alpha texture, or a driver without S3TC). Makes no GL call and needs no GL context.
std::uint32_t getTextureSize(GLuint id);

// Deletes every texture object in the registry, however often each was loaded, and empties the
// registry; names held elsewhere (such as a drawn texture) are not reset and must not be used
// afterwards. Returns nothing and cannot fail. Needs the GL context the textures were made in to
// be current, unless the registry holds no texture object.
void releaseAllTextures();

// Takes tightly packed pixels of `format` (GL_ALPHA, GL_RGB or GL_RGBA, unsigned bytes, bottom
// row first) of `width` x `height`, and makes a texture object of them with linear filtering,
// repeat wrapping and no mipmaps, left bound to GL_TEXTURE_2D. `compress` asks for S3TC storage
// as loadTexture describes. Returns the new texture name. It checks no GL error: a driver that
// refuses the upload (no S3TC, a size too large) still yields a name, of a texture without an
// image. The texture is not recorded in the registry, so releaseAllTextures does not delete it:
// the caller deletes it with glDeleteTextures. Needs a current GL context.
GLuint createTexture(GLenum format, const unsigned char* pixels, int width, int height,
                     bool compress);

#endif
