// Image file readers. Each reader decodes one file format into a plain pixel array:
//
//   int reader(const char* path, unsigned char** pixels, int* width, int* height,
//              int* components);
//
// On success a reader returns 1 and hands over `*pixels`, a buffer of width x height x components
// bytes allocated with malloc; the caller owns it and releases it with free. Rows are tightly
// packed (no padding) and the picture's bottom row comes first, so texture coordinate t = 0 is
// the bottom of the picture. Each pixel's bytes are red, green, blue (and alpha), or a single
// grey/alpha byte when components is 1.
//
// On failure a reader returns 0 and hands over no buffer; width, height and components may
// already have been written. A reader prints its own "[ERROR] ..." line on standard output when
// it refuses a file; a file that cannot be opened fails silently.
//
// The readers need no GL context and use only the standard library. They are not thread-safe
// with respect to standard output but share no other state.
#ifndef GLIMMERPANE_IMAGE_IMAGE_READERS_H
#define GLIMMERPANE_IMAGE_IMAGE_READERS_H

// The signature shared by every reader.
using ImageReader = int (*)(const char* path, unsigned char** pixels, int* width, int* height,
                            int* components);

// Truevision TGA: uncompressed (types 1 and 2) and run-length (types 9 and 10) colour-mapped and
// true-colour images of 8, 16, 24 or 32 bits per pixel; either row origin. Colour-mapped files
// take their components from the map's entry size (1 to 4 bytes). 16-bit pixels and entries are
// delivered as their two stored bytes (2 components, or 2 per map entry) without conversion.
int loadTGA(const char* path, unsigned char** pixels, int* width, int* height, int* components);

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
// A file that does not start with the letters B, M fails silently.
int loadBMP(const char* path, unsigned char** pixels, int* width, int* height, int* components);

// The reader for a file name, chosen by its last three characters in any mix of case ("bmp",
// "tga"); no dot is needed before them. nullptr for any other name, including one shorter than
// three characters.
ImageReader chooseImageReader(const char* name);

#endif
