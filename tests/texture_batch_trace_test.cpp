// SPDX-License-Identifier: MIT
// With one worker, loadTextures must make exactly the GL calls of the loop of loadTexture, in the
// same order. This program runs itself twice under apitrace, once loading the list each way, and
// compares the two call lists. Needs a display (Xvfb in CI).
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "image/image_batch.h"
#include "tests/batch_test_files.h"
#include "tests/reader_test_support.h"
#include "texture/texture_manager.h"

namespace glimmerpane::test {
namespace {

constexpr const char* kLoadOption = "--load-for-trace=";

// The traced run: a GL context, a name already in the registry, then the list, without and with
// compression.
int loadForTrace(int argc, char** argv, const std::string& way) {
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
  glutInitWindowSize(64, 64);
  glutCreateWindow("texture batch trace");
  glutHideWindow();
  TempDir dir;
  const BatchList list = writeBatchList(dir);
  setLoadWorkers(1);
  for (const bool compress : {false, true}) {
    releaseAllTextures();
    loadTexture(list.names[2], false);
    if (way == "batch") {
      std::vector<GLuint> ids(list.size());
      loadTextures(list.names.data(), list.size(), compress, ids.data());
    } else {
      for (const char* name : list.names) loadTexture(name, compress);
    }
  }
  releaseAllTextures();
  return 0;
}

// The GL calls of a trace ("123 glBindTexture(...)" lines), without their numbers; the window
// system's (glX) calls, whose arguments hold addresses, are left out.
std::vector<std::string> glCallsOf(const std::string& dump) {
  std::vector<std::string> calls;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    if (space == 0 || space == std::string::npos || line.find_first_not_of("0123456789") != space) {
      continue;
    }
    const std::string call = line.substr(space + 1);
    if (call.rfind("gl", 0) == 0 && call.rfind("glX", 0) != 0) calls.push_back(call);
  }
  return calls;
}

std::vector<std::string> traceLoading(const TempDir& dir, const std::string& way) {
  const std::string trace = dir.file(way + ".trace");
  const std::string dump = dir.file(way + ".txt");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(runCommand(quoteForShell(GLIMMERPANE_APITRACE) + " trace -o " + quoteForShell(trace) +
                       " " + quoteForShell(self) + " " + kLoadOption + way + " >/dev/null 2>&1"),
            0)
      << way;
  EXPECT_EQ(runCommand(quoteForShell(GLIMMERPANE_APITRACE) + " dump --color=never " +
                       quoteForShell(trace) + " >" + quoteForShell(dump)),
            0)
      << way;
  const Bytes text = readFile(dump);
  return glCallsOf(std::string(text.begin(), text.end()));
}

TEST(LoadTexturesTraceTest, OneWorkerMakesTheCallsOfTheLoopInItsOrder) {
  TempDir dir;
  const std::vector<std::string> loop = traceLoading(dir, "loop");
  const std::vector<std::string> batch = traceLoading(dir, "batch");
  // Two empty or broken traces would compare equal; the loop must have uploaded.
  EXPECT_TRUE(std::any_of(loop.begin(), loop.end(),
                          [](const std::string& c) { return c.rfind("glTexImage2D(", 0) == 0; }));
  const auto differ = std::mismatch(loop.begin(), loop.end(), batch.begin(), batch.end());
  EXPECT_TRUE(differ.first == loop.end() && differ.second == batch.end())
      << "call " << (differ.first - loop.begin()) << " of " << loop.size() << " and "
      << batch.size() << ": the loop made "
      << (differ.first == loop.end() ? "no more calls" : *differ.first) << ", the batch "
      << (differ.second == batch.end() ? "no more calls" : *differ.second);
}

}  // namespace
}  // namespace glimmerpane::test

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::size_t length = std::strlen(glimmerpane::test::kLoadOption);
    if (std::strncmp(argv[i], glimmerpane::test::kLoadOption, length) == 0) {
      return glimmerpane::test::loadForTrace(argc, argv, argv[i] + length);
    }
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
