// SPDX-License-Identifier: MIT
#include "image/image_batch.h"

#include <atomic>
#include <new>
#include <vector>

#include "image/cpu_count.h"
#include "image/decode_pipeline.h"

namespace {

std::atomic<unsigned> workerCap{0};

using glimmerpane::DecodedImage;

LoadedImage handOver(DecodedImage&& decoded) {
  LoadedImage image;
  image.width = decoded.shape.width;
  image.height = decoded.shape.height;
  image.components = decoded.shape.components;
  image.pixels = decoded.pixels.release();
  return image;
}

// Decodes the slots `slotOfJob` lists, `decodeSlot(slot)` each, on the calling thread and
// workers; the other slots stay failed.
template <typename DecodeSlot>
void decodeSlots(const std::vector<std::size_t>& slotOfJob, const DecodeSlot& decodeSlot,
                 LoadedImage* images, std::size_t* loaded) {
  const auto decode = [&](std::size_t job) { return decodeSlot(slotOfJob[job]); };
  const auto accept = [&](std::size_t job, DecodedImage&& decoded) {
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

void decodeInto(const char* const* fileNames, std::size_t count, LoadedImage* images,
                std::size_t* loaded) {
  // Slots without a reader are failed already; each of the others is one decode.
  std::vector<std::size_t> slotOfJob;
  std::vector<ImageReader> readerOfSlot(count, nullptr);
  for (std::size_t i = 0; i < count; ++i) {
    if ((readerOfSlot[i] = chooseImageReader(fileNames[i])) != nullptr) slotOfJob.push_back(i);
  }
  decodeSlots(
      slotOfJob,
      [&](std::size_t slot) {
        return glimmerpane::batch::decodeFile(readerOfSlot[slot], fileNames[slot]);
      },
      images, loaded);
}

// Fills the outputs for `count` slots as the batch calls promise: every slot failed first, and
// nothing decoded when the calls' arrays are null. `decode` runs only when both are there.
template <typename Source, typename Decode>
std::size_t loadEverySlot(const Source* sources, std::size_t count, LoadedImage* images,
                          const Decode& decode) {
  if (!images) return 0;
  for (std::size_t i = 0; i < count; ++i) images[i] = LoadedImage{};
  if (!sources) return 0;
  std::size_t loaded = 0;
  try {
    decode(&loaded);
  } catch (const std::bad_alloc&) {
    // Only the bookkeeping allocates on this thread, and all of it before the first decode
    // starts: the slots not yet reached stay failed.
  }
  return loaded;
}

}  // namespace

void setLoadWorkers(unsigned count) {
  workerCap.store(count, std::memory_order_relaxed);
}

unsigned getLoadWorkers() {
  const unsigned cap = workerCap.load(std::memory_order_relaxed);
  return cap != 0 ? cap : glimmerpane::usableCpuCount();
}

std::size_t loadImages(const char* const* fileNames, std::size_t count, LoadedImage* images) {
  return loadEverySlot(fileNames, count, images,
                       [&](std::size_t* loaded) { decodeInto(fileNames, count, images, loaded); });
}

std::size_t loadImages(const char* const* fileNames, std::size_t count, const ImageOptions& options,
                       LoadedImage* images) {
  return loadEverySlot(fileNames, count, images, [&](std::size_t* loaded) {
    std::vector<std::size_t> slotOfJob;
    for (std::size_t i = 0; i < count; ++i) {
      if (fileNames[i]) slotOfJob.push_back(i);
    }
    decodeSlots(
        slotOfJob,
        [&](std::size_t slot) {
          return glimmerpane::batch::decodeWith([&](unsigned char** p, int* w, int* h, int* c) {
            return loadImage(fileNames[slot], p, w, h, c, options);
          });
        },
        images, loaded);
  });
}

std::size_t loadImagesFromMemory(const MemoryImage* images, std::size_t count,
                                 const ImageOptions& options, LoadedImage* results) {
  return loadEverySlot(images, count, results, [&](std::size_t* loaded) {
    std::vector<std::size_t> slotOfJob(count);
    for (std::size_t i = 0; i < count; ++i) slotOfJob[i] = i;
    decodeSlots(
        slotOfJob,
        [&](std::size_t slot) {
          const MemoryImage& image = images[slot];
          return glimmerpane::batch::decodeWith([&](unsigned char** p, int* w, int* h, int* c) {
            return loadImageFromMemory(image.data, image.size, image.name, p, w, h, c, options);
          });
        },
        results, loaded);
  });
}
