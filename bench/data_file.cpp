// SPDX-License-Identifier: MIT
#include "bench/data_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace glimmerpane::bench {
namespace {

// The columns are fixed, whichever baselines this build has, so that every reader of the file
// finds each decoder in the same place.
constexpr const char* kDecoderColumns[] = {"ours",  "ours-memory", "stb_image", "stb_image-memory",
                                           "Wuffs", "SDL2_image",  "DevIL"};
constexpr std::size_t kFirstDecoderColumn = 6;  // after file, content, size, packets, read, fill
constexpr int kLargeSize = 4096;
// The most -O2 may take over -O3 on any file.
constexpr double kMaxTimeOverOtherBuild = 1.1;

// Speed in millions of bytes per second with one decimal: 67108864 decoded bytes in 0.05 s give
// "1342.2". A best time of zero or less means there is no measurement and gives "-", which
// readOurSpeeds recognises.
std::string speedCell(const FileResult& file, const Timing& timing) {
  if (timing.best <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f",
                static_cast<double>(file.decodedBytes) / timing.best / 1e6);
  return text;
}

// Finds the decoder by name, then takes its timing by position, so `decoders` and `file.decoders`
// must be in the same order. A column whose decoder is absent from this build or was not timed
// gets "-", which keeps the later columns in place.
std::string decoderCell(const std::vector<Decoder>& decoders, const FileResult& file,
                        const char* name, std::size_t regime) {
  for (std::size_t d = 0; d < decoders.size(); ++d) {
    if (std::strcmp(decoders[d].name, name) != 0 || !isTimed(file.decoders[d])) continue;
    return speedCell(file, file.decoders[d].timing[regime]);
  }
  return "-";
}

// Has to produce the same text as FileResult::label, because printBuildComparison looks rows up by
// that label; a difference would make it skip the files without an error.
std::string rowKey(const std::string& name, const std::string& content, const std::string& size) {
  return name + " " + content + " " + size;
}

struct OurSpeeds {
  double fresh = 0;
  double reused = 0;
};

// Our MB/s per file in a data file, keyed as FileResult::label; the flags line in `flags`.
bool readOurSpeeds(const std::string& path, std::map<std::string, OurSpeeds>* speeds,
                   std::string* flags) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  // Searching backwards from position 0 can only match at the start of the line, so this is a
  // prefix test. The prefix is nine characters long, which is where the flags begin.
  if (!std::getline(in, line) || line.rfind("# flags: ", 0) != 0) return false;
  *flags = line.substr(9);
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    // Six leading columns, seven decoders and the closing ours-reused make 14 fields. A row with
    // any other count means a different layout, and the whole file is refused rather than read
    // from the wrong columns.
    if (fields.size() != kFirstDecoderColumn + std::size(kDecoderColumns) + 1) return false;
    const std::string& fresh = fields[kFirstDecoderColumn];
    const std::string& reused = fields.back();
    // std::stod would throw on "-". A row lacking either speed is left out of the map, so the
    // comparison passes over that file.
    if (fresh == "-" || reused == "-") continue;
    (*speeds)[rowKey(fields[0], fields[1], fields[2])] = {std::stod(fresh), std::stod(reused)};
  }
  return true;
}

// Takes our reader to be the first decoder, unlike decoderCell, which searches by name. Returns 0
// when there is no time, which the caller must check before dividing.
double ourSpeed(const FileResult& file, std::size_t regime) {
  const Timing& timing = file.decoders[0].timing[regime];
  return timing.best > 0 ? static_cast<double>(file.decodedBytes) / timing.best / 1e6 : 0;
}

}  // namespace

// readOurSpeeds parses this layout by position: the flags line, the column names, then rows with
// our fresh speed as the first decoder column and our reused speed last. Change the two together.
bool writeDataFile(const std::string& path, const std::vector<Decoder>& decoders,
                   const std::vector<FileResult>& results) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return false;
  std::fprintf(out, "# flags: %s\nfile\tcontent\tsize\tpackets\tread\tfill",
               GLIMMERPANE_BENCH_BUILD_FLAGS);
  for (const char* column : kDecoderColumns) std::fprintf(out, "\t%s", column);
  std::fprintf(out, "\tours-reused\n");
  for (const FileResult& file : results) {
    std::fprintf(out, "%s\t%s\t%d\t%llu\t%s\t%s", file.fixture->name.c_str(),
                 contentName(file.content), file.size,
                 static_cast<unsigned long long>(file.packets),
                 speedCell(file, file.read[kFreshRegime]).c_str(),
                 speedCell(file, file.fill[kFreshRegime]).c_str());
    for (const char* column : kDecoderColumns) {
      std::fprintf(out, "\t%s", decoderCell(decoders, file, column, kFreshRegime).c_str());
    }
    std::fprintf(out, "\t%s\n", decoderCell(decoders, file, "ours", kReusedRegime).c_str());
  }
  // Output is buffered, so a full disk may show only when closing flushes the rest; hence the
  // result of fclose decides.
  return std::fclose(out) == 0;
}

bool printBuildComparison(const std::string& otherPath, const std::vector<FileResult>& results) {
  std::map<std::string, OurSpeeds> other;
  std::string otherFlags;
  // The other file is read completely before anything is printed, so a failure leaves no
  // half-written table in the report.
  if (!readOurSpeeds(otherPath, &other, &otherFlags)) return false;
  std::printf(
      "Our readers built with `%s` (this run) and with `%s` (the other run), best round, MB/s. "
      "The two builds run one after the other, not side by side, so the target is judged with "
      "reused pages, where the times are the code's own; with fresh pages the kernel's page "
      "faults, the same for both builds, add the machine's noise of the moment:\n\n"
      "| file | content | size | this build, fresh | other, fresh | this build, reused | "
      "other, reused | time ÷ other's, reused |\n|---|---|---|---:|---:|---:|---:|---:|\n",
      GLIMMERPANE_BENCH_BUILD_FLAGS, otherFlags.c_str());
  const FileResult* worst = nullptr;
  double worstRatio = 0;
  for (const FileResult& file : results) {
    const auto found = other.find(file.label());
    const double fresh = ourSpeed(file, kFreshRegime), reused = ourSpeed(file, kReusedRegime);
    if (file.size != kLargeSize || found == other.end() || fresh <= 0 || reused <= 0) continue;
    // Both builds decode the same number of bytes, so the ratio of times is the inverse ratio of
    // speeds: 1200 MB/s there against 1000 here gives 1.20, a fifth longer in this build.
    const double timeRatio = found->second.reused / reused;
    std::printf("| %s | %s | %d² | %.0f | %.0f | %.0f | %.0f | %.2f |\n",
                file.fixture->name.c_str(), contentName(file.content), file.size, fresh,
                found->second.fresh, reused, found->second.reused, timeRatio);
    if (!worst || timeRatio > worstRatio) {
      worst = &file;
      worstRatio = timeRatio;
    }
  }
  // Stays null when no large file was found in both runs; then no verdict is printed, and the
  // function still returns true. The verdict uses the unrounded ratio, so 1.104 is shown as 1.10
  // but counts as missed.
  if (worst) {
    std::printf(
        "\nTarget: no reader takes more than %.1f x the other build's time: worst %.2f x, %s "
        "(%s).\n\n",
        kMaxTimeOverOtherBuild, worstRatio,
        worstRatio <= kMaxTimeOverOtherBuild ? "met" : "**missed**", worst->label().c_str());
  }
  return true;
}

}  // namespace glimmerpane::bench
