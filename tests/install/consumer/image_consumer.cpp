// SPDX-License-Identifier: MIT
// Writes a small TGA, then decodes it through the installed image library; no GL anywhere.
#include <glimmerpane/image/image_readers.h>
#include <glimmerpane/image/pixel_buffer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 3;
constexpr int kHeight = 2;
constexpr std::size_t kRowBytes = kWidth * 3;

// Uncompressed true colour, 24 bits per pixel, bottom row stored first.
constexpr unsigned char kHeader[18] = {0, 0, 2, 0,      0, 0,       0, 0,  0,
                                       0, 0, 0, kWidth, 0, kHeight, 0, 24, 0};
// Blue, green, red, as TGA stores them: the bottom row, then the top row.
constexpr unsigned char kStored[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
// Red, green, blue, bottom row first.
constexpr unsigned char kDecoded[] = {3,  2,  1,  6,  5,  4,  9,  8,  7,
                                      12, 11, 10, 15, 14, 13, 18, 17, 16};

int fail(const char* what) {
  std::fprintf(stderr, "image consumer: %s\n", what);
  return 1;
}

bool writePicture(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const bool written = std::fwrite(kHeader, 1, sizeof kHeader, file) == sizeof kHeader &&
                       std::fwrite(kStored, 1, sizeof kStored, file) == sizeof kStored;
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: image_consumer FILE.tga");
  if (!writePicture(argv[1])) return fail("cannot write the picture");
  const ImageReader reader = chooseImageReader(argv[1]);
  if (reader != &loadTGA) return fail("the name did not choose the TGA reader");
  if (chooseImageReader("picture.bmp") != &loadBMP) return fail("no BMP reader for a .bmp name");
  if (chooseImageReader("picture.pcx") != &loadPCX) return fail("no PCX reader for a .pcx name");

  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int components = 0;
  if (!reader(argv[1], &pixels, &width, &height, &components)) return fail("the file was refused");
  bool same = width == kWidth && height == kHeight && components == 3 &&
              std::memcmp(pixels, kDecoded, sizeof kDecoded) == 0;
  // After a flip the top row comes first.
  same = same && flipRows(pixels, kRowBytes, kHeight) &&
         std::memcmp(pixels, kDecoded + kRowBytes, kRowBytes) == 0;
  std::free(pixels);
  return same ? 0 : fail("the decoded picture differs from the one written");
}
