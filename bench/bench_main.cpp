// SPDX-License-Identifier: MIT
// glimmerpane-bench: decodes the same TGA, BMP and PCX files with our readers and with
// well-known decoders, and prints speeds, ratios and peak heap as markdown on standard output.
//
//   glimmerpane-bench [--rounds N] [--sizes 4096,256] [--only TEXT] [--keep DIR]
//                     [--data FILE] [--compare-with FILE]
//   glimmerpane-bench --decode FILE [--calls N]
//
// --only runs the files whose name contains TEXT (for example "tga-10-32-top-photo-4096");
// --keep writes the files into DIR and leaves them there. --data writes the results as a
// tab-separated table to FILE; --compare-with adds the comparison with such a table from another
// build of the benchmark (another optimisation level) to the report. --decode only decodes FILE N
// times (default 10) with our reader, for profilers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/data_file.h"
#include "bench/decoders.h"
#include "bench/fixtures.h"
#include "bench/report.h"
#include "bench/run.h"

namespace {

using glimmerpane::bench::RunOptions;

struct ProfileOptions {
  const char* path = nullptr;
  int calls = 10;
};

struct DataOptions {
  std::string dataPath;
  std::string comparePath;
};

std::vector<int> parseSizes(const char* list) {
  std::vector<int> sizes;
  for (const char* p = list; *p;) {
    char* end = nullptr;
    const long size = std::strtol(p, &end, 10);
    if (end == p || size <= 0 || size > 65535) return {};
    sizes.push_back(static_cast<int>(size));
    p = *end == ',' ? end + 1 : end;
  }
  return sizes;
}

bool parseOption(const char* option, const char* value, RunOptions* options,
                 ProfileOptions* profile, DataOptions* data) {
  if (std::strcmp(option, "--data") == 0) {
    data->dataPath = value;
    return true;
  }
  if (std::strcmp(option, "--compare-with") == 0) {
    data->comparePath = value;
    return true;
  }
  if (std::strcmp(option, "--decode") == 0) {
    profile->path = value;
    return true;
  }
  if (std::strcmp(option, "--calls") == 0) {
    profile->calls = std::atoi(value);
    return profile->calls > 0;
  }
  if (std::strcmp(option, "--rounds") == 0) {
    options->rounds = std::atoi(value);
    return options->rounds > 0;
  }
  if (std::strcmp(option, "--sizes") == 0) {
    options->sizes = parseSizes(value);
    return !options->sizes.empty();
  }
  if (std::strcmp(option, "--only") == 0) {
    options->only = value;
    return true;
  }
  if (std::strcmp(option, "--keep") == 0) {
    options->keepDir = value;
    return true;
  }
  return false;
}

int decodeForProfiler(const ProfileOptions& profile) {
  const glimmerpane::bench::Decoder ours = glimmerpane::bench::oursDecoder();
  for (int i = 0; i < profile.calls; ++i) {
    if (!ours.decodeAndRelease(profile.path, 0)) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  RunOptions options;
  ProfileOptions profile;
  DataOptions data;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc || !parseOption(argv[i], argv[i + 1], &options, &profile, &data)) {
      std::fprintf(stderr,
                   "usage: %s [--rounds N] [--sizes 4096,256] [--only TEXT] [--keep DIR]\n"
                   "          [--data FILE] [--compare-with FILE]\n"
                   "       %s --decode FILE [--calls N]\n",
                   argv[0], argv[0]);
      return 2;
    }
  }
  if (profile.path) return decodeForProfiler(profile);
  const auto decoders = glimmerpane::bench::availableDecoders();
  const auto fixtures = glimmerpane::bench::benchmarkFixtures();
  std::vector<glimmerpane::bench::FileResult> results;
  bool complete = glimmerpane::bench::runBenchmark(options, fixtures, decoders, &results);
  glimmerpane::bench::printReport(options, decoders, results);
  if (!data.comparePath.empty() &&
      !glimmerpane::bench::printBuildComparison(data.comparePath, results)) {
    std::fprintf(stderr, "Could not read %s\n", data.comparePath.c_str());
    complete = false;
  }
  if (!data.dataPath.empty() &&
      !glimmerpane::bench::writeDataFile(data.dataPath, decoders, results)) {
    std::fprintf(stderr, "Could not write %s\n", data.dataPath.c_str());
    complete = false;
  }
  return complete ? 0 : 1;
}
