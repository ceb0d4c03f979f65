// SPDX-License-Identifier: MIT
// Texture manager: turns image file names into GL texture objects, one per distinct name.
//
// The reader is chosen by the last three characters of the name, in any mix of case: "bmp" for
// Windows bitmaps, "pcx" for PCX files and "tga" for TGA files. Decoded pixels become a texture of
// the matching format: one component as GL_ALPHA (grey images serve as transparency masks), three
// as GL_RGB, four as GL_RGBA; other component counts get no texture. Row 0 of the pixels, the
// picture's bottom row, lies at texture coordinate t = 0.
//
// Each loading call comes in two forms: with a `compress` flag, which makes exactly the GL calls
// it always has, and with TextureOptions, which also asks for the library's own compression and
// for mipmaps. Pass the options by name, `TextureOptions{}` or a variable: an empty brace list,
// `loadTexture(name, {})`, converts to `bool` first and calls the flag form.
//
// Every GL call is made on the calling thread, which must have the GL context current. Only
// loadTextures uses other threads, and only to decode files and prepare their textures (filter
// mipmaps, encode blocks). Nothing is locked: call these functions from one thread.
#ifndef GLIMMERPANE_TEXTURE_TEXTURE_MANAGER_H
#define GLIMMERPANE_TEXTURE_TEXTURE_MANAGER_H

#include <glimmerpane/image/image_batch.h>
#include <glimmerpane/texture/export.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// The GL types the declarations below use, declared as every GL header declares them (a repeated
// typedef of one type is allowed), instead of including <GL/gl.h>: GL loaders (GLEW, epoxy,
// glad) refuse to come after it, and this header may come before or after them. Include a GL
// header, or a loader's, of your own to make GL calls.
typedef unsigned int GLenum;
typedef unsigned int GLuint;

// What the registry keeps for each loaded file name.
struct GLIMMERPANE_TEXTURE_API TextureInfo {
  GLuint id = 0;               // the GL texture name, 0 when the image could not be uploaded
  std::int32_t refCount = 0;   // loadTexture calls that returned this entry
  std::int32_t sizeBytes = 0;  // texture memory of every level, fixed at load; 0 when unknown
  // What was made, 0 when unknown (an entry of texture 0): level 0's size in pixels, the number
  // of levels and the internal format asked for (GL_RGB, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, ...).
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t levels = 0;
  GLenum internalFormat = 0;
};

// How a load with options stores its texture's colours.
enum class TextureCompression : int {
  kNone,     // as decoded: GL_RGB, GL_RGBA
  kDriver,   // the driver compresses the pixels, as the `compress` flag asks: DXT1, DXT5
  kLibrary,  // the library encodes BC1 (DXT1) for RGB and BC3 (DXT5) for RGBA itself
};

// What a load with options makes of a picture. One-component pictures are alpha masks and
// grey-and-alpha pictures (everyVariant) luminance and alpha, whatever the compression and
// `srgb`: uncompressed GL_ALPHA and GL_LUMINANCE_ALPHA in a compatibility context, GL_R8 and
// GL_RG8 in a core-profile one, with swizzles that sample as those do (0, 0, 0, red; red, red,
// red, green). `srgb` makes colour textures GL_SRGB8 and GL_SRGB8_ALPHA8, or compressed
// GL_COMPRESSED_SRGB_S3TC_DXT1_EXT and GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, and filters their
// mipmaps (and any scaling to `maxSize`) in linear light. A `maxSize` above GL_MAX_TEXTURE_SIZE
// is taken as given: a picture over the driver's limit then fails.
// clang-format off
struct TextureOptions {
  TextureCompression compression = TextureCompression::kNone;
  bool mipmaps = false;  // a full chain down to 1 x 1, minified with GL_LINEAR_MIPMAP_LINEAR
  bool srgb = false;          // sRGB internal formats; mipmaps filtered in linear light
  bool everyVariant = false;  // read through loadImage: the format from the content, every variant
  int maxSize = 0;            // 0: GL_MAX_TEXTURE_SIZE; larger pictures are scaled down to fit, keeping their aspect
  // fields are only ever appended, each off by default
};
// clang-format on

// Every loaded texture, keyed by the file name exactly as it was passed (case-sensitive; two
// spellings of one file are two entries). Exposed for inspection; change it only through the
// functions below. Reading it makes no GL call.
extern GLIMMERPANE_TEXTURE_API std::map<std::string, TextureInfo> textureRegistry;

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
GLIMMERPANE_TEXTURE_API GLuint loadTexture(const char* fileName, bool compress);

// loadTexture with options, sharing its registry: a name already loaded (with options or a flag)
// is a hit whatever the options, raising its refCount. Otherwise the file is decoded and, on the
// calling thread, its mipmap levels are box-filtered (each from the one above) and, under
// kLibrary, every level is encoded into BC1 or BC3 blocks (partial edge blocks repeat their edge
// pixels), which are uploaded with glCompressedTexImage2D. Under kDriver each level's pixels are
// handed to the driver to compress, as the flag does; the driver never re-encodes a compressed
// level. Unlike the flag form, a picture of which no texture can be made (2 or 5 and more
// components, a size or format the driver refuses) fails: 0 is returned and nothing recorded.
// The wrapping and the magnification filter are those of the flag form. Returns 0 as loadTexture
// does otherwise.
// With `everyVariant` the file is read by loadImage (image_readers.h): the format comes from the
// content, the name's ending plays no part and "Unsupported image format" is never printed; a
// picture it delivers as grey and alpha makes a 2-component texture, where the 2-component
// result of a reader by name makes none. A picture larger than `maxSize` (GL_MAX_TEXTURE_SIZE
// when 0) on either side is scaled down with an area filter, keeping its aspect, before its
// mipmaps are filtered and its blocks encoded; TextureInfo holds the size made.
// GL state: the unpack state the upload depends on (GL_UNPACK_ALIGNMENT, ROW_LENGTH, SKIP_PIXELS,
// SKIP_ROWS, IMAGE_HEIGHT, SWAP_BYTES and the GL_PIXEL_UNPACK_BUFFER binding) is set for the
// upload and restored after it; the new texture stays bound. GL errors pending before the call
// may be consumed by it (take them with glGetError first); it leaves none of its own. An upload
// the driver refuses in any way (a GL error, no image) fails: its texture is deleted, 0 is
// returned and nothing is recorded.
GLIMMERPANE_TEXTURE_API GLuint loadTexture(const char* fileName, const TextureOptions& options);

// Takes `size` bytes at `data` holding an image file (from an archive, a resource or a network
// buffer) and `name`, which chooses the reader by its ending and is the registry key, and works
// exactly as loadTexture does for a file of that name: assets from memory and from disk share
// one registry, so a later loadTexture or loadTextureFromMemory of the same name is a hit, and a
// hit does not look at `data`. The bytes are only read during the call; the caller keeps them.
// The reader's messages name the input `name`. Returns 0 for a null name (nothing is read), an
// unknown ending ("Unsupported image format" on standard error), a null `data` (silently) and
// bytes the reader refuses; nothing is recorded then. Needs a current GL context whenever it
// decodes.
GLIMMERPANE_TEXTURE_API GLuint loadTextureFromMemory(const char* name, const void* data,
                                                     std::size_t size, bool compress);

// loadTextureFromMemory with options: the bytes are decoded and prepared as loadTexture with
// options does for a file (with `everyVariant` by loadImageFromMemory, `name` only naming them).
GLIMMERPANE_TEXTURE_API GLuint loadTextureFromMemory(const char* name, const void* data,
                                                     std::size_t size,
                                                     const TextureOptions& options);

// Takes a texture name returned by loadTexture and returns its recorded size in bytes: the
// driver's compressed size, or components x width x height when uploaded uncompressed. A texture
// loaded with options counts the bytes of all its levels: the driver's compressed sizes under
// kDriver, the blocks under kLibrary, components x width x height of each level otherwise (alpha
// textures included). Returns 0 when no entry holds `id`, for a texture whose compressed size
// the driver did not report (an alpha texture loaded with the flag, or a driver without S3TC),
// and when the bytes do not fit 32 bits. Makes no GL call and needs no GL context.
GLIMMERPANE_TEXTURE_API std::uint32_t getTextureSize(GLuint id);

// Takes a texture name returned by a loading call and copies its registry entry to `*info` (when
// not null). Returns false, leaving `*info` alone, when no entry holds `id`; 0 is never held.
// Makes no GL call and needs no GL context.
GLIMMERPANE_TEXTURE_API bool getTextureInfo(GLuint id, TextureInfo* info);

// Deletes every texture object in the registry, however often each was loaded, and empties the
// registry; names held elsewhere (such as a drawn texture) are not reset and must not be used
// afterwards. Returns nothing and cannot fail. Needs the GL context the textures were made in to
// be current, unless the registry holds no texture object.
GLIMMERPANE_TEXTURE_API void releaseAllTextures();

// Takes tightly packed pixels of `format` (GL_ALPHA, GL_RGB or GL_RGBA, unsigned bytes, bottom
// row first) of `width` x `height`, and makes a texture object of them with linear filtering,
// repeat wrapping and no mipmaps, left bound to GL_TEXTURE_2D. `compress` asks for S3TC storage
// as loadTexture describes. Returns the new texture name. It checks no GL error: a driver that
// refuses the upload (no S3TC, a size too large) still yields a name, of a texture without an
// image. The texture is not recorded in the registry, so releaseAllTextures does not delete it:
// the caller deletes it with glDeleteTextures. Needs a current GL context.
GLIMMERPANE_TEXTURE_API GLuint createTexture(GLenum format, const unsigned char* pixels, int width,
                                             int height, bool compress);

// Takes `count` file names and stores in `textures[i]` what loadTexture(fileNames[i], compress)
// called for each slot in order would have returned, with the same registry semantics: a name
// already in the registry is a hit and is not decoded again, every slot counts as one call in
// refCount, and a name that appears more than once in the list is decoded once, all its slots
// getting the same texture (0 for all of them when it fails, its refusal printed once). Returns
// how many slots got a texture other than 0, hits and repeated names included.
// The files are decoded on worker threads (see setLoadWorkers in <glimmerpane/image/image_batch.h>)
// and each image is uploaded on the calling thread as soon as it is decoded, so decoding overlaps
// uploading and textures are made in the order the decodes finish; `textures[i]` always belongs
// to `fileNames[i]`. At most one decoded image more than there are workers exists at a time. With
// one worker, or one file to decode, the calling thread does everything itself and makes the same
// GL calls in the same order as the loop of loadTexture.
// A null name fails its slot silently, a name with no known ending fails it with the
// "Unsupported image format" line on standard error, a refused file with its reader's line (on
// standard output, or to the reader message handler of image_readers.h); none of them stops the
// others, nor does an allocation failure on a worker, which fails its slot. Each reader line
// comes whole, but lines of different files may come in any order. A `count` of 0 is fine with
// null arrays; a null `fileNames` fails every slot and a null `textures` loads nothing.
// Needs a current GL context whenever a file is decoded.
GLIMMERPANE_TEXTURE_API std::size_t loadTextures(const char* const* fileNames, std::size_t count,
                                                 bool compress, GLuint* textures);

// Told on the calling thread after each slot is finished (a texture made, a failure or a registry
// hit), with `done` rising by one each time from 1 to `count`. It may draw (the GL context is
// current) but must not call the texture manager.
using LoadProgress = void (*)(std::size_t done, std::size_t count, void* user);

// loadTextures as above, calling `progress` (when not null) with `user` after each slot.
GLIMMERPANE_TEXTURE_API std::size_t loadTextures(const char* const* fileNames, std::size_t count,
                                                 bool compress, GLuint* textures,
                                                 LoadProgress progress, void* user);

// loadTextures with options: `textures[i]` is what loadTexture(fileNames[i], options) called for
// each slot in order would have returned. The worker that decodes a picture also filters its
// mipmap levels and, under kLibrary, encodes their blocks, then frees the decoded pixels; the
// calling thread only uploads. Each worker holds one decoded picture, its levels and its blocks
// at a time. A picture of which no texture can be made fails every slot of its name and is not
// recorded. Scaling to `maxSize` is done on the workers too. The GL state and errors are as for
// loadTexture with options; the calling thread asks the context what it takes before the
// workers start.
GLIMMERPANE_TEXTURE_API std::size_t loadTextures(const char* const* fileNames, std::size_t count,
                                                 const TextureOptions& options, GLuint* textures);
GLIMMERPANE_TEXTURE_API std::size_t loadTextures(const char* const* fileNames, std::size_t count,
                                                 const TextureOptions& options, GLuint* textures,
                                                 LoadProgress progress, void* user);

// MemoryImage, one image file held in memory, comes from image_batch.h; here its `name` is also
// the registry key.

// loadTextures for images in memory: `textures[i]` is what loadTextureFromMemory(images[i].name,
// images[i].data, images[i].size, compress) called for each slot in order would have returned,
// with the same shared registry, workers, progress and failures; a null `images` fails every
// slot. The workers read the bytes at the same time, so they must stay unchanged until the call
// returns. A name that appears more than once is decoded once for the same bytes; a later slot
// with other bytes under a name whose earlier decode failed is decoded in its own right, as the
// loop would do, after the others.
GLIMMERPANE_TEXTURE_API std::size_t loadTexturesFromMemory(const MemoryImage* images,
                                                           std::size_t count, bool compress,
                                                           GLuint* textures);
GLIMMERPANE_TEXTURE_API std::size_t loadTexturesFromMemory(const MemoryImage* images,
                                                           std::size_t count, bool compress,
                                                           GLuint* textures, LoadProgress progress,
                                                           void* user);

// loadTexturesFromMemory with options, prepared on the workers as loadTextures with options does.
GLIMMERPANE_TEXTURE_API std::size_t loadTexturesFromMemory(const MemoryImage* images,
                                                           std::size_t count,
                                                           const TextureOptions& options,
                                                           GLuint* textures);
GLIMMERPANE_TEXTURE_API std::size_t loadTexturesFromMemory(const MemoryImage* images,
                                                           std::size_t count,
                                                           const TextureOptions& options,
                                                           GLuint* textures, LoadProgress progress,
                                                           void* user);

#endif
