// SPDX-License-Identifier: MIT
#include "tests/reader_test_support.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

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

struct PipeFeed::Writer {
  int readEnd = -1;
  std::thread thread;
};

PipeFeed::PipeFeed(Bytes bytes) : writer_(new Writer) {
  // A reader that stops before the end must not end the test program with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  int ends[2] = {-1, -1};
  if (pipe(ends) != 0) {
    ADD_FAILURE() << "cannot make a pipe";
    return;
  }
  writer_->readEnd = ends[0];
  path_ = "/dev/fd/" + std::to_string(ends[0]);
  const int writeEnd = ends[1];
  writer_->thread = std::thread([writeEnd, bytes = std::move(bytes)] {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = ::write(writeEnd, bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    close(writeEnd);
  });
}

PipeFeed::~PipeFeed() {
  if (writer_->readEnd < 0) return;
  // Closing the reading end first ends a write the reader left waiting.
  close(writer_->readEnd);
  writer_->thread.join();
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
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
  result.reason = imageFailureReason();
  result.printed = testing::internal::GetCapturedStdout();
  result.handedOver = pixels != nullptr;
  if (result.status == 1 && pixels != nullptr) {
    const std::size_t size = static_cast<std::size_t>(result.width) *
                             static_cast<std::size_t>(result.height) *
                             static_cast<std::size_t>(result.components);
    result.pixels.assign(pixels, pixels + size);
  }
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
  if (!file.printed.empty()) {
    EXPECT_EQ(memory.reason, file.reason) << "from memory: " << path;
  }
  if (file.status == 1) {
    EXPECT_EQ(memory.width, file.width);
    EXPECT_EQ(memory.height, file.height);
    EXPECT_EQ(memory.components, file.components);
    EXPECT_TRUE(memory.pixels == file.pixels) << "from memory, other pixels: " << path;
  }
}

ImageFormat formatOfReader(ImageReader reader) {
  if (reader == &loadTGA) return ImageFormat::kTga;
  if (reader == &loadBMP) return ImageFormat::kBmp;
  if (reader == &loadPCX) return ImageFormat::kPcx;
  return ImageFormat::kNone;
}

// Whether only a load by content refuses the file or reads it otherwise: PCX of 2 or of 5 and
// more planes, PCX stored raw (encoding 0), which needs more bytes, and PCX of fewer than 8 bits
// per plane.
bool isPcxOfItsOwn(const Bytes& bytes) {
  return bytes.size() > 65 && (bytes[2] == 0 || bytes[3] < 8 || bytes[65] == 2 || bytes[65] > 4);
}

// TGA a load by content reads and the reader by name refuses or delivers as stored bytes: grey
// (types 3 and 11) of 8 and 16 bits, 15- and 16-bit true colour, 15- and 16-bit map entries.
bool isTgaOfItsOwn(const Bytes& bytes) {
  if (bytes.size() < 18) return false;
  const unsigned type = bytes[2], entryBits = bytes[7], depth = bytes[16];
  const auto fiveFiveFive = [](unsigned bits) { return bits == 15 || bits == 16; };
  if (type == 3 || type == 11) return depth == 8 || depth == 16;
  if (type == 2 || type == 10) return fiveFiveFive(depth);
  return (type == 1 || type == 9) && (fiveFiveFive(entryBits) || depth == 16);
}

unsigned char widenFiveBits(unsigned value) {
  return static_cast<unsigned char>((value * 255 * 2 + 31) / 62);
}

}  // namespace

namespace {

// The same colour-mapped picture with 8-bit indices counted from entry 0, which the reader by
// name reads: every packet's indices rewritten, or none when an index would not fit a byte.
bool narrowTgaIndices(const Bytes& file, Bytes* narrowed) {
  const std::size_t first = file[3] | (std::size_t{file[4]} << 8);
  const std::size_t entries = file[5] | (std::size_t{file[6]} << 8);
  const std::size_t pixelsStart = 18 + file[0] + entries * ((file[7] + 7u) / 8u);
  const std::size_t width = file[12] | (std::size_t{file[13]} << 8);
  const std::size_t count = width * (file[14] | (std::size_t{file[15]} << 8));
  if (pixelsStart > file.size()) return false;
  *narrowed = Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(pixelsStart));
  (*narrowed)[3] = (*narrowed)[4] = 0;
  (*narrowed)[16] = 8;
  const bool runLength = file[2] == 9;
  std::size_t at = pixelsStart;
  const auto narrowIndex = [&]() {
    if (at + 2 > file.size()) return false;
    const std::size_t index = (file[at] | (std::size_t{file[at + 1]} << 8)) - first;
    at += 2;
    if (index > 255) return false;
    narrowed->push_back(static_cast<std::uint8_t>(index));
    return true;
  };
  for (std::size_t done = 0; done < count;) {
    std::size_t literals = count - done, stored = literals;
    if (runLength) {
      if (at >= file.size()) return false;
      const std::uint8_t packet = file[at++];
      narrowed->push_back(packet);
      literals = (packet & 0x80) != 0 ? 1 : (packet & 0x7Fu) + 1;
      stored = (packet & 0x7Fu) + 1;
    }
    for (std::size_t k = 0; k < literals; ++k) {
      if (!narrowIndex()) return false;
    }
    done += stored;
  }
  return true;
}

}  // namespace

bool tgaContentReference(const Bytes& file, int* width, int* height, int* components,
                         Bytes* pixels) {
  if (file.size() < 18) return false;
  Bytes patched = file;
  if ((file[2] == 1 || file[2] == 9) && file[16] == 16 && !narrowTgaIndices(file, &patched)) {
    return false;
  }
  const unsigned type = file[2];
  const bool trueColour = type == 2 || type == 10;
  const bool mapped = type == 1 || type == 9;
  const bool fiveFiveFive = (trueColour && (file[16] == 15 || file[16] == 16)) ||
                            (mapped && (file[7] == 15 || file[7] == 16));
  const bool alpha = trueColour && file[16] == 16 && (file[17] & 0x0F) == 1;
  if (type == 3 || type == 11) patched[2] = static_cast<std::uint8_t>(type - 1);
  if (file[16] == 15) patched[16] = 16;
  if (mapped && file[7] == 15) patched[7] = 16;
  unsigned char* decoded = nullptr;
  int stored = 0;
  // Prints only for a file the reader refuses, which no caller hands over.
  if (loadTGAFromMemory(patched.data(), patched.size(), "reference", &decoded, width, height,
                        &stored) != 1) {
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height);
  *components = fiveFiveFive ? (alpha ? 4 : 3) : stored;
  const auto storedBytes = static_cast<std::size_t>(stored);
  pixels->clear();
  for (std::size_t i = 0; i < count; ++i) {
    if (!fiveFiveFive) {
      pixels->insert(pixels->end(), decoded + i * storedBytes, decoded + (i + 1) * storedBytes);
      continue;
    }
    const unsigned word = decoded[i * 2] | (unsigned{decoded[i * 2 + 1]} << 8);
    pixels->push_back(widenFiveBits((word >> 10) & 31));
    pixels->push_back(widenFiveBits((word >> 5) & 31));
    pixels->push_back(widenFiveBits(word & 31));
    if (alpha) pixels->push_back((word & 0x8000) != 0 ? 255 : 0);
  }
  std::free(decoded);
  return true;
}

Bytes tgaContentReferenceFile(const Bytes& file) {
  int width = 0, height = 0, components = 0;
  Bytes pixels;
  if (!tgaContentReference(file, &width, &height, &components, &pixels)) return {};
  return uncompressedTga(width, height, components, std::move(pixels));
}

Bytes uncompressedTga(int width, int height, int components, Bytes pixels) {
  TgaImage image;
  image.header.width = static_cast<std::uint16_t>(width);
  image.header.height = static_cast<std::uint16_t>(height);
  image.header.pixelDepth = static_cast<std::uint8_t>(components * 8);
  image.header.imageType = 2;
  image.header.descriptor = components == 4 ? 8 : 0;
  const auto stride = static_cast<std::size_t>(components);
  for (std::size_t i = 0; i < pixels.size(); i += stride) {
    if (stride >= 3) std::swap(pixels[i], pixels[i + 2]);
  }
  image.pixels = std::move(pixels);
  return encodeTga(image);
}

Bytes pcxContentReference(const PcxSample& sample, int* components) {
  // The EGA's colours, as the format's references list them.
  static const std::uint8_t kEga[16][3] = {
      {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
      {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
      {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};
  const bool blackAndWhite = sample.bitsPerPlane == 1 && sample.planes == 1;
  const Bytes header = pcxHeaderPalette();
  *components = blackAndWhite ? 1 : 3;
  Bytes pixels;
  for (std::size_t k = 0; k < sample.height; ++k) {
    const std::size_t y = sample.height - 1u - k;
    for (std::size_t x = 0; x < sample.width; ++x) {
      const unsigned index = pcxSampleIndex(sample, x, y);
      if (blackAndWhite) {
        pixels.push_back(index != 0 ? 255 : 0);
      } else if (sample.zeroHeaderPalette) {
        pixels.insert(pixels.end(), kEga[index], kEga[index] + 3);
      } else {
        pixels.insert(pixels.end(), header.begin() + index * 3, header.begin() + index * 3 + 3);
      }
    }
  }
  return pixels;
}

namespace {

// Whether a load by content reads a BMP the reader by name refuses, or refuses it otherwise: an
// OS/2 header of 12 or 16 bytes, any compression, any depth but 8, 24 and 32.
bool isBmpOfItsOwn(const Bytes& bytes) {
  if (bytes.size() < 18) return false;
  const auto headerBytes = static_cast<unsigned>(bytes[14] | (bytes[15] << 8));
  if (headerBytes == 12 || headerBytes == 16) return true;
  if (bytes.size() < 34) return false;
  const auto bits = static_cast<unsigned>(bytes[28] | (bytes[29] << 8));
  const bool compressed = (bytes[30] | bytes[31] | bytes[32] | bytes[33]) != 0;
  return compressed || (bits != 8 && bits != 24 && bits != 32);
}

bool isOfItsOwn(ImageFormat format, const std::string& path) {
  if (format == ImageFormat::kNone) return false;
  const Bytes bytes = readFile(path);
  switch (format) {
    case ImageFormat::kPcx:
      return isPcxOfItsOwn(bytes);
    case ImageFormat::kTga:
      return isTgaOfItsOwn(bytes);
    default:
      return isBmpOfItsOwn(bytes);
  }
}

// Where the content chooses the name's format, the probe by content agrees with the probe by
// name, apart from what a load by content refuses besides (PCX of 2 or 5 and more planes) or
// reads otherwise (PCX stored raw, encoding 0, which needs more bytes; TGA grey and 5-5-5; the
// BMP variants).
void expectContentProbeAgrees(ImageReader reader, const std::string& path,
                              const DecodeResult& probe) {
  ImageInfo info;
  const DecodeResult content = captureDecode([&](unsigned char**, int*, int*, int*) {
    return probeImageContent(path.c_str(), ImageOptions(), &info);
  });
  if (info.format != formatOfReader(reader) ||
      (content.status == probe.status && content.printed == probe.printed)) {
    if (content.status == 1 && info.format == formatOfReader(reader)) {
      EXPECT_EQ(info.width, probe.width) << path;
      EXPECT_EQ(info.height, probe.height) << path;
      if (!isOfItsOwn(info.format, path)) {
        EXPECT_EQ(info.components, probe.components) << path;
      }
      EXPECT_NE(info.variant[0], '\0') << path;
    }
    return;
  }
  EXPECT_TRUE(isOfItsOwn(info.format, path)) << "the probe by content differs: " << path << "\n"
                                             << content.printed << " against\n"
                                             << probe.printed;
}

// Wherever the content chooses the name's format, loadImage reads what the reader by name
// reads, from the file and from its bytes in memory, and the probe by content announces it.
void expectLoadImageAgrees(ImageReader reader, const std::string& path, const DecodeResult& file) {
  ImageInfo info;
  const DecodeResult probe = captureDecode([&](unsigned char**, int*, int*, int*) {
    return probeImageContent(path.c_str(), ImageOptions(), &info);
  });
  if (info.format != formatOfReader(reader) || isOfItsOwn(info.format, path)) return;
  const DecodeResult loaded = captureDecode([&](unsigned char** p, int* w, int* h, int* c) {
    return loadImage(path.c_str(), p, w, h, c);
  });
  EXPECT_EQ(loaded.status, file.status) << "loadImage: " << path;
  EXPECT_EQ(loaded.printed, file.printed) << "loadImage: " << path;
  EXPECT_EQ(loaded.reason, file.reason) << "loadImage: " << path;
  EXPECT_EQ(loaded.handedOver, file.handedOver) << "loadImage: " << path;
  EXPECT_TRUE(loaded.pixels == file.pixels) << "loadImage, other pixels: " << path;
  if (loaded.status == 1) {
    EXPECT_EQ(probe.status, 1) << "the probe by content refused what loadImage reads: " << path;
    EXPECT_EQ(info.width, loaded.width);
    EXPECT_EQ(info.height, loaded.height);
    EXPECT_EQ(info.components, loaded.components);
  }
  if (!std::filesystem::is_regular_file(path)) return;
  const Bytes bytes = readFile(path);
  const DecodeResult memory = captureDecode([&](unsigned char** p, int* w, int* h, int* c) {
    static const unsigned char kNoBytes = 0;
    const void* data = bytes.empty() ? &kNoBytes : bytes.data();
    return loadImageFromMemory(data, bytes.size(), path.c_str(), p, w, h, c);
  });
  EXPECT_EQ(memory.status, loaded.status) << "loadImageFromMemory: " << path;
  EXPECT_EQ(memory.printed, loaded.printed) << "loadImageFromMemory: " << path;
  EXPECT_TRUE(memory.pixels == loaded.pixels) << "loadImageFromMemory, other pixels: " << path;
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
    EXPECT_EQ(probe.printed, load.printed) << "the probe refused otherwise: " << path;
  }
  expectContentProbeAgrees(reader, path, probe);
}

// A printed refusal is the failure reason, a success leaves none; a silent failure still has one.
void expectReasonMatches(const DecodeResult& result, const std::string& path) {
  if (result.status == 1) {
    EXPECT_EQ(result.reason, "") << path;
  } else if (!result.printed.empty()) {
    EXPECT_EQ(result.reason + "\n", result.printed) << path;
  } else {
    EXPECT_NE(result.reason, "") << "a silent failure without a reason: " << path;
  }
}

// The same bytes through a pipe give what the file gave, with the pipe's name in the messages.
// Only small files: a sparse file's claimed gigabytes would all flow through the pipe.
constexpr std::uintmax_t kLargestPipedFile = std::uintmax_t{1} << 20;

void expectPipeAgrees(ImageReader reader, const std::string& path, const DecodeResult& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) ||
      std::filesystem::file_size(path, error) > kLargestPipedFile) {
    return;
  }
  std::string pipe;
  const DecodeResult piped = decodeThroughPipe(reader, readFile(path), &pipe);
  EXPECT_EQ(piped.status, file.status) << "through a pipe: " << path;
  EXPECT_EQ(piped.printed, replaceAll(file.printed, path, pipe)) << "through a pipe: " << path;
  EXPECT_EQ(piped.reason, replaceAll(file.reason, path, pipe)) << "through a pipe: " << path;
  EXPECT_EQ(piped.handedOver, file.handedOver) << "through a pipe: " << path;
  if (file.status == 1) {
    EXPECT_EQ(piped.width, file.width);
    EXPECT_EQ(piped.height, file.height);
    EXPECT_EQ(piped.components, file.components);
    EXPECT_TRUE(piped.pixels == file.pixels) << "through a pipe, other pixels: " << path;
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

DecodeResult loadPath(const std::string& path, const ImageOptions& options) {
  const DecodeResult result = captureDecode([&](unsigned char** p, int* w, int* h, int* c) {
    return loadImage(path.c_str(), p, w, h, c, options);
  });
  EXPECT_TRUE(result.status == 1 || !result.handedOver) << "a refusal handed over a buffer";
  return result;
}

DecodeResult loadBytes(const Bytes& bytes, const char* name, const ImageOptions& options) {
  const DecodeResult result = captureDecode([&](unsigned char** p, int* w, int* h, int* c) {
    return loadImageFromMemory(bytes.data(), bytes.size(), name, p, w, h, c, options);
  });
  EXPECT_TRUE(result.status == 1 || !result.handedOver) << "a refusal handed over a buffer";
  return result;
}

DecodeResult decodeThroughPipe(ImageReader reader, const Bytes& bytes, std::string* pipeName) {
  const std::size_t descriptorsBefore = countOpenDescriptors();
  DecodeResult result;
  {
    PipeFeed feed(bytes);
    *pipeName = feed.path();
    result = captureDecode([&](unsigned char** p, int* w, int* h, int* c) {
      return reader(feed.path().c_str(), p, w, h, c);
    });
  }
  EXPECT_EQ(countOpenDescriptors(), descriptorsBefore) << "a descriptor was left open by a pipe";
  return result;
}

DecodeResult decodeFile(ImageReader reader, const std::string& path) {
  const std::size_t descriptorsBefore = countOpenDescriptors();
  const DecodeResult result = captureDecode(
      [&](unsigned char** p, int* w, int* h, int* c) { return reader(path.c_str(), p, w, h, c); });
  EXPECT_EQ(countOpenDescriptors(), descriptorsBefore)
      << "a file was left open by reading " << path;
  expectMemoryAgrees(reader, path, result);
  expectProbeAgrees(reader, path, result);
  expectLoadImageAgrees(reader, path, result);
  expectReasonMatches(result, path);
  expectPipeAgrees(reader, path, result);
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
  switch (oracle) {
    case Oracle::kImageMagick:
      return std::string("command -v ") + kImageMagickCommand + " >/dev/null 2>&1";
    case Oracle::kNetpbm:
      return "command -v ppmtobmp >/dev/null 2>&1 && command -v bmptoppm >/dev/null 2>&1";
    default:
      return std::string(kSystemPython) + " -c 'import PIL' 2>/dev/null";
  }
}

const char* oracleName(Oracle oracle) {
  constexpr const char* kNames[] = {"ImageMagick", "Pillow", "netpbm"};
  return kNames[static_cast<int>(oracle)];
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
