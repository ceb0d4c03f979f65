// SPDX-License-Identifier: MIT
// libFuzzer target for the probe by content. For every input it checks the probe's contract
// from memory, and from a file of the same bytes; that the probe by name of the chosen format
// describes an accepted input alike where a load by content reads it as that reader does, and
// that the BMP probe by name, which refuses the variants only a load by content reads, describes
// every BMP it accepts alike; that loadImage, and the reader of that format where it reads the
// input as a load by content does, deliver what the probe said; and that components
// asked for are reported as asked, change nothing else, and the row order asked for nothing.
// Pictures too large to decode within the run's limits are probed only.
#include <cstdlib>
#include <cstring>

#include "fuzz/converted_pixels.h"
#include "fuzz/memory_file.h"
#include "image/image_readers.h"

namespace {

using glimmerpane::fuzz::abortWith;
using glimmerpane::fuzz::nameFor;
using glimmerpane::fuzz::readAsByName;

void checkContract(int status, const ImageInfo& info) {
  if (status == 0) {
    if (*imageFailureReason() == '\0') abortWith("a failed probe left no failure reason");
    return;
  }
  if (status != 1) abortWith("the probe returned neither 0 nor 1");
  if (*imageFailureReason() != '\0') abortWith("a successful probe left a failure reason");
  if (info.format == ImageFormat::kNone || info.width <= 0 || info.height <= 0 ||
      info.components < 1 || info.components > 4) {
    abortWith("a successful probe described no picture");
  }
  if (std::memchr(info.variant, '\0', sizeof info.variant) == nullptr || info.variant[0] == '\0') {
    abortWith("a successful probe described no variant");
  }
}

bool sameInfo(const ImageInfo& a, const ImageInfo& b) {
  return a.format == b.format && a.width == b.width && a.height == b.height &&
         a.components == b.components && std::strcmp(a.variant, b.variant) == 0;
}

// Returns whether the probe by name accepts the input.
bool expectNameProbeAgrees(const std::uint8_t* data, std::size_t size, const ImageInfo& info) {
  int width = 0, height = 0, components = 0;
  if (probeImageFromMemory(data, size, nameFor(info.format, "fuzz"), &width, &height,
                           &components) != 1) {
    if (info.format != ImageFormat::kBmp) {
      abortWith("the probe by name of the chosen format refuses what the probe by content reads");
    }
    return false;
  }
  if (width != info.width || height != info.height || components != info.components) {
    abortWith("the probe by name of the chosen format describes the input otherwise");
  }
  return true;
}

void expectDelivered(int status, int width, int height, int components, const ImageInfo& info,
                     const char* message) {
  if (status == 1 &&
      (width != info.width || height != info.height || components != info.components)) {
    abortWith(message);
  }
}

void expectLoadAgrees(const std::uint8_t* data, std::size_t size, const ImageInfo& info,
                      bool byNameToo) {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0, components = 0;
  int status = loadImageFromMemory(data, size, "fuzz", &pixels, &width, &height, &components);
  std::free(pixels);
  expectDelivered(status, width, height, components, info,
                  "loadImage delivered other than the probe described");
  if (!byNameToo) return;
  const MemoryImageReader reader = chooseMemoryImageReader(nameFor(info.format, "fuzz"));
  pixels = nullptr;
  status = reader(data, size, "fuzz", &pixels, &width, &height, &components);
  std::free(pixels);
  expectDelivered(status, width, height, components, info,
                  "the reader delivered other than the probe described");
}

// Asking for no more components than the file holds can only make the picture smaller, so it
// is never refused where asking for none is accepted; asking for more may pass the size limit.
void expectComponentsAsAsked(const std::uint8_t* data, std::size_t size, int plainStatus,
                             const ImageInfo& plain) {
  for (int asked = 1; asked <= 4; ++asked) {
    ImageOptions options;
    options.components = asked;
    ImageInfo info;
    const int status = probeImageContentFromMemory(data, size, "fuzz", options, &info);
    checkContract(status, info);
    if (status == 1 && info.components != asked) {
      abortWith("components asked for were not reported as asked");
    }
    if (plainStatus == 1 && asked <= plain.components && status != 1) {
      abortWith("fewer components asked for were refused");
    }
    if (status == 1 && plainStatus == 1 &&
        (info.format != plain.format || info.width != plain.width || info.height != plain.height ||
         std::strcmp(info.variant, plain.variant) != 0)) {
      abortWith("components asked for changed more than the component count");
    }
    options.topRowFirst = true;
    ImageInfo topFirst;
    if (probeImageContentFromMemory(data, size, "fuzz", options, &topFirst) != status ||
        (status == 1 && !sameInfo(topFirst, info))) {
      abortWith("the row order asked for changed what the probe reports");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const glimmerpane::fuzz::MemoryFile input;
  ImageInfo memory;
  const int status = probeImageContentFromMemory(data, size, "fuzz", ImageOptions(), &memory);
  checkContract(status, memory);

  input.rewrite(data, size);
  ImageInfo file;
  if (probeImageContent(input.path(), ImageOptions(), &file) != status || !sameInfo(file, memory)) {
    abortWith("file and memory input were probed differently");
  }
  if (status == 1) {
    const bool nameProbeHeld =
        memory.format == ImageFormat::kBmp || readAsByName(data, size, memory.format);
    const bool byName = nameProbeHeld && expectNameProbeAgrees(data, size, memory);
    if (!glimmerpane::fuzz::tooLargeToDecodeHere(memory)) {
      expectLoadAgrees(data, size, memory, byName);
    }
  }
  expectComponentsAsAsked(data, size, status, memory);
  return 0;
}
