// SPDX-License-Identifier: MIT
// libFuzzer target for loadImage and loadImageFromMemory. Each input is loaded in the component
// count and row order its length picks, from memory with every kernel set the processor runs
// and from a file of the same bytes, which must all agree; the probe by content with the same
// options must describe what the load delivers, or refuse as it refuses; and where the input
// is read as its reader by name reads it, loadImage's pixels are that reader's, converted.
// Sanitizers report the rest.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/converted_pixels.h"
#include "fuzz/memory_file.h"
#include "image/kernel_choice.h"
#include "image/reader_runner.h"

namespace {

using glimmerpane::fuzz::abortWith;
using glimmerpane::fuzz::matchesConverted;
using glimmerpane::fuzz::nameFor;
using glimmerpane::fuzz::PixelRows;
using glimmerpane::fuzz::readAsByName;

volatile unsigned deliveredSum = 0;

bool probesTooLargeToDecodeHere(const std::uint8_t* data, std::size_t size,
                                const ImageOptions& options) {
  ImageInfo info;
  if (probeImageContentFromMemory(data, size, "fuzz", options, &info) != 1) return false;
  return glimmerpane::fuzz::tooLargeToDecodeHere(info);
}

struct Loaded {
  int status = 0;
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int components = 0;

  ~Loaded() { std::free(pixels); }

  std::size_t bytes() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(components);
  }

  // Checks the contract of one call and reads every delivered byte, so that AddressSanitizer
  // reports a buffer shorter than it claims right here.
  void check(const ImageOptions& options) const {
    if (status == 0) {
      if (pixels != nullptr) abortWith("a refusal handed over a buffer");
      if (*imageFailureReason() == '\0') abortWith("a refusal left no failure reason");
      return;
    }
    if (status != 1) abortWith("loadImage returned neither 0 nor 1");
    if (*imageFailureReason() != '\0') abortWith("a success left a failure reason");
    if (pixels == nullptr || width <= 0 || height <= 0 || components < 1 || components > 4 ||
        (options.components != 0 && components != options.components)) {
      abortWith("a success delivered no whole picture of the components asked for");
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < bytes(); ++i) sum += pixels[i];
    deliveredSum = sum;
  }
};

void expectSame(const Loaded& first, const Loaded& second, const char* what) {
  if (first.status != second.status) abortWith(what);
  if (first.status != 1) return;
  if (first.width != second.width || first.height != second.height ||
      first.components != second.components ||
      std::memcmp(first.pixels, second.pixels, first.bytes()) != 0) {
    abortWith(what);
  }
}

void loadFromMemory(const std::uint8_t* data, std::size_t size, const ImageOptions& options,
                    Loaded* loaded) {
  loaded->status = loadImageFromMemory(data, size, "fuzz", &loaded->pixels, &loaded->width,
                                       &loaded->height, &loaded->components, options);
  loaded->check(options);
}

void expectSameWithEveryKernelSet(const std::uint8_t* data, std::size_t size,
                                  const ImageOptions& options, const Loaded& best) {
  using glimmerpane::KernelSet;
  constexpr KernelSet kLowerSets[] = {KernelSet::kSsse3, KernelSet::kSse2, KernelSet::kPortable};
  for (const KernelSet set : kLowerSets) {
    if (set >= glimmerpane::processorKernelSet()) continue;
    glimmerpane::limitKernels(set);
    Loaded lower;
    loadFromMemory(data, size, options, &lower);
    glimmerpane::limitKernels(KernelSet::kAvx2);
    expectSame(best, lower, "two kernel sets delivered different results");
  }
}

void expectProbeAgrees(const std::uint8_t* data, std::size_t size, const ImageOptions& options,
                       const Loaded& loaded, const std::string& reason) {
  ImageInfo info;
  const int status = probeImageContentFromMemory(data, size, "fuzz", options, &info);
  if (loaded.status == 1 &&
      (status != 1 || info.width != loaded.width || info.height != loaded.height ||
       info.components != loaded.components)) {
    abortWith("the probe by content did not describe what loadImage delivered");
  }
  if (status == 0 && (loaded.status != 0 || reason != imageFailureReason())) {
    abortWith("the probe by content refused otherwise than loadImage");
  }
}

PixelRows rowsOf(const Loaded& image) {
  return {image.pixels, static_cast<std::size_t>(image.width),
          static_cast<std::size_t>(image.height), static_cast<std::size_t>(image.components)};
}

// The reader by name of the format chosen delivers the same picture as stored; a load by content
// may refuse it only as too large for the components asked for, or for want of memory.
void expectReaderByNameAgrees(const std::uint8_t* data, std::size_t size,
                              const ImageOptions& options, const Loaded& loaded,
                              const std::string& reason) {
  ImageInfo info;
  probeImageContentFromMemory(data, size, "fuzz", ImageOptions(), &info);
  if (!readAsByName(data, size, info.format)) return;
  Loaded stored;
  stored.status = chooseMemoryImageReader(nameFor(info.format, "fuzz"))(
      data, size, "fuzz", &stored.pixels, &stored.width, &stored.height, &stored.components);
  if (stored.status != 1) {
    if (loaded.status == 1) abortWith("loadImage accepted what the reader by name refuses");
    return;
  }
  if (loaded.status != 1) {
    const bool tooLarge = reason.find("too large") != std::string::npos;
    const bool noMemory = reason.find("Not enough memory") != std::string::npos;
    if (!(tooLarge && options.components > stored.components) && !noMemory) {
      abortWith("loadImage refused what the reader by name reads");
    }
    return;
  }
  if (loaded.width != stored.width || loaded.height != stored.height ||
      !matchesConverted(rowsOf(stored), rowsOf(loaded), options.components, options.topRowFirst)) {
    abortWith("loadImage's pixels are not the reader by name's, converted");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ImageOptions options;
  options.components = static_cast<int>(size % 5);
  options.topRowFirst = (size / 5) % 2 == 1;
  Loaded memory;
  if (probesTooLargeToDecodeHere(data, size, options)) return 0;
  loadFromMemory(data, size, options, &memory);
  const std::string reason = imageFailureReason();

  static const glimmerpane::fuzz::MemoryFile input;
  input.rewrite(data, size);
  Loaded file;
  file.status =
      loadImage(input.path(), &file.pixels, &file.width, &file.height, &file.components, options);
  file.check(options);
  expectSame(memory, file, "file and memory input delivered different results");

  expectSameWithEveryKernelSet(data, size, options, memory);
  expectProbeAgrees(data, size, options, memory, reason);
  expectReaderByNameAgrees(data, size, options, memory, reason);
  return 0;
}
