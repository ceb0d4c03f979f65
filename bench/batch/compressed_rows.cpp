// SPDX-License-Identifier: MIT
#include "bench/batch/compressed_rows.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "bench/batch/stb_dxt_blocks.h"
#include "image/block_compression.h"
#include "image/image_batch.h"
#include "image/image_readers.h"
#include "image/mip_levels.h"
#include "texture/texture_manager.h"

namespace glimmerpane::bench {
namespace {

// One file's blocks, every level back to back, as a worker leaves them for the uploader.
struct EncodedFile {
  // Allocated with malloc and freed by loadWithStb after the upload; null marks a file that gave
  // no blocks.
  unsigned char* blocks = nullptr;
  int width = 0;
  int height = 0;
  int components = 0;
  int levels = 0;
};

// Sums the levels one by one, since each is rounded up to whole 4 x 4 blocks. An 8 x 8 RGB picture
// with 4 levels takes 32 + 8 + 8 + 8 = 56 bytes, as the 2 x 2 and 1 x 1 levels still fill a block
// each.
std::size_t chainBlockBytes(int width, int height, int components, int levels) {
  std::size_t total = 0;
  for (int level = 0; level < levels; ++level) {
    total += compressedBytes(mip::levelExtent(width, level), mip::levelExtent(height, level),
                             components);
  }
  return total;
}

// Decodes with our reader, filters the levels as the library does, and encodes them with stb_dxt;
// a file that is not RGB or RGBA is left empty.
EncodedFile encodeFile(const char* path, StbQuality quality, bool mipmaps) {
  EncodedFile file;
  unsigned char* pixels = nullptr;
  const ImageReader reader = chooseImageReader(path);
  if (!reader || !reader(path, &pixels, &file.width, &file.height, &file.components) ||
      (file.components != 3 && file.components != 4)) {
    // A picture that was read but has another number of components still owns its pixels here. The
    // fresh EncodedFile also drops the sizes already filled in.
    std::free(pixels);
    return EncodedFile{};
  }
  file.levels = mipmaps ? mip::levelCount(file.width, file.height) : 1;
  unsigned char* chain = nullptr;
  // `chain` holds level 1 and below, while level 0 stays in `pixels`; with a single level it stays
  // null and is never read.
  if (file.levels > 1) {
    chain = static_cast<unsigned char*>(
        std::malloc(mip::chainBytes(file.width, file.height, file.components)));
    mip::buildChain(pixels, file.width, file.height, file.components, chain);
  }
  file.blocks = static_cast<unsigned char*>(
      std::malloc(chainBlockBytes(file.width, file.height, file.components, file.levels)));
  unsigned char* out = file.blocks;
  const unsigned char* level = pixels;
  for (int index = 0; index < file.levels; ++index) {
    const int width = mip::levelExtent(file.width, index);
    const int height = mip::levelExtent(file.height, index);
    compressWithStb(level, width, height, file.components, quality, out);
    out += compressedBytes(width, height, file.components);
    // Level 1 starts a different buffer, so the step after level 0 jumps to `chain`, and later
    // steps move on by the level just encoded. For an 8 x 8 RGB picture, level 2 lies 4 * 4 * 3 =
    // 48 bytes into `chain`.
    level = index == 0
                ? chain
                : level + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                              static_cast<std::size_t>(file.components);
  }
  std::free(chain);
  std::free(pixels);
  return file;
}

GLuint uploadBlocks(const EncodedFile& file) {
  // Id 0 stands for a file without blocks, so the ids stay in step with the names.
  if (!file.blocks) return 0;
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // GL's default minifying filter needs mipmaps, so a texture with one level would be incomplete
  // and not sampled unless this is set to GL_LINEAR.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  file.levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  const GLenum format =
      file.components == 4 ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
  const unsigned char* blocks = file.blocks;
  for (int level = 0; level < file.levels; ++level) {
    const int width = mip::levelExtent(file.width, level);
    const int height = mip::levelExtent(file.height, level);
    // Must be the same size that encodeFile stepped by: GL rejects a level whose byte count does
    // not fit its format and extent, and `blocks` would drift off the next level.
    const std::size_t bytes = compressedBytes(width, height, file.components);
    glCompressedTexImage2D(GL_TEXTURE_2D, level, format, width, height, 0,
                           static_cast<GLsizei>(bytes), blocks);
    blocks += bytes;
  }
  return id;
}

// stb_dxt on getLoadWorkers() threads that take the files in turn, the calling thread uploading
// each file's blocks in order as soon as they are ready, as loadTextures does with ours.
void loadWithStb(const std::vector<const char*>& names, StbQuality quality, bool mipmaps,
                 std::vector<GLuint>* ids) {
  // `mutex` guards `files` and `ready`; `next` is atomic and needs no lock.
  std::vector<EncodedFile> files(names.size());
  std::vector<char> ready(names.size(), 0);
  std::mutex mutex;
  std::condition_variable done;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // Each fetch hands an index to one worker only. With 3 files and 2 workers, they take 0 and 1,
    // whoever is done first takes 2, and both stop on drawing 3 and 4.
    for (std::size_t i = next++; i < names.size(); i = next++) {
      EncodedFile file = encodeFile(names[i], quality, mipmaps);
      // Taken only after encoding, so the workers encode in parallel and hold the lock just for
      // the handover.
      const std::lock_guard<std::mutex> lock(mutex);
      files[i] = file;
      ready[i] = 1;
      // One notification is enough because only the calling thread waits. If it is waiting for an
      // earlier file, its condition fails and it sleeps again.
      done.notify_one();
    }
  };
  std::vector<std::thread> workers;
  // At least one worker must run, or the wait below would never end.
  const unsigned count = getLoadWorkers() == 0 ? 1 : getLoadWorkers();
  for (unsigned i = 0; i < count; ++i) workers.emplace_back(work);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EncodedFile file;
    {
      std::unique_lock<std::mutex> lock(mutex);
      // The condition is tested before sleeping, so a file finished before this point is not
      // missed.
      done.wait(lock, [&] { return ready[i] != 0; });
      file = files[i];
    }
    // Outside the lock, so an upload does not hold up workers handing over their files. GL calls
    // stay on this thread, where the context is current.
    ids->push_back(uploadBlocks(file));
    // GL has copied the blocks by the time the upload call returns.
    std::free(file.blocks);
  }
  // The workers use this function's locals by reference, so they must end before it returns.
  for (std::thread& worker : workers) worker.join();
}

// The five ways of loading `names` with mipmaps or without, each named as the table names it.
std::vector<NamedTime> compressedLoads(const std::vector<const char*>& names, bool mipmaps,
                                       std::vector<GLuint>* ids, std::vector<GLuint>* stbIds) {
  const TextureOptions driver{TextureCompression::kDriver, mipmaps};
  const TextureOptions library{TextureCompression::kLibrary, mipmaps};
  const std::string suffix = mipmaps ? ", mipmaps" : "";
  const auto loop = [&names, driver, mipmaps] {
    for (const char* name : names) {
      // The mipmap setting travels only in TextureOptions, so the flag form is timed just without
      // mipmaps.
      if (mipmaps) {
        loadTexture(name, driver);
      } else {
        loadTexture(name, true);
      }
    }
  };
  return {
      {mipmaps ? "loop of loadTexture, kDriver" + suffix : "loop of loadTexture(name, true)",
       {},
       loop},
      {"loadTextures, kDriver" + suffix,
       {},
       [&names, driver, ids] { loadTextures(names.data(), names.size(), driver, ids->data()); }},
      {"stb_dxt on the workers" + suffix,
       {},
       [&names, mipmaps, stbIds] { loadWithStb(names, StbQuality::kNormal, mipmaps, stbIds); }},
      {"stb_dxt HQ on the workers" + suffix,
       {},
       [&names, mipmaps, stbIds] { loadWithStb(names, StbQuality::kHigh, mipmaps, stbIds); }},
      {"loadTextures, kLibrary" + suffix,
       {},
       [&names, library, ids] { loadTextures(names.data(), names.size(), library, ids->data()); }},
  };
}

}  // namespace

// Every load with mipmaps and without takes its turn in each round, so that the cost of the
// levels compares times that met the same state of the machine.
std::vector<NamedTime> measureCompressedLoads(const std::vector<const char*>& names, int rounds) {
  // `ids` has its full size from the start because loadTextures writes through its data pointer,
  // whereas `stbIds` grows by one for each upload.
  std::vector<GLuint> ids(names.size());
  std::vector<GLuint> stbIds;
  std::vector<NamedTime> loads = compressedLoads(names, false, &ids, &stbIds);
  for (NamedTime& load : compressedLoads(names, true, &ids, &stbIds)) {
    loads.push_back(std::move(load));
  }
  std::vector<std::function<void()>> works;
  for (const NamedTime& load : loads) works.push_back(load.work);
  const std::vector<Timed> timed = bestOfEach(rounds, works, [&] {
    releaseAllTextures();
    // These textures were made with plain GL calls, so they are deleted here by id. Clearing the
    // list keeps the next reset from deleting the same ids again.
    if (!stbIds.empty()) glDeleteTextures(static_cast<GLsizei>(stbIds.size()), stbIds.data());
    stbIds.clear();
  });
  // `works` was filled in the order of `loads`, so equal indexes belong together: 0 to 4 without
  // mipmaps, 5 to 9 with them.
  for (std::size_t i = 0; i < loads.size(); ++i) loads[i].value = timed[i];
  return loads;
}

}  // namespace glimmerpane::bench
