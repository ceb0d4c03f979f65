// SPDX-License-Identifier: MIT
#include "tests/batch_test_files.h"

#include <algorithm>
#include <sstream>

namespace glimmerpane::test {
namespace {

// Writes good, damaged and unsupported picture files to disk and lists them for batch loading,
// along with an absent file and null slots. Paths are gathered first, in list order, an empty
// string marking a null slot, and the name pointers are derived from them at the end. Message text
// is split and sorted separately, so it can be compared whatever order it was printed in.
void addSamples(const TempDir& dir, const std::vector<SampleFile>& samples, const char* ending,
                std::vector<std::string>& paths) {
  for (const SampleFile& sample : samples) {
    paths.push_back(dir.write(sample.name + ending, sample.bytes));
  }
}

// One damaged copy of a good file.
std::string writeDamaged(const TempDir& dir, const std::string& name, SampleFile sample,
                         std::size_t offset, std::uint8_t value) {
  // The sample is a copy, so one good file can be damaged repeatedly; at() throws if the offset is
  // past its end.
  sample.bytes.at(offset) = value;
  return dir.write(name, sample.bytes);
}

}  // namespace

BatchList writeBatchList(const TempDir& dir, std::size_t moreRefusals) {
  BatchList list;
  std::vector<std::string>& paths = list.paths;
  addSamples(dir, tgaSamples(), ".tga", paths);
  addSamples(dir, bmpSamples(), ".bmp", paths);
  addSamples(dir, pcxSamples(), ".pcx", paths);
  const std::string firstSample = paths.front();

  const SampleFile tga = writeTga(TgaSample{});
  const std::string refused = writeDamaged(dir, "black-and-white.tga", tga, 2, 3);
  paths.push_back(refused);
  SampleFile cut = writeTga(TgaSample{10, 3, 23, 12});
  cut.bytes.resize(cut.imageEnd - 5);
  paths.push_back(dir.write("cut.tga", cut.bytes));
  paths.push_back(writeDamaged(dir, "run-length.bmp", writeBmp(BmpSample{}), 30, 1));
  paths.push_back(writeDamaged(dir, "no-signature.bmp", writeBmp(BmpSample{}), 0, 'X'));
  paths.push_back(writeDamaged(dir, "version-4.pcx", writePcx(PcxSample{}), 1, 4));
  const std::string missing = dir.file("absent.pcx");
  paths.push_back(missing);
  // Holds valid TGA bytes, so only the ending makes it unsupported.
  const std::string unsupported = dir.write("picture.png", tga.bytes);
  paths.push_back(unsupported);
  paths.emplace_back();

  for (const std::string& repeat : {firstSample, refused, missing, unsupported, std::string()}) {
    paths.push_back(repeat);
  }
  for (std::size_t i = 0; i < moreRefusals; ++i) {
    paths.push_back(writeDamaged(dir, "black-and-white-" + std::to_string(i) + ".tga", tga, 2, 3));
  }
  // Taken last, because growing paths may move its strings and leave earlier pointers dangling. A
  // copied list's names would still point into the original's paths.
  for (const std::string& path : paths) list.names.push_back(path.empty() ? nullptr : path.c_str());
  return list;
}

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line, and duplicates are kept.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace glimmerpane::test
