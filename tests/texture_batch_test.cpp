// SPDX-License-Identifier: MIT
// Runs against a real GL context: a hidden freeglut window on the display (Xvfb in CI).
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "image/image_batch.h"
#include "tests/batch_test_files.h"
#include "tests/reader_test_support.h"
#include "texture/texture_manager.h"

namespace glimmerpane::test {
namespace {

// What a slot's texture holds, read back from the GL: enough to tell two uploads apart.
struct TextureContent {
  GLint width = 0;
  GLint height = 0;
  GLint internalFormat = 0;
  std::uint32_t size = 0;
  GLint minFilter = 0;
  std::vector<Bytes> levels;  // every level as stored: compressed blocks, or texels
  bool operator==(const TextureContent& other) const {
    return width == other.width && height == other.height &&
           internalFormat == other.internalFormat && size == other.size &&
           minFilter == other.minFilter && levels == other.levels;
  }
};

// The driver's encoder fills the texels of a block that lie past the picture's edge from its own
// uninitialised stack (valgrind traces it there), so such blocks differ from one upload of the
// same pixels to the next. They are blanked before two uploads are compared; whole blocks stay.
void blankBlocksPastTheEdge(Bytes& blocks, GLint width, GLint height) {
  const std::size_t blocksAcross = (static_cast<std::size_t>(width) + 3) / 4;
  const std::size_t blocksDown = (static_cast<std::size_t>(height) + 3) / 4;
  const std::size_t blockBytes = blocks.size() / (blocksAcross * blocksDown);
  for (std::size_t y = 0; y < blocksDown; ++y) {
    for (std::size_t x = 0; x < blocksAcross; ++x) {
      const bool partial = (x + 1) * 4 > static_cast<std::size_t>(width) ||
                           (y + 1) * 4 > static_cast<std::size_t>(height);
      if (!partial) continue;
      const auto first =
          blocks.begin() + static_cast<std::ptrdiff_t>((y * blocksAcross + x) * blockBytes);
      std::fill(first, first + static_cast<std::ptrdiff_t>(blockBytes), std::uint8_t{0});
    }
  }
}

// One level as stored, empty past the last level.
Bytes readLevel(int level, GLenum format, bool driverEncoded) {
  GLint width = 0;
  GLint height = 0;
  GLint compressed = GL_FALSE;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
  if (width == 0) return {};
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &compressed);
  Bytes texels;
  if (compressed) {
    GLint compressedBytes = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE,
                             &compressedBytes);
    texels.resize(static_cast<std::size_t>(compressedBytes));
    glGetCompressedTexImage(GL_TEXTURE_2D, level, texels.data());
    if (driverEncoded) blankBlocksPastTheEdge(texels, width, height);
    return texels;
  }
  const int bytesPerTexel = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1;
  texels.resize(static_cast<std::size_t>(width * height * bytesPerTexel));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, texels.data());
  return texels;
}

// Read back in the texture's own format, so that the driver converts nothing: a conversion would
// have it compile code, which the sanitizer build's unwinder cannot follow.
TextureContent readTexture(GLuint id, bool driverEncoded) {
  TextureContent content;
  if (id == 0) return content;
  glBindTexture(GL_TEXTURE_2D, id);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &content.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &content.height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &content.internalFormat);
  content.size = getTextureSize(id);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &content.minFilter);
  const auto format = static_cast<GLenum>(content.internalFormat);
  for (int level = 0; level < 20; ++level) {
    Bytes texels = readLevel(level, format, driverEncoded);
    if (texels.empty()) break;
    content.levels.push_back(std::move(texels));
  }
  return content;
}

// Everything of one load of the list that the batch must reproduce.
struct ListLoad {
  std::vector<GLuint> ids;
  std::vector<TextureContent> contents;
  std::map<std::string, std::pair<std::int32_t, bool>> registry;  // refCount, has a texture
  std::size_t made = 0;
  std::string printed;
  std::string errors;
};

// One list as both ways of loading take it: slot by slot, and all at once.
struct Inputs {
  std::size_t size = 0;
  std::function<GLuint(std::size_t)> loadOne;
  std::function<std::size_t(GLuint*)> loadAll;
};

ListLoad loadList(const std::vector<std::string>& loadedBefore,
                  const std::function<std::size_t(GLuint*)>& load, std::size_t size,
                  bool driverEncoded) {
  releaseAllTextures();
  for (const std::string& name : loadedBefore) loadTexture(name.c_str(), false);
  ListLoad result;
  result.ids.resize(size);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  result.made = load(result.ids.data());
  std::fflush(stdout);
  result.errors = testing::internal::GetCapturedStderr();
  result.printed = testing::internal::GetCapturedStdout();
  for (GLuint id : result.ids) result.contents.push_back(readTexture(id, driverEncoded));
  for (const auto& [name, info] : textureRegistry) {
    result.registry[name] = {info.refCount, info.id != 0};
  }
  return result;
}

std::vector<std::string> uniqueSortedLines(const std::string& text) {
  std::vector<std::string> lines = sortedLines(text);
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

// The batch list's files read into memory, one buffer per file (a file that cannot be read gives
// null bytes), and four slots of one name: bytes the reader refuses, two good images, and the
// refused bytes again, so that the loop records the second slot's image and finds the third and
// the fourth in the registry.
struct MemoryInputs {
  std::map<std::string, Bytes> files;
  std::vector<Bytes> underOneName;
  std::vector<MemoryImage> images;
};

MemoryInputs readIntoMemory(const BatchList& list) {
  MemoryInputs inputs;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& path = list.paths[i];
    const auto file = inputs.files.emplace(path, path.empty() ? Bytes() : readFile(path)).first;
    const Bytes& b = file->second;
    inputs.images.push_back({list.names[i], b.empty() ? nullptr : b.data(), b.size()});
  }
  Bytes refused = writeTga(TgaSample{}).bytes;
  refused[2] = 3;
  inputs.underOneName = {refused, writeTga(TgaSample{}).bytes, writeBmp(BmpSample{}).bytes};
  for (const Bytes& b : inputs.underOneName) {
    inputs.images.push_back({"one.tga", b.data(), b.size()});
  }
  const Bytes& first = inputs.underOneName.front();
  inputs.images.push_back({"one.tga", first.data(), first.size()});
  return inputs;
}

struct BatchCase {
  unsigned workers;
  bool compress;
  bool memory;
  bool withOptions = false;  // the options form, with `options`, instead of the flag
  TextureOptions options = {};
};

void PrintTo(const BatchCase& c, std::ostream* out) {
  *out << c.workers << " workers, ";
  if (c.withOptions) {
    *out << "compression " << static_cast<int>(c.options.compression)
         << (c.options.mipmaps ? " with mipmaps" : "");
  } else {
    *out << (c.compress ? "compressed" : "uncompressed");
  }
  *out << ", from " << (c.memory ? "memory" : "files");
}

std::string caseName(const testing::TestParamInfo<BatchCase>& param) {
  static const char* const kCompressions[] = {"None", "Driver", "Library"};
  const BatchCase& c = param.param;
  std::string name = std::to_string(c.workers);
  if (c.withOptions) {
    name += kCompressions[static_cast<int>(c.options.compression)];
    if (c.options.mipmaps) name += "Mipmapped";
  } else {
    name += c.compress ? "Compressed" : "Uncompressed";
  }
  return name + (c.memory ? "FromMemory" : "FromFiles");
}

class LoadTexturesTest : public testing::TestWithParam<BatchCase> {
 protected:
  void SetUp() override {
    releaseAllTextures();
    setLoadWorkers(GetParam().workers);
  }
  void TearDown() override {
    setLoadWorkers(0);
    releaseAllTextures();
  }
};

TEST_P(LoadTexturesTest, EverySlotGetsWhatTheLoopGivesIt) {
  TempDir dir;
  const BatchList list = writeBatchList(dir);
  const MemoryInputs memory = readIntoMemory(list);
  const BatchCase& c = GetParam();
  Inputs inputs;
  if (c.memory) {
    inputs.size = memory.images.size();
    inputs.loadOne = [&](std::size_t i) {
      const MemoryImage& m = memory.images[i];
      return c.withOptions ? loadTextureFromMemory(m.name, m.data, m.size, c.options)
                           : loadTextureFromMemory(m.name, m.data, m.size, c.compress);
    };
    inputs.loadAll = [&](GLuint* ids) {
      const std::size_t size = memory.images.size();
      return c.withOptions ? loadTexturesFromMemory(memory.images.data(), size, c.options, ids)
                           : loadTexturesFromMemory(memory.images.data(), size, c.compress, ids);
    };
  } else {
    inputs.size = list.size();
    inputs.loadOne = [&](std::size_t i) {
      return c.withOptions ? loadTexture(list.names[i], c.options)
                           : loadTexture(list.names[i], c.compress);
    };
    inputs.loadAll = [&](GLuint* ids) {
      return c.withOptions ? loadTextures(list.names.data(), list.size(), c.options, ids)
                           : loadTextures(list.names.data(), list.size(), c.compress, ids);
    };
  }
  // Names already in the registry and named again in the list: one with a texture, and one of
  // two components, recorded with texture 0.
  const std::vector<std::string> loadedBefore = {list.paths[2], list.paths[1]};
  const bool driverEncodes =
      c.withOptions ? c.options.compression == TextureCompression::kDriver : c.compress;

  const ListLoad alone = loadList(
      loadedBefore,
      [&](GLuint* ids) {
        std::size_t made = 0;
        for (std::size_t i = 0; i < inputs.size; ++i) {
          ids[i] = inputs.loadOne(i);
          if (ids[i] != 0) ++made;
        }
        return made;
      },
      inputs.size, driverEncodes);
  const ListLoad batch = loadList(loadedBefore, inputs.loadAll, inputs.size, driverEncodes);

  EXPECT_EQ(batch.made, alone.made);
  EXPECT_EQ(batch.registry, alone.registry);
  for (std::size_t i = 0; i < inputs.size; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(batch.ids[i] != 0, alone.ids[i] != 0);
    EXPECT_TRUE(batch.contents[i] == alone.contents[i]);
    // Slots share a texture exactly where the loop's do: a repeated name, a registry hit.
    for (std::size_t j = i + 1; j < inputs.size; ++j) {
      EXPECT_EQ(batch.ids[i] == batch.ids[j], alone.ids[i] == alone.ids[j]) << j;
    }
  }
  EXPECT_EQ(batch.errors, alone.errors);
  // A repeated name is decoded once, so its refusal comes once, where the loop prints it again.
  EXPECT_EQ(sortedLines(batch.printed), uniqueSortedLines(alone.printed));
}

// The options rows prepare on the workers: mipmaps filtered, blocks encoded, under every
// compression, from files and from memory.
INSTANTIATE_TEST_SUITE_P(
    Workers, LoadTexturesTest,
    testing::Values(BatchCase{1, false, false}, BatchCase{2, true, false},
                    BatchCase{8, false, false}, BatchCase{1, false, true}, BatchCase{8, true, true},
                    BatchCase{8, false, false, true, {TextureCompression::kNone, true}},
                    BatchCase{4, false, true, true, {TextureCompression::kDriver, true}},
                    BatchCase{8, false, false, true, {TextureCompression::kLibrary, false}},
                    BatchCase{1, false, false, true, {TextureCompression::kLibrary, true}},
                    BatchCase{8, false, true, true, {TextureCompression::kLibrary, true}}),
    caseName);

class LoadTexturesBehaviourTest : public testing::Test {
 protected:
  void SetUp() override { releaseAllTextures(); }
  void TearDown() override {
    setLoadWorkers(0);
    releaseAllTextures();
  }
};

struct ProgressCall {
  std::size_t done;
  std::size_t count;
  std::thread::id thread;
};

void noteProgress(std::size_t done, std::size_t count, void* user) {
  static_cast<std::vector<ProgressCall>*>(user)->push_back(
      {done, count, std::this_thread::get_id()});
}

TEST_F(LoadTexturesBehaviourTest, ProgressRisesByOneToTheCountOnTheCallingThread) {
  TempDir dir;
  const BatchList list = writeBatchList(dir);
  loadTexture(list.names[0], false);
  for (const unsigned workers : {1u, 8u}) {
    SCOPED_TRACE(workers);
    setLoadWorkers(workers);
    std::vector<GLuint> ids(list.size());
    std::vector<ProgressCall> calls;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loadTextures(list.names.data(), list.size(), false, ids.data(), &noteProgress, &calls);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(calls.size(), list.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].done, i + 1);
      EXPECT_EQ(calls[i].count, list.size());
      EXPECT_EQ(calls[i].thread, std::this_thread::get_id());
    }
  }
}

// The library serialises the handler's calls, so recording them needs no lock of ours.
void recordLine(const char* line, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(line);
}

TEST_F(LoadTexturesBehaviourTest, TheHandlerGetsEveryRefusalOnceFromEightWorkers) {
  TempDir dir;
  const BatchList list = writeBatchList(dir, 40);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (const char* name : list.names) loadTexture(name, false);
  std::fflush(stdout);
  testing::internal::GetCapturedStderr();
  const std::string printedAlone = testing::internal::GetCapturedStdout();
  releaseAllTextures();

  setLoadWorkers(8);
  std::vector<std::string> lines;
  setReaderMessageHandler(&recordLine, &lines);
  std::vector<GLuint> ids(list.size());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  loadTextures(list.names.data(), list.size(), false, ids.data());
  std::fflush(stdout);
  testing::internal::GetCapturedStderr();
  const std::string printed = testing::internal::GetCapturedStdout();
  setReaderMessageHandler(nullptr, nullptr);

  EXPECT_EQ(printed, "");
  std::sort(lines.begin(), lines.end());
  // A repeated name is decoded once, so its refusal comes once, where the loop prints it again.
  EXPECT_EQ(lines, uniqueSortedLines(printedAlone));
}

TEST_F(LoadTexturesBehaviourTest, RegistryHitsAreNotReadAgain) {
  TempDir dir;
  const std::string kept = dir.write("kept.tga", writeTga(TgaSample{}).bytes);
  const std::string gone = dir.write("gone.bmp", writeBmp(BmpSample{}).bytes);
  const GLuint first = loadTexture(gone.c_str(), false);
  ASSERT_NE(first, 0u);
  std::remove(gone.c_str());
  for (const unsigned workers : {1u, 8u}) {
    SCOPED_TRACE(workers);
    setLoadWorkers(workers);
    const std::int32_t refCount = textureRegistry.at(gone).refCount;
    const char* names[] = {gone.c_str(), kept.c_str(), gone.c_str()};
    GLuint ids[3] = {};
    EXPECT_EQ(loadTextures(names, 3, false, ids), 3u);
    EXPECT_EQ(ids[0], first);
    EXPECT_EQ(ids[2], first);
    EXPECT_NE(ids[1], 0u);
    EXPECT_EQ(textureRegistry.at(gone).refCount, refCount + 2);
  }
}

TEST_F(LoadTexturesBehaviourTest, MissingArraysLoadNothing) {
  EXPECT_EQ(loadTextures(nullptr, 0, false, nullptr), 0u);
  GLuint ids[2] = {7, 7};
  std::vector<ProgressCall> calls;
  EXPECT_EQ(loadTextures(nullptr, 2, false, ids, &noteProgress, &calls), 0u);
  EXPECT_EQ(ids[0], 0u);
  EXPECT_EQ(ids[1], 0u);
  EXPECT_EQ(calls.size(), 2u);
  TempDir dir;
  const std::string path = dir.write("image.tga", writeTga(TgaSample{}).bytes);
  const char* names[] = {path.c_str()};
  EXPECT_EQ(loadTextures(names, 1, false, nullptr), 0u);
  EXPECT_TRUE(textureRegistry.empty());
}

}  // namespace
}  // namespace glimmerpane::test
