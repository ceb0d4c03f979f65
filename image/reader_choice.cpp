#include <cstring>

#include "image/image_readers.h"

namespace {

struct ReaderChoice {
  char suffix[4];
  ImageReader reader;
};

// Walked in order; the first suffix that matches picks the reader.
constexpr ReaderChoice kReaders[] = {
    {"bmp", &loadBMP},
    {"pcx", &loadPCX},
    {"tga", &loadTGA},
};

char toLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

ImageReader chooseImageReader(const char* name) {
  const std::size_t length = name ? std::strlen(name) : 0;
  if (length < 3) return nullptr;
  const char* ending = name + length - 3;
  for (const ReaderChoice& choice : kReaders) {
    if (toLower(ending[0]) == choice.suffix[0] && toLower(ending[1]) == choice.suffix[1] &&
        toLower(ending[2]) == choice.suffix[2]) {
      return choice.reader;
    }
  }
  return nullptr;
}
