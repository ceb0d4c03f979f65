// SPDX-License-Identifier: MIT
#include "image/image_batch.h"

#include <atomic>
#include <new>
#include <vector>

#include "image/cpu_count.h"
#include "image/decode_pipeline.h"

namespace {

// Turns a list of file names into decoded pictures in the caller's slots. Names without a reader
// are dropped first; the rest become jobs, decoded on the calling thread alone or alongside
// workers, and each result is counted and stored in its own slot. The cap is the only state kept
// between calls.
std::atomic<unsigned> workerCap{0};

using glimmerpane::DecodedImage;

LoadedImage handOver(DecodedImage&& decoded) {
  LoadedImage image;
  image.width = decoded.shape.width;
  image.height = decoded.shape.height;
  image.components = decoded.shape.components;
  // Releasing gives up ownership, so the caller must free the buffer.
  image.pixels = decoded.pixels.release();
  return image;
}

void decodeInto(const char* const* fileNames, std::size_t count, LoadedImage* images,
                std::size_t* loaded) {
  // Slots without a reader are failed already; each of the others is one decode.
  std::vector<std::size_t> slotOfJob;
  // Parallel to slotOfJob: for names a.tga, null, b.bmp the slots are 0 and 2, so job 1 fills
  // images[2].
  std::vector<ImageReader> readerOfJob;
  for (std::size_t i = 0; i < count; ++i) {
    if (const ImageReader reader = chooseImageReader(fileNames[i])) {
      slotOfJob.push_back(i);
      readerOfJob.push_back(reader);
    }
  }
  const auto decode = [&](std::size_t job) {
    return glimmerpane::batch::decodeFile(readerOfJob[job], fileNames[slotOfJob[job]]);
  };
  const auto accept = [&](std::size_t job, DecodedImage&& decoded) {
    // Tested before handOver, which empties decoded.pixels.
    if (decoded.pixels) ++*loaded;
    images[slotOfJob[job]] = handOver(std::move(decoded));
  };
  const unsigned workers = glimmerpane::batch::workersFor(getLoadWorkers(), slotOfJob.size());
  if (workers <= 1) {
    for (std::size_t job = 0; job < slotOfJob.size(); ++job) accept(job, decode(job));
  } else {
    glimmerpane::batch::decodeAlongsideWorkers<DecodedImage>(slotOfJob.size(), workers, decode,
                                                             accept);
  }
}

}  // namespace

void setLoadWorkers(unsigned count) {
  workerCap.store(count, std::memory_order_relaxed);
}

unsigned getLoadWorkers() {
  const unsigned cap = workerCap.load(std::memory_order_relaxed);
  // Uses the one value loaded above, so a concurrent reset to 0 cannot be returned.
  return cap != 0 ? cap : glimmerpane::usableCpuCount();
}

std::size_t loadImages(const char* const* fileNames, std::size_t count, LoadedImage* images) {
  if (!images) return 0;
  // Cleared before the fileNames check, so every early exit leaves failed slots rather than stale
  // pointers.
  for (std::size_t i = 0; i < count; ++i) images[i] = LoadedImage{};
  if (!fileNames) return 0;
  std::size_t loaded = 0;
  try {
    decodeInto(fileNames, count, images, &loaded);
  } catch (const std::bad_alloc&) {
    // Only the bookkeeping allocates on this thread, and all of it before the first decode
    // starts: the slots not yet reached stay failed.
  }
  return loaded;
}
