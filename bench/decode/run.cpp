// SPDX-License-Identifier: MIT
#include "bench/decode/run.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>

#include "bench/common/heap_meter.h"
#include "bench/common/pictures.h"
#include "image/large_buffer.h"

namespace glimmerpane::bench {
namespace {

std::string makeScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/glimmerpane-bench-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

std::uint64_t fileBytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// The limit a decoder is measured against: reading the whole file into memory, in a buffer of
// the kind our readers deliver their results in.
bool readWholeFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  bool read = std::fseek(file, 0, SEEK_END) == 0;
  const long size = read ? std::ftell(file) : -1;
  read = size > 0 && std::fseek(file, 0, SEEK_SET) == 0;
  void* contents = read ? allocateLargeBuffer(static_cast<std::size_t>(size)) : nullptr;
  read = contents && std::fread(contents, 1, static_cast<std::size_t>(size), file) ==
                         static_cast<std::size_t>(size);
  std::free(contents);
  std::fclose(file);
  return read;
}

// The least any decoder does with its result: allocating `bytes` as our readers do, writing each
// once, freeing them. With fresh pages this is mostly the kernel's page faults.
bool fillBuffer(std::size_t bytes) {
  auto* buffer = static_cast<unsigned char*>(allocateLargeBuffer(bytes));
  if (!buffer) return false;
  std::memset(buffer, 0x5A, bytes);
  // Reading a byte back keeps the compiler from dropping the writes with the buffer.
  const volatile unsigned char* last = buffer + bytes - 1;
  const bool written = *last == 0x5A;
  std::free(buffer);
  return written;
}

// The most heap the call held at any moment beyond what was in use before it, and its time.
HeapUse peakHeapOfCall(const Call& call, double* seconds) {
  const std::int64_t before = heapInUse();
  resetHeapPeak();
  *seconds = timeSample(call, 1).seconds;
  return {heapPeak() - before, slackPeak()};
}

// How many back-to-back calls make one sample of at least `sampleSeconds`, given the time of one
// call: 1 for calls that take that long already, more for short ones, so that clock resolution
// does not matter.
int callsPerSample(const Call& call, double once, double sampleSeconds) {
  if (once >= sampleSeconds) return 1;
  const double perCall = timeSample(call, 10).seconds;
  return perCall > 0 ? static_cast<int>(sampleSeconds / perCall) + 1 : 1000;
}

// Channels widened from fewer than 8 bits may differ by the rounding each decoder chose.
bool sameWithin(const unsigned char* a, const unsigned char* b, std::size_t count, int tolerance) {
  for (std::size_t i = 0; i < count; ++i) {
    if (std::abs(int{a[i]} - int{b[i]}) > tolerance) return false;
  }
  return true;
}

bool samePixels(const DecodedImage& image, const DecodedImage& ours, int tolerance) {
  return image.width == ours.width && image.height == ours.height &&
         image.components == ours.components && image.pixels.size() == ours.pixels.size() &&
         sameWithin(image.pixels.data(), ours.pixels.data(), ours.pixels.size(), tolerance);
}

// Decoders disagree on the fourth byte of some formats (a reserved byte to some, alpha to
// others, or left out): that is worth telling apart from wrong colours.
bool differsOnlyInAlpha(const DecodedImage& image, const DecodedImage& ours, int tolerance) {
  if (ours.components != 4 || (image.components != 4 && image.components != 3) ||
      image.width != ours.width || image.height != ours.height) {
    return false;
  }
  const std::size_t count =
      static_cast<std::size_t>(ours.width) * static_cast<std::size_t>(ours.height);
  const auto step = static_cast<std::size_t>(image.components);
  if (image.pixels.size() != count * step || ours.pixels.size() != count * 4) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!sameWithin(&image.pixels[i * step], &ours.pixels[i * 4], 3, tolerance)) return false;
  }
  return true;
}

// Where a decoder's pixels first leave ours, so that the report can tell why a peer was left out.
std::string describeDifference(const DecodedImage& image, const DecodedImage& ours) {
  char text[160];
  if (image.width != ours.width || image.height != ours.height ||
      image.components != ours.components) {
    std::snprintf(text, sizeof text, "%dx%d, %d components", image.width, image.height,
                  image.components);
    return text;
  }
  const std::size_t count = std::min(image.pixels.size(), ours.pixels.size());
  std::size_t at = 0;
  while (at < count && image.pixels[at] == ours.pixels[at]) ++at;
  const auto components = static_cast<std::size_t>(ours.components);
  std::snprintf(text, sizeof text, "pixel %zu (bottom row first), byte %zu: %d, ours %d",
                at / components, at % components, at < count ? image.pixels[at] : -1,
                at < count ? ours.pixels[at] : -1);
  return text;
}

Outcome checkDecoder(const Decoder& decoder, const Fixture& fixture, const std::string& path,
                     const DecodedImage& ours, std::string* difference) {
  if (!decoder.reads(fixture.format)) return Outcome::kNoReader;
  DecodedImage image;
  if (!decoder.decodeToOurLayout(path.c_str(), fixture.components, &image)) {
    return Outcome::kRefused;
  }
  const int tolerance = fixture.widened ? 1 : 0;
  const bool same = samePixels(image, ours, tolerance);
  if (!same && !differsOnlyInAlpha(image, ours, tolerance)) {
    *difference = describeDifference(image, ours);
    std::fprintf(stderr, "  %s: %s\n", decoder.name, difference->c_str());
    return Outcome::kPixelsDiffer;
  }
  if (decoder.keepsIndices && fixture.colourMapped && fixture.format != FileFormat::kPcx) {
    return Outcome::kIndicesOnly;
  }
  // As with indices, its time is not that of delivering our pixels.
  if (image.ownPixelBytes == 2 && ours.components > 2) return Outcome::kStoredPixels;
  return same ? Outcome::kSame : Outcome::kAlphaDiffers;
}

// Every round calls each decoder once, in an order of its own, so that no decoder always runs
// right after the same other one: a call pays a few per cent for what the one before it left
// (a large result just unmapped, the file just read), which a fixed order would charge to the
// same decoder every round. The orders come from a fixed seed, so runs repeat them.
std::vector<Timing> timeSideBySide(int rounds, const std::vector<Call>& calls,
                                   const std::vector<int>& callsEach) {
  std::vector<Timing> timings(calls.size());
  std::vector<std::size_t> order(calls.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::mt19937 shuffler(20270101u);
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffler);
    for (const std::size_t k : order) {
      const Sample sample = timeSample(calls[k], callsEach[k]);
      Timing& timing = timings[k];
      if (round == 0) timing = {sample.seconds, sample.seconds, sample.pages, sample.pages};
      if (sample.seconds < timing.best) {
        timing.best = sample.seconds;
        timing.bestPages = sample.pages;
      }
    }
  }
  return timings;
}

void measureFile(const RunOptions& options, const std::vector<Decoder>& decoders,
                 const std::string& path, const DecodedImage& ours, FileResult* result) {
  const int components = result->fixture->components;
  const std::size_t decodedBytes = ours.pixels.size();
  std::vector<Call> calls = {[&path] { return readWholeFile(path.c_str()); },
                             [decodedBytes] { return fillBuffer(decodedBytes); }};
  std::vector<Entry*> entries = {&result->limits[0], &result->limits[1]};
  for (std::size_t d = 0; d < decoders.size(); ++d) {
    Entry& entry = result->decoders[d];
    entry.outcome = checkDecoder(decoders[d], *result->fixture, path, ours, &entry.difference);
    if (!isTimed(entry.outcome)) continue;
    const Decoder& decoder = decoders[d];
    calls.push_back([&decoder, &path, components] {
      return decoder.decodeAndRelease(path.c_str(), components);
    });
    entries.push_back(&entry);
  }
  const int rounds = result->size >= kLargeSize ? options.largeRounds : options.rounds;
  for (std::size_t m = 0; m < kPageModeCount; ++m) {
    setPageMode(kPageModes[m]);
    std::vector<int> callsEach;
    for (std::size_t c = 0; c < calls.size(); ++c) {
      double once = 0;
      entries[c]->heap[m] = peakHeapOfCall(calls[c], &once);
      callsEach.push_back(callsPerSample(calls[c], once, options.sampleSeconds));
    }
    setPageProbe(kPageModes[m] == PageMode::kFresh);
    const std::vector<Timing> timings = timeSideBySide(rounds, calls, callsEach);
    for (std::size_t c = 0; c < calls.size(); ++c) entries[c]->timing[m] = timings[c];
    setPageProbe(false);
  }
  setPageMode(PageMode::kFresh);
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
                              fixture.expected(picture)};
  if (!decoders[0].decodeToOurLayout(path.c_str(), fixture.components, &ours) ||
      !(ours == expected)) {
    std::fprintf(stderr, "Our reader did not deliver the picture written to %s\n", path.c_str());
    return false;
  }
  result->fileBytes = fileBytes(path);
  result->decodedBytes = expected.pixels.size();
  result->limits = {Entry{"read only", Outcome::kSame, {}, {}, {}},
                    Entry{"fill only", Outcome::kSame, {}, {}, {}}};
  for (const Decoder& decoder : decoders)
    result->decoders.push_back(Entry{decoder.name, {}, {}, {}, {}});
  measureFile(options, decoders, path, ours, result);
  return true;
}

}  // namespace

const char* outcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kNoReader:
      return "no reader";
    case Outcome::kRefused:
      return "refused";
    case Outcome::kPixelsDiffer:
      return "pixels differ";
    case Outcome::kIndicesOnly:
      return "indices only";
    case Outcome::kStoredPixels:
      return "16-bit pixels kept";
    case Outcome::kAlphaDiffers:
      return "alpha differs";
    case Outcome::kSame:
      return "same";
  }
  return "";
}

bool runBenchmark(const RunOptions& options, const std::vector<Fixture>& fixtures,
                  const std::vector<Decoder>& decoders,
                  const std::function<void(const FileResult&)>& done) {
  const std::string dir = options.keepDir.empty() ? makeScratchDir() : options.keepDir;
  if (dir.empty()) {
    std::fprintf(stderr, "Could not make a directory for the benchmark files\n");
    return false;
  }
  setPageMode(PageMode::kFresh);
  bool ok = true;
  for (int size : options.sizes) {
    for (Content content : kContents) {
      const Picture picture = makePicture(content, size, size);
      for (const Fixture& fixture : fixtures) {
        const std::string file = fixture.name + "-" + contentName(content) + "-" +
                                 std::to_string(size) + "." + fixture.extension;
        if (!fixture.holds(content) || file.find(options.only) == std::string::npos) continue;
        std::fprintf(stderr, "%s\n", file.c_str());
        const std::string path = dir + "/" + file;
        FileResult result;
        result.file = file;
        result.fixture = &fixture;
        result.content = content;
        result.size = size;
        if (benchmarkFile(options, decoders, path, fixture.stored(picture), &result)) {
          done(result);
        } else {
          ok = false;
        }
        if (options.keepDir.empty()) std::remove(path.c_str());
      }
    }
  }
  if (options.keepDir.empty()) rmdir(dir.c_str());
  return ok;
}

}  // namespace glimmerpane::bench
