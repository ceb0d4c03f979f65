// SPDX-License-Identifier: MIT
#include <cstring>

#include "image/image_readers.h"
#include "image/reader_messages.h"
#include "image/reader_runner.h"

namespace glimmerpane {
namespace {

// Picks a picture's reader from the last three characters of its name and probes pictures for
// their size and components. One constant table ties each suffix to its format's functions, and
// lookups return a pointer into it, or null when no row matches. Both probe functions look the
// format up first, record a reason and return 0 if that fails, and otherwise pass the format's
// probe to runProbe with a cursor over the input.
template <ProbeCore kProbe>
const char* probeAsStored(ByteCursor& in, ImageShape* shape) {
  return kProbe(in, DeliveredLayout(), shape);
}

// Walked in order; the first suffix that matches picks the format.
constexpr ReaderFormat kFormats[] = {
    {"bmp", ImageFormat::kBmp, &loadBMP, &loadBMPFromMemory, &probeAsStored<&probeBmp>, &decodeBmp,
     &probeBmp, &probeBmpContent, &decodeBmpContent},
    {"pcx", ImageFormat::kPcx, &loadPCX, &loadPCXFromMemory, &probeAsStored<&probePcx>, &decodePcx,
     &probePcx, &probePcxContent, &decodePcxContent},
    {"tga", ImageFormat::kTga, &loadTGA, &loadTGAFromMemory, &probeAsStored<&probeTga>, &decodeTga,
     &probeTga, &probeTgaContent, &decodeTgaContent},
};

// Not printed, as before: only the failure reason says it.
constexpr const char* kNoReaderMessage =
    "[ERROR] The file %s has no reader for its name (it must end in bmp, pcx or tga)\n";

// Changes ASCII capitals alone and so does not depend on the locale.
char toLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

const ReaderFormat* chooseFormatByName(const char* name) {
  const std::size_t length = name ? std::strlen(name) : 0;
  // A null name counts as empty; without this check, `ending` would point before the start of a
  // short name.
  if (length < 3) return nullptr;
  // No dot is required: "photo.BMP", "xbmp" and plain "bmp" all choose the bmp row.
  const char* ending = name + length - 3;
  for (const ReaderFormat& format : kFormats) {
    if (toLower(ending[0]) == format.suffix[0] && toLower(ending[1]) == format.suffix[1] &&
        toLower(ending[2]) == format.suffix[2]) {
      return &format;
    }
  }
  return nullptr;
}

const ReaderFormat* readerFormat(ImageFormat format) {
  for (const ReaderFormat& row : kFormats) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

}  // namespace glimmerpane

ImageReader chooseImageReader(const char* name) {
  const glimmerpane::ReaderFormat* format = glimmerpane::chooseFormatByName(name);
  return format ? format->reader : nullptr;
}

MemoryImageReader chooseMemoryImageReader(const char* name) {
  const glimmerpane::ReaderFormat* format = glimmerpane::chooseFormatByName(name);
  return format ? format->memoryReader : nullptr;
}

int probeImage(const char* path, int* width, int* height, int* components) {
  const glimmerpane::ReaderFormat* format = glimmerpane::chooseFormatByName(path);
  if (!format) {
    glimmerpane::recordFailureReason(glimmerpane::kNoReaderMessage, path);
    return 0;
  }
  return glimmerpane::withFileInput(path, [&](glimmerpane::ByteCursor& in) {
    return glimmerpane::runProbe(format->probe, in, path, width, height, components);
  });
}

int probeImageFromMemory(const void* data, std::size_t size, const char* name, int* width,
                         int* height, int* components) {
  const glimmerpane::ReaderFormat* format = glimmerpane::chooseFormatByName(name);
  // The name is judged first, so an unknown suffix is the reason recorded even when `data` is null
  // too.
  if (!format || !data) {
    glimmerpane::recordFailureReason(
        format ? glimmerpane::kNoDataMessage : glimmerpane::kNoReaderMessage, name);
    return 0;
  }
  glimmerpane::ByteCursor in(data, size);
  return glimmerpane::runProbe(format->probe, in, name, width, height, components);
}
