// SPDX-License-Identifier: MIT
#include "bench/report.h"

#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "bench/targets.h"
#include "image/large_buffer.h"

namespace glimmerpane::bench {
namespace {

// Prints the benchmark's results to standard output as markdown, in the order set by printReport.
// Most tables write a header and then a row per file, and the cells of a row have to follow the
// header: the file's columns first, then the decoders in the order of the decoder list. Shared
// helpers turn seconds into speeds, ratios and outcome words. Index 0 of the list is taken to be
// our reader, and a decoder's result sits at the same index in `FileResult::decoders` as the
// decoder itself.
constexpr double kMiB = 1024.0 * 1024.0;

// The pattern has to take exactly one double; text beyond 63 characters is cut off.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string firstLineOf(const char* path, const std::string& otherwise) {
  std::ifstream file(path);
  std::string line;
  // A missing or empty file gives `otherwise`, so the machine line is printed even where the
  // kernel lacks the setting.
  return std::getline(file, line) ? line : otherwise;
}

std::string cpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // The name starts two characters after the colon, past the space. The first matching line is
    // enough, as the file repeats it for each processor.
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown CPU";
}

// Clang defines __GNUC__ too, so it has to be tested first.
std::string compilerName() {
#if defined(__clang__)
  return std::string("clang ") + __clang_version__;
#elif defined(__GNUC__)
  return std::string("g++ ") + __VERSION__;
#else
  return "unknown compiler";
#endif
}

std::string systemName() {
  utsname names{};
  if (uname(&names) != 0) return "unknown system";
  return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

void printMachine(const RunOptions& options, const std::vector<Decoder>& decoders) {
  std::printf("Machine: %s, %u cores, %s; %s, flags `%s`.\n", cpuModel().c_str(),
              std::thread::hardware_concurrency(), systemName().c_str(), compilerName().c_str(),
              GLIMMERPANE_BENCH_BUILD_FLAGS);
  std::printf("Transparent huge pages: `%s`; our large results are %s.\n",
              firstLineOf("/sys/kernel/mm/transparent_hugepage/enabled", "not offered").c_str(),
              largeBuffersUseHugePages() ? "2 MiB-aligned and marked for huge pages"
                                         : "plain malloc buffers");
  std::printf("Baselines:");
  const char* separator = " ";
  for (const Decoder& decoder : decoders) {
    // Memory variants are left out of the list because the sentence after it covers them.
    if (decoder.ours || decoder.input == Input::kMemory) continue;
    std::printf("%s%s %s", separator, decoder.name, decoder.version.c_str());
    separator = ", ";
  }
  std::printf(
      ". `-memory`: the same decoder given the file's bytes in memory (read once, outside the "
      "timing).\n");
  std::printf(
      "Each time is the best of %d rounds, all decoders side by side in each round; "
      "MB/s are 10^6 bytes of decoded pixels per second.\n\n",
      options.rounds);
}

// Takes the decoded size for the read-only column too, not the file's size, so that all speeds in
// a row can be compared. 48,000,000 decoded bytes in 0.02 s give 2400 MB/s.
double megabytesPerSecond(const FileResult& file, double seconds) {
  return static_cast<double>(file.decodedBytes) / seconds / 1e6;
}

// `timed` is used only when the decoder delivered the right picture; the other outcomes replace it
// with a word. Callers may therefore pass an empty or meaningless text for a decoder that was not
// timed.
std::string outcomeCell(const DecoderResult& result, const std::string& timed) {
  switch (result.outcome) {
    case Outcome::kNotAsked:
      return "n/a";
    case Outcome::kFails:
      return "fails";
    case Outcome::kDiffers:
      return "differs";
    case Outcome::kAlphaDiffers:
      return "alpha differs";
    case Outcome::kSame:
      return timed;
    case Outcome::kSamePicture:
      return timed + "*";
  }
  return "";
}

// `regime` is an index into kRegimes, the same one that selects an entry of the timing arrays.
const char* regimeName(std::size_t regime) {
  return kRegimes[regime] == MemoryRegime::kFreshPages ? "fresh pages" : "reused pages";
}

std::string sizeCell(int size) {
  return std::to_string(size) + "²";
}

// The buffers whose page kind matters: those our readers place on huge pages.
bool isLarge(const FileResult& file) {
  return file.decodedBytes >= kLargeBufferBytes;
}

// Leaves the row open after a closing bar, so each further cell starts with a space and ends with
// its own bar.
void printFileCells(const FileResult& file) {
  std::printf("| %s | %s | %s |", file.fixture->name.c_str(), contentName(file.content),
              sizeCell(file.size).c_str());
}

void printFileHeader(const char* more) {
  std::printf("| file | content | size |%s", more);
}

// Which round of a timing a table shows.
using RoundSeconds = double (*)(const Timing& timing);

double bestRound(const Timing& timing) {
  return timing.best;
}

double firstRound(const Timing& timing) {
  return timing.first;
}

// Ours with the same kind of input as decoder `d`: each baseline is compared with like.
std::size_t oursFor(const std::vector<Decoder>& decoders, std::size_t d) {
  // The first match wins. Without a match, index 0 stands in, which is our reader.
  for (std::size_t k = 0; k < decoders.size(); ++k) {
    if (decoders[k].ours && decoders[k].input == decoders[d].input) return k;
  }
  return 0;
}

std::size_t oursFromMemory(const std::vector<Decoder>& decoders) {
  for (std::size_t k = 0; k < decoders.size(); ++k) {
    if (decoders[k].ours && decoders[k].input == Input::kMemory) return k;
  }
  return 0;
}

// Writes the titles and the alignment row, which need the same number of cells. Six fixed columns
// come first, `columns` counts those that depend on the decoder list, and two more close the row.
// With five decoders, two of them ours, that makes 5 + 3 + 2 = 10 cells after the first six.
void printSpeedHeader(const std::vector<Decoder>& decoders) {
  printFileHeader(" file ÷ decoded | read only | fill only |");
  std::size_t columns = 0;
  for (const Decoder& decoder : decoders) {
    std::printf(" %s |", decoder.name);
    ++columns;
  }
  for (const Decoder& decoder : decoders) {
    if (decoder.ours) continue;
    std::printf(" ours ÷ %s |", decoder.name);
    ++columns;
  }
  std::printf(" ours, memory ÷ file | ours ÷ read only |\n|---|---|---|---:|---:|---:|");
  for (std::size_t c = 0; c < columns + 2; ++c) std::printf("---:|");
  std::printf("\n");
}

// Divides seconds, so the result says how many times as fast the second decoder is: 0.030 s
// against 0.010 s gives `3.00x`. The parameter names state only the expected order; the value
// falls below 1 when `faster` took longer. If either side was not timed the cell stays empty,
// since there is no time to divide.
std::string ratioCell(const DecoderResult& slower, const DecoderResult& faster, std::size_t regime,
                      RoundSeconds round) {
  if (!isTimed(slower) || !isTimed(faster)) return "";
  return format("%.2fx", round(slower.timing[regime]) / round(faster.timing[regime]));
}

// `round` picks the best or the first round for every figure in the row, limits included, so that
// times from different rounds are not mixed by accident.
void printSpeedRow(const std::vector<Decoder>& decoders, const FileResult& file, std::size_t regime,
                   RoundSeconds round) {
  const DecoderResult& ours = file.decoders[0];
  printFileCells(file);
  std::printf(" %s | %s | %s |",
              format("%.0f%%", 100.0 * static_cast<double>(file.fileBytes) /
                                   static_cast<double>(file.decodedBytes))
                  .c_str(),
              format("%.0f", megabytesPerSecond(file, round(file.read[regime]))).c_str(),
              format("%.0f", megabytesPerSecond(file, round(file.fill[regime]))).c_str());
  for (const DecoderResult& result : file.decoders) {
    const std::string cell =
        isTimed(result) ? format("%.0f", megabytesPerSecond(file, round(result.timing[regime])))
                        : "";
    std::printf(" %s |", outcomeCell(result, cell).c_str());
  }
  // Has to skip the same decoders as the second loop of printSpeedHeader, or the ratios would
  // stand under the wrong titles.
  for (std::size_t d = 0; d < decoders.size(); ++d) {
    if (decoders[d].ours) continue;
    const DecoderResult& like = file.decoders[oursFor(decoders, d)];
    std::printf(" %s |", ratioCell(file.decoders[d], like, regime, round).c_str());
  }
  // Our time from the file over our time from memory: above 1, being spared the file access made
  // decoding faster.
  std::printf(" %s |",
              ratioCell(ours, file.decoders[oursFromMemory(decoders)], regime, round).c_str());
  // Read time over our time, which is our speed as a share of the limit: 2 ms of reading against 4
  // ms of decoding gives 0.50.
  std::printf(" %s |\n",
              format("%.2f", round(file.read[regime]) / round(ours.timing[regime])).c_str());
}

void printSpeedTable(const std::vector<Decoder>& decoders, const std::vector<FileResult>& results,
                     std::size_t regime) {
  std::printf("Decode speed with %s, best round, MB/s of decoded pixels (higher is better):\n\n",
              regimeName(regime));
  printSpeedHeader(decoders);
  for (const FileResult& file : results) printSpeedRow(decoders, file, regime, &bestRound);
  std::printf("\n");
}

// Shows the `first` times that timeSideBySide kept from round 0 beside the best ones. Only the
// fresh regime is shown, and files below the large-buffer size are skipped, because the remark on
// huge pages concerns large buffers the kernel has just mapped.
void printFirstRoundTable(const std::vector<Decoder>& decoders,
                          const std::vector<FileResult>& results) {
  std::printf(
      "Decode speed with fresh pages, first round (the kernel grants huge pages less often to "
      "the first large buffers it maps), MB/s, results of %.0f MiB and more:\n\n",
      static_cast<double>(kLargeBufferBytes) / kMiB);
  printSpeedHeader(decoders);
  for (const FileResult& file : results) {
    if (isLarge(file)) printSpeedRow(decoders, file, kFreshRegime, &firstRound);
  }
  std::printf("\n");
}

void printSpeedNotes(const std::vector<Decoder>& decoders) {
  std::printf(
      "Each baseline is compared with ours given the same input: `-memory` columns with "
      "`ours-memory`, the others with `ours`. ");
  std::printf("`*` delivered in its own layout, converted to ours outside the timing:");
  for (const Decoder& decoder : decoders) {
    // An empty `ownLayout` means that nothing had to be converted; checkDecoder uses the same test
    // to choose between the two matching outcomes. The pointer itself must not be null.
    if (*decoder.ownLayout) std::printf(" %s: %s.", decoder.name, decoder.ownLayout);
  }
  std::printf(
      " `differs`: other pixels than ours; `alpha differs`: our colours but another fourth byte "
      "(read as reserved, or the colour map's alpha left out); neither is timed. The two limits: "
      "`read only` reads the file into memory and does nothing else; `fill only` allocates the "
      "decoded size, writes every byte once and frees it, the least any decoder does with its "
      "result; both use a buffer of the kind our readers deliver in. With fresh pages every "
      "buffer of 32 MiB or more comes new from the kernel, as in a program with the allocator's "
      "default settings, so the kernel's page faults for the decoded buffer are part of each "
      "decode (faults taken while the kernel itself writes the pages, as in reading a file "
      "straight into them, cost less than faults taken by the program's own writes); with "
      "reused pages the heap hands out the same pages again, and the times show the decoders' "
      "own work.\n\n");
}

// Joins the best and the first round. A round without a description shows as `?`, as in `? / 4K`,
// and the cell is empty when neither round has one.
std::string pagesCell(const Timing& timing) {
  const std::string best = describePages(timing.bestPages);
  const std::string first = describePages(timing.firstPages);
  if (best.empty() && first.empty()) return "";
  return (best.empty() ? "?" : best) + " / " + (first.empty() ? "?" : first);
}

// Reads only the fresh regime's timings, since measureFile turns the page probe on for that regime
// alone.
void printPagesTable(const std::vector<Decoder>& decoders, const std::vector<FileResult>& results) {
  std::printf(
      "Pages the kernel gave each result buffer with fresh pages, best round / first round "
      "(from AnonHugePages in /proc/self/smaps as the buffer was freed; `huge`: transparent "
      "huge pages, `4K`: small pages):\n\n");
  printFileHeader(" read only | fill only |");
  for (const Decoder& decoder : decoders) std::printf(" %s |", decoder.name);
  std::printf("\n|---|---|---|---|---|");
  for (std::size_t d = 0; d < decoders.size(); ++d) std::printf("---|");
  std::printf("\n");
  for (const FileResult& file : results) {
    if (!isLarge(file)) continue;
    printFileCells(file);
    std::printf(" %s | %s |", pagesCell(file.read[kFreshRegime]).c_str(),
                pagesCell(file.fill[kFreshRegime]).c_str());
    for (const DecoderResult& result : file.decoders) {
      const std::string pages = pagesCell(result.timing[kFreshRegime]);
      // A decoder that was not timed shows its outcome instead. The temporary string from
      // outcomeCell lives until printf returns, so its c_str() is still valid there.
      std::printf(" %s |", isTimed(result) ? pages.c_str() : outcomeCell(result, "").c_str());
    }
    std::printf("\n");
  }
  std::printf("\n");
}

void printPacketTable(const std::vector<FileResult>& results) {
  std::printf(
      "Run-length packets (PCX: codes, a run's two bytes or a literal byte), and our time per "
      "packet, best round:\n\n");
  printFileHeader(
      " packets | pixels per packet | ours, ns per packet, fresh pages | reused pages |\n"
      "|---|---|---|---:|---:|---:|---:|\n");
  for (const FileResult& file : results) {
    // Skipping a count of 0 also keeps it out of the divisions below.
    if (file.packets == 0 || !isTimed(file.decoders[0])) continue;
    const double packets = static_cast<double>(file.packets);
    // Pictures are square: runBenchmark passes the same size as width and height.
    const double pixels = static_cast<double>(file.size) * file.size;
    printFileCells(file);
    std::printf(" %.0f | %.2f |", packets, pixels / packets);
    // The header names fresh pages before reused pages, so kRegimes has to keep that order and
    // hold just these two.
    for (std::size_t regime = 0; regime < kRegimeCount; ++regime) {
      std::printf(" %.1f |", file.decoders[0].timing[regime].best * 1e9 / packets);
    }
    std::printf("\n");
  }
  std::printf("\n");
}

void printHeapTable(const std::vector<Decoder>& decoders, const std::vector<FileResult>& results) {
  std::printf(
      "Peak heap of one decode beyond the decoded size, MiB (lower is better); a huge-page "
      "aligned buffer's untouched alignment slack is shown apart, in brackets:\n\n");
  printFileHeader(" decoded MiB |");
  for (const Decoder& decoder : decoders) std::printf(" %s |", decoder.name);
  std::printf("\n|---|---|---|---:|");
  for (std::size_t d = 0; d < decoders.size(); ++d) std::printf("---:|");
  std::printf("\n");
  for (const FileResult& file : results) {
    const double decoded = static_cast<double>(file.decodedBytes);
    printFileCells(file);
    std::printf(" %.2f |", decoded / kMiB);
    for (const DecoderResult& result : file.decoders) {
      // The sign is always printed: a peak of 50 MiB for 48 MiB decoded shows `+2.00`, and a
      // decoder whose peak stays below the decoded size shows a minus. Slack of 1.5 MiB would add
      // ` (1.50)`.
      std::string cell = format("%+.2f", (static_cast<double>(result.heap.peak) - decoded) / kMiB);
      if (result.heap.slack > 0) {
        cell += format(" (%.2f)", static_cast<double>(result.heap.slack) / kMiB);
      }
      // Heap figures go through outcomeCell as well, so a decoder with wrong pixels shows its
      // outcome here too, and a converted layout keeps its star.
      std::printf(" %s |", outcomeCell(result, cell).c_str());
    }
    std::printf("\n");
  }
  std::printf("\n");
}

}  // namespace

// Only prints; all measuring has to be finished. The notes come after the speed tables because
// they explain the stars, outcome words and limits used there.
void printReport(const RunOptions& options, const std::vector<Decoder>& decoders,
                 const std::vector<FileResult>& results) {
  printMachine(options, decoders);
  for (std::size_t regime = 0; regime < kRegimeCount; ++regime) {
    printSpeedTable(decoders, results, regime);
  }
  printFirstRoundTable(decoders, results);
  printSpeedNotes(decoders);
  printPagesTable(decoders, results);
  printPacketTable(results);
  printHeapTable(decoders, results);
  printTargets(decoders, results);
}

}  // namespace glimmerpane::bench
