// Writes the seed corpus of one fuzz target: a few small valid files of every variant its reader
// decodes, so that fuzzing starts from deep inside each decoder rather than at its header checks.
//
//   make_seed_corpus tga|bmp|pcx DIRECTORY
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/sample_files.h"

namespace {

using glimmerpane::test::SampleFile;

bool writeSample(const std::string& directory, const std::string& ending,
                 const SampleFile& sample) {
  const std::string path = directory + "/" + sample.name + "." + ending;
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
    std::fprintf(stderr, "usage: %s tga|bmp|pcx DIRECTORY\n", argv[0]);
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
  } else {
    std::fprintf(stderr, "unknown format %s\n", argv[1]);
    return 2;
  }
  for (const SampleFile& sample : samples) {
    if (!writeSample(argv[2], format, sample)) return 1;
  }
  return 0;
}
