// SPDX-License-Identifier: MIT
#include "tests/reader_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace glimmerpane::test {

// Gives the reader tests temporary files, a decode that cross-checks itself, and shell access to
// outside encoders. decodeFile is the centre: it runs a reader through captureDecode, checks that
// no descriptor stayed open, then hands the result to expectMemoryAgrees and expectProbeAgrees.
// Tests pass what it returns to expectImage or expectRefusal, which report mismatches through
// GoogleTest rather than by a return value. GoogleTest allows one capture of standard output at a
// time, so decodeFile must not be called while a test holds its own.
TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "glimmerpane-test-XXXXXX").string();
  // mkdtemp replaces the six X characters inside pattern itself, so path_ can be set only
  // afterwards. ADD_FAILURE records the failure and carries on, because GoogleTest's fatal checks
  // cannot be used in a constructor.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary directory";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports filesystem errors instead of throwing them; an exception
  // leaving a destructor would end the whole test process.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const Bytes& bytes) const {
  const std::string full = file(name);
  std::ofstream out(full, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << full;
  return full;
}

std::string TempDir::writeText(const std::string& name, const std::string& text) const {
  return write(name, Bytes(text.begin(), text.end()));
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// The memory twin of a file reader.
MemoryImageReader memoryTwinOf(ImageReader reader) {
  if (reader == &loadTGA) return &loadTGAFromMemory;
  if (reader == &loadBMP) return &loadBMPFromMemory;
  if (reader == &loadPCX) return &loadPCXFromMemory;
  return nullptr;
}

// Runs `read`, which calls a reader with the out-parameters it is given, capturing what it
// prints; copies the pixels of a success and frees them.
template <typename Read>
DecodeResult captureDecode(Read read) {
  DecodeResult result;
  unsigned char* pixels = nullptr;
  testing::internal::CaptureStdout();
  result.status = read(&pixels, &result.width, &result.height, &result.components);
  std::fflush(stdout);
  result.printed = testing::internal::GetCapturedStdout();
  // Recorded apart from the status, so that expectRefusal can catch a reader that returns 0 yet
  // leaves a buffer set.
  result.handedOver = pixels != nullptr;
  if (result.status == 1 && pixels != nullptr) {
    // Each factor is widened before multiplying, since the product can pass the range of int:
    // 50000 by 50000 by 3 is 7,500,000,000.
    const std::size_t size = static_cast<std::size_t>(result.width) *
                             static_cast<std::size_t>(result.height) *
                             static_cast<std::size_t>(result.components);
    result.pixels.assign(pixels, pixels + size);
  }
  // This runs after a refusal too, and free accepts null. A reader must therefore hand over memory
  // from malloc.
  std::free(pixels);
  return result;
}

// The same bytes from memory, under the file's name, must give exactly what the file gave.
void expectMemoryAgrees(ImageReader reader, const std::string& path, const DecodeResult& file) {
  const MemoryImageReader memoryReader = memoryTwinOf(reader);
  // A file that cannot be opened has no bytes to compare.
  if (!memoryReader || !std::filesystem::is_regular_file(path)) return;
  const Bytes bytes = readFile(path);
  const DecodeResult memory = captureDecode([&](unsigned char** p, int* w, int* h, int* c) {
    // A vector of no bytes may have no storage; the reader must not be told the input is null.
    static const unsigned char kNoBytes = 0;
    const void* data = bytes.empty() ? &kNoBytes : bytes.data();
    return memoryReader(data, bytes.size(), path.c_str(), p, w, h, c);
  });
  EXPECT_EQ(memory.status, file.status) << "from memory: " << path;
  EXPECT_EQ(memory.printed, file.printed) << "from memory: " << path;
  EXPECT_EQ(memory.handedOver, file.handedOver) << "from memory: " << path;
  if (file.status == 1) {
    EXPECT_EQ(memory.width, file.width);
    EXPECT_EQ(memory.height, file.height);
    EXPECT_EQ(memory.components, file.components);
    EXPECT_TRUE(memory.pixels == file.pixels) << "from memory, other pixels: " << path;
  }
}

// The probe must describe every file a load accepts as the load delivers it, and may refuse a
// file only as the load does, with the same message. It may accept a file a load then refuses
// for a fault in the pixel data.
void expectProbeAgrees(ImageReader reader, const std::string& path, const DecodeResult& load) {
  if (chooseImageReader(path.c_str()) != reader) return;
  const DecodeResult probe = captureDecode(
      [&](unsigned char**, int* w, int* h, int* c) { return probeImage(path.c_str(), w, h, c); });
  if (load.status == 1) {
    EXPECT_EQ(probe.status, 1) << "the probe refused a file the load accepts: " << path;
    EXPECT_EQ(probe.printed, "");
    EXPECT_EQ(probe.width, load.width);
    EXPECT_EQ(probe.height, load.height);
    EXPECT_EQ(probe.components, load.components);
  } else if (probe.status == 0) {
    // A probe that accepts what the load refused reaches neither branch, so it passes.
    EXPECT_EQ(probe.printed, load.printed) << "the probe refused otherwise: " << path;
  }
}

}  // namespace

std::uintmax_t currentAddressSpace() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    std::uintmax_t kilobytes = 0;
    // The value follows in kB: "VmSize: 2048 kB" returns 2097152. If the number cannot be read,
    // the stream fails, the loop ends and the result is 0.
    if (key == "VmSize:" && status >> kilobytes) return kilobytes * 1024;
  }
  return 0;
}

DecodeResult decodeFile(ImageReader reader, const std::string& path) {
  const std::size_t descriptorsBefore = countOpenDescriptors();
  const DecodeResult result = captureDecode(
      [&](unsigned char** p, int* w, int* h, int* c) { return reader(path.c_str(), p, w, h, c); });
  EXPECT_EQ(countOpenDescriptors(), descriptorsBefore)
      << "a file was left open by reading " << path;
  expectMemoryAgrees(reader, path, result);
  expectProbeAgrees(reader, path, result);
  return result;
}

// The iterator's own open directory is listed too, so a single count includes it; comparing two
// counts cancels it. Throws filesystem_error where /proc/self/fd does not exist.
std::size_t countOpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

std::string messageFor(const char* format, const std::string& path) {
  std::string text(format);
  const std::size_t slot = text.find("%s");
  // Only the first %s is replaced, and by plain text substitution, so a percent sign in the path
  // is copied as it is.
  if (slot != std::string::npos) text.replace(slot, 2, path);
  return text;
}

void expectImage(const DecodeResult& result, int width, int height, int components,
                 const Bytes& pixels) {
  // A fatal check leaves this function but not the calling test. It stops here because a refusal
  // has no image to compare, and it shows the reader's message as the reason.
  ASSERT_EQ(result.status, 1) << result.printed;
  EXPECT_EQ(result.printed, "");
  EXPECT_EQ(result.width, width);
  EXPECT_EQ(result.height, height);
  EXPECT_EQ(result.components, components);
  EXPECT_EQ(result.pixels, pixels);
}

void expectRefusal(const DecodeResult& result, const char* format, const std::string& path) {
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(result.handedOver);
  EXPECT_EQ(result.printed, messageFor(format, path));
}

Bytes flipRowOrder(const Bytes& pixels, std::size_t rowBytes) {
  Bytes flipped;
  flipped.reserve(pixels.size());
  // Walks back from the end one row at a time: with rowBytes 2, the bytes 1 2 3 4 5 6 become 5 6 3
  // 4 1 2. A rowBytes of zero gives an empty result instead of an endless loop, and leading bytes
  // that do not fill a row are dropped.
  for (std::size_t end = pixels.size(); end >= rowBytes && rowBytes > 0; end -= rowBytes) {
    flipped.insert(flipped.end(), pixels.begin() + static_cast<std::ptrdiff_t>(end - rowBytes),
                   pixels.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return flipped;
}

int runCommand(const std::string& command) {
  return std::system(command.c_str());
}

std::string quoteForShell(const std::string& text) {
  return "'" + text + "'";
}

std::string oracleProbe(Oracle oracle) {
  return oracle == Oracle::kImageMagick
             ? std::string("command -v ") + kImageMagickCommand + " >/dev/null 2>&1"
             : std::string(kSystemPython) + " -c 'import PIL' 2>/dev/null";
}

const char* oracleName(Oracle oracle) {
  return oracle == Oracle::kImageMagick ? "ImageMagick" : "Pillow";
}

// Nothing is quoted here: a path with spaces must go through quoteForShell before it is put in
// arguments, whereas runPython quotes each argument itself.
int runImageMagick(const std::string& arguments) {
  return runCommand(std::string(kImageMagickCommand) + " " + arguments);
}

int runPython(const std::string& script, const std::vector<std::string>& arguments) {
  std::string command = std::string(kSystemPython) + " " + quoteForShell(script);
  for (const std::string& argument : arguments) command += " " + quoteForShell(argument);
  return runCommand(command);
}

}  // namespace glimmerpane::test
