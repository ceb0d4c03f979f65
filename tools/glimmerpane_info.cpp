// glimmerpane-info [--header] FILE...
//
// Tells what the image readers make of each file, one line per file, in the order given:
//
//   FILE: TGA 256 x 256, 4 components        decoded by the reader its name chose
//   FILE: refused by the TGA reader          after the reader's own "[ERROR] ..." line, if any
//   FILE: cannot be opened
//   FILE: no reader for this file name ending
//
// With --header the files are probed instead of decoded: the header alone (and a palette the
// component count depends on) gives the same line, and only the pixel data goes unchecked.
// Exit status: 0 when every file loads, 1 when any does not, 2 when no file is named.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/image_readers.h"

namespace {

constexpr int kAllLoaded = 0;
constexpr int kSomeRefused = 1;
constexpr int kUsageError = 2;

// The readers are chosen by the last three characters of the name, so those characters, in
// capitals, name the reader that was chosen.
std::string readerName(const char* path) {
  std::string ending(path + std::strlen(path) - 3);
  for (char& c : ending) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return ending;
}

// Readers fail silently on a file they cannot open; saying so here tells that apart from a
// refusal of the contents.
bool canOpen(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// Decodes the whole file, or only probes its header.
bool readShape(const char* path, ImageReader reader, bool headerOnly, int* width, int* height,
               int* components) {
  if (headerOnly) return probeImage(path, width, height, components) == 1;
  unsigned char* pixels = nullptr;
  if (!reader(path, &pixels, width, height, components)) return false;
  std::free(pixels);
  return true;
}

bool describeFile(const char* path, bool headerOnly) {
  const ImageReader reader = chooseImageReader(path);
  if (!reader) {
    std::printf("%s: no reader for this file name ending\n", path);
    return false;
  }
  const std::string name = readerName(path);
  if (!canOpen(path)) {
    std::printf("%s: cannot be opened\n", path);
    return false;
  }
  int width = 0;
  int height = 0;
  int components = 0;
  if (!readShape(path, reader, headerOnly, &width, &height, &components)) {
    std::printf("%s: refused by the %s reader\n", path, name.c_str());
    return false;
  }
  std::printf("%s: %s %d x %d, %d component%s\n", path, name.c_str(), width, height, components,
              components == 1 ? "" : "s");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool headerOnly = argc > 1 && std::strcmp(argv[1], "--header") == 0;
  const int first = headerOnly ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: glimmerpane-info [--header] FILE...\n");
    return kUsageError;
  }
  bool allLoaded = true;
  for (int i = first; i < argc; ++i) allLoaded &= describeFile(argv[i], headerOnly);
  return allLoaded ? kAllLoaded : kSomeRefused;
}
