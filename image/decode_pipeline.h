// SPDX-License-Identifier: MIT
// Decoding on worker threads for the batch loaders (loadImages here, loadTextures in the texture
// library), with every result handed to the calling thread as soon as it is ready. Written
// entirely in this header, so that the texture library builds it in and needs nothing of the
// image library beyond its public calls. Internal to the libraries; not installed.
#ifndef GLIMMERPANE_IMAGE_DECODE_PIPELINE_H
#define GLIMMERPANE_IMAGE_DECODE_PIPELINE_H

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "image/image_readers.h"
#include "image/pixel_output.h"

namespace glimmerpane::batch {

// Runs `read`, a call of a reader with its four output pointers, and keeps what it hands over.
template <typename Read>
DecodedImage decodeWith(const Read& read) {
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int components = 0;
  DecodedImage image;
  if (read(&pixels, &width, &height, &components)) {
    image.pixels.reset(pixels);
    image.shape.setSize(width, height);
    image.shape.components = components;
  }
  return image;
}

inline DecodedImage decodeFile(ImageReader reader, const char* path) {
  return decodeWith([&](unsigned char** pixels, int* width, int* height, int* components) {
    return reader(path, pixels, width, height, components);
  });
}

inline DecodedImage decodeMemory(MemoryImageReader reader, const void* data, std::size_t size,
                                 const char* name) {
  return decodeWith([&](unsigned char** pixels, int* width, int* height, int* components) {
    return reader(data, size, name, pixels, width, height, components);
  });
}

// How many workers to start for `jobs` decodes: never more than there are jobs.
inline unsigned workersFor(unsigned cap, std::size_t jobs) {
  return static_cast<unsigned>(std::min<std::size_t>(cap, jobs));
}

// The jobs, the finished results and the slots between the workers and the calling thread. A
// worker takes a slot before it starts a decode and the calling thread gives it back once it is
// done with the result, so at most `slots` decoded results exist at any moment, however long the
// list: with one slot more than there are workers, every worker can decode while the calling
// thread handles one result. Results have their place reserved before any worker starts, so a
// worker never allocates to hand one over.
template <typename Result>
class DecodeQueue {
 public:
  DecodeQueue(std::size_t jobCount, std::size_t slots)
      : jobCount_(jobCount), freeSlots_(slots), results_(jobCount), readyOrder_(jobCount) {}

  // Worker side: waits for a free slot and takes the next job; false when none is left or the
  // queue is stopping.
  bool claim(std::size_t* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    slotFreed_.wait(lock, [this] { return stopping_ || nextJob_ == jobCount_ || freeSlots_ > 0; });
    if (stopping_ || nextJob_ == jobCount_) return false;
    --freeSlots_;
    *job = nextJob_++;
    return true;
  }

  void finish(std::size_t job, Result&& result) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      results_[job].emplace(std::move(result));
      readyOrder_[readyCount_++] = job;
    }
    resultReady_.notify_one();
  }

  // Calling thread, when it decodes too: takes the next job unless a finished result is waiting
  // for it or no slot is free.
  bool claimWhenIdle(std::size_t* job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || nextJob_ == jobCount_ || freeSlots_ == 0 || takenCount_ < readyCount_) {
      return false;
    }
    --freeSlots_;
    *job = nextJob_++;
    return true;
  }

  // Calling thread: waits for the next finished job and moves its result out.
  std::size_t take(Result* result) {
    std::unique_lock<std::mutex> lock(mutex_);
    resultReady_.wait(lock, [this] { return takenCount_ < readyCount_; });
    const std::size_t job = readyOrder_[takenCount_++];
    *result = std::move(*results_[job]);
    results_[job].reset();
    return job;
  }

  void releaseSlot() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++freeSlots_;
    }
    slotFreed_.notify_one();
  }

  void stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    slotFreed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable slotFreed_;
  std::condition_variable resultReady_;
  const std::size_t jobCount_;
  std::size_t freeSlots_;
  std::size_t nextJob_ = 0;
  std::size_t readyCount_ = 0;
  std::size_t takenCount_ = 0;
  bool stopping_ = false;
  std::vector<std::optional<Result>> results_;
  std::vector<std::size_t> readyOrder_;
};

// A decode that throws (an allocation failure, say) fails its own job and nothing else.
template <typename Result, typename Decode>
Result decodeGuarded(const Decode& decode, std::size_t job) noexcept {
  try {
    return decode(job);
  } catch (...) {
    return Result{};
  }
}

// The started workers, stopped and joined on every way out of the calling function, so that an
// exception on the calling thread never leaves a worker running.
template <typename Result>
class Workers {
 public:
  explicit Workers(DecodeQueue<Result>& queue) : queue_(queue) {}
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    queue_.stop();
    for (std::thread& thread : threads_) thread.join();
  }

  // Starts up to `count` workers running `decode`; a thread the system refuses is simply not
  // started. Returns how many run.
  template <typename Decode>
  std::size_t start(unsigned count, const Decode& decode) {
    DecodeQueue<Result>& queue = queue_;
    for (unsigned i = 0; i < count; ++i) {
      try {
        threads_.emplace_back([&queue, &decode] {
          std::size_t job = 0;
          while (queue.claim(&job)) queue.finish(job, decodeGuarded<Result>(decode, job));
        });
      } catch (...) {
        break;
      }
    }
    return threads_.size();
  }

 private:
  DecodeQueue<Result>& queue_;
  std::vector<std::thread> threads_;
};

// Runs `decode(job)` for every job in [0, jobCount) on up to `workers` threads and calls
// `accept(job, std::move(result))` on the calling thread for each, in the order the decodes
// finish. Each result is destroyed before its slot is given back. When no worker can be started
// the calling thread decodes the jobs itself, in order. `decode` must be safe to run on several
// threads at once; a Result{} stands for a failed decode.
template <typename Result, typename Decode, typename Accept>
void decodeOnWorkers(std::size_t jobCount, unsigned workers, const Decode& decode,
                     const Accept& accept) {
  DecodeQueue<Result> queue(jobCount, std::size_t{workers} + 1);
  Workers<Result> started(queue);
  if (started.start(workers, decode) == 0) {
    for (std::size_t job = 0; job < jobCount; ++job) {
      accept(job, decodeGuarded<Result>(decode, job));
    }
    return;
  }
  for (std::size_t handled = 0; handled < jobCount; ++handled) {
    {
      Result result;
      const std::size_t job = queue.take(&result);
      accept(job, std::move(result));
    }
    queue.releaseSlot();
  }
}

// Like decodeOnWorkers, with the calling thread as one of the `threads` decoding threads: it
// starts threads - 1 workers and decodes a job itself whenever no finished result waits for it.
// For callers that keep every result anyway (loadImages), so no slot limit holds the workers
// back while the calling thread is busy with a decode of its own. When no worker can be started
// the calling thread decodes the jobs itself, in order.
template <typename Result, typename Decode, typename Accept>
void decodeAlongsideWorkers(std::size_t jobCount, unsigned threads, const Decode& decode,
                            const Accept& accept) {
  DecodeQueue<Result> queue(jobCount, jobCount);
  Workers<Result> started(queue);
  started.start(threads - 1, decode);
  for (std::size_t handled = 0; handled < jobCount; ++handled) {
    {
      std::size_t job = 0;
      if (queue.claimWhenIdle(&job)) {
        accept(job, decodeGuarded<Result>(decode, job));
      } else {
        Result result;
        job = queue.take(&result);
        accept(job, std::move(result));
      }
    }
    queue.releaseSlot();
  }
}

}  // namespace glimmerpane::batch

#endif
