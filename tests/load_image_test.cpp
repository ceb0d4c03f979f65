// SPDX-License-Identifier: MIT
// loadImage and loadImageFromMemory: every stored kind under a name that claims another format,
// in every component count and row order, from a file, from memory and through a pipe, against
// a reference computed here from the reader by name; the probe by content against the load;
// every refusal of its own, and why it failed, per thread; outputs left null. Every file the
// reader tests decode is also checked against loadImage by decodeFile.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "image/image_batch.h"
#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

struct StoredKind {
  std::string name;
  Bytes file;
  // The same picture as the reader by name reads it, and that reader's memory twin.
  Bytes reference;
  MemoryImageReader reader;
  const char* misleadingName;  // another format's ending
};

void PrintTo(const StoredKind& c, std::ostream* out) {
  *out << c.name;
}

std::vector<StoredKind> storedKinds() {
  std::vector<StoredKind> kinds;
  const auto add = [&](const std::string& prefix, const SampleFile& f, MemoryImageReader reader,
                       const char* misleading) {
    kinds.push_back({prefix + f.name, f.bytes, f.bytes, reader, misleading});
  };
  for (const SampleFile& f : tgaSamples()) add("Tga", f, &loadTGAFromMemory, "picture.bmp");
  // 16-bit colour is read as 5-5-5 by content: against the same picture widened to true colour.
  for (StoredKind& kind : kinds) {
    const bool fiveFiveFive = kind.file[16] == 16 || kind.file[7] == 16;
    if (kind.reader == &loadTGAFromMemory && fiveFiveFive) {
      kind.reference = tgaContentReferenceFile(kind.file);
    }
  }
  for (const SampleFile& f : tgaContentSamples()) {
    add("TgaContent", f, &loadTGAFromMemory, "picture.pcx");
    kinds.back().reference = tgaContentReferenceFile(f.bytes);
  }
  for (const PcxContentSample& p : pcxContentSamples()) {
    int components = 0;
    Bytes pixels = pcxContentReference(p.sample, &components);
    kinds.push_back(
        {"PcxContent" + p.name, writePcx(p.sample).bytes,
         uncompressedTga(p.sample.width, p.sample.height, components, std::move(pixels)),
         &loadTGAFromMemory, "picture.bmp"});
  }
  for (const SampleFile& f : bmpSamples()) add("Bmp", f, &loadBMPFromMemory, "picture.pcx");
  for (const SampleFile& f : pcxSamples()) {
    if (f.bytes[65] != 2) add("Pcx", f, &loadPCXFromMemory, "picture.tga");
  }
  add("Tga", writeTga({9, 4, 23, 12, true, 0, 0, 6}), &loadTGAFromMemory, "picture.pcx");
  kinds.back().name = "TgaRleIndexed32TopFirst";
  // Stored raw, against the same picture run-length coded.
  using Palette = PcxSample::Palette;
  const PcxSample rawSamples[] = {{5, 4, 1, 0, Palette::kColour, 0, true},
                                  {5, 4, 1, 0, Palette::kGrey, 0, true},
                                  {3, 3, 3, 8, Palette::kNone, 1, true},
                                  {3, 3, 4, 0, Palette::kNone, 0, true}};
  for (const PcxSample& raw : rawSamples) {
    PcxSample coded = raw;
    coded.storedRaw = false;
    kinds.push_back({"PcxStoredRaw" + std::to_string(raw.planes) + "Planes" +
                         std::to_string(static_cast<int>(raw.palette)),
                     writePcx(raw).bytes, writePcx(coded).bytes, &loadPCXFromMemory,
                     "picture.bmp"});
  }
  return kinds;
}

// The one weighting of red, green and blue into grey that the library documents.
unsigned greyOf(unsigned red, unsigned green, unsigned blue) {
  return (red * 77 + green * 150 + blue * 29) >> 8;
}

// The stored picture (bottom row first, `from` components) as `to` components (0: as it is),
// rows in the order asked for.
Bytes convertedReference(const Bytes& stored, std::size_t width, std::size_t height,
                         std::size_t from, int to, bool topRowFirst) {
  const std::size_t out = to == 0 ? from : static_cast<std::size_t>(to);
  Bytes pixels(width * height * out);
  for (std::size_t i = 0; i < width * height; ++i) {
    const unsigned char* in = stored.data() + i * from;
    const bool colour = from >= 3;
    const unsigned red = in[0], green = colour ? in[1] : in[0], blue = colour ? in[2] : in[0];
    const unsigned alpha = from == 2 ? in[1] : from == 4 ? in[3] : 255;
    const unsigned grey = colour ? greyOf(red, green, blue) : in[0];
    const unsigned values[4][4] = {
        {grey}, {grey, alpha}, {red, green, blue}, {red, green, blue, alpha}};
    for (std::size_t c = 0; c < out; ++c) {
      pixels[i * out + c] = to == 0 ? in[c] : static_cast<unsigned char>(values[out - 1][c]);
    }
  }
  if (!topRowFirst) return pixels;
  return flipRowOrder(pixels, width * out);
}

class LoadImageKindTest : public testing::TestWithParam<StoredKind> {};

TEST_P(LoadImageKindTest, DeliversEveryComponentCountInEitherRowOrderFromEveryInput) {
  const StoredKind& c = GetParam();
  unsigned char* stored = nullptr;
  int width = 0, height = 0, from = 0;
  ASSERT_EQ(c.reader(c.reference.data(), c.reference.size(), "reference", &stored, &width, &height,
                     &from),
            1);
  const Bytes storedPixels(stored, stored + static_cast<std::size_t>(width) *
                                                static_cast<std::size_t>(height) *
                                                static_cast<std::size_t>(from));
  std::free(stored);
  const TempDir dir;
  const std::string path = dir.write(c.misleadingName, c.file);

  for (int components = 0; components <= 4; ++components) {
    for (const bool topRowFirst : {false, true}) {
      SCOPED_TRACE("components " + std::to_string(components) +
                   (topRowFirst ? ", top row first" : ", bottom row first"));
      ImageOptions options;
      options.components = components;
      options.topRowFirst = topRowFirst;
      const DecodeResult fromFile = loadPath(path, options);
      ASSERT_EQ(fromFile.status, 1) << fromFile.printed;
      EXPECT_EQ(fromFile.printed, "");
      EXPECT_EQ(fromFile.reason, "");
      EXPECT_EQ(fromFile.width, width);
      EXPECT_EQ(fromFile.height, height);
      EXPECT_EQ(fromFile.components, components == 0 ? from : components);
      EXPECT_EQ(fromFile.pixels,
                convertedReference(storedPixels, static_cast<std::size_t>(width),
                                   static_cast<std::size_t>(height), static_cast<std::size_t>(from),
                                   components, topRowFirst));

      const DecodeResult fromMemory = loadBytes(c.file, "blob", options);
      EXPECT_EQ(fromMemory.status, 1);
      EXPECT_EQ(fromMemory.pixels, fromFile.pixels) << "from memory";
      const PipeFeed feed(c.file);
      const DecodeResult piped = loadPath(feed.path(), options);
      EXPECT_EQ(piped.status, 1);
      EXPECT_EQ(piped.pixels, fromFile.pixels) << "through a pipe";

      ImageInfo info;
      EXPECT_EQ(probeImageContent(path.c_str(), options, &info), 1);
      EXPECT_EQ(info.width, fromFile.width);
      EXPECT_EQ(info.height, fromFile.height);
      EXPECT_EQ(info.components, fromFile.components);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStoredKind, LoadImageKindTest, testing::ValuesIn(storedKinds()),
                         [](const auto& row) { return row.param.name; });

// The batch overloads with options read every TGA and PCX variant only a load by content reads,
// from files and from memory, as a single load from memory does.
TEST(LoadImageBatch, ReadsEveryTgaAndPcxVariantAsASingleLoadDoes) {
  std::vector<SampleFile> samples = tgaContentSamples();
  for (const PcxContentSample& p : pcxContentSamples()) {
    samples.push_back(writePcx(p.sample));
    samples.back().name = p.name;
  }
  const TempDir dir;
  std::vector<std::string> paths;
  std::vector<MemoryImage> inputs;
  for (const SampleFile& s : samples) {
    paths.push_back(dir.write(s.name + ".img", s.bytes));
    inputs.push_back({"blob", s.bytes.data(), s.bytes.size()});
  }
  std::vector<const char*> names;
  for (const std::string& path : paths) names.push_back(path.c_str());
  ImageOptions options;
  options.components = 2;
  options.topRowFirst = true;
  std::vector<LoadedImage> fromFiles(samples.size()), fromMemory(samples.size());
  EXPECT_EQ(loadImages(names.data(), names.size(), options, fromFiles.data()), samples.size());
  EXPECT_EQ(loadImagesFromMemory(inputs.data(), inputs.size(), options, fromMemory.data()),
            samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].name);
    const DecodeResult single = loadBytes(samples[i].bytes, "blob", options);
    for (LoadedImage* batch : {&fromFiles[i], &fromMemory[i]}) {
      ASSERT_NE(batch->pixels, nullptr);
      EXPECT_EQ(batch->width, single.width);
      EXPECT_EQ(batch->height, single.height);
      EXPECT_EQ(batch->components, 2);
      const std::size_t bytes = std::size_t(batch->width) * std::size_t(batch->height) * 2;
      EXPECT_EQ(Bytes(batch->pixels, batch->pixels + bytes), single.pixels);
      std::free(batch->pixels);
    }
  }
}

// Null width, height and components are allowed, on success and on failure alike.
TEST(LoadImageOutputs, MayBeNull) {
  const Bytes tga = writeTga({2, 3, 5, 4}).bytes;
  unsigned char* pixels = nullptr;
  ASSERT_EQ(loadImageFromMemory(tga.data(), tga.size(), "blob", &pixels, nullptr, nullptr, nullptr),
            1);
  const DecodeResult withOutputs = loadBytes(tga, "blob", ImageOptions());
  EXPECT_EQ(Bytes(pixels, pixels + 5 * 4 * 3), withOutputs.pixels);
  std::free(pixels);
  pixels = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(loadImageFromMemory(tga.data(), 30, "blob", &pixels, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] The file blob is truncated\n");
  EXPECT_EQ(pixels, nullptr);
}

struct Refusal {
  std::string name;
  Bytes file;
  int components;
  std::string line;  // printed for the name "blob", and the failure reason
};

void PrintTo(const Refusal& c, std::ostream* out) {
  *out << c.name;
}

Bytes pcxOfPlanes(int planes) {
  return writePcx({5, 4, static_cast<std::uint8_t>(planes), 0, PcxSample::Palette::kNone}).bytes;
}

Bytes cut(Bytes bytes, std::size_t dropped) {
  bytes.resize(bytes.size() - dropped);
  return bytes;
}

std::vector<Refusal> refusals() {
  const Bytes tga = writeTga({}).bytes;
  Bytes noMap = writeTga({1, 3, 5, 4}).bytes;
  noMap[1] = 0;
  const Bytes raw = writePcx({5, 4, 3, 0, PcxSample::Palette::kNone, 0, true}).bytes;
  const std::string components =
      "[ERROR] The component count asked for the file blob is outside 0 to 4";
  const std::string planes =
      "[ERROR] The file blob has a plane count other than 1, 3 or 4 which is unsupported";
  return {
      {"NotAnImage", Bytes(100, 0xEE), 0, "[ERROR] The file blob is not a TGA, BMP or PCX file"},
      {"ComponentsBelowZero", tga, -1, components},
      {"ComponentsAboveFour", tga, 5, components},
      {"PcxOfTwoPlanes", pcxOfPlanes(2), 0, planes},
      {"PcxOfFivePlanesAsked3", pcxOfPlanes(5), 3, planes},
      {"PcxStoredRawCut", cut(raw, 1), 0, "[ERROR] The file blob is truncated"},
      {"TgaColourMappedWithoutMap", noMap, 0,
       "[ERROR] The file blob is colour-mapped but has no colour map"},
      {"TgaCutInItsPixels", cut(tga, 1), 4, "[ERROR] The file blob is truncated"},
      {"BmpCompressed",
       [] {
         Bytes bmp = writeBmp({}).bytes;
         bmp[30] = 1;
         return bmp;
       }(),
       0, "[ERROR] This bitmap loader does not support compressed files (yet)"},
  };
}

class LoadImageRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(LoadImageRefusalTest, PrintsItsLineWhichBecomesTheFailureReason) {
  const Refusal& c = GetParam();
  ImageOptions options;
  options.components = c.components;
  const DecodeResult memory = loadBytes(c.file, "blob", options);
  EXPECT_EQ(memory.status, 0);
  EXPECT_EQ(memory.printed, c.line + "\n");
  EXPECT_EQ(memory.reason, c.line);
  const TempDir dir;
  const std::string path = dir.write("blob", c.file);
  const DecodeResult file = loadPath(path, options);
  EXPECT_EQ(file.status, 0);
  EXPECT_EQ(file.printed, replaceAll(c.line, "blob", path) + "\n");
  EXPECT_EQ(file.reason, replaceAll(c.line, "blob", path));
  ImageInfo info;
  testing::internal::CaptureStdout();
  const int probed =
      probeImageContentFromMemory(c.file.data(), c.file.size(), "blob", options, &info);
  testing::internal::GetCapturedStdout();
  // Each of these is refused before anything of the picture's size is allocated: the file's
  // length is checked against the least its pixels take.
  EXPECT_EQ(probed, 0);
  EXPECT_EQ(imageFailureReason(), c.line);
}

INSTANTIATE_TEST_SUITE_P(Every, LoadImageRefusalTest, testing::ValuesIn(refusals()),
                         [](const auto& row) { return row.param.name; });

// The silent failures have reasons all the same, and each thread keeps its own.
TEST(LoadImageFailureReason, IsTheCallingThreadsOwnForEveryKindOfFailure) {
  const TempDir dir;
  const std::string missing = dir.file("absent.tga");
  const std::string good = dir.write("good.pcx", writeTga({}).bytes);
  const std::string bad = dir.write("bad.tga", Bytes(40, 'x'));
  std::string reasons[3];
  const auto loadOnThread = [](const std::string& path, std::string* reason) {
    return std::thread([&path, reason] {
      unsigned char* pixels = nullptr;
      loadImage(path.c_str(), &pixels, nullptr, nullptr, nullptr);
      std::free(pixels);
      *reason = imageFailureReason();
    });
  };
  testing::internal::CaptureStdout();
  std::thread first = loadOnThread(missing, &reasons[0]);
  std::thread second = loadOnThread(good, &reasons[1]);
  std::thread third = loadOnThread(bad, &reasons[2]);
  first.join();
  second.join();
  third.join();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(reasons[0], "[ERROR] Cannot open the file " + missing + ": No such file or directory");
  EXPECT_EQ(reasons[1], "");
  EXPECT_EQ(reasons[2], "[ERROR] The file " + bad + " is not a TGA, BMP or PCX file");

  unsigned char* pixels = nullptr;
  EXPECT_EQ(loadImageFromMemory(nullptr, 10, "blob", &pixels, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(imageFailureReason(), "[ERROR] No bytes were given for blob");
  EXPECT_EQ(pixels, nullptr);
}

// The size limit counts the components delivered, in the probe as in the load: a 32-bit file
// of 65535 x 16384 pixels is too large as it is stored but fits as one or two components. The
// file is sparse and is never decoded.
TEST(LoadImageSizeLimit, CountsTheComponentsDelivered) {
  TempDir dir;
  const std::string path = dir.file("large.pcx");
  {
    TgaHeaderFields rgba;
    rgba.pixelDepth = 32;
    rgba.width = 65535;
    rgba.height = 16384;
    const Bytes header = encodeTgaHeader(rgba);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()),
              static_cast<std::streamsize>(header.size()));
    out.seekp(static_cast<std::streamoff>(18 + 65535ull * 16384 * 4 - 1));
    out.put(0);
  }
  const std::string tooLarge = "[ERROR] The file " + path + " is too large to load";
  for (int components = 0; components <= 4; ++components) {
    SCOPED_TRACE("components " + std::to_string(components));
    ImageOptions options;
    options.components = components;
    ImageInfo info;
    testing::internal::CaptureStdout();
    const int probed = probeImageContent(path.c_str(), options, &info);
    const std::string printed = testing::internal::GetCapturedStdout();
    const bool fits = components == 1 || components == 2;
    EXPECT_EQ(probed, fits ? 1 : 0);
    EXPECT_EQ(printed, fits ? "" : tooLarge + "\n");
    EXPECT_EQ(info.components, fits ? components : 0);
    if (!fits) {
      const DecodeResult loaded = loadPath(path, options);
      EXPECT_EQ(loaded.status, 0);
      EXPECT_EQ(loaded.printed, tooLarge + "\n");
    }
  }
}

}  // namespace
}  // namespace glimmerpane::test
