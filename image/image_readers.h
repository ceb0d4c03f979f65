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

// The reader for a file name, chosen by its last three characters in any mix of case ("tga"); no
// dot is needed before them. nullptr for any other name, including one shorter than three
// characters.
ImageReader chooseImageReader(const char* name);

#endif
