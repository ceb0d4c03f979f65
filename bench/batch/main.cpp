// SPDX-License-Identifier: MIT
// glimmerpane-batch-bench: loads a list of photograph-like files as textures with loadTextures
// and with a loop of loadTexture, decodes them with loadImages and one by one, and alone decodes
// and alone uploads them, on fresh and on kept pages (see bench/common/timing.h), and writes the
// times and the heap a batch holds as a tab-separated table (scripts/bench_report.py makes the
// report). Needs a display (scripts/run-batch-bench.sh starts a virtual X server) and takes the
// CPUs it is given, so pin it with taskset to measure a given number of cores.
//
//   glimmerpane-batch-bench [--workers 0,1,2,4] [--rounds N] [--files N] [--size N]
//                           [--pages fresh,kept] [--compress]
//                           [--parts plain,compressed,encoders,layouts]
//                           [--compressed-workers 4] [--compressed-rounds N] [--photos DIR]
//                           [--dir DIR] [--tsv FILE]
//
// --workers lists the caps to measure (0: the default count, none set); --compress has the driver
// compress the uploads; --parts picks the plain rows, the compressed textures' rows (the driver,
// stb_dxt and ours, with and without mipmaps, on fresh pages, for each cap of
// --compressed-workers, best of --compressed-rounds) and the one-core encoder table (the
// photograph-like picture and the TGA files in --photos, named label.rgb.tga and label.rgba.tga)
// and the upload layouts (one RGB picture in each layout the driver may take, and the
// uncompressed options path against the flag form for each cap of --compressed-workers);
// --dir writes the files into DIR and leaves them there; --tsv writes the table to FILE instead of
// standard output.
#include <GL/freeglut.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/batch/batch_files.h"
#include "bench/batch/batch_timing.h"
#include "bench/batch/compressed_rows.h"
#include "bench/batch/encoder_table.h"
#include "bench/batch/upload_layouts.h"
#include "bench/common/heap_meter.h"
#include "bench/common/timing.h"
#include "image/image_batch.h"
#include "image/image_readers.h"
#include "texture/texture_manager.h"

namespace {

using glimmerpane::bench::bestOfEach;
using glimmerpane::bench::heapInUse;
using glimmerpane::bench::PageMode;
using glimmerpane::bench::pageModeName;
using glimmerpane::bench::setPageMode;
using glimmerpane::bench::Timed;

struct Options {
  std::vector<unsigned> workers = {0, 1, 2, 4};
  std::vector<PageMode> pages = {PageMode::kFresh, PageMode::kKept};
  int rounds = 5;
  std::size_t files = 64;
  int size = 1024;
  bool compress = false;
  // What to measure: the plain rows (with the driver's compression under --compress), the rows of
  // compressed textures, and the one-core encoder table.
  bool plain = true;
  bool compressed = true;
  bool encoders = true;
  bool layouts = true;
  std::vector<unsigned> compressedWorkers = {4};
  int compressedRounds = 5;
  std::string photos;  // the encoder table's photographs, as TGA files
  std::string dir;
  std::string tsv;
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

std::vector<PageMode> parsePages(const std::string& text) {
  std::vector<PageMode> modes;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string name = text.substr(start, comma - start);
    if (name != "fresh" && name != "kept") return {};
    modes.push_back(name == "fresh" ? PageMode::kFresh : PageMode::kKept);
    start = comma + 1;
  }
  return modes;
}

bool parseParts(const std::string& text, Options* options) {
  options->plain = options->compressed = options->encoders = options->layouts = false;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string name = text.substr(start, comma - start);
    if (name == "plain") {
      options->plain = true;
    } else if (name == "compressed") {
      options->compressed = true;
    } else if (name == "encoders") {
      options->encoders = true;
    } else if (name == "layouts") {
      options->layouts = true;
    } else {
      return false;
    }
    start = comma + 1;
  }
  return true;
}

bool parseOption(const std::string& option, const char* value, Options* options) {
  if (option == "--parts") return parseParts(value, options);
  if (option == "--compressed-workers") {
    options->compressedWorkers = parseList(value);
    return !options->compressedWorkers.empty();
  }
  if (option == "--compressed-rounds") {
    options->compressedRounds = std::atoi(value);
    return options->compressedRounds > 0;
  }
  if (option == "--workers") {
    options->workers = parseList(value);
    return !options->workers.empty();
  }
  if (option == "--pages") {
    options->pages = parsePages(value);
    return !options->pages.empty();
  }
  if (option == "--rounds") {
    options->rounds = std::atoi(value);
    return options->rounds > 0;
  }
  if (option == "--files") {
    options->files = std::strtoul(value, nullptr, 10);
    return options->files > 0;
  }
  if (option == "--size") {
    options->size = std::atoi(value);
    return options->size > 0 && options->size <= 4096;
  }
  if (option == "--dir") {
    options->dir = value;
  } else if (option == "--photos") {
    options->photos = value;
  } else if (option == "--tsv") {
    options->tsv = value;
  } else {
    return false;
  }
  return true;
}

bool parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--compress") == 0) {
      options->compress = true;
    } else if (i + 1 == argc || !parseOption(argv[i], argv[i + 1], options)) {
      return false;
    } else {
      ++i;
    }
  }
  return true;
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
  Timed decodeAlone;  // one thread, each image freed before the next is decoded
  Timed uploadAlone;  // the decoded images, uploaded one after another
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
  Timed oneByOne;
  Timed batch;
};

Pair measureTextures(const std::vector<const char*>& names, int rounds, bool compress) {
  std::vector<GLuint> ids(names.size());
  const std::vector<Timed> timed =
      bestOfEach(rounds,
                 {[&] {
                    for (const char* name : names) loadTexture(name, compress);
                  },
                  [&] { loadTextures(names.data(), names.size(), compress, ids.data()); }},
                 &releaseAllTextures);
  return {timed[0], timed[1]};
}

// Decoding one by one and keeping every image, as loadImages delivers them.
Pair measureImages(const std::vector<const char*>& names, int rounds) {
  std::vector<Decoded> decoded;
  std::vector<LoadedImage> images(names.size());
  const std::vector<Timed> timed =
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
  return {timed[0], timed[1]};
}

// The default worker count against a cap of 4, both batch loaders, all four taking turns in every
// round: where the default is 4 the two are the same work, and only turns let the machine's slow
// spells fall on both alike. Rows of {default, 4} for loadTextures, then for loadImages.
std::vector<Timed> measureDefaultAgainstFour(const std::vector<const char*>& names, int rounds,
                                             bool compress) {
  std::vector<GLuint> ids(names.size());
  std::vector<LoadedImage> images(names.size());
  const auto withCap = [](unsigned cap, const std::function<void()>& work) {
    return [cap, work] {
      setLoadWorkers(cap);
      work();
    };
  };
  const std::function<void()> textures = [&] {
    loadTextures(names.data(), names.size(), compress, ids.data());
  };
  const std::function<void()> decoded = [&] {
    loadImages(names.data(), names.size(), images.data());
  };
  const std::vector<Timed> timed = bestOfEach(
      rounds,
      {withCap(0, textures), withCap(4, textures), withCap(0, decoded), withCap(4, decoded)}, [&] {
        releaseAllTextures();
        for (LoadedImage& image : images) std::free(image.pixels);
        images.assign(names.size(), LoadedImage{});
      });
  setLoadWorkers(0);
  return timed;
}

// The heap a batch holds: what its workers allocate (decoded images and input blocks), the
// alignment slack of their blocks apart, never touched, and the whole process's peak, the
// driver's copy of every texture included.
struct HeapUse {
  std::int64_t workers = 0;
  std::int64_t slack = 0;
  std::int64_t whole = 0;
  bool valid = true;
};

HeapUse measureHeap(const std::vector<const char*>& names,
                    const std::function<void(GLuint* ids)>& load) {
  releaseAllTextures();
  std::vector<GLuint> ids(names.size());
  const std::int64_t before = heapInUse();
  glimmerpane::bench::resetHeapPeak();
  glimmerpane::bench::startOtherThreadsPeak();
  load(ids.data());
  glimmerpane::bench::stopOtherThreadsPeak();
  HeapUse use;
  use.workers = glimmerpane::bench::otherThreadsPeak();
  use.slack = glimmerpane::bench::otherThreadsSlackPeak();
  use.whole = glimmerpane::bench::heapPeak() - before;
  use.valid = !glimmerpane::bench::blocksOverflowed();
  releaseAllTextures();
  return use;
}

int allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// One row of the table: what was measured with which worker cap ("default" for none set).
struct Row {
  const char* measure;
  Timed value;
  const char* unit;
};

void writeHeader(std::FILE* out, const Options& options) {
  std::fprintf(out,
               "# benchmark\tbatch\n# files\t%zu\n# size\t%d\n# rounds\t%d\n"
               "# cores\t%u\n# cpus allowed\t%d\n# compressed\t%s\n",
               options.files, options.size, options.rounds, std::thread::hardware_concurrency(),
               allowedCpus(), options.compress ? "yes" : "no");
  std::fprintf(out, "# version\tstb_dxt\t%s\n", GLIMMERPANE_BENCH_STB_DXT_VERSION);
  std::fprintf(out,
               "pages\tcpus\tworkers asked\tworkers\tmeasure\tbest\tfirst\tunit\tpicture\t"
               "encoder\n");
}

// `asked` is the cap set, "default" for none, or "-" for the parts measured without a batch.
void writeRows(std::FILE* out, PageMode mode, const std::string& asked,
               const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    std::fprintf(out, "%s\t%d\t%s\t%u\t%s\t%.9g\t%.9g\t%s\t-\t-\n", pageModeName(mode),
                 allowedCpus(), asked.c_str(), getLoadWorkers(), row.measure, row.value.best,
                 row.value.first, row.unit);
  }
  std::fflush(out);
}

// The cap set, or "default" for none.
std::string askedName(unsigned cap) {
  return cap == 0 ? std::string("default") : std::to_string(cap);
}

Timed bytes(std::int64_t value) {
  return {static_cast<double>(value), static_cast<double>(value)};
}

void measureMode(std::FILE* out, const Options& options, PageMode mode,
                 const std::vector<const char*>& names) {
  setPageMode(mode);
  const Parts parts = measureParts(names, options.rounds, options.compress);
  writeRows(out, mode, "-",
            {{"decode alone", parts.decodeAlone, "s"}, {"upload alone", parts.uploadAlone, "s"}});
  for (const unsigned cap : options.workers) {
    setLoadWorkers(cap);
    const Pair textures = measureTextures(names, options.rounds, options.compress);
    const Pair images = measureImages(names, options.rounds);
    const HeapUse heap = measureHeap(names, [&](GLuint* ids) {
      loadTextures(names.data(), names.size(), options.compress, ids);
    });
    std::vector<Row> rows = {{"loop of loadTexture", textures.oneByOne, "s"},
                             {"loadTextures", textures.batch, "s"},
                             {"decode one by one", images.oneByOne, "s"},
                             {"loadImages", images.batch, "s"},
                             {"whole heap", bytes(heap.whole), "bytes"}};
    // One worker decodes on the calling thread, where its heap cannot be told from the
    // driver's.
    if (getLoadWorkers() > 1) {
      rows.push_back({heap.valid ? "workers' heap" : "workers' heap (overflowed)",
                      bytes(heap.workers), "bytes"});
      rows.push_back({"workers' alignment slack", bytes(heap.slack), "bytes"});
    }
    writeRows(out, mode, askedName(cap), rows);
  }
  const auto asks = [&](unsigned cap) {
    return std::find(options.workers.begin(), options.workers.end(), cap) != options.workers.end();
  };
  if (asks(0) && asks(4)) {
    const std::vector<Timed> turns =
        measureDefaultAgainstFour(names, options.rounds, options.compress);
    writeRows(out, mode, "default",
              {{"loadTextures, in turns", turns[0], "s"}, {"loadImages, in turns", turns[2], "s"}});
    setLoadWorkers(4);
    writeRows(out, mode, "4",
              {{"loadTextures, in turns", turns[1], "s"}, {"loadImages, in turns", turns[3], "s"}});
    setLoadWorkers(0);
  }
  setPageMode(PageMode::kFresh);
}

void writeCompressedRows(std::FILE* out, unsigned cap,
                         const std::vector<glimmerpane::bench::NamedTime>& rows) {
  for (const glimmerpane::bench::NamedTime& row : rows) {
    const Row plain = {row.measure.c_str(), row.value, "s"};
    writeRows(out, PageMode::kFresh, askedName(cap), {plain});
  }
}

void writeLibraryHeap(std::FILE* out, unsigned cap, const std::vector<const char*>& names,
                      bool mipmaps) {
  if (getLoadWorkers() <= 1) return;
  const TextureOptions options{TextureCompression::kLibrary, mipmaps};
  const HeapUse heap = measureHeap(
      names, [&](GLuint* ids) { loadTextures(names.data(), names.size(), options, ids); });
  const std::string suffix = mipmaps ? ", mipmaps" : "";
  const std::string measure =
      (heap.valid ? "workers' heap, kLibrary" : "workers' heap (overflowed), kLibrary") + suffix;
  const std::string slack = "workers' alignment slack, kLibrary" + suffix;
  writeRows(out, PageMode::kFresh, askedName(cap),
            {{measure.c_str(), bytes(heap.workers), "bytes"},
             {slack.c_str(), bytes(heap.slack), "bytes"}});
}

// The compressed textures on fresh pages, as a program's first loads meet them.
void measureCompressed(std::FILE* out, const Options& options,
                       const std::vector<const char*>& names) {
  setPageMode(PageMode::kFresh);
  for (const unsigned cap : options.compressedWorkers) {
    setLoadWorkers(cap);
    writeCompressedRows(
        out, cap, glimmerpane::bench::measureCompressedLoads(names, options.compressedRounds));
    for (const bool mipmaps : {false, true}) writeLibraryHeap(out, cap, names, mipmaps);
  }
  setLoadWorkers(0);
}

// A time of the calling thread alone, with no workers: `picture` names what it was taken on.
void writeCallingThreadRow(std::FILE* out, PageMode mode, const glimmerpane::bench::NamedTime& row,
                           const char* picture) {
  std::fprintf(out, "%s\t%d\t-\t1\t%s\t%.9g\t%.9g\ts\t%s\t-\n", pageModeName(mode), allowedCpus(),
               row.measure.c_str(), row.value.best, row.value.first, picture);
}

// The driver's time for one RGB picture in each upload layout, on one thread (the picture names
// the renderer, whose table entry the rows make), the uploads of every file alone in the flag
// form's layout and the options path's, then the uncompressed options path against the flag form
// for each cap of --compressed-workers, on each kind of pages.
void measureLayouts(std::FILE* out, const Options& options, const std::vector<const char*>& names) {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  for (const PageMode mode : options.pages) {
    setPageMode(mode);
    for (const glimmerpane::bench::NamedTime& row :
         glimmerpane::bench::measureUploadLayouts(names, options.rounds)) {
      writeCallingThreadRow(out, mode, row, renderer ? renderer : "unknown");
    }
    for (const glimmerpane::bench::NamedTime& row :
         glimmerpane::bench::measureUploadsAlone(names, options.compressedRounds)) {
      writeCallingThreadRow(out, mode, row, "-");
    }
    for (const unsigned cap : options.compressedWorkers) {
      setLoadWorkers(cap);
      for (const glimmerpane::bench::NamedTime& row :
           glimmerpane::bench::measureOptionsPath(names, options.compressedRounds)) {
        writeRows(out, mode, askedName(cap), {{row.measure.c_str(), row.value, "s"}});
      }
    }
  }
  setLoadWorkers(0);
  setPageMode(PageMode::kFresh);
  std::fflush(out);
}

// The photograph-like picture, with alpha and without, then the photographs in `dir` (files
// named label.rgb.tga and label.rgba.tga), in the order of their names.
std::vector<glimmerpane::bench::PictureFile> encoderPictures(const std::vector<std::string>& paths,
                                                             const std::string& dir) {
  std::vector<glimmerpane::bench::PictureFile> pictures;
  for (std::size_t i = 0; i < paths.size() && i < 2; ++i) {
    pictures.push_back({"photograph-like", paths[i]});
  }
  if (dir.empty()) return pictures;
  std::vector<std::filesystem::path> photos;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".tga") photos.push_back(entry.path());
  }
  std::sort(photos.begin(), photos.end());
  for (const std::filesystem::path& photo : photos) {
    const std::string name = photo.filename().string();
    pictures.push_back({name.substr(0, name.find('.')), photo.string()});
  }
  return pictures;
}

void writeEncoderTable(std::FILE* out, const Options& options,
                       const std::vector<std::string>& paths) {
  setPageMode(PageMode::kFresh);
  const auto table =
      glimmerpane::bench::measureEncoders(encoderPictures(paths, options.photos), options.rounds);
  for (const glimmerpane::bench::EncoderFigures& row : table) {
    const auto write = [&](const char* measure, double value, const char* unit) {
      std::fprintf(out, "fresh\t1\t-\t1\t%s\t%.9g\t%.9g\t%s\t%s\t%s\n", measure, value, value, unit,
                   row.picture.c_str(), row.encoder.c_str());
    };
    write("encoder speed", row.megapixelsPerSecond, "MP/s");
    write("encoder PSNR", row.psnr, "dB");
    if (row.hasAlpha) write("encoder alpha MSE", row.alphaMse, "");
  }
  std::fflush(out);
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
    std::fprintf(
        stderr,
        "usage: glimmerpane-batch-bench [--workers 0,1,2,4] [--rounds N] [--files N] "
        "[--size N] [--pages fresh,kept] [--compress] [--parts plain,compressed,encoders,layouts] "
        "[--compressed-workers 4] [--compressed-rounds N] [--photos DIR] [--dir DIR] "
        "[--tsv FILE]\n");
    return 2;
  }
  std::FILE* out = options.tsv.empty() ? stdout : std::fopen(options.tsv.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", options.tsv.c_str());
    return 1;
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

  writeHeader(out, options);
  if (options.plain) {
    for (const PageMode mode : options.pages) measureMode(out, options, mode, names);
  }
  if (options.compressed) measureCompressed(out, options, names);
  if (options.encoders) writeEncoderTable(out, options, paths);
  if (options.layouts) measureLayouts(out, options, names);
  if (!madeDir.empty()) std::filesystem::remove_all(madeDir);
  return (out == stdout ? std::fflush(out) : std::fclose(out)) == 0 ? 0 : 1;
}
