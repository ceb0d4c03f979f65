// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstddef>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "image/decode_pipeline.h"
#include "image/image_batch.h"
#include "image/image_readers.h"
#include "texture/texture_manager.h"
#include "texture/texture_record.h"

namespace {

using glimmerpane::DecodedImage;

constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();

// How a slot of the list is served: finished at once (a null name, a registry hit, a name with no
// reader), by its own decode, or by the decode of an earlier slot with the same name.
enum class SlotRole { kNull, kHit, kUnsupported, kDecode, kRepeat };

struct SlotPlan {
  SlotRole role = SlotRole::kNull;
  std::size_t job = 0;               // the decode serving the slot (kDecode, kRepeat)
  std::size_t nextRepeat = kNoSlot;  // the next slot repeating this one's name
  TextureInfo* hitEntry = nullptr;   // kHit
};

// Files named in a list, each read by the reader its name chooses. One name is one file, so two
// slots of one name hold the same input.
struct FileList {
  const char* const* fileNames;
  bool everyVariant;  // read through loadImage, whatever the names end in

  const char* name(std::size_t slot) const { return fileNames ? fileNames[slot] : nullptr; }
  bool hasReader(std::size_t slot) const {
    return everyVariant || chooseImageReader(name(slot)) != nullptr;
  }
  bool sameInput(std::size_t, std::size_t) const { return true; }
  DecodedImage decode(std::size_t slot) const {
    const char* path = name(slot);
    if (!everyVariant) return glimmerpane::batch::decodeFile(chooseImageReader(path), path);
    return glimmerpane::batch::decodeWith(
        [path](unsigned char** pixels, int* width, int* height, int* components) {
          return loadImage(path, pixels, width, height, components);
        });
  }
};

// Images in memory, each read by the memory reader its name chooses. Two slots of one name may
// hold different bytes.
struct MemoryList {
  const MemoryImage* images;
  bool everyVariant;  // read through loadImageFromMemory, whatever the names end in

  const char* name(std::size_t slot) const { return images ? images[slot].name : nullptr; }
  bool hasReader(std::size_t slot) const {
    return everyVariant || chooseMemoryImageReader(name(slot)) != nullptr;
  }
  bool sameInput(std::size_t a, std::size_t b) const {
    return images[a].data == images[b].data && images[a].size == images[b].size;
  }
  DecodedImage decode(std::size_t slot) const {
    const MemoryImage& image = images[slot];
    if (!everyVariant) {
      return glimmerpane::batch::decodeMemory(chooseMemoryImageReader(image.name), image.data,
                                              image.size, image.name);
    }
    return glimmerpane::batch::decodeWith(
        [&image](unsigned char** pixels, int* width, int* height, int* components) {
          return loadImageFromMemory(image.data, image.size, image.name, pixels, width, height,
                                     components);
        });
  }
};

template <typename Source>
class TextureBatch {
 public:
  TextureBatch(const Source& source, std::size_t count, const LoadMode& mode, GLuint* textures,
               LoadProgress progress, void* user)
      : source_(source),
        count_(count),
        mode_(mode),
        textures_(textures),
        progress_(progress),
        user_(user) {}

  // Decides every slot's role before anything is decoded, looking names up in the registry as
  // it is now: only this batch changes it until the call returns.
  void plan() {
    slots_.resize(count_);
    std::unordered_map<std::string_view, std::size_t> lastSlotOfName;
    for (std::size_t i = 0; i < count_; ++i) {
      SlotPlan& slot = slots_[i];
      const char* name = source_.name(i);
      if (!name) continue;
      const auto hit = textureRegistry.find(name);
      if (hit != textureRegistry.end()) {
        slot.role = SlotRole::kHit;
        slot.hitEntry = &hit->second;
      } else if (!source_.hasReader(i)) {
        slot.role = SlotRole::kUnsupported;
      } else if (const auto seen = lastSlotOfName.find(name); seen != lastSlotOfName.end()) {
        slot.role = SlotRole::kRepeat;
        slot.job = slots_[seen->second].job;
        slots_[seen->second].nextRepeat = i;
        seen->second = i;
      } else {
        slot.role = SlotRole::kDecode;
        slot.job = slotOfJob_.size();
        slotOfJob_.push_back(i);
        lastSlotOfName.emplace(name, i);
      }
    }
    entryOfJob_.assign(slotOfJob_.size(), nullptr);
  }

  // The calling thread serves the slots in list order, decoding each input itself, as the loop
  // of loadTexture would.
  void runInOrder() {
    for (std::size_t i = 0; i < count_; ++i) {
      const SlotPlan& slot = slots_[i];
      if (slot.role == SlotRole::kDecode) {
        learnContext();
        record(slot.job, prepare(i));
        finish(i, idOf(entryOfJob_[slot.job]));
      } else if (slot.role == SlotRole::kRepeat) {
        if (!entryOfJob_[slot.job]) learnContext();
        finishRepeat(i, nullptr);
      } else {
        finishAtOnce(i);
      }
    }
  }

  // Workers decode and prepare while the calling thread uploads each image as it arrives. The
  // slots that need no decode are finished first, so the loading bar moves before the first
  // decode ends.
  void runOnWorkers(unsigned workers) {
    for (std::size_t i = 0; i < count_; ++i) {
      const SlotRole role = slots_[i].role;
      if (role != SlotRole::kDecode && role != SlotRole::kRepeat) finishAtOnce(i);
    }
    learnContext();
    mode_.onWorkers = true;
    std::vector<std::size_t> deferred;
    const auto decode = [this](std::size_t job) { return prepare(slotOfJob_[job]); };
    const auto accept = [this, &deferred](std::size_t job, PreparedTexture&& prepared) {
      record(job, std::move(prepared));
      std::size_t slot = slotOfJob_[job];
      finish(slot, idOf(entryOfJob_[job]));
      // Once one repeat waits, the later ones wait behind it: it may yet make the entry.
      bool waiting = false;
      for (slot = slots_[slot].nextRepeat; slot != kNoSlot; slot = slots_[slot].nextRepeat) {
        if (waiting) {
          deferred.push_back(slot);
        } else {
          waiting = !finishRepeat(slot, &deferred);
        }
      }
    };
    glimmerpane::batch::decodeOnWorkers<PreparedTexture>(slotOfJob_.size(), workers, decode,
                                                         accept);
    // In list order, so that the first of them to decode is the one recorded, as in the loop.
    std::sort(deferred.begin(), deferred.end());
    for (const std::size_t slot : deferred) finishRepeat(slot, nullptr);
  }

  std::size_t jobCount() const { return slotOfJob_.size(); }

  std::size_t made() const { return made_; }

 private:
  static GLuint idOf(const TextureInfo* entry) { return entry ? entry->id : 0; }

  // What the context takes, asked where the loop of loadTexture would ask it (before each decode
  // and each repeat that is no hit), so that one worker makes the loop's calls; with more
  // workers once, before they start.
  void learnContext() {
    if (mode_.withOptions) mode_.context = queryContextFacts();
  }

  // Decodes the slot's input and prepares its texture; safe on any thread. Memory running out
  // fails the slot alone, whichever thread prepares it.
  PreparedTexture prepare(std::size_t slot) const {
    try {
      return prepareTexture(source_.decode(slot), mode_);
    } catch (const std::bad_alloc&) {
      return PreparedTexture{};
    }
  }

  // A failed decode records nothing, so its name is tried again by a later call.
  void record(std::size_t job, PreparedTexture&& prepared) {
    entryOfJob_[job] = recordPreparedTexture(source_.name(slotOfJob_[job]), prepared, mode_);
  }

  // A repeated name is a registry hit once an earlier slot of that name made its entry. Until
  // then the loop of loadTexture would decode it again: that gives the same failure for the same
  // input, but other bytes under the name (from memory) are decoded in their own right, on this
  // thread, now or, when `deferred` is given, once the workers are done. Returns false when the
  // slot was deferred.
  bool finishRepeat(std::size_t i, std::vector<std::size_t>* deferred) {
    const std::size_t job = slots_[i].job;
    if (TextureInfo* entry = entryOfJob_[job]) {
      ++entry->refCount;
      finish(i, entry->id);
    } else if (source_.sameInput(slotOfJob_[job], i)) {
      finish(i, 0);
    } else if (deferred) {
      deferred->push_back(i);
      return false;
    } else {
      entryOfJob_[job] = recordPreparedTexture(source_.name(i), prepare(i), mode_);
      finish(i, idOf(entryOfJob_[job]));
    }
    return true;
  }

  void finishAtOnce(std::size_t i) {
    const SlotPlan& slot = slots_[i];
    GLuint id = 0;
    if (slot.role == SlotRole::kHit) {
      ++slot.hitEntry->refCount;
      id = slot.hitEntry->id;
    } else if (slot.role == SlotRole::kUnsupported) {
      std::cerr << "Unsupported image format\n";
    }
    finish(i, id);
  }

  void finish(std::size_t i, GLuint id) {
    textures_[i] = id;
    if (id != 0) ++made_;
    ++done_;
    if (progress_) progress_(done_, count_, user_);
  }

  const Source& source_;
  const std::size_t count_;
  LoadMode mode_;
  GLuint* const textures_;
  const LoadProgress progress_;
  void* const user_;
  std::vector<SlotPlan> slots_;
  std::vector<std::size_t> slotOfJob_;
  std::vector<TextureInfo*> entryOfJob_;  // null until the job's texture is recorded
  std::size_t made_ = 0;
  std::size_t done_ = 0;
};

template <typename Source>
std::size_t loadBatch(const Source& source, std::size_t count, const LoadMode& mode,
                      GLuint* textures, LoadProgress progress, void* user) {
  if (!textures) return 0;
  for (std::size_t i = 0; i < count; ++i) textures[i] = 0;
  TextureBatch<Source> batch(source, count, mode, textures, progress, user);
  try {
    batch.plan();
    const unsigned workers = glimmerpane::batch::workersFor(getLoadWorkers(), batch.jobCount());
    if (workers <= 1) {
      batch.runInOrder();
    } else {
      batch.runOnWorkers(workers);
    }
  } catch (const std::bad_alloc&) {
    // The slots not finished when memory ran out keep texture 0; what was recorded stays.
  }
  return batch.made();
}

}  // namespace

std::size_t loadTextures(const char* const* fileNames, std::size_t count, bool compress,
                         GLuint* textures) {
  return loadTextures(fileNames, count, compress, textures, nullptr, nullptr);
}

std::size_t loadTextures(const char* const* fileNames, std::size_t count, bool compress,
                         GLuint* textures, LoadProgress progress, void* user) {
  return loadBatch(FileList{fileNames, false}, count, LoadMode::ofFlag(compress), textures,
                   progress, user);
}

std::size_t loadTextures(const char* const* fileNames, std::size_t count,
                         const TextureOptions& options, GLuint* textures) {
  return loadTextures(fileNames, count, options, textures, nullptr, nullptr);
}

std::size_t loadTextures(const char* const* fileNames, std::size_t count,
                         const TextureOptions& options, GLuint* textures, LoadProgress progress,
                         void* user) {
  return loadBatch(FileList{fileNames, options.everyVariant}, count, LoadMode::ofOptions(options),
                   textures, progress, user);
}

std::size_t loadTexturesFromMemory(const MemoryImage* images, std::size_t count, bool compress,
                                   GLuint* textures) {
  return loadTexturesFromMemory(images, count, compress, textures, nullptr, nullptr);
}

std::size_t loadTexturesFromMemory(const MemoryImage* images, std::size_t count, bool compress,
                                   GLuint* textures, LoadProgress progress, void* user) {
  return loadBatch(MemoryList{images, false}, count, LoadMode::ofFlag(compress), textures, progress,
                   user);
}

std::size_t loadTexturesFromMemory(const MemoryImage* images, std::size_t count,
                                   const TextureOptions& options, GLuint* textures) {
  return loadTexturesFromMemory(images, count, options, textures, nullptr, nullptr);
}

std::size_t loadTexturesFromMemory(const MemoryImage* images, std::size_t count,
                                   const TextureOptions& options, GLuint* textures,
                                   LoadProgress progress, void* user) {
  return loadBatch(MemoryList{images, options.everyVariant}, count, LoadMode::ofOptions(options),
                   textures, progress, user);
}
