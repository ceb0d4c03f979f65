// SPDX-License-Identifier: MIT
// glimmerpane-batch-bench: loads a list of photograph-like files as textures with loadTextures
// and with a loop of loadTexture, and alone decodes them and alone uploads them, and prints the
// times, the ratios against the targets and the heap a batch holds, as markdown. Needs a display
// (scripts/run-batch-bench.sh starts a virtual X server) and takes the CPUs it is given, so pin it
// with taskset to measure a given number of cores.
//
//   glimmerpane-batch-bench [--workers 0,1,2,4] [--rounds N] [--files N] [--size N]
//                           [--pages fresh|kept] [--compress] [--dir DIR]
//
// --workers lists the caps to measure (0: the machine's thread count); --compress also measures
// uploads compressed by the driver; --dir writes the files into DIR and leaves them there.
// --pages fresh (the default) has every block of 1 MiB or more mapped from the kernel and given
// back when freed, so that every decoded image and every texture the driver stores starts on
// fresh pages, as at a program's start-up, for the loops and the batches alike. --pages kept
// leaves the allocator's own thresholds: after the first round the calling thread's heap keeps
// its pages, while the heaps of the workers' threads still give theirs back.
#include <GL/freeglut.h>
#include <malloc.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/batch_files.h"
#include "bench/heap_meter.h"
#include "image/image_batch.h"
#include "image/image_readers.h"
#include "texture/texture_manager.h"

namespace {

using glimmerpane::bench::heapInUse;

struct Options {
  std::vector<unsigned> workers = {0, 1, 2, 4};
  int rounds = 5;
  std::size_t files = 64;
  int size = 1024;
  bool compress = false;
  bool freshPages = true;
  std::string dir;
};

struct Decoded {
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int components = 0;
};

std::vector<unsigned> parseList(const char* text) {
  std::vector<unsigned> values;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(p, &end, 10);
    if (end == p || value > 1024) return {};
    values.push_back(static_cast<unsigned>(value));
    p = *end == ',' ? end + 1 : end;
  }
  return values;
}

bool parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--compress") {
      options->compress = true;
      continue;
    }
    if (i + 1 == argc) return false;
    const char* value = argv[++i];
    if (option == "--workers") {
      options->workers = parseList(value);
      if (options->workers.empty()) return false;
    } else if (option == "--rounds") {
      options->rounds = std::atoi(value);
      if (options->rounds <= 0) return false;
    } else if (option == "--files") {
      options->files = std::strtoul(value, nullptr, 10);
      if (options->files == 0) return false;
    } else if (option == "--size") {
      options->size = std::atoi(value);
      if (options->size <= 0 || options->size > 4096) return false;
    } else if (option == "--pages") {
      if (std::strcmp(value, "fresh") != 0 && std::strcmp(value, "kept") != 0) return false;
      options->freshPages = std::strcmp(value, "fresh") == 0;
    } else if (option == "--dir") {
      options->dir = value;
    } else {
      return false;
    }
  }
  return true;
}

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  glFinish();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of `rounds` runs of each of `works`, which take turns in every round so that they
// meet the same state of the machine; `reset` runs before each, outside the timing.
std::vector<double> bestOfEach(int rounds, const std::vector<std::function<void()>>& works,
                               const std::function<void()>& reset) {
  std::vector<double> best(works.size(), 0);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < works.size(); ++i) {
      reset();
      const double seconds = secondsOf(works[i]);
      if (round == 0 || seconds < best[i]) best[i] = seconds;
    }
  }
  reset();
  return best;
}

Decoded decode(const char* path) {
  Decoded image;
  const ImageReader reader = chooseImageReader(path);
  if (!reader || !reader(path, &image.pixels, &image.width, &image.height, &image.components)) {
    image = Decoded{};
  }
  return image;
}

GLenum formatOf(int components) {
  return components == 4 ? GL_RGBA : components == 3 ? GL_RGB : GL_ALPHA;
}

// The two sums the batch is measured against.
struct Parts {
  double decodeAlone = 0;  // one thread, each image freed before the next is decoded
  double uploadAlone = 0;  // the decoded images, uploaded one after another
};

void freeAll(std::vector<Decoded>& images) {
  for (const Decoded& image : images) std::free(image.pixels);
  images.clear();
}

Parts measureParts(const std::vector<const char*>& names, int rounds, bool compress) {
  Parts parts;
  parts.decodeAlone = bestOfEach(rounds, {[&] {
                                   for (const char* name : names) std::free(decode(name).pixels);
                                 }},
                                 [] {})[0];
  std::vector<Decoded> decoded;
  for (const char* name : names) decoded.push_back(decode(name));
  std::vector<GLuint> ids;
  parts.uploadAlone =
      bestOfEach(rounds, {[&] {
                   for (const Decoded& image : decoded) {
                     ids.push_back(createTexture(formatOf(image.components), image.pixels,
                                                 image.width, image.height, compress));
                   }
                 }},
                 [&] {
                   if (!ids.empty()) glDeleteTextures(static_cast<GLsizei>(ids.size()), ids.data());
                   ids.clear();
                 })[0];
  freeAll(decoded);
  return parts;
}

// A batch and what it replaces, timed in the same rounds.
struct Pair {
  double oneByOne = 0;
  double batch = 0;
};

Pair measureTextures(const std::vector<const char*>& names, int rounds, bool compress) {
  std::vector<GLuint> ids(names.size());
  const std::vector<double> best =
      bestOfEach(rounds,
                 {[&] {
                    for (const char* name : names) loadTexture(name, compress);
                  },
                  [&] { loadTextures(names.data(), names.size(), compress, ids.data()); }},
                 &releaseAllTextures);
  return {best[0], best[1]};
}

// Decoding one by one and keeping every image, as loadImages delivers them.
Pair measureImages(const std::vector<const char*>& names, int rounds) {
  std::vector<Decoded> decoded;
  std::vector<LoadedImage> images(names.size());
  const std::vector<double> best =
      bestOfEach(rounds,
                 {[&] {
                    for (const char* name : names) decoded.push_back(decode(name));
                  },
                  [&] { loadImages(names.data(), names.size(), images.data()); }},
                 [&] {
                   freeAll(decoded);
                   for (LoadedImage& image : images) std::free(image.pixels);
                   images.assign(names.size(), LoadedImage{});
                 });
  return {best[0], best[1]};
}

struct HeapUse {
  double batchMiB = 0;     // allocated on the workers: decoded images and input blocks
  double slackMiB = 0;     // the alignment slack of the workers' blocks, never touched
  double wholeMiB = 0;     // the whole process's peak, the driver's textures included
  double retainedMiB = 0;  // what stays after the batch: the driver's textures and the registry
  bool valid = true;
};

double toMiB(std::int64_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

HeapUse measureHeap(const std::vector<const char*>& names, bool compress) {
  releaseAllTextures();
  std::vector<GLuint> ids(names.size());
  const std::int64_t before = heapInUse();
  glimmerpane::bench::resetHeapPeak();
  glimmerpane::bench::startOtherThreadsPeak();
  loadTextures(names.data(), names.size(), compress, ids.data());
  glimmerpane::bench::stopOtherThreadsPeak();
  HeapUse use;
  use.batchMiB = toMiB(glimmerpane::bench::otherThreadsPeak());
  use.slackMiB = toMiB(glimmerpane::bench::otherThreadsSlackPeak());
  use.wholeMiB = toMiB(glimmerpane::bench::heapPeak() - before);
  use.retainedMiB = toMiB(heapInUse() - before);
  use.valid = !glimmerpane::bench::blocksOverflowed();
  releaseAllTextures();
  return use;
}

int allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

const char* verdict(bool met) {
  return met ? "met" : "NOT met";
}

void reportParts(const Options& options, const Parts& parts) {
  std::printf(
      "%zu photograph-like files of %d x %d (run-length TGA 24/32, BMP 24/32, PCX 3/4 "
      "planes, in turn); %d CPUs allowed; %s pages; best of %d rounds.\n\n",
      options.files, options.size, options.size, allowedCpus(),
      options.freshPages ? "fresh" : "kept", options.rounds);
  std::printf("| one thread, one by one | ms |\n|---|---:|\n");
  std::printf("| decode alone | %.1f |\n| upload alone | %.1f |\n\n", parts.decodeAlone * 1e3,
              parts.uploadAlone * 1e3);
}

struct Row {
  const char* measure;
  double value;
  const char* unit;
  const char* target;  // null for none
  double limit;
  bool met;
};

void printRow(const Row& row) {
  std::printf("| %s | %.*f%s |", row.measure, row.unit[0] == 'x' ? 2 : 1, row.value, row.unit);
  if (row.target) {
    std::printf(" %s %.*f%s | %s |\n", row.target, row.unit[0] == 'x' ? 2 : 1, row.limit, row.unit,
                verdict(row.met));
  } else {
    std::printf(" | |\n");
  }
}

// The targets, set for 4 workers: the batch within 1.25 x the larger of the uploads and the
// decodes spread over the workers, and at least 1.4 x faster than the loop; loadImages at least
// 3 x faster than decoding one by one. For every batch with workers: its heap on them within one
// decoded image more than the workers plus 1 MiB per worker, counting what the blocks hold less
// the alignment slack of those on a huge-page boundary, which is never touched and shown apart.
// One worker decodes on the calling thread, where its heap cannot be told from the driver's.
void reportWorkers(unsigned cap, const Parts& parts, const Pair& textures, const Pair& images,
                   const HeapUse& heap, int size) {
  const unsigned workers = cap == 0 ? getLoadWorkers() : cap;
  const bool targeted = workers == 4;
  const double bound = 1.25 * std::max(parts.uploadAlone, parts.decodeAlone / workers);
  const double heapBound = (workers + 1.0) * toMiB(std::int64_t{size} * size * 4) + workers;
  const double loopRatio = textures.oneByOne / textures.batch;
  const double imageRatio = images.oneByOne / images.batch;
  std::printf("%u worker%s%s:\n\n", workers, workers == 1 ? "" : "s",
              cap == 0 ? " (the machine's thread count)" : "");
  std::printf("| measure | value | target | |\n|---|---:|---:|---|\n");
  printRow({"loop of loadTexture", textures.oneByOne * 1e3, " ms", nullptr, 0, false});
  printRow({"loadTextures", textures.batch * 1e3, " ms", targeted ? "<=" : nullptr, bound * 1e3,
            textures.batch <= bound});
  printRow(
      {"loop / loadTextures", loopRatio, "x", targeted ? ">=" : nullptr, 1.4, loopRatio >= 1.4});
  printRow(
      {"decode one by one, keeping every image", images.oneByOne * 1e3, " ms", nullptr, 0, false});
  printRow({"loadImages", images.batch * 1e3, " ms", nullptr, 0, false});
  printRow({"one by one / loadImages", imageRatio, "x", targeted ? ">=" : nullptr, 3.0,
            imageRatio >= 3.0});
  if (workers > 1) {
    printRow({heap.valid ? "loadTextures heap on the workers" : "heap on the workers (overflowed)",
              heap.batchMiB, " MiB", "<=", heapBound, heap.valid && heap.batchMiB <= heapBound});
    printRow({"alignment slack of their blocks, apart", heap.slackMiB, " MiB", nullptr, 0, false});
  }
  std::printf("| whole heap peak / kept after | %.1f / %.1f MiB | | |\n\n", heap.wholeMiB,
              heap.retainedMiB);
}

void reportCompressed(const Options& options, const std::vector<const char*>& names) {
  const Parts parts = measureParts(names, options.rounds, true);
  std::printf("Compressed by the driver (no target):\n\n| measure | ms |\n|---|---:|\n");
  std::printf("| upload alone | %.1f |\n", parts.uploadAlone * 1e3);
  for (const unsigned cap : options.workers) {
    setLoadWorkers(cap);
    const Pair textures = measureTextures(names, options.rounds, true);
    std::printf("| loop of loadTexture / loadTextures, %u workers | %.1f / %.1f |\n",
                getLoadWorkers(), textures.oneByOne * 1e3, textures.batch * 1e3);
  }
  std::printf("\n");
}

std::vector<std::string> prepareFiles(const Options& options, std::string* madeDir) {
  std::string dir = options.dir;
  if (dir.empty()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "glimmerpane-batch-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    dir = *madeDir = pattern;
  }
  std::filesystem::create_directories(dir);
  return glimmerpane::bench::writeBatchFiles(dir, options.files, options.size);
}

}  // namespace

int main(int argc, char** argv) {
  glimmerpane::bench::markMainThread();
  Options options;
  glutInit(&argc, argv);
  if (!parseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: glimmerpane-batch-bench [--workers 0,1,2,4] [--rounds N] [--files N] "
                 "[--size N] [--pages fresh|kept] [--compress] [--dir DIR]\n");
    return 2;
  }
  if (options.freshPages) mallopt(M_MMAP_THRESHOLD, 1 << 20);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
  glutInitWindowSize(64, 64);
  glutCreateWindow("batch benchmark");
  glutHideWindow();

  std::string madeDir;
  const std::vector<std::string> paths = prepareFiles(options, &madeDir);
  if (paths.empty()) {
    std::fprintf(stderr, "cannot write the benchmark's files\n");
    return 1;
  }
  std::vector<const char*> names;
  for (const std::string& path : paths) names.push_back(path.c_str());

  const Parts parts = measureParts(names, options.rounds, false);
  reportParts(options, parts);
  for (const unsigned cap : options.workers) {
    setLoadWorkers(cap);
    const Pair textures = measureTextures(names, options.rounds, false);
    const Pair images = measureImages(names, options.rounds);
    const HeapUse heap = measureHeap(names, false);
    reportWorkers(cap, parts, textures, images, heap, options.size);
  }
  if (options.compress) reportCompressed(options, names);
  if (!madeDir.empty()) std::filesystem::remove_all(madeDir);
  return 0;
}
