// SPDX-License-Identifier: MIT
#include "image/image_batch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/batch_test_files.h"
#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

class LoadImagesTest : public testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override { setLoadWorkers(GetParam()); }
  void TearDown() override { setLoadWorkers(0); }
};

// What the reader chosen for each name delivers when the files are read one by one.
std::vector<DecodeResult> decodeOneByOne(const BatchList& list) {
  std::vector<DecodeResult> results(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ImageReader reader = chooseImageReader(list.names[i]);
    if (reader) results[i] = decodeFile(reader, list.paths[i]);
  }
  return results;
}

TEST_P(LoadImagesTest, EverySlotHoldsWhatItsReaderDeliversAlone) {
  TempDir dir;
  const BatchList list = writeBatchList(dir);
  const std::vector<DecodeResult> alone = decodeOneByOne(list);

  std::vector<LoadedImage> images(list.size(), LoadedImage{nullptr, -1, -1, -1});
  testing::internal::CaptureStdout();
  const std::size_t loaded = loadImages(list.names.data(), list.size(), images.data());
  std::fflush(stdout);
  const std::string printed = testing::internal::GetCapturedStdout();

  std::size_t succeeded = 0;
  std::string printedAlone;
  std::set<const unsigned char*> buffers;
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list.paths[i]);
    const LoadedImage& image = images[i];
    if (alone[i].status == 1) {
      ++succeeded;
      ASSERT_NE(image.pixels, nullptr);
      EXPECT_TRUE(buffers.insert(image.pixels).second) << "a buffer handed over twice";
      const std::size_t bytes = static_cast<std::size_t>(image.width) *
                                static_cast<std::size_t>(image.height) *
                                static_cast<std::size_t>(image.components);
      EXPECT_EQ(Bytes(image.pixels, image.pixels + bytes), alone[i].pixels);
      EXPECT_EQ(image.width, alone[i].width);
      EXPECT_EQ(image.height, alone[i].height);
      EXPECT_EQ(image.components, alone[i].components);
    } else {
      EXPECT_EQ(image.pixels, nullptr);
      EXPECT_EQ(image.width, 0);
      EXPECT_EQ(image.height, 0);
      EXPECT_EQ(image.components, 0);
    }
    printedAlone += alone[i].printed;
    std::free(image.pixels);
  }
  EXPECT_EQ(loaded, succeeded);
  // Repeated names are read again, refusals included, so every line comes as often as alone.
  EXPECT_EQ(sortedLines(printed), sortedLines(printedAlone));
}

INSTANTIATE_TEST_SUITE_P(Workers, LoadImagesTest, testing::Values(1u, 2u, 8u),
                         [](const testing::TestParamInfo<unsigned>& param) {
                           return std::to_string(param.param);
                         });

// A slot as loadImage or its memory twin gives it alone.
template <typename Load>
LoadedImage loadAlone(const Load& load, std::string* printed) {
  LoadedImage image;
  testing::internal::CaptureStdout();
  if (!load(&image.pixels, &image.width, &image.height, &image.components)) image = LoadedImage{};
  std::fflush(stdout);
  *printed += testing::internal::GetCapturedStdout();
  return image;
}

Bytes pixelsOf(const LoadedImage& image) {
  if (!image.pixels) return {};
  return Bytes(image.pixels, image.pixels + static_cast<std::size_t>(image.width) *
                                                static_cast<std::size_t>(image.height) *
                                                static_cast<std::size_t>(image.components));
}

// Each slot must hold what the single load gave, and print the same lines; frees both.
void expectSameSlots(std::vector<LoadedImage>& batch, std::vector<LoadedImage>& alone,
                     const std::string& printedByBatch, const std::string& printedAlone) {
  for (std::size_t i = 0; i < batch.size(); ++i) {
    SCOPED_TRACE("slot " + std::to_string(i));
    EXPECT_EQ(batch[i].pixels == nullptr, alone[i].pixels == nullptr);
    EXPECT_EQ(pixelsOf(batch[i]), pixelsOf(alone[i]));
    EXPECT_EQ(batch[i].width, alone[i].width);
    EXPECT_EQ(batch[i].height, alone[i].height);
    EXPECT_EQ(batch[i].components, alone[i].components);
    std::free(batch[i].pixels);
    std::free(alone[i].pixels);
  }
  EXPECT_EQ(sortedLines(printedByBatch), sortedLines(printedAlone));
}

// The options overloads choose by content: every slot holds what loadImage (or its memory twin)
// gives for it alone with the same options, whatever the name says.
TEST_P(LoadImagesTest, OptionsOverloadsDeliverWhatLoadImageDeliversAlone) {
  TempDir dir;
  const BatchList list = writeBatchList(dir);
  ImageOptions options;
  options.components = 4;
  options.topRowFirst = true;
  std::vector<LoadedImage> alone(list.size());
  std::string printedAlone;
  std::size_t succeeded = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list.names[i]) continue;
    alone[i] = loadAlone([&](unsigned char** p, int* w, int* h,
                             int* c) { return loadImage(list.names[i], p, w, h, c, options); },
                         &printedAlone);
    if (alone[i].pixels) ++succeeded;
  }
  ASSERT_GT(succeeded, 0u);
  std::vector<LoadedImage> batch(list.size(), LoadedImage{nullptr, -1, -1, -1});
  testing::internal::CaptureStdout();
  EXPECT_EQ(loadImages(list.names.data(), list.size(), options, batch.data()), succeeded);
  std::fflush(stdout);
  expectSameSlots(batch, alone, testing::internal::GetCapturedStdout(), printedAlone);

  // The same bytes from memory, a file that cannot be opened as a slot without data.
  std::vector<Bytes> contents(list.size());
  std::vector<MemoryImage> memory(list.size());
  std::string memoryAlone;
  succeeded = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const bool readable = list.names[i] && std::filesystem::is_regular_file(list.paths[i]);
    if (readable) contents[i] = readFile(list.paths[i]);
    memory[i] = {list.names[i], readable ? contents[i].data() : nullptr, contents[i].size()};
    alone[i] = loadAlone(
        [&](unsigned char** p, int* w, int* h, int* c) {
          return loadImageFromMemory(memory[i].data, memory[i].size, memory[i].name, p, w, h, c,
                                     options);
        },
        &memoryAlone);
    if (alone[i].pixels) ++succeeded;
  }
  std::vector<LoadedImage> results(list.size(), LoadedImage{nullptr, -1, -1, -1});
  testing::internal::CaptureStdout();
  EXPECT_EQ(loadImagesFromMemory(memory.data(), memory.size(), options, results.data()), succeeded);
  std::fflush(stdout);
  expectSameSlots(results, alone, testing::internal::GetCapturedStdout(), memoryAlone);
}

// The library serialises the handler's calls, so recording them needs no lock of ours.
void recordLine(const char* line, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(line);
}

TEST(LoadImagesMessageTest, TheHandlerGetsEveryRefusalOnceFromEightWorkers) {
  TempDir dir;
  const BatchList list = writeBatchList(dir, 40);
  std::string printedAlone;
  for (const DecodeResult& result : decodeOneByOne(list)) printedAlone += result.printed;

  setLoadWorkers(8);
  std::vector<std::string> lines;
  setReaderMessageHandler(&recordLine, &lines);
  std::vector<LoadedImage> images(list.size());
  testing::internal::CaptureStdout();
  loadImages(list.names.data(), list.size(), images.data());
  std::fflush(stdout);
  const std::string printed = testing::internal::GetCapturedStdout();
  setReaderMessageHandler(nullptr, nullptr);
  setLoadWorkers(0);
  for (const LoadedImage& image : images) std::free(image.pixels);

  EXPECT_EQ(printed, "");
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, sortedLines(printedAlone));
}

// Runs in the death test's child: caps the address space at `spareMiB` above what is in use, so
// that few workers or none get a stack and the 64 MiB image cannot be allocated, then prints the
// readers' lines and which slots loaded on standard error, where the death test reads them.
[[noreturn]] void loadWithLittleMemory(const std::vector<const char*>& names, rlim_t spareMiB) {
  const rlim_t cap = currentAddressSpace() + (spareMiB << 20);
  const rlimit limit = {cap, cap};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) std::_Exit(4);
  setLoadWorkers(8);
  std::vector<LoadedImage> images(names.size());
  const std::size_t loaded = loadImages(names.data(), names.size(), images.data());
  std::string slots;
  for (const LoadedImage& image : images) slots += image.pixels ? '+' : '-';
  std::printf("%zu loaded: %s\n", loaded, slots.c_str());
  std::fflush(stdout);
  std::_Exit(0);
}

TEST(LoadImagesDeathTest, WorkersAndMemoryThatRunOutFailOnlyTheirSlot) {
  if (kSanitizerReservesAddressSpace) {
    GTEST_SKIP() << "the sanitizer needs more address space than this caps";
  }
  TempDir dir;
  TgaHeaderFields header;
  header.width = 8192;
  header.height = 8192;
  header.pixelDepth = 8;
  const Bytes head = encodeTgaHeader(header);
  const std::string large = dir.write("large.tga", head);
  std::filesystem::resize_file(large, head.size() + (std::uintmax_t{64} << 20));
  const std::string small = dir.write("small.tga", writeTga(TgaSample{}).bytes);
  const std::vector<const char*> names = {large.c_str(), small.c_str(), large.c_str()};
  // Room for a worker's stack or two, and for none.
  for (const rlim_t spareMiB : {rlim_t{16}, rlim_t{4}}) {
    SCOPED_TRACE(spareMiB);
    EXPECT_EXIT(
        loadWithLittleMemory(names, spareMiB), testing::ExitedWithCode(0),
        testing::AllOf(testing::HasSubstr("[ERROR] Not enough memory to load the file " + large),
                       testing::HasSubstr("1 loaded: -+-")));
  }
}

// The CPUs the calling thread may run on, in order.
std::vector<std::size_t> allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
  std::vector<std::size_t> cpus;
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

bool pinCallingThread(const std::vector<std::size_t>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const std::size_t cpu : cpus) CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Gives the calling thread back the CPUs it had when this was made, however the test ends.
class AffinityRestorer {
 public:
  AffinityRestorer() : cpus_(allowedCpus()) {}
  ~AffinityRestorer() { pinCallingThread(cpus_); }
  AffinityRestorer(const AffinityRestorer&) = delete;
  AffinityRestorer& operator=(const AffinityRestorer&) = delete;

 private:
  std::vector<std::size_t> cpus_;
};

TEST(LoadWorkersTest, TheDefaultIsTheCpusTheCallingThreadMayRunOn) {
  const std::vector<std::size_t> allowed = allowedCpus();
  if (allowed.size() < 2) GTEST_SKIP() << "needs at least 2 CPUs to pin to";
  setLoadWorkers(0);
  // A CPU quota may allow fewer than the mask, never more.
  const unsigned unpinned = getLoadWorkers();
  EXPECT_GE(unpinned, 1u);
  EXPECT_LE(unpinned, allowed.size());
  {
    const AffinityRestorer restorer;
    ASSERT_TRUE(pinCallingThread({allowed[0]}));
    EXPECT_EQ(getLoadWorkers(), 1u);
    ASSERT_TRUE(pinCallingThread({allowed[0], allowed[1]}));
    const unsigned onTwo = std::min(2u, unpinned);
    EXPECT_EQ(getLoadWorkers(), onTwo);
    // An explicit cap is what the batches get, above the CPUs or below them.
    for (const unsigned cap : {5u, 1u}) {
      setLoadWorkers(cap);
      EXPECT_EQ(getLoadWorkers(), cap);
    }
    setLoadWorkers(0);
    EXPECT_EQ(getLoadWorkers(), onTwo);
  }
  EXPECT_EQ(allowedCpus(), allowed);
  EXPECT_EQ(getLoadWorkers(), unpinned);
}

TEST(LoadImagesInputTest, MissingArraysLoadNothing) {
  EXPECT_EQ(loadImages(nullptr, 0, nullptr), 0u);
  LoadedImage images[2] = {{nullptr, 7, 7, 7}, {nullptr, 7, 7, 7}};
  EXPECT_EQ(loadImages(nullptr, 2, images), 0u);
  for (const LoadedImage& image : images) {
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width + image.height + image.components, 0);
  }
  TempDir dir;
  const std::string path = dir.write("image.tga", writeTga(TgaSample{}).bytes);
  const char* names[] = {path.c_str()};
  EXPECT_EQ(loadImages(names, 1, nullptr), 0u);
  EXPECT_EQ(loadImages(names, 1, ImageOptions(), nullptr), 0u);
  EXPECT_EQ(loadImages(nullptr, 2, ImageOptions(), images), 0u);
  EXPECT_EQ(loadImagesFromMemory(nullptr, 2, ImageOptions(), images), 0u);
  EXPECT_EQ(images[0].pixels, nullptr);
}

}  // namespace
}  // namespace glimmerpane::test
