// SPDX-License-Identifier: MIT
// glimmerpane-bench: decodes the same TGA, BMP and PCX files with our readers and with
// well-known decoders, on fresh and on kept pages, and writes the figures as a tab-separated
// table, one row per file, decoder and page mode (scripts/bench_report.py makes the report).
//
//   glimmerpane-bench [--rounds N] [--large-rounds N] [--sample SECONDS]
//                     [--sizes 64,256,1024,4096] [--group all|readers|variants]
//                     [--only TEXT] [--keep DIR] [--tsv FILE]
//   glimmerpane-bench --decode FILE [--calls N]
//
// Each file takes N rounds (default 5; 4096 x 4096 ones --large-rounds, default 3), each of
// samples of at least SECONDS (default 0.01), every decoder once a round in an order shuffled
// for that round. --group runs the files every reader reads ("readers"), the variants only
// loadImage reads ("variants"), or both (the default); --only runs the files whose name contains
// TEXT (for example "tga-10-32-top-photo-4096");
// --keep writes the files into DIR and leaves them there; --tsv writes the table to FILE instead
// of standard output. --decode only decodes FILE N times (default 10) with loadImage, for
// profilers.
#include <sched.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "bench/decode/decoders.h"
#include "bench/decode/fixtures.h"
#include "bench/decode/run.h"
#include "image/large_buffer.h"

namespace {

using namespace glimmerpane::bench;

enum class Group { kAll, kReaders, kVariants };

struct Options {
  RunOptions run;
  Group group = Group::kAll;
  std::string tsvPath;
  const char* profilePath = nullptr;
  int profileCalls = 10;
};

// Returns an empty list for any bad entry, which the caller treats as an error. "64,256" gives
// both sizes, while "64,x" gives none.
std::vector<int> parseSizes(const char* list) {
  std::vector<int> sizes;
  for (const char* p = list; *p;) {
    char* end = nullptr;
    const long size = std::strtol(p, &end, 10);
    // `end == p` means no digits were found, as between two commas. The upper bound also catches
    // numbers too long for `strtol`, which come back as the largest long.
    if (end == p || size <= 0 || size > 65535) return {};
    sizes.push_back(static_cast<int>(size));
    p = *end == ',' ? end + 1 : end;
  }
  return sizes;
}

bool parseOption(const std::string& option, const char* value, Options* options) {
  RunOptions& run = options->run;
  if (option == "--tsv") {
    options->tsvPath = value;
  } else if (option == "--decode") {
    options->profilePath = value;
  } else if (option == "--calls") {
    options->profileCalls = std::atoi(value);
    return options->profileCalls > 0;
  } else if (option == "--rounds") {
    run.rounds = std::atoi(value);
    return run.rounds > 0;
  } else if (option == "--large-rounds") {
    run.largeRounds = std::atoi(value);
    return run.largeRounds > 0;
  } else if (option == "--sample") {
    run.sampleSeconds = std::atof(value);
    return run.sampleSeconds > 0;
  } else if (option == "--sizes") {
    run.sizes = parseSizes(value);
    return !run.sizes.empty();
  } else if (option == "--group") {
    const std::string group = value;
    options->group = group == "readers"    ? Group::kReaders
                     : group == "variants" ? Group::kVariants
                                           : Group::kAll;
    return group == "all" || group == "readers" || group == "variants";
  } else if (option == "--only") {
    run.only = value;
  } else if (option == "--keep") {
    run.keepDir = value;
  } else {
    return false;
  }
  return true;
}

// Through loadImage, which reads what the readers by name read with the same code once the
// format is chosen, and the variants besides (some of which a reader by name reads otherwise).
int decodeForProfiler(const Options& options) {
  const Decoder ours = loadImageDecoder();
  for (int i = 0; i < options.profileCalls; ++i) {
    if (!ours.decodeAndRelease(options.profilePath, 0)) return 1;
  }
  return 0;
}

std::string cpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // Skips the colon and the space after it. The first match is enough, as the file repeats the
    // line for each processor.
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

// The mode in brackets in the kernel's setting, e.g. "madvise".
std::string hugePageMode() {
  std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  if (!std::getline(file, line)) return "not offered";
  const std::size_t open = line.find('['), close = line.find(']');
  // In "always [madvise] never" the brackets are at 7 and 15, so 7 characters are taken from
  // position 8. Without a complete pair, the whole line is returned.
  return open < close && close != std::string::npos ? line.substr(open + 1, close - open - 1)
                                                    : line;
}

std::string systemName() {
  utsname names{};
  if (uname(&names) != 0) return "unknown";
  return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

int allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // 0 in the table means that the affinity mask could not be read.
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  return text;
}

void writeMachine(std::FILE* out, const RunOptions& options, const std::vector<Decoder>& decoders) {
  std::fprintf(out, "# benchmark\tdecode\n# date\t%s\n# cpu\t%s\n", utcNow().c_str(),
               cpuModel().c_str());
  std::fprintf(out, "# cores\t%u\n# cpus allowed\t%d\n# system\t%s\n",
               std::thread::hardware_concurrency(), allowedCpus(), systemName().c_str());
#if defined(__clang__)
  std::fprintf(out, "# compiler\tclang %s\n", __clang_version__);
#else
  std::fprintf(out, "# compiler\tg++ %s\n", __VERSION__);
#endif
  std::fprintf(out, "# flags\t%s\n# transparent huge pages\t%s\n# huge-page results\t%s\n",
               GLIMMERPANE_BENCH_BUILD_FLAGS, hugePageMode().c_str(),
               glimmerpane::largeBuffersUseHugePages() ? "yes" : "no");
  std::fprintf(out, "# rounds\t%d\n# rounds at 4096\t%d\n# sample seconds\t%g\n", options.rounds,
               options.largeRounds, options.sampleSeconds);
  for (const Decoder& decoder : decoders) {
    if (!decoder.ours && decoder.input == Input::kFile) {
      std::fprintf(out, "# version\t%s\t%s\n", decoder.name, decoder.version.c_str());
    }
  }
  std::fprintf(out,
               "file\tvariant\tformat\tcontent\tsize\tdecoded bytes\tfile bytes\tpackets\t"
               "scanline bytes\tdecoder\tinput\tpages\toutcome\tlayout\tbest s\tfirst s\t"
               "peak heap\texcess heap\tslack\tbest pages\tfirst pages\tdifference\n");
}

const char* formatName(FileFormat format) {
  return format == FileFormat::kTga ? "TGA" : format == FileFormat::kBmp ? "BMP" : "PCX";
}

// A dash keeps the cell from being blank when there is nothing to describe.
std::string pagesCell(const PageKind& pages) {
  const std::string text = describePages(pages);
  return text.empty() ? "-" : text;
}

void writeEntry(std::FILE* out, const FileResult& file, const Entry& entry,
                const Decoder* decoder) {
  const Fixture& fixture = *file.fixture;
  const std::uint64_t scanline = fixture.scanlineBytes(file.size);
  for (std::size_t m = 0; m < kPageModeCount; ++m) {
    std::fprintf(out, "%s\t%s\t%s\t%s\t%d\t%llu\t%llu\t%llu\t%llu\t%s\t%s\t%s\t%s\t%s",
                 file.file.c_str(), fixture.name.c_str(), formatName(fixture.format),
                 contentName(file.content), file.size,
                 static_cast<unsigned long long>(file.decodedBytes),
                 static_cast<unsigned long long>(file.fileBytes),
                 static_cast<unsigned long long>(file.packets),
                 static_cast<unsigned long long>(scanline), entry.name.c_str(),
                 !decoder                           ? "-"
                 : decoder->input == Input::kMemory ? "memory"
                                                    : "file",
                 pageModeName(kPageModes[m]), decoder ? outcomeName(entry.outcome) : "limit",
                 decoder && *decoder->ownLayout ? "converted" : "ours");
    const char* difference = entry.difference.empty() ? "-" : entry.difference.c_str();
    if (!isTimed(entry.outcome)) {
      std::fprintf(out, "\t-\t-\t-\t-\t-\t-\t-\t%s\n", difference);
      continue;
    }
    const Timing& timing = entry.timing[m];
    const bool probed = kPageModes[m] == PageMode::kFresh;
    const std::int64_t peak = entry.heap[m].peak;
    std::fprintf(out, "\t%.9g\t%.9g\t%lld\t%lld\t%lld\t%s\t%s\t%s\n", timing.best, timing.first,
                 static_cast<long long>(peak),
                 static_cast<long long>(peak - static_cast<std::int64_t>(file.decodedBytes)),
                 static_cast<long long>(entry.heap[m].slack),
                 probed ? pagesCell(timing.bestPages).c_str() : "-",
                 probed ? pagesCell(timing.firstPages).c_str() : "-", difference);
  }
}

void writeFile(std::FILE* out, const FileResult& file, const std::vector<Decoder>& decoders) {
  for (const Entry& limit : file.limits) writeEntry(out, file, limit, nullptr);
  // Results and decoders are paired by index, so `decoders` must be the same list, in the same
  // order, that was given to `runBenchmark`.
  for (std::size_t d = 0; d < decoders.size(); ++d) {
    writeEntry(out, file, file.decoders[d], &decoders[d]);
  }
  // Flushed after each file, so finished rows are kept if a long run is interrupted.
  std::fflush(out);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc || !parseOption(argv[i], argv[i + 1], &options)) {
      std::fprintf(stderr,
                   "usage: %s [--rounds N] [--large-rounds N] [--sample SECONDS]\n"
                   "          [--sizes 64,256,1024,4096] [--group all|readers|variants]\n"
                   "          [--only TEXT] [--keep DIR] [--tsv FILE]\n"
                   "       %s --decode FILE [--calls N]\n",
                   argv[0], argv[0]);
      return 2;
    }
  }
  if (options.profilePath) return decodeForProfiler(options);
  std::FILE* out = options.tsvPath.empty() ? stdout : std::fopen(options.tsvPath.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "Could not write %s\n", options.tsvPath.c_str());
    return 1;
  }
  const std::vector<Decoder> decoders = availableDecoders();
  writeMachine(out, options.run, decoders);
  bool complete = true;
  const auto runGroup = [&](const std::vector<Fixture>& fixtures,
                            const std::vector<Decoder>& group) {
    complete &= runBenchmark(options.run, fixtures, group,
                             [&](const FileResult& file) { writeFile(out, file, group); });
  };
  if (options.group != Group::kVariants) runGroup(benchmarkFixtures(), decoders);
  if (options.group != Group::kReaders) runGroup(variantFixtures(), variantDecoders());
  const bool written = out == stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
  return complete && written ? 0 : 1;
}
