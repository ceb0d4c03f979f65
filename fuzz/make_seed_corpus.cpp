// SPDX-License-Identifier: MIT
// Writes the seed corpus of one fuzz target: a few small valid files of every variant its reader
// decodes, so that fuzzing starts from deep inside each decoder rather than at its header checks;
// for the input type's target, operation sequences that cross its block boundaries.
//
//   make_seed_corpus tga|bmp|pcx|content|load|input_file|encoder DIRECTORY
//
// The probe by content starts from the samples of every format, each under no ending; loadImage
// from those too, PCX files stored raw and a file larger than the input's block of each format;
// the block encoder from small pictures of the kinds of block it tells apart.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/writers/sample_files.h"

namespace {

using glimmerpane::test::SampleFile;

// Inputs of input_file_fuzzer: three bytes of file size, then operations of a code and a 24-bit
// argument (see that target).
std::vector<SampleFile> inputFileSeeds() {
  using glimmerpane::test::Bytes;
  auto seed = [](const char* name, std::uint32_t fileSize,
                 std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> operations) {
    SampleFile file{name, {}, 0};
    for (int shift = 0; shift < 24; shift += 8)
      file.bytes.push_back(std::uint8_t(fileSize >> shift));
    for (const auto& [code, argument] : operations) {
      file.bytes.push_back(code);
      for (int shift = 0; shift < 24; shift += 8)
        file.bytes.push_back(std::uint8_t(argument >> shift));
    }
    return file;
  };
  constexpr std::uint8_t kU8 = 0, kU16 = 1, kU32 = 2, kTake = 3, kBytes = 4, kSkip = 5,
                         kHugeSkip = 6, kSeek = 7, kSizes = 8;
  return {
      seed("values_across_a_block_edge", 140000,
           {{kSkip, 65533}, {kU32, 0}, {kU16, 0}, {kU8, 0}, {kSizes, 0}}),
      seed("takes_refilling_the_block", 200000,
           {{kTake, 40000}, {kTake, 40000}, {kTake, 65536}, {kU8, 0}, {kSizes, 0}}),
      seed("large_reads_past_the_block", 229000,
           {{kU8, 0}, {kBytes, 100000}, {kU16, 0}, {kBytes, 70000}, {kSizes, 0}}),
      seed("seeks_back_and_forth", 150000,
           {{kSeek, 149990}, {kU32, 0}, {kSeek, 3}, {kTake, 9}, {kSeek, 70000}, {kSizes, 0}}),
      seed("reading_off_the_end", 1000, {{kSkip, 998}, {kU32, 0}, {kU8, 0}, {kSizes, 0}}),
      seed("huge_skip", 5000, {{kHugeSkip, 0}, {kU8, 0}, {kSizes, 0}}),
  };
}

// Inputs of block_encoder_fuzzer: a byte of width and alpha (see that target), then the pixels.
std::vector<SampleFile> encoderSeeds() {
  using glimmerpane::test::Bytes;
  auto seed = [](const char* name, int width, int height, bool alpha, auto pixel) {
    const int components = alpha ? 4 : 3;
    SampleFile file{name, {std::uint8_t((width - 1) | (alpha ? 0x80 : 0))}, 0};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < components; ++c) file.bytes.push_back(std::uint8_t(pixel(x, y, c)));
      }
    }
    return file;
  };
  return {
      seed("flat", 4, 4, false, [](int, int, int c) { return 40 + 70 * c; }),
      seed("gradient_with_alpha", 8, 8, true,
           [](int x, int y, int c) { return (x * 31 + y * 5) * (c + 1); }),
      seed("two_colours", 9, 6, false,
           [](int x, int y, int c) { return (x ^ y) & 1 ? 250 - c : 9 * c; }),
      seed("grain_with_alpha", 13, 7, true,
           [](int x, int y, int c) {
             return unsigned(x * 73 + y * 151 + c * 41) * 2654435761u >> 24;
           }),
  };
}

// One file per reader larger than the input's 32 KiB block, so that mutations also reach the
// readers' handling of data split across two blocks; the libFuzzer length limit follows the
// largest seed. The test samples stay small because the tests decode every prefix of them.
SampleFile blockSpanningSample(const std::string& format) {
  using namespace glimmerpane::test;
  SampleFile file;
  if (format == "tga") {
    file = writeTga({10, 3, 200, 150, true, 0, 0, 20});
  } else if (format == "bmp") {
    file = writeBmp({161, 150, 24});
  } else {
    file = writePcx({161, 150, 3, 0, PcxSample::Palette::kNone, 20});
  }
  file.name = "SpansBlocks";
  return file;
}

// Each format's samples, named after their format; for loadImage also what it reads beyond the
// readers by name (PCX stored raw, the BMP variants) and a file of each format larger than the
// input's block.
std::vector<SampleFile> everyFormatsSamples(bool forLoad) {
  using namespace glimmerpane::test;
  std::vector<SampleFile> samples;
  for (const char* each : {"tga", "bmp", "pcx"}) {
    std::vector<SampleFile> own = each == std::string("tga")   ? tgaSamples()
                                  : each == std::string("bmp") ? bmpSamples()
                                                               : pcxSamples();
    if (forLoad) own.push_back(blockSpanningSample(each));
    for (SampleFile& sample : own) sample.name = std::string(each) + "_" + sample.name;
    samples.insert(samples.end(), own.begin(), own.end());
  }
  for (SampleFile& variant : bmpVariantSamples()) {
    variant.name = "bmp_Variant" + variant.name;
    samples.push_back(std::move(variant));
  }
  if (!forLoad) return samples;
  using Palette = PcxSample::Palette;
  for (const PcxSample& raw : {PcxSample{5, 4, 1, 0, Palette::kColour, 0, true},
                               PcxSample{3, 3, 3, 8, Palette::kNone, 1, true},
                               PcxSample{3, 3, 4, 0, Palette::kNone, 0, true}}) {
    samples.push_back(writePcx(raw));
    samples.back().name = "pcx_StoredRaw" + std::to_string(raw.planes);
  }
  // One origin of each TGA variant a load by content reads is enough to start from.
  for (SampleFile& sample : tgaContentSamples()) {
    if (sample.name.find("BottomLeft") == std::string::npos) continue;
    sample.name = "tga_" + sample.name;
    samples.push_back(std::move(sample));
  }
  for (const PcxContentSample& packed : pcxContentSamples()) {
    samples.push_back(writePcx(packed.sample));
    samples.back().name = "pcx_" + packed.name;
  }
  return samples;
}

bool writeSample(const std::string& directory, const std::string& ending,
                 const SampleFile& sample) {
  const bool noEnding =
      ending == "input_file" || ending == "content" || ending == "load" || ending == "encoder";
  const std::string path = directory + "/" + sample.name + (noEnding ? "" : "." + ending);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(sample.bytes.data()),
            static_cast<std::streamsize>(sample.bytes.size()));
  if (out.good()) return true;
  std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s tga|bmp|pcx|content|load|input_file|encoder DIRECTORY\n",
                 argv[0]);
    return 2;
  }
  const std::string format = argv[1];
  std::vector<SampleFile> samples;
  if (format == "tga") {
    samples = glimmerpane::test::tgaSamples();
  } else if (format == "bmp") {
    samples = glimmerpane::test::bmpSamples();
  } else if (format == "pcx") {
    samples = glimmerpane::test::pcxSamples();
  } else if (format == "content" || format == "load") {
    samples = everyFormatsSamples(format == "load");
  } else if (format == "input_file") {
    samples = inputFileSeeds();
  } else if (format == "encoder") {
    samples = encoderSeeds();
  } else {
    std::fprintf(stderr, "unknown format %s\n", argv[1]);
    return 2;
  }
  if (format == "tga" || format == "bmp" || format == "pcx") {
    samples.push_back(blockSpanningSample(format));
  }
  for (const SampleFile& sample : samples) {
    if (!writeSample(argv[2], format, sample)) return 1;
  }
  return 0;
}
