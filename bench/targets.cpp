// SPDX-License-Identifier: MIT
#include "bench/targets.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace glimmerpane::bench {
namespace {

// Targets pick files by exact size, so a run whose sizes leave this out shows "not measured" in
// the rows for large files.
constexpr int kLargeSize = 4096;
constexpr int kSmallSize = 256;
constexpr double kMiB = 1024.0 * 1024.0;

// Positions in the decoder list, which are also positions in FileResult::decoders.
struct Baselines {
  std::size_t oursMemory, stb, wuffs, sdl, devil;
};

// Names are compared whole, so a decoder renamed in its own file must be renamed here too. A name
// that is not in the list keeps decoders.size(), one past the last index, which Context::seconds
// turns into "no time".
Baselines findBaselines(const std::vector<Decoder>& decoders) {
  const std::size_t none = decoders.size();
  Baselines found{none, none, none, none, none};
  for (std::size_t d = 0; d < decoders.size(); ++d) {
    if (std::strcmp(decoders[d].name, "ours-memory") == 0) found.oursMemory = d;
    if (std::strcmp(decoders[d].name, "stb_image") == 0) found.stb = d;
    if (std::strcmp(decoders[d].name, "Wuffs") == 0) found.wuffs = d;
    if (std::strcmp(decoders[d].name, "SDL2_image") == 0) found.sdl = d;
    if (std::strcmp(decoders[d].name, "DevIL") == 0) found.devil = d;
  }
  return found;
}

// What one column of the table looks at: a memory regime and a round.
struct Column {
  const char* title;
  // Index into the timing, read and fill arrays of a result.
  std::size_t regime;
  bool firstRound;
};

// The first entry carries the verdict, as printTargets recognises it by its address. The separator
// row there and the blank cells of the heap row are written for three columns, so a new column
// means changing both.
constexpr Column kColumns[] = {{"fresh pages, best round (decides)", kFreshRegime, false},
                               {"fresh pages, first round", kFreshRegime, true},
                               {"reused pages, best round", 1, false}};

// Built anew for each column and passed to the figure functions, which are plain function pointers
// and can capture nothing. It refers to the baselines and results without owning them, so both
// must outlive it.
struct Context {
  const Baselines& baselines;
  const std::vector<FileResult>& results;
  Column column;

  // Seconds of ours or a decoder's call, 0 when it has none.
  double seconds(const FileResult& file, std::size_t decoder) const {
    // The bounds test catches an absent baseline, and isTimed one that refused the file or
    // delivered other pixels. Both give 0, which the figures pass on and findWorst skips.
    if (decoder >= file.decoders.size() || !isTimed(file.decoders[decoder])) return 0;
    return pick(file.decoders[decoder].timing[column.regime]);
  }
  double pick(const Timing& timing) const { return column.firstRound ? timing.first : timing.best; }
};

// How many times faster ours was than the decoder at `index`; 0 when either has no time.
double speedup(const FileResult& file, std::size_t index, const Context& context) {
  // Our file reader must be first in the decoder list. With ours at 0.02 s and the other at 0.06 s
  // the result is 3.
  const double ours = context.seconds(file, 0), other = context.seconds(file, index);
  return ours > 0 && other > 0 ? other / ours : 0;
}

// The smaller speedup of two, over those of the two that decoded the file.
double smallerSpeedup(double a, double b) {
  // With one side 0 the sum is simply the other side, so 0 and 4 give 4, while 3 and 4 give 3. Two
  // zeros stay 0, still meaning no figure.
  if (a == 0 || b == 0) return a + b;
  return a < b ? a : b;
}

// Over the faster of two baselines, the smaller of the two speedups.
double speedupOverFasterOf(const FileResult& file, std::size_t a, std::size_t b,
                           const Context& context) {
  // The faster baseline is the one we beat by less: if ours takes 10 ms and the two take 30 and 50
  // ms, the speedups are 3 and 5 and the result is 3.
  return smallerSpeedup(speedup(file, a, context), speedup(file, b, context));
}

// Over every baseline that read the file, as a file.
double speedupOverEveryBaseline(const FileResult& file, const Context& context) {
  const Baselines& b = context.baselines;
  // 0 means "none yet" to smallerSpeedup, so the first baseline with a time replaces it, and
  // baselines without one leave it alone.
  double worst = 0;
  for (std::size_t d : {b.stb, b.wuffs, b.sdl, b.devil}) {
    worst = smallerSpeedup(worst, speedup(file, d, context));
  }
  return worst;
}

// How much faster ours read the file's bytes from memory than the file itself.
double memoryOverFile(const FileResult& file, const Context& context) {
  const double fromFile = context.seconds(file, 0);
  const double fromMemory = context.seconds(file, context.baselines.oursMemory);
  return fromFile > 0 && fromMemory > 0 ? fromFile / fromMemory : 0;
}

// Time of just reading the file divided by our decode time, both from the same regime and round.
// Reading in 8 ms and decoding in 10 ms gives 0.8.
double shareOfReadLimit(const FileResult& file, const Context& context) {
  const double ours = context.seconds(file, 0);
  return ours > 0 ? context.pick(file.read[context.column.regime]) / ours : 0;
}

// Uncompressed files have no packets and give 0, which also avoids the division. For 2,000,000
// packets in 0.01 s the result is 5.
double nanosecondsPerPacket(const FileResult& file, const Context& context) {
  return file.packets > 0 ? context.seconds(file, 0) * 1e9 / static_cast<double>(file.packets) : 0;
}

// For a 32-bit run-length file, how much faster per pixel ours was on it than on the 24-bit file
// of the same picture and origin.
double perPixelAgainst24Bit(const FileResult& file, const Context& context) {
  // The name must contain "-32", since replace throws when find returns npos; the target's applies
  // function ensures it. "tga-10-32-bottom" becomes "tga-10-24-bottom".
  std::string name24 = file.fixture->name;
  name24.replace(name24.find("-32"), 3, "-24");
  for (const FileResult& other : context.results) {
    if (other.fixture->name != name24 || other.content != file.content || other.size != file.size)
      continue;
    // Both files have the same width and height, so the ratio of times is already the ratio per
    // pixel: 12 ms for 24-bit and 10 ms for 32-bit give 1.2.
    const double ours32 = context.seconds(file, 0), ours24 = context.seconds(other, 0);
    return ours32 > 0 && ours24 > 0 ? ours24 / ours32 : 0;
  }
  // The 24-bit partner is not among the results, for instance when RunOptions::only left it out.
  return 0;
}

bool isLargePhoto(const FileResult& f) {
  return f.size == kLargeSize && f.content == Content::kPhoto;
}

bool isTgaOrBmp(const FileResult& f) {
  return f.fixture->format != FileFormat::kPcx;
}

// Run-length coding is not asked for, so uncompressed files count here as well. Files of
// single-pixel packets are left out because they have their own, separate thresholds.
bool isPacketVariety(const FileResult& f) {
  return isLargePhoto(f) && isTgaOrBmp(f) && !f.fixture->singlePixelPackets;
}

bool isSinglePixelPackets(const FileResult& f) {
  return isLargePhoto(f) && f.fixture->singlePixelPackets;
}

bool isLargeUncompressed(const FileResult& f) {
  return isLargePhoto(f) && f.fixture->uncompressedTrueColour;
}

// The depth is found by searching the fixture's name for `bits`, such as "-24", so the check
// depends on how fixtures are named.
bool isRunLengthTrueColour(const FileResult& f, const char* bits) {
  return isLargePhoto(f) && f.fixture->format == FileFormat::kTga && f.fixture->runLength &&
         !f.fixture->colourMapped && !f.fixture->singlePixelPackets &&
         f.fixture->name.find(bits) != std::string::npos;
}

bool isLargePcx(const FileResult& f, const char* name) {
  return isLargePhoto(f) && f.fixture->name == name;
}

// One row of the table. `applies` selects the files, and `figure` computes the number to compare,
// with 0 meaning that the file has nothing to measure.
struct Target {
  const char* goal;
  double threshold;
  bool atMost;       // the figure must not exceed the threshold, instead of reaching it
  const char* unit;  // after the figure
  bool (*applies)(const FileResult& file);
  double (*figure)(const FileResult& file, const Context& context);
};

// Rows print in this order. The goal text repeats the threshold by hand, and only the threshold is
// compared, so change the two together.
const Target kTargets[] = {
    {"TGA and BMP, every variant: at least 3 x stb_image", 3.0, false, "x", &isPacketVariety,
     [](const FileResult& f, const Context& c) { return speedup(f, c.baselines.stb, c); }},
    {"TGA and BMP, every variant: at least 1.5 x Wuffs", 1.5, false, "x", &isPacketVariety,
     [](const FileResult& f, const Context& c) { return speedup(f, c.baselines.wuffs, c); }},
    {"single-pixel packets: at least 2 x stb_image", 2.0, false, "x", &isSinglePixelPackets,
     [](const FileResult& f, const Context& c) { return speedup(f, c.baselines.stb, c); }},
    {"single-pixel packets: at least 1.5 x Wuffs", 1.5, false, "x", &isSinglePixelPackets,
     [](const FileResult& f, const Context& c) { return speedup(f, c.baselines.wuffs, c); }},
    {"PCX 24-bit: at least 5 x the faster of SDL2_image and DevIL", 5.0, false, "x",
     [](const FileResult& f) { return isLargePcx(f, "pcx-24"); },
     [](const FileResult& f, const Context& c) {
       return speedupOverFasterOf(f, c.baselines.sdl, c.baselines.devil, c);
     }},
    {"PCX 8-bit: at least 3 x the faster of SDL2_image and DevIL", 3.0, false, "x",
     [](const FileResult& f) { return isLargePcx(f, "pcx-8"); },
     [](const FileResult& f, const Context& c) {
       return speedupOverFasterOf(f, c.baselines.sdl, c.baselines.devil, c);
     }},
    {"uncompressed true-colour TGA and BMP: at least 0.8 x reading the file", 0.8, false, "x",
     &isLargeUncompressed, &shareOfReadLimit},
    {"uncompressed true-colour TGA and BMP: at least as fast as every baseline", 1.0, false, "x",
     &isLargeUncompressed, &speedupOverEveryBaseline},
    {"run-length 24-bit TGA: at most 10 ns per packet", 10.0, true, " ns",
     [](const FileResult& f) { return isRunLengthTrueColour(f, "-24"); }, &nanosecondsPerPacket},
    {"run-length 32-bit TGA: no slower per pixel than 24-bit", 1.0, false, "x",
     [](const FileResult& f) { return isRunLengthTrueColour(f, "-32"); }, &perPixelAgainst24Bit},
    {"every file: ours from memory at least as fast as from the file", 1.0, false, "x",
     [](const FileResult&) { return true; }, &memoryOverFile},
    {"256 x 256, both pictures: TGA and BMP no slower than stb_image and Wuffs", 1.0, false, "x",
     [](const FileResult& f) { return f.size == kSmallSize && isTgaOrBmp(f); },
     [](const FileResult& f, const Context& c) {
       return speedupOverFasterOf(f, c.baselines.stb, c.baselines.wuffs, c);
     }},
    {"256 x 256, both pictures: PCX no slower than SDL2_image and DevIL", 1.0, false, "x",
     [](const FileResult& f) { return f.size == kSmallSize && !isTgaOrBmp(f); },
     [](const FileResult& f, const Context& c) {
       return speedupOverFasterOf(f, c.baselines.sdl, c.baselines.devil, c);
     }},
};

// The file points into the results vector and stays null when no file gave a figure.
struct Worst {
  const FileResult* file = nullptr;
  double figure = 0;
};

// Serves both to rank files and to judge the worst one against the threshold. The comparisons are
// strict, so a figure equal to the threshold meets the target.
bool isWorse(const Target& target, double figure, double than) {
  return target.atMost ? figure > than : figure < than;
}

Worst findWorst(const Target& target, const Context& context) {
  Worst worst;
  for (const FileResult& file : context.results) {
    if (!target.applies(file)) continue;
    const double figure = target.figure(file, context);
    // Without the test for 0, an unmeasured file would win every "at least" target as the worst.
    // On a tie the earlier file stays.
    if (figure > 0 && (!worst.file || isWorse(target, figure, worst.figure))) {
      worst = {&file, figure};
    }
  }
  return worst;
}

std::string worstCell(const Target& target, const Worst& worst, bool decides) {
  if (!worst.file) return "not measured";
  // Judged on the unrounded figure, so 2.996 against a threshold of 3 prints as 3.00x and is still
  // missed.
  const bool met = !isWorse(target, worst.figure, target.threshold);
  // snprintf cuts a longer text to fit and keeps it terminated.
  char text[200];
  std::snprintf(text, sizeof text, "%.2f%s%s (%s)", worst.figure, target.unit,
                decides ? (met ? ", met" : ", **missed**") : "", worst.file->label().c_str());
  return text;
}

// Heap use has no regime or round, so this goal stands outside kTargets and fills one cell. It
// looks at large files of any content, and prints no row when our reader was timed on none of
// them.
void printHeapTarget(const std::vector<FileResult>& results) {
  const FileResult* worst = nullptr;
  double worstExtra = 0;
  for (const FileResult& file : results) {
    if (file.size != kLargeSize || !isTimed(file.decoders[0])) continue;
    // Subtracted as doubles because a peak below the decoded size must come out negative, where
    // unsigned numbers would wrap around to a huge excess.
    const double extra =
        static_cast<double>(file.decoders[0].heap.peak) - static_cast<double>(file.decodedBytes);
    // The null test lets the first file in even when its excess is negative and so below the
    // initial 0.
    if (!worst || extra > worstExtra) {
      worst = &file;
      worstExtra = extra;
    }
  }
  if (!worst) return;
  char cell[200];
  // The verdict rests on the excess alone, and the slack is shown beside it. For a decoded size of
  // 48 MiB, a peak of 49 MiB is 1.00 MiB over and met.
  std::snprintf(cell, sizeof cell, "%.2f MiB over, %s, and %.2f MiB of alignment slack (%s)",
                worstExtra / kMiB, worstExtra <= kMiB ? "met" : "**missed**",
                static_cast<double>(worst->decoders[0].heap.slack) / kMiB, worst->label().c_str());
  std::printf("| peak heap of one decode: at most the decoded size + 1 MiB | %s | | |\n", cell);
}

}  // namespace

// The baselines are looked up once, then each pair of target and column gets its own search for
// the worst file, so the cells of one row may name different files.
void printTargets(const std::vector<Decoder>& decoders, const std::vector<FileResult>& results) {
  const Baselines baselines = findBaselines(decoders);
  std::printf("Targets, worst file of each, 4096² photo files unless named:\n\n| target |");
  for (const Column& column : kColumns) std::printf(" %s |", column.title);
  std::printf("\n|---|---|---|---|\n");
  for (const Target& target : kTargets) {
    std::printf("| %s |", target.goal);
    for (const Column& column : kColumns) {
      const Context context{baselines, results, column};
      // Comparing addresses works because the loop variable is a reference into kColumns; a copy
      // would never match.
      const bool decides = &column == &kColumns[0];
      std::printf(" %s |", worstCell(target, findWorst(target, context), decides).c_str());
    }
    std::printf("\n");
  }
  printHeapTarget(results);
  std::printf("\n");
}

}  // namespace glimmerpane::bench
