// glimmerpane-batch-bench: loads a list of photograph-like files as textures with loadTextures
// and with a loop of loadTexture, and alone decodes them and alone uploads them, and prints the
// times, the ratios against the targets and the heap a batch holds, as markdown. Needs a display
// (scripts/run-batch-bench.sh starts a virtual X server) and takes the CPUs it is given, so pin it
// with taskset to measure a given number of cores.
//
//   glimmerpane-batch-bench [--workers 0,1,2,4] [--rounds N] [--files N] [--size N]
//                           [--compress] [--dir DIR]
//
// --workers lists the caps to measure (0: the machine's thread count); --compress also measures
// uploads compressed by the driver; --dir writes the files into DIR and leaves them there.
#include <GL/freeglut.h>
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
#include "bench/batch_heap.h"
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

// The best of `rounds` runs of `work`, with `reset` run before each outside the timing.
double bestSeconds(int rounds, const std::function<void()>& work,
                   const std::function<void()>& reset) {
  double best = 0;
  for (int round = 0; round < rounds; ++round) {
    reset();
    const double seconds = secondsOf(work);
    if (round == 0 || seconds < best) best = seconds;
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

struct Timings {
  double decodeAlone = 0;    // each image freed before the next is decoded
  double decodeKeeping = 0;  // every image kept, as loadImages delivers them
  double uploadAlone = 0;
  double loop = 0;
};

void freeAll(std::vector<Decoded>& images) {
  for (const Decoded& image : images) std::free(image.pixels);
  images.clear();
}

Timings measureOneByOne(const std::vector<const char*>& names, int rounds, bool compress) {
  Timings t;
  t.decodeAlone = bestSeconds(
      rounds,
      [&] {
        for (const char* name : names) std::free(decode(name).pixels);
      },
      [] {});
  std::vector<Decoded> decoded;
  t.decodeKeeping = bestSeconds(
      rounds,
      [&] {
        for (const char* name : names) decoded.push_back(decode(name));
      },
      [&] { freeAll(decoded); });
  for (const char* name : names) decoded.push_back(decode(name));
  std::vector<GLuint> ids;
  t.uploadAlone = bestSeconds(
      rounds,
      [&] {
        for (const Decoded& image : decoded) {
          ids.push_back(createTexture(formatOf(image.components), image.pixels, image.width,
                                      image.height, compress));
        }
      },
      [&] {
        if (!ids.empty()) glDeleteTextures(static_cast<GLsizei>(ids.size()), ids.data());
        ids.clear();
      });
  freeAll(decoded);
  t.loop = bestSeconds(
      rounds,
      [&] {
        for (const char* name : names) loadTexture(name, compress);
      },
      &releaseAllTextures);
  return t;
}

double measureBatch(const std::vector<const char*>& names, int rounds, bool compress) {
  std::vector<GLuint> ids(names.size());
  return bestSeconds(
      rounds, [&] { loadTextures(names.data(), names.size(), compress, ids.data()); },
      &releaseAllTextures);
}

double measureLoadImages(const std::vector<const char*>& names, int rounds) {
  std::vector<LoadedImage> images(names.size());
  return bestSeconds(
      rounds, [&] { loadImages(names.data(), names.size(), images.data()); },
      [&] {
        for (LoadedImage& image : images) std::free(image.pixels);
        images.assign(names.size(), LoadedImage{});
      });
}

struct HeapUse {
  double batchMiB = 0;     // allocated on the workers: decoded images and input blocks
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
  glimmerpane::bench::startHeapPeaks();
  loadTextures(names.data(), names.size(), compress, ids.data());
  glimmerpane::bench::stopHeapPeaks();
  HeapUse use;
  use.batchMiB = toMiB(glimmerpane::bench::otherThreadsPeak());
  use.wholeMiB = toMiB(glimmerpane::bench::heapPeak() - before);
  use.retainedMiB = toMiB(heapInUse() - before);
  use.valid = !glimmerpane::bench::otherThreadsOverflowed();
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

void reportOneByOne(const Options& options, const Timings& plain) {
  std::printf(
      "%zu photograph-like files of %d x %d (run-length TGA 24/32, BMP 24/32, PCX 3/4 "
      "planes, in turn); %d CPUs allowed; best of %d rounds; ms.\n\n",
      options.files, options.size, options.size, allowedCpus(), options.rounds);
  std::printf("| one by one, one thread | ms |\n|---|---:|\n");
  std::printf("| decode alone, each image freed before the next | %.1f |\n",
              plain.decodeAlone * 1e3);
  std::printf("| decode alone, every image kept | %.1f |\n", plain.decodeKeeping * 1e3);
  std::printf("| upload alone | %.1f |\n| loop of loadTexture | %.1f |\n\n",
              plain.uploadAlone * 1e3, plain.loop * 1e3);
}

// The targets: the batch within 1.25 x the larger of the uploads and the decodes spread over the
// workers, at least 1.4 x the loop; loadImages at least 3 x decoding one by one and keeping every
// image, as it does; a batch's heap within one decoded image more than the workers plus 1 MiB per
// worker. One worker decodes on the calling thread, where its heap cannot be told from the
// driver's.
void reportWorkers(unsigned cap, const Timings& plain, double batch, double images,
                   const HeapUse& heap, int size) {
  const unsigned workers = cap == 0 ? getLoadWorkers() : cap;
  const double bound = 1.25 * std::max(plain.uploadAlone, plain.decodeAlone / workers);
  const double heapBound = (workers + 1.0) * toMiB(std::int64_t{size} * size * 4) + workers;
  std::printf("%u workers%s:\n\n", workers, cap == 0 ? " (the machine's thread count)" : "");
  std::printf("| measure | value | target | |\n|---|---:|---:|---|\n");
  std::printf("| loadTextures wall time, ms | %.1f | <= %.1f | %s |\n", batch * 1e3, bound * 1e3,
              verdict(batch <= bound));
  std::printf("| loop of loadTexture / loadTextures | %.2fx | >= 1.40x | %s |\n",
              plain.loop / batch, verdict(plain.loop / batch >= 1.4));
  std::printf("| loadImages wall time, ms | %.1f | | |\n", images * 1e3);
  std::printf("| decode alone, every image kept / loadImages | %.2fx | >= 3.00x | %s |\n",
              plain.decodeKeeping / images, verdict(plain.decodeKeeping / images >= 3));
  if (workers > 1) {
    std::printf("| batch heap on the workers, MiB | %.1f%s | <= %.1f | %s |\n", heap.batchMiB,
                heap.valid ? "" : " (overflowed)", heapBound,
                verdict(heap.valid && heap.batchMiB <= heapBound));
  }
  std::printf("| whole heap peak / kept after, MiB | %.1f / %.1f | | |\n\n", heap.wholeMiB,
              heap.retainedMiB);
}

void reportCompressed(const Options& options, const std::vector<const char*>& names) {
  const Timings compressed = measureOneByOne(names, options.rounds, true);
  std::printf("Compressed by the driver (no target):\n\n| measure | ms |\n|---|---:|\n");
  std::printf("| upload alone | %.1f |\n| loop of loadTexture | %.1f |\n",
              compressed.uploadAlone * 1e3, compressed.loop * 1e3);
  for (const unsigned cap : options.workers) {
    setLoadWorkers(cap);
    std::printf("| loadTextures, %u workers | %.1f |\n", getLoadWorkers(),
                measureBatch(names, options.rounds, true) * 1e3);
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
                 "[--size N] [--compress] [--dir DIR]\n");
    return 2;
  }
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

  const Timings plain = measureOneByOne(names, options.rounds, false);
  reportOneByOne(options, plain);
  for (const unsigned cap : options.workers) {
    setLoadWorkers(cap);
    const double batch = measureBatch(names, options.rounds, false);
    const double images = measureLoadImages(names, options.rounds);
    const HeapUse heap = measureHeap(names, false);
    reportWorkers(cap, plain, batch, images, heap, options.size);
  }
  if (options.compress) reportCompressed(options, names);
  if (!madeDir.empty()) std::filesystem::remove_all(madeDir);
  return 0;
}
