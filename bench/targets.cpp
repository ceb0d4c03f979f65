#include "bench/targets.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace glimmerpane::bench {
namespace {

constexpr int kLargeSize = 4096;
constexpr int kSmallSize = 256;
constexpr double kMiB = 1024.0 * 1024.0;

// How many times faster ours was than the decoder at `index`; 0 when either has no time.
double speedup(const FileResult& file, std::size_t index, std::size_t regime) {
  if (index >= file.decoders.size()) return 0;
  const DecoderResult& ours = file.decoders[0];
  const DecoderResult& other = file.decoders[index];
  if (!isTimed(ours) || !isTimed(other)) return 0;
  return other.seconds[regime] / ours.seconds[regime];
}

struct Baselines {
  std::size_t stb, sdl, devil;
};

Baselines findBaselines(const std::vector<Decoder>& decoders) {
  Baselines found{decoders.size(), decoders.size(), decoders.size()};
  for (std::size_t d = 0; d < decoders.size(); ++d) {
    if (std::strcmp(decoders[d].name, "stb_image") == 0) found.stb = d;
    if (std::strcmp(decoders[d].name, "SDL2_image") == 0) found.sdl = d;
    if (std::strcmp(decoders[d].name, "DevIL") == 0) found.devil = d;
  }
  return found;
}

// The smallest speedup over every baseline that decoded the file.
double speedupOverEveryBaseline(const FileResult& file, std::size_t regime) {
  double worst = 0;
  for (std::size_t d = 1; d < file.decoders.size(); ++d) {
    const double ratio = speedup(file, d, regime);
    if (ratio > 0 && (worst == 0 || ratio < worst)) worst = ratio;
  }
  return worst;
}

double speedupOverFasterOf(const FileResult& file, std::size_t a, std::size_t b,
                           std::size_t regime) {
  const double overA = speedup(file, a, regime), overB = speedup(file, b, regime);
  if (overA == 0 || overB == 0) return overA + overB;
  return overA < overB ? overA : overB;
}

struct Target {
  const char* goal;
  double threshold;
  bool (*applies)(const FileResult& file);
  double (*ratio)(const FileResult& file, const Baselines& baselines, std::size_t regime);
};

bool isLargeUncompressed(const FileResult& f) {
  return f.size == kLargeSize && f.fixture->uncompressedTrueColour;
}

const Target kTargets[] = {
    {"uncompressed TGA and BMP, 24 and 32 bits: at least 1.5 x stb_image", 1.5,
     &isLargeUncompressed,
     [](const FileResult& f, const Baselines& b, std::size_t r) { return speedup(f, b.stb, r); }},
    {"uncompressed TGA and BMP, 24 and 32 bits: at least as fast as every baseline", 1.0,
     &isLargeUncompressed,
     [](const FileResult& f, const Baselines&, std::size_t r) {
       return speedupOverEveryBaseline(f, r);
     }},
    {"run-length TGA (types 9, 10): at least 3 x stb_image", 3.0,
     [](const FileResult& f) {
       return f.size == kLargeSize && f.fixture->format == FileFormat::kTga && f.fixture->runLength;
     },
     [](const FileResult& f, const Baselines& b, std::size_t r) { return speedup(f, b.stb, r); }},
    {"colour-mapped TGA and BMP (type 1, 9, 8-bit BMP): at least 3 x stb_image", 3.0,
     [](const FileResult& f) {
       return f.size == kLargeSize && f.fixture->format != FileFormat::kPcx &&
              f.fixture->colourMapped;
     },
     [](const FileResult& f, const Baselines& b, std::size_t r) { return speedup(f, b.stb, r); }},
    {"PCX, 8 and 24 bits: at least 3 x the faster of SDL2_image and DevIL", 3.0,
     [](const FileResult& f) {
       return f.size == kLargeSize && f.fixture->format == FileFormat::kPcx;
     },
     [](const FileResult& f, const Baselines& b, std::size_t r) {
       return speedupOverFasterOf(f, b.sdl, b.devil, r);
     }},
    {"256 x 256 files: no slower than stb_image", 1.0,
     [](const FileResult& f) { return f.size == kSmallSize; },
     [](const FileResult& f, const Baselines& b, std::size_t r) { return speedup(f, b.stb, r); }},
};

struct Worst {
  const FileResult* file = nullptr;
  double ratio = 0;
};

Worst findWorst(const Target& target, const Baselines& baselines,
                const std::vector<FileResult>& results, std::size_t regime) {
  Worst worst;
  for (const FileResult& file : results) {
    if (!target.applies(file)) continue;
    const double ratio = target.ratio(file, baselines, regime);
    if (ratio > 0 && (!worst.file || ratio < worst.ratio)) worst = {&file, ratio};
  }
  return worst;
}

// For a missed target: how far ahead of the same baseline a decoder would be that did nothing
// but allocate and fill its result, which shows when the kernel's page faults alone leave no room.
double fillOnlyRatio(const Worst& worst, std::size_t regime) {
  const double baselineSeconds = worst.ratio * worst.file->decoders[0].seconds[regime];
  return baselineSeconds / worst.file->fillSeconds[regime];
}

std::string worstCell(const Worst& worst, double threshold, std::size_t regime) {
  if (!worst.file) return "not measured";
  char text[200];
  const int length = std::snprintf(text, sizeof text, "%.2fx, %s (%s-%d", worst.ratio,
                                   worst.ratio >= threshold ? "met" : "**missed**",
                                   worst.file->fixture->name.c_str(), worst.file->size);
  if (worst.ratio < threshold && length > 0) {
    std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                  "; fill only: %.2fx", fillOnlyRatio(worst, regime));
  }
  return std::string(text) + ")";
}

void printHeapTarget(const std::vector<FileResult>& results) {
  const FileResult* worst = nullptr;
  double worstExtra = 0;
  for (const FileResult& file : results) {
    if (file.size != kLargeSize || !isTimed(file.decoders[0])) continue;
    const double extra =
        static_cast<double>(file.decoders[0].peakHeap) - static_cast<double>(file.decodedBytes);
    if (!worst || extra > worstExtra) {
      worst = &file;
      worstExtra = extra;
    }
  }
  if (!worst) return;
  const std::string cell = std::to_string(worstExtra / kMiB).substr(0, 4) + " MiB over, " +
                           (worstExtra <= kMiB ? "met" : "**missed**") + " (" +
                           worst->fixture->name + "-" + std::to_string(worst->size) + ")";
  std::printf("| peak heap of one decode: at most the decoded size + 1 MiB | %s | %s |\n",
              cell.c_str(), cell.c_str());
}

}  // namespace

void printTargets(const std::vector<Decoder>& decoders, const std::vector<FileResult>& results) {
  const Baselines baselines = findBaselines(decoders);
  std::printf("Targets, worst file of each (ratios of our speed to the baseline's):\n\n");
  std::printf("| target | fresh pages | reused pages |\n|---|---|---|\n");
  for (const Target& target : kTargets) {
    std::printf("| %s |", target.goal);
    for (std::size_t regime = 0; regime < kRegimeCount; ++regime) {
      const Worst worst = findWorst(target, baselines, results, regime);
      std::printf(" %s |", worstCell(worst, target.threshold, regime).c_str());
    }
    std::printf("\n");
  }
  printHeapTarget(results);
  std::printf("\n");
}

}  // namespace glimmerpane::bench
