// SPDX-License-Identifier: MIT
// imageFailureReason: one row for each kind of failure, printed or silent, of every entry that
// sets it; a success clears it; each thread sees its own. decodeFile checks the printed lines
// against it for every file the other tests decode.
#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

struct ReasonCase {
  std::string name;
  // Makes the call under test in `dir` and returns the reason it should leave.
  std::function<std::string(const TempDir& dir)> fail;
  bool printed;  // whether the call prints its line (then exactly the reason and a newline)
};

void PrintTo(const ReasonCase& c, std::ostream* out) {
  *out << c.name;
}

int loadFile(ImageReader reader, const std::string& path) {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0, components = 0;
  const int status = reader(path.c_str(), &pixels, &width, &height, &components);
  std::free(pixels);
  return status;
}

std::string cannotOpen(const std::string& path, int error) {
  return "[ERROR] Cannot open the file " + path + ": " + std::strerror(error);
}

const SampleFile& goodTga() {
  static const SampleFile file = writeTga({});
  return file;
}

std::vector<ReasonCase> reasonCases() {
  return {
      {"RefusedFile",
       [](const TempDir& dir) {
         const std::string path = dir.write("cut.pcx", Bytes(40, 10));
         EXPECT_EQ(loadFile(&loadPCX, path), 0);
         return "[ERROR] The file " + path + " is truncated";
       },
       true},
      {"MissingFile",
       [](const TempDir& dir) {
         const std::string path = dir.file("missing.tga");
         EXPECT_EQ(loadFile(&loadTGA, path), 0);
         return cannotOpen(path, ENOENT);
       },
       false},
      // A directory opens for reading but fails at its first read.
      {"UnreadableFile",
       [](const TempDir& dir) {
         EXPECT_EQ(loadFile(&loadBMP, dir.path()), 0);
         return cannotOpen(dir.path(), EISDIR);
       },
       false},
      {"BmpWithoutSignature",
       [](const TempDir& dir) {
         const std::string path = dir.write("tga-bytes.bmp", goodTga().bytes);
         EXPECT_EQ(loadFile(&loadBMP, path), 0);
         return "[ERROR] The file " + path + " does not start with the BMP signature BM";
       },
       false},
      {"MemoryReaderRefusal",
       [](const TempDir&) {
         const Bytes bytes(3, 0);
         unsigned char* pixels = nullptr;
         int w = 0, h = 0, c = 0;
         EXPECT_EQ(loadTGAFromMemory(bytes.data(), bytes.size(), "blob", &pixels, &w, &h, &c), 0);
         return std::string("[ERROR] The file blob is truncated");
       },
       true},
      {"MemoryReaderWithoutBytes",
       [](const TempDir&) {
         unsigned char* pixels = nullptr;
         int w = 0, h = 0, c = 0;
         EXPECT_EQ(loadPCXFromMemory(nullptr, 10, nullptr, &pixels, &w, &h, &c), 0);
         return std::string("[ERROR] No bytes were given for (memory)");
       },
       false},
      {"ProbeOfANameWithoutReader",
       [](const TempDir& dir) {
         const std::string path = dir.write("picture.png", goodTga().bytes);
         int w = 0, h = 0, c = 0;
         EXPECT_EQ(probeImage(path.c_str(), &w, &h, &c), 0);
         return "[ERROR] The file " + path +
                " has no reader for its name (it must end in bmp, pcx or tga)";
       },
       false},
      {"ProbeOfAMissingFile",
       [](const TempDir& dir) {
         const std::string path = dir.file("missing.pcx");
         int w = 0, h = 0, c = 0;
         EXPECT_EQ(probeImage(path.c_str(), &w, &h, &c), 0);
         return cannotOpen(path, ENOENT);
       },
       false},
      {"ContentProbeOfNoKnownFormat",
       [](const TempDir& dir) {
         const std::string path = dir.writeText("notes.tga", "plain text, not a picture");
         ImageInfo info;
         EXPECT_EQ(probeImageContent(path.c_str(), ImageOptions(), &info), 0);
         return "[ERROR] The file " + path + " is not a TGA, BMP or PCX file";
       },
       true},
      {"ContentProbeOfAMissingFile",
       [](const TempDir& dir) {
         const std::string path = dir.file("missing");
         EXPECT_EQ(probeImageContent(path.c_str(), ImageOptions(), nullptr), 0);
         return cannotOpen(path, ENOENT);
       },
       false},
      {"RefusedThroughAPipe",
       [](const TempDir&) {
         PipeFeed feed(Bytes(40, 10));
         EXPECT_EQ(loadFile(&loadPCX, feed.path()), 0);
         return "[ERROR] The file " + feed.path() + " is truncated";
       },
       true},
      {"ProbeRefusal",
       [](const TempDir& dir) {
         Bytes file = goodTga().bytes;
         file[2] = 3;
         const std::string path = dir.write("mono.tga", file);
         int w = 0, h = 0, c = 0;
         EXPECT_EQ(probeImage(path.c_str(), &w, &h, &c), 0);
         return "[ERROR] The file " + path + " contains black & white data which is unsupported";
       },
       true},
      // Chosen by its content, the file meets the TGA reader's refusal, not the BMP one's.
      {"ContentProbeRefusedByTheFormatItHolds",
       [](const TempDir& dir) {
         Bytes file = goodTga().bytes;
         file.resize(file.size() - 1);
         const std::string path = dir.write("cut.bmp", file);
         EXPECT_EQ(probeImageContent(path.c_str(), ImageOptions(), nullptr), 0);
         return "[ERROR] The file " + path + " is truncated";
       },
       true},
      {"ContentProbeWithoutBytes",
       [](const TempDir&) {
         ImageInfo info;
         EXPECT_EQ(probeImageContentFromMemory(nullptr, 4, "nothing", ImageOptions(), &info), 0);
         return std::string("[ERROR] No bytes were given for nothing");
       },
       false},
      {"ContentProbeAskedForSixComponents",
       [](const TempDir&) {
         ImageOptions options;
         options.components = 6;
         EXPECT_EQ(probeImageContentFromMemory(goodTga().bytes.data(), goodTga().bytes.size(),
                                               "six", options, nullptr),
                   0);
         return std::string("[ERROR] The component count asked for the file six is outside 0 to 4");
       },
       true},
  };
}

class FailureReasonTest : public testing::TestWithParam<ReasonCase> {};

// Each failure follows a success, so a reason left over from before cannot pass for it.
TEST_P(FailureReasonTest, IsTheLineOfTheLastFailureAndASuccessClearsIt) {
  const ReasonCase& c = GetParam();
  TempDir dir;
  const std::string good = dir.write("good.tga", goodTga().bytes);
  ASSERT_EQ(loadFile(&loadTGA, good), 1);
  EXPECT_STREQ(imageFailureReason(), "");

  testing::internal::CaptureStdout();
  const std::string expected = c.fail(dir);
  std::fflush(stdout);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(imageFailureReason(), expected);
  EXPECT_EQ(printed, c.printed ? expected + "\n" : "");

  int w = 0, h = 0, comp = 0;
  ASSERT_EQ(probeImage(good.c_str(), &w, &h, &comp), 1);
  EXPECT_STREQ(imageFailureReason(), "");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FailureReasonTest, testing::ValuesIn(reasonCases()),
                         [](const auto& row) { return row.param.name; });

// Both threads fail before either looks, each with a file of its own: each sees its own line,
// and the main thread, whose last load succeeded, none.
TEST(FailureReason, IsKeptPerThread) {
  TempDir dir;
  ASSERT_EQ(loadFile(&loadTGA, dir.write("good.tga", goodTga().bytes)), 1);
  const std::string paths[2] = {dir.file("first-missing.tga"), dir.file("second-missing.tga")};
  std::string seen[2];
  std::mutex lock;
  std::condition_variable bothFailed;
  int failed = 0;
  auto work = [&](int k) {
    loadFile(&loadTGA, paths[k]);
    std::unique_lock<std::mutex> guard(lock);
    ++failed;
    bothFailed.notify_all();
    bothFailed.wait(guard, [&] { return failed == 2; });
    seen[k] = imageFailureReason();
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  EXPECT_EQ(seen[0], cannotOpen(paths[0], ENOENT));
  EXPECT_EQ(seen[1], cannotOpen(paths[1], ENOENT));
  EXPECT_STREQ(imageFailureReason(), "");
}

// Threads whose last calls end differently, a printed refusal, a silent one and a success, each
// see their own outcome once all of them are done, and none the others'.
TEST(FailureReason, IsKeptPerThreadWhateverTheOthersDid) {
  TempDir dir;
  const Bytes cut(10, 0);
  const std::string missing = dir.file("missing.bmp");
  const std::function<int()> calls[3] = {
      [&] {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0, c = 0;
        return loadTGAFromMemory(cut.data(), cut.size(), "cut", &pixels, &w, &h, &c);
      },
      [&] { return loadFile(&loadBMP, missing); },
      [&] {
        ImageInfo info;
        return probeImageContentFromMemory(goodTga().bytes.data(), goodTga().bytes.size(), "good",
                                           ImageOptions(), &info);
      },
  };
  std::string seen[3];
  int status[3] = {-1, -1, -1};
  std::mutex lock;
  std::condition_variable allDone;
  int done = 0;
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int k = 0; k < 3; ++k) {
    threads.emplace_back([&, k] {
      // A failure first, so that a success must clear what the thread itself left.
      loadFile(&loadTGA, dir.file("absent.tga"));
      status[k] = calls[k]();
      std::unique_lock<std::mutex> guard(lock);
      ++done;
      allDone.notify_all();
      allDone.wait(guard, [&] { return done == 3; });
      seen[k] = imageFailureReason();
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] The file cut is truncated\n");
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(seen[0], "[ERROR] The file cut is truncated");
  EXPECT_EQ(status[1], 0);
  EXPECT_EQ(seen[1], cannotOpen(missing, ENOENT));
  EXPECT_EQ(status[2], 1);
  EXPECT_EQ(seen[2], "");
}

// A message handler that loads a picture itself (a success) must not wipe out the reason of the
// load whose message it is handling.
TEST(FailureReason, SurvivesAHandlerThatLoadsAPicture) {
  auto loadInHandler = [](const char*, void*) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0, c = 0;
    EXPECT_EQ(loadTGAFromMemory(goodTga().bytes.data(), goodTga().bytes.size(), "inner", &pixels,
                                &w, &h, &c),
              1);
    std::free(pixels);
  };
  const ReaderMessageHandler previous = setReaderMessageHandler(loadInHandler, nullptr);
  const Bytes cut(10, 0);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0, c = 0;
  EXPECT_EQ(loadTGAFromMemory(cut.data(), cut.size(), "outer", &pixels, &w, &h, &c), 0);
  setReaderMessageHandler(previous, nullptr);
  EXPECT_STREQ(imageFailureReason(), "[ERROR] The file outer is truncated");
}

}  // namespace
}  // namespace glimmerpane::test
