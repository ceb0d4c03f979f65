// SPDX-License-Identifier: MIT
// Image file readers. Each reader decodes one file format into a plain pixel array:
//
//   int reader(const char* path, unsigned char** pixels, int* width, int* height,
//              int* components);
//
// On success a reader returns 1 and hands over `*pixels`, a buffer of width x height x components
// bytes allocated with malloc (from 2 MiB on, on Linux, with posix_memalign on a 2 MiB boundary
// and marked for transparent huge pages, which makes its first touch several times faster); the
// caller owns it and releases it with free. Rows are tightly
// packed (no padding) and the picture's bottom row comes first, so texture coordinate t = 0 is
// the bottom of the picture. Each pixel's bytes are red, green, blue (and alpha), or a single
// grey/alpha byte when components is 1.
//
// On failure a reader returns 0 and hands over no buffer; width, height and components may
// already have been written. A reader sends one "[ERROR] ..." line when it refuses a file: to
// standard output, or to the handler set with setReaderMessageHandler. A file that cannot be
// opened fails silently, as does a BMP file without its signature; imageFailureReason tells why
// all the same.
//
// Input that cannot seek (a pipe, a FIFO, a character device such as /dev/stdin) is read whole
// into memory first, up to the largest decoded size plus the largest header, colour map and
// trailer, and then decoded as the memory readers decode; a longer input is refused as too large.
//
// Every reader has a twin for bytes already in memory (an archive entry, a resource, a network
// buffer): the same decoding, the same pixels, refusals and messages, with the caller's name for
// the bytes in place of the path.
//
// The readers need no GL context. They keep no state between calls, so any number of them may
// run at once on different threads; their messages are delivered one line at a time.
#ifndef GLIMMERPANE_IMAGE_IMAGE_READERS_H
#define GLIMMERPANE_IMAGE_IMAGE_READERS_H

#include <glimmerpane/image/export.h>

#include <cstddef>

// The signature shared by every reader.
using ImageReader = int (*)(const char* path, unsigned char** pixels, int* width, int* height,
                            int* components);

// The signature shared by every memory reader: `size` bytes at `data`, which the reader only
// reads (never past data + size) and does not keep; `name` stands for the bytes in messages
// ("(memory)" when null). The result is as the file reader's for a file holding those bytes. A
// null `data` is refused silently, whatever `size` says.
using MemoryImageReader = int (*)(const void* data, std::size_t size, const char* name,
                                  unsigned char** pixels, int* width, int* height, int* components);

// Truevision TGA: uncompressed (types 1 and 2) and run-length (types 9 and 10) colour-mapped and
// true-colour images of 8, 16, 24 or 32 bits per pixel; any of the four origins (rows stored
// bottom or top first, pixels left or right first). Colour-mapped files
// take their components from the map's entry size (1 to 4 bytes). 16-bit pixels and entries are
// delivered as their two stored bytes (2 components, or 2 per map entry) without conversion.
// Returns 1 with the decoded image, or 0 after printing why (silently when the file cannot be
// opened). Needs no GL context.
GLIMMERPANE_IMAGE_API int loadTGA(const char* path, unsigned char** pixels, int* width, int* height,
                                  int* components);
GLIMMERPANE_IMAGE_API int loadTGAFromMemory(const void* data, std::size_t size, const char* name,
                                            unsigned char** pixels, int* width, int* height,
                                            int* components);

// Windows bitmap: uncompressed files of 8 bits per pixel (palette of up to 256 entries), 24 or 32
// bits per pixel, with an information header of 40 bytes or longer (108, 124), stored either way
// up (a negative height means top row first); pixel rows are read from the file header's
// pixel-data offset. A 256-entry identity grey-ramp palette is delivered as 1 component (the
// indices), any other palette expanded to 3, with black for an index past a short palette; 24-bit
// gives 3 components, 32-bit 4, the fourth byte as alpha, or 255 throughout when that byte is 0
// in every pixel (the format's unused reserved byte). Refused with a message: every compression
// (run-length and bit-field masks), other bit depths, the 12-byte OS/2 header and other headers
// shorter than 40 bytes, a zero width or height, a negative width, more than 256 palette entries,
// a pixel-data offset inside the headers or palette, and a file that ends before its last pixel.
// Returns 1 with the decoded image, or 0 after printing why (silently when the file cannot be
// opened or does not start with the letters B, M). Needs no GL context.
GLIMMERPANE_IMAGE_API int loadBMP(const char* path, unsigned char** pixels, int* width, int* height,
                                  int* components);
GLIMMERPANE_IMAGE_API int loadBMPFromMemory(const void* data, std::size_t size, const char* name,
                                            unsigned char** pixels, int* width, int* height,
                                            int* components);

// PCX version 5, run-length encoded, 8 bits per plane, any plane count from 1 to 255; plane lines
// may be padded beyond the width. One plane is delivered through the 256-colour palette at the end
// of the file as red-green-blue (3 components), or as its raw indices (1 component) when that
// palette is the identity grey ramp or the file has none. Three planes are delivered as
// red-green-blue, four as red-green-blue-alpha, other counts as that many components. Refuses
// other versions, other bits per plane, lines shorter than the width, zero planes, an inverted
// window and a file that ends before its last scanline (scanlines that run into the trailing
// palette included).
// Returns 1 with the decoded image, or 0 after printing why (silently when the file cannot be
// opened). Needs no GL context.
GLIMMERPANE_IMAGE_API int loadPCX(const char* path, unsigned char** pixels, int* width, int* height,
                                  int* components);
GLIMMERPANE_IMAGE_API int loadPCXFromMemory(const void* data, std::size_t size, const char* name,
                                            unsigned char** pixels, int* width, int* height,
                                            int* components);

// Takes a file name and returns the reader for it, chosen by its last three characters in any
// mix of case ("bmp", "pcx", "tga"); no dot is needed before them. Returns nullptr for any other
// name, including one shorter than three characters and a null name. Opens no file and needs no
// GL context.
GLIMMERPANE_IMAGE_API ImageReader chooseImageReader(const char* name);

// The memory reader for a name, chosen exactly as chooseImageReader chooses; nullptr likewise.
GLIMMERPANE_IMAGE_API MemoryImageReader chooseMemoryImageReader(const char* name);

// Tells what a full load of the file would deliver without decoding it: reads the header (and,
// where the component count depends on them, a BMP palette or the PCX trailing palette), makes
// every check a load makes before it allocates the image, and allocates nothing of its size.
// The reader is chosen by the name's ending, as chooseImageReader chooses. Returns 1 with the
// width, height and components a load would deliver; or 0: silently for a name with no reader,
// a file that cannot be opened or a BMP without its signature, otherwise after the message a
// load would send. A file that passes can still be refused by a load, for a fault in its pixel
// data. Width and height may be written on failure. Needs no GL context.
GLIMMERPANE_IMAGE_API int probeImage(const char* path, int* width, int* height, int* components);
// The same for `size` bytes at `data`, chosen by `name`'s ending (a null name or data: 0).
GLIMMERPANE_IMAGE_API int probeImageFromMemory(const void* data, std::size_t size, const char* name,
                                               int* width, int* height, int* components);

// The formats the choice by content tells apart.
// clang-format off
enum class ImageFormat : int { kNone, kTga, kBmp, kPcx };

// What a load by content is asked to deliver. Fields are only ever added at the end.
struct ImageOptions {
  int components = 0;        // 0: as the file holds them (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA); 1 to 4: converted to that many
  bool topRowFirst = false;  // true: the picture's top row first; by default its bottom row first, as every reader delivers
};

// What a probe by content found. Fields are only ever added at the end.
struct ImageInfo {
  ImageFormat format = ImageFormat::kNone;
  int width = 0, height = 0, components = 0;  // as loadImage would deliver them with the options given
  char variant[64] = {};                      // one line, e.g. "type 10, 32-bit, bottom-left, 8 alpha bits"
};
// clang-format on

// Reads a file whatever its name, choosing its format by content as probeImageContent does (the
// name is used only in messages), and delivers its pixels as `options` asks. It reads exactly
// what the readers by name read, with their pixels, messages and size limit, and besides them
// PCX files stored raw (encoding 0) and the BMP variants loadBMP refuses (palettes of 1, 2 and 4
// bits, 16 bits, bit-field masks, RLE8 and RLE4, the OS/2 headers; see docs/library.md); it
// refuses PCX files of 2 or of 5 and more planes, and `options.components` outside 0 to 4, each
// with a message of its own, and a file nothing claims with "[ERROR] The file %s is not a TGA,
// BMP or PCX file".
// With `options.components` 0 the pixels are as the file holds them, as the reader by name
// delivers them; 1 to 4 converts each pixel: grey is replicated into red, green and blue, a
// missing alpha is 255, an alpha not asked for is dropped, and red, green and blue become grey as
// (77 red + 150 green + 29 blue) >> 8. Two components are grey and alpha. The conversion is made
// row by row as the pixels are decoded, with no second picture. `options.topRowFirst` puts the
// picture's top row first instead of its bottom row. The size limit (width x height x
// components at most 2^31 - 1) counts the components delivered.
// Returns 1 and hands over `*pixels` (width x height x components bytes, allocated as the readers
// allocate, released with free), or 0 after the message (silently for a file that cannot be
// opened); width and height may be written on failure. `width`, `height` and `components` may be
// null; `pixels` may not. Sets imageFailureReason as every load does, reads input that cannot
// seek whole first, as the readers do, and needs no GL context.
GLIMMERPANE_IMAGE_API int loadImage(const char* path, unsigned char** pixels, int* width,
                                    int* height, int* components,
                                    const ImageOptions& options = ImageOptions());
// The same for `size` bytes at `data`, which are only read during the call; `name` stands for
// them in messages ("(memory)" when null). A null `data` is refused silently.
GLIMMERPANE_IMAGE_API int loadImageFromMemory(const void* data, std::size_t size, const char* name,
                                              unsigned char** pixels, int* width, int* height,
                                              int* components,
                                              const ImageOptions& options = ImageOptions());

// Tells what a file holds, choosing its format by content; the name is used only in messages.
// In this order: a TGA footer ("TRUEVISION-XFILE." in the last 18 bytes) makes the file a TGA;
// "BM" followed by an information-header size of 12, 16, 40, 52, 56, 64, 108 or 124 a BMP; a
// first byte of 10, a version of 0, 2, 3, 4 or 5, 1, 2, 4 or 8 bits per plane and at least one
// plane a PCX (whatever its encoding byte: 0 is stored raw, any other value run-length); and
// last, a colour-map type of 0 or 1, an image type of 0, 1, 2, 3, 9, 10, 11, 32 or 33 and a
// width and height above 0 a TGA. A file nothing claims is refused with "[ERROR] The file %s is
// not a TGA, BMP or PCX file". The chosen format's header is then read with every check its
// reader makes before it allocates, and nothing of the picture's size is allocated; PCX files of
// 2 or of 5 and more planes are refused, and `options.components` outside 0 to 4.
// Returns 1 and fills `*info`: the format, the width and height, the components (those asked for
// in `options`, or the file's own when 0; the size limit counts these) and a one-line
// description of the stored variant. On
// failure returns 0 after the message (silently for a file that cannot be opened, or a BMP
// without its signature); `info` then holds what was learnt before the refusal. A null `info` is
// allowed. Needs no GL context.
GLIMMERPANE_IMAGE_API int probeImageContent(const char* path, const ImageOptions& options,
                                            ImageInfo* info);
// The same for `size` bytes at `data`; `name` stands for them in messages (a null data: 0).
GLIMMERPANE_IMAGE_API int probeImageContentFromMemory(const void* data, std::size_t size,
                                                      const char* name, const ImageOptions& options,
                                                      ImageInfo* info);

// Why the calling thread's last single-picture load or probe failed (the readers by name, the
// memory readers, loadImage and its memory twin, and the probes), as the "[ERROR] ..." line would
// be printed, without its newline; "" when it succeeded. For a file that cannot be opened, which
// prints nothing, it is "[ERROR] Cannot open the file <path>: " and the system's reason; a BMP
// without its signature, also silent, gets a line of its own. The text stays valid until the
// thread's next load or probe. After a batch call (loadImages, loadTextures) it is unspecified: the
// calling thread decodes some of the files itself. Each thread has its own.
GLIMMERPANE_IMAGE_API const char* imageFailureReason();

// Receives one finished "[ERROR] ..." line of a reader, without its newline, and the `user`
// pointer it was installed with.
using ReaderMessageHandler = void (*)(const char* line, void* user);

// Installs `handler` for every reader's messages from now on and returns the one it replaces
// (nullptr for the default). A null handler restores the default, which prints each line and a
// newline on standard output. Safe to call from any thread; a message already being delivered
// may still reach the old handler. Calls to the handler are serialised: one line at a time,
// whichever thread runs the reader.
GLIMMERPANE_IMAGE_API ReaderMessageHandler setReaderMessageHandler(ReaderMessageHandler handler,
                                                                   void* user);
// The same, and hands back in `*previousUser` (when `previousUser` is not null) the user pointer
// the replaced handler was installed with (nullptr for the default), both exchanged under one
// lock: a library that installs a handler of its own can later put the caller's back exactly.
GLIMMERPANE_IMAGE_API ReaderMessageHandler setReaderMessageHandler(ReaderMessageHandler handler,
                                                                   void* user, void** previousUser);

#endif
