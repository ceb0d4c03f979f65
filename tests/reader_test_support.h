// SPDX-License-Identifier: MIT
// Helpers shared by the reader tests: temporary files, a decode that captures what the reader
// printed, and access to the independent encoders used as oracles.
#ifndef GLIMMERPANE_TESTS_READER_TEST_SUPPORT_H
#define GLIMMERPANE_TESTS_READER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "image/image_readers.h"
#include "tests/writers/sample_files.h"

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
  std::string writeText(const std::string& name, const std::string& text) const;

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
  bool handedOver = false;  // whether the reader set a pixel buffer, whatever it returned
  std::string printed;      // what the reader wrote to standard output
  std::string reason;       // imageFailureReason() right after the call
};

// Bytes written into a pipe by a thread of its own, for reading as input that cannot seek
// through `path()` (/dev/fd/N of the pipe's reading end). The thread is joined and the pipe
// closed when the object goes; a reader that stops early only ends the writing.
class PipeFeed {
 public:
  explicit PipeFeed(Bytes bytes);
  ~PipeFeed();
  PipeFeed(const PipeFeed&) = delete;
  PipeFeed& operator=(const PipeFeed&) = delete;

  const std::string& path() const { return path_; }

 private:
  struct Writer;
  std::unique_ptr<Writer> writer_;
  std::string path_;
};

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaceAll(std::string text, const std::string& from, const std::string& to);

// Calls `reader` on `path`, capturing standard output; frees the pixel buffer, after copying it
// when the reader succeeded, which reads every delivered byte. Fails the calling test if the
// reader leaves a file open, if its memory twin gives anything else for the file's bytes, or (for
// a file of at most 1 MiB) the same bytes through a pipe, if the failure reason is not the line
// printed (or "" after a success), if the probe or the probe by content disagrees with the
// result, or if loadImage, where the content chooses the reader's format, reads anything else.
DecodeResult decodeFile(ImageReader reader, const std::string& path);

// loadImage on `path`, and loadImageFromMemory on `bytes` under `name`, with `options`, capturing
// standard output and the failure reason; the pixels of a success are copied and freed. Unlike
// decodeFile they check nothing else, but fail the calling test if a refusal hands over a buffer.
DecodeResult loadPath(const std::string& path, const ImageOptions& options = ImageOptions());
DecodeResult loadBytes(const Bytes& bytes, const char* name = "blob",
                       const ImageOptions& options = ImageOptions());

// Calls `reader` on `bytes` fed through a pipe by a thread, capturing as decodeFile does;
// `*pipeName` receives the name the reader was given (and its messages use). Fails the calling
// test if a descriptor is left open once the pipe is gone: while it is fed, its writing end
// closes whenever the thread is done.
DecodeResult decodeThroughPipe(ImageReader reader, const Bytes& bytes, std::string* pipeName);

// Open file descriptors of this process, counted in /proc/self/fd.
std::size_t countOpenDescriptors();

// The address space this process has mapped, from /proc/self/status; 0 when it cannot tell.
std::uintmax_t currentAddressSpace();

// AddressSanitizer and ThreadSanitizer map terabytes of shadow memory, so a test that caps the
// address space cannot run under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerReservesAddressSpace = true;
#elif defined(__has_feature)
constexpr bool kSanitizerReservesAddressSpace =
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitizerReservesAddressSpace = false;
#endif

// The message `format` prints for `path` (its %s, if any, replaced by the path).
std::string messageFor(const char* format, const std::string& path);

// Checks that `result` is a success that printed nothing and delivered exactly this image.
void expectImage(const DecodeResult& result, int width, int height, int components,
                 const Bytes& pixels);
// Checks that `result` is a refusal of `path` that printed `format`'s message and handed over no
// buffer.
void expectRefusal(const DecodeResult& result, const char* format, const std::string& path);

// Reverses the order of `rows` rows: the oracles deliver the top row first, the readers the
// bottom row first.
Bytes flipRowOrder(const Bytes& pixels, std::size_t rowBytes);

// What a load by content delivers for a TGA with components 0, bottom row first, computed through
// the reader by name apart from the variants' code: grey read as true colour of as many bytes,
// 15 bits read as 16, and each 5-5-5 word widened here by round(v * 255 / 31), its top bit
// alpha where a 16-bit pixel's descriptor declares one alpha bit. False when the reader refuses.
bool tgaContentReference(const Bytes& file, int* width, int* height, int* components,
                         Bytes* pixels);
// The same picture as a 24- or 32-bit uncompressed TGA, bottom row first, which the reader by
// name reads as loadImage reads `file`.
Bytes tgaContentReferenceFile(const Bytes& file);
// An uncompressed TGA of `pixels` (1 to 4 components in delivered order, bottom row first),
// which the reader by name reads back as they are.
Bytes uncompressedTga(int width, int height, int components, Bytes pixels);

// What a load by content delivers for a PCX sample of fewer than 8 bits per plane with
// components 0, bottom row first, from the sample's indices: 0 or 255 for one plane of 1 bit,
// else the header palette's entries, or the EGA colours where the sample leaves it empty.
Bytes pcxContentReference(const PcxSample& sample, int* components);

// Runs a command through the shell; returns its exit status.
int runCommand(const std::string& command);

// Wraps `text` in single quotes for the shell; the paths quoted here hold no quote themselves.
std::string quoteForShell(const std::string& text);

// Debian's own interpreter, which has Pillow; the first python3 on PATH may not.
constexpr const char* kSystemPython = "/usr/bin/python3";
// ImageMagick's own command: a `convert` on PATH may be another program.
constexpr const char* kImageMagickCommand = "convert-im6.q16";

// The independent encoders that serve as oracles.
enum class Oracle { kImageMagick, kPillow, kNetpbm };

// A shell command that succeeds when `oracle` can run, for GLIMMERPANE_REQUIRE_TOOL.
std::string oracleProbe(Oracle oracle);
const char* oracleName(Oracle oracle);

// Runs ImageMagick with `arguments`, given as shell text; returns its exit status.
int runImageMagick(const std::string& arguments);

// Runs the Python program `script` with Pillow's interpreter, each argument quoted; returns its
// exit status.
int runPython(const std::string& script, const std::vector<std::string>& arguments);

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
