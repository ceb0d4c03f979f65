// SPDX-License-Identifier: MIT
#include "bench/run.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "bench/heap_meter.h"
#include "bench/measure.h"
#include "bench/test_picture.h"

namespace glimmerpane::bench {
namespace {

// Writes test pictures in the chosen formats, checks our reader on each file and then measures the
// decoders that read the format. runBenchmark walks through sizes, contents and fixtures,
// benchmarkFile proves our output against the expected pixels, and measureFile uses that output as
// the reference for each decoder. Only decoders that pass the check are timed, in the same rounds
// as the two limits. The first decoder has to be our reader. Memory regime and page probe are
// settings of the whole process, so measureFile sets them back at its end.
std::string makeScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/glimmerpane-bench-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

std::uint64_t fileBytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  std::fseek(file, 0, SEEK_END);
  // A failed ftell returns -1, which the test below turns into 0, the same as for an empty or
  // unreadable file.
  const long size = std::ftell(file);
  std::fclose(file);
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// Decoders disagree on the fourth byte of some formats (a reserved byte to some, alpha to
// others); that is worth telling apart from wrong colours.
bool differsOnlyInAlpha(const DecodedImage& image, const DecodedImage& ours) {
  if (ours.components != 4 || image.components != 4 || image.pixels.size() != ours.pixels.size() ||
      image.width != ours.width || image.height != ours.height) {
    return false;
  }
  for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
    // Every fourth byte is skipped: 10, 20, 30, 0 against 10, 20, 30, 255 passes, while a change
    // in any of the first three bytes fails.
    if (i % 4 != 3 && image.pixels[i] != ours.pixels[i]) return false;
  }
  return true;
}

Outcome checkDecoder(const Decoder& decoder, const std::string& path, const DecodedImage& ours,
                     int components) {
  DecodedImage image;
  if (!decoder.decodeToOurLayout(path.c_str(), components, &image)) return Outcome::kFails;
  // The exact comparison comes first, so differsOnlyInAlpha is asked only about images already
  // known to differ.
  if (!(image == ours)) {
    return differsOnlyInAlpha(image, ours) ? Outcome::kAlphaDiffers : Outcome::kDiffers;
  }
  return *decoder.ownLayout ? Outcome::kSamePicture : Outcome::kSame;
}

// Every round calls each decoder once, starting with a different one each time, so that no
// decoder always runs right after the file was read by another.
void timeSideBySide(const RunOptions& options, const std::vector<Call>& calls,
                    std::vector<Timing>* timings) {
  std::vector<int> callsEach;
  // Calibrated anew each time this function runs, because the time of a call depends on the memory
  // regime in force.
  for (const Call& call : calls) callsEach.push_back(callsPerSample(call, options.sampleSeconds));
  timings->assign(calls.size(), Timing{});
  for (int round = 0; round < options.rounds; ++round) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      // With five calls, round 0 runs 0 1 2 3 4 and round 1 runs 1 2 3 4 0.
      const std::size_t k = (i + static_cast<std::size_t>(round)) % calls.size();
      const Sample sample = timeSample(calls[k], callsEach[k]);
      Timing& timing = (*timings)[k];
      // Round 0 fills both the best and the first entry; later rounds can replace only the best,
      // and only when strictly faster.
      if (round == 0) timing = {sample.seconds, sample.seconds, sample.pages, sample.pages};
      if (sample.seconds < timing.best) {
        timing.best = sample.seconds;
        timing.bestPages = sample.pages;
      }
    }
  }
}

void measureFile(const RunOptions& options, const std::vector<Decoder>& decoders,
                 const std::string& path, const DecodedImage& ours, FileResult* result) {
  const int components = result->fixture->components;
  const std::size_t decodedBytes = ours.pixels.size();
  // The limits take places 0 and 1, so the timed decoders start at place 2; the `t + 2` below
  // relies on it.
  std::vector<Call> calls = {[&path] { return readWholeFile(path.c_str()); },
                             [decodedBytes] { return fillBuffer(decodedBytes); }};
  std::vector<std::size_t> timedDecoders;
  for (std::size_t d = 0; d < decoders.size(); ++d) {
    DecoderResult& entry = result->decoders[d];
    if (!decoders[d].reads(result->fixture->format)) continue;
    entry.outcome = checkDecoder(decoders[d], path, ours, components);
    if (!isTimed(entry)) continue;
    const Decoder& decoder = decoders[d];
    // `decoder` refers to an element of `decoders`, so the captured reference stays valid after
    // this pass of the loop.
    calls.push_back([&decoder, &path, components] {
      return decoder.decodeAndRelease(path.c_str(), components);
    });
    // Heap is measured on a single call outside the timing, with the page probe off and fresh
    // pages in force.
    entry.heap = peakHeapOfCall(calls.back());
    timedDecoders.push_back(d);
  }
  for (std::size_t r = 0; r < kRegimeCount; ++r) {
    setMemoryRegime(kRegimes[r]);
    // The probe is needed only with fresh pages, the regime whose page kinds are reported.
    setPageProbe(r == kFreshRegime);
    std::vector<Timing> timings;
    timeSideBySide(options, calls, &timings);
    result->read[r] = timings[0];
    result->fill[r] = timings[1];
    for (std::size_t t = 0; t < timedDecoders.size(); ++t) {
      result->decoders[timedDecoders[t]].timing[r] = timings[t + 2];
    }
  }
  // Without this, the next file's check and heap figures would be taken under reused pages, unlike
  // the first file's.
  setPageProbe(false);
  setMemoryRegime(MemoryRegime::kFreshPages);
}

bool benchmarkFile(const RunOptions& options, const std::vector<Decoder>& decoders,
                   const std::string& path, const Picture& picture, FileResult* result) {
  const Fixture& fixture = *result->fixture;
  if (!fixture.write(picture, path, &result->packets)) {
    std::fprintf(stderr, "Could not write %s\n", path.c_str());
    return false;
  }
  DecodedImage ours;
  const DecodedImage expected{picture.width, picture.height, fixture.components,
                              expectedPixels(picture, fixture.components)};
  // Our output becomes the reference for the other decoders, so it must first equal the pixels
  // computed from the picture itself.
  if (!decoders[0].decodeToOurLayout(path.c_str(), fixture.components, &ours) ||
      !(ours == expected)) {
    std::fprintf(stderr, "Our reader did not deliver the picture written to %s\n", path.c_str());
    return false;
  }
  result->fileBytes = fileBytes(path);
  result->decodedBytes = expected.pixels.size();
  result->decoders.assign(decoders.size(), DecoderResult{});
  measureFile(options, decoders, path, ours, result);
  return true;
}

}  // namespace

std::string FileResult::label() const {
  return fixture->name + " " + contentName(content) + " " + std::to_string(size);
}

bool runBenchmark(const RunOptions& options, const std::vector<Fixture>& fixtures,
                  const std::vector<Decoder>& decoders, std::vector<FileResult>* results) {
  const std::string dir = options.keepDir.empty() ? makeScratchDir() : options.keepDir;
  if (dir.empty()) {
    std::fprintf(stderr, "Could not make a directory for the benchmark files\n");
    return false;
  }
  setMemoryRegime(MemoryRegime::kFreshPages);
  bool ok = true;
  for (int size : options.sizes) {
    for (Content content : kContents) {
      // Made once per content and size, so that all fixtures encode the same picture.
      const Picture picture = makePicture(content, size, size);
      for (const Fixture& fixture : fixtures) {
        const std::string file = fixture.name + "-" + contentName(content) + "-" +
                                 std::to_string(size) + "." + fixture.extension;
        // `only` is searched for in the whole file name: `-512.` selects one size, and an empty
        // text selects everything.
        if (!fixture.holds(content) || file.find(options.only) == std::string::npos) continue;
        if (!decoders[0].reads(fixture.format)) continue;
        std::fprintf(stderr, "%s\n", file.c_str());
        const std::string path = dir + "/" + file;
        FileResult result;
        // Results keep a pointer into `fixtures`, which must therefore outlive them and not be
        // resized.
        result.fixture = &fixture;
        result.content = content;
        result.size = size;
        if (benchmarkFile(options, decoders, path, picture, &result)) {
          results->push_back(std::move(result));
        } else {
          // A failed file is left out of the results and makes the run return false, but the
          // remaining files are still measured.
          ok = false;
        }
        if (options.keepDir.empty()) std::remove(path.c_str());
      }
    }
  }
  // rmdir removes only an empty directory, so it has to follow the removal of each file.
  if (options.keepDir.empty()) rmdir(dir.c_str());
  return ok;
}

}  // namespace glimmerpane::bench
