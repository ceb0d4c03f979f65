// Helpers shared by the reader tests: temporary files, a decode that captures what the reader
// printed, and access to the independent encoders used as oracles.
#ifndef GLIMMERPANE_TESTS_READER_TEST_SUPPORT_H
#define GLIMMERPANE_TESTS_READER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/image_readers.h"
#include "tests/sample_files.h"

namespace glimmerpane::test {

// A file in a fresh temporary directory, removed with it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes `bytes` to `name` inside the directory and returns its full path.
  std::string write(const std::string& name, const Bytes& bytes) const;

 private:
  std::string path_;
};

Bytes readFile(const std::string& path);

struct DecodeResult {
  int status = -1;
  int width = 0;
  int height = 0;
  int components = 0;
  Bytes pixels;
  std::string printed;  // what the reader wrote to standard output
};

// Calls `reader` on `path`, capturing standard output; frees the pixel buffer after copying it,
// which reads every delivered byte. Fails the calling test if the reader leaves a file open.
DecodeResult decodeFile(ImageReader reader, const std::string& path);

// Open file descriptors of this process, counted in /proc/self/fd.
std::size_t countOpenDescriptors();

// The message `format` prints for `path` (its %s, if any, replaced by the path).
std::string messageFor(const char* format, const std::string& path);

// Reverses the order of `rows` rows: the oracles deliver the top row first, the readers the
// bottom row first.
Bytes flipRowOrder(const Bytes& pixels, std::size_t rowBytes);

// Runs a command through the shell; returns its exit status.
int runCommand(const std::string& command);

// Debian's own interpreter, which has Pillow; the first python3 on PATH may not.
constexpr const char* kSystemPython = "/usr/bin/python3";

// Skips the calling test when `tool` cannot run, unless GLIMMERPANE_REQUIRE_ORACLES is set (as in
// CI), where a missing oracle is a failure: a differential test must not silently vanish.
#define GLIMMERPANE_REQUIRE_TOOL(probeCommand, tool)                                   \
  do {                                                                                 \
    if (::glimmerpane::test::runCommand(probeCommand) != 0) {                          \
      if (std::getenv("GLIMMERPANE_REQUIRE_ORACLES")) FAIL() << tool << " is missing"; \
      GTEST_SKIP() << tool << " is not installed";                                     \
    }                                                                                  \
  } while (false)

}  // namespace glimmerpane::test

#endif
