// SPDX-License-Identifier: MIT
// Loads with TextureOptions against a real GL context: every level read back and held to the
// source picture and to a plain box chain of it. Needs a display (Xvfb in CI).
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image_batch.h"
#include "tests/reader_test_support.h"
#include "tests/texel_checks.h"
#include "texture/texture_manager.h"

#ifndef GL_COMPRESSED_RGB_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGB_S3TC_DXT1_EXT 0x83F0
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace glimmerpane::test {
namespace {

struct Level {
  GLint internalFormat = 0;
  GLint storedBytes = 0;  // the driver's compressed size, or the texel bytes
  Picture texels;
};

GLint boundLevelParameter(int level, GLenum name) {
  GLint value = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
  return value;
}

// Every level the texture holds, read back in its own format: compressed blocks decoded here.
std::vector<Level> readLevels(GLuint id, int components) {
  std::vector<Level> levels;
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int index = 0; index < 20; ++index) {
    const GLint width = boundLevelParameter(index, GL_TEXTURE_WIDTH);
    const GLint height = boundLevelParameter(index, GL_TEXTURE_HEIGHT);
    if (width == 0) break;
    Level level;
    level.internalFormat = boundLevelParameter(index, GL_TEXTURE_INTERNAL_FORMAT);
    if (boundLevelParameter(index, GL_TEXTURE_COMPRESSED)) {
      level.storedBytes = boundLevelParameter(index, GL_TEXTURE_COMPRESSED_IMAGE_SIZE);
      Bytes blocks(static_cast<std::size_t>(level.storedBytes));
      glGetCompressedTexImage(GL_TEXTURE_2D, index, blocks.data());
      level.texels = decodedPicture(blocks, width, height, components);
    } else {
      const GLenum format = components == 1 ? GL_ALPHA : components == 3 ? GL_RGB : GL_RGBA;
      level.storedBytes = width * height * components;
      level.texels = {width, height, components,
                      Bytes(static_cast<std::size_t>(level.storedBytes))};
      glGetTexImage(GL_TEXTURE_2D, index, format, GL_UNSIGNED_BYTE, level.texels.pixels.data());
    }
    levels.push_back(std::move(level));
  }
  return levels;
}

GLint boundMinFilter(GLuint id) {
  GLint filter = 0;
  glBindTexture(GL_TEXTURE_2D, id);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  return filter;
}

std::int64_t blockBytes(int width, int height, int components) {
  return std::int64_t{(width + 3) / 4} * ((height + 3) / 4) * (components == 4 ? 16 : 8);
}

// What each compression must keep of the picture, in dB: colour over red, green and blue, and
// alpha on its own, for level 0 of the large pictures (where a photograph's quality shows) and
// for every other level. Uncompressed levels are exact. The small levels hold detail that four
// colours on a line cannot follow: 22 dB seen at 3 x 5 and on the 3 x 2 level of 1000 x 600,
// from both encoders. The driver's encoder is not ours, and its alpha in partial blocks is weak
// (12 dB seen at 3 x 5); its floors only show that each level holds the right picture.
struct Floors {
  double largeColour;
  double largeAlpha;
  double colour;
  double alpha;
};

struct OptionsCase {
  TextureCompression compression;
  bool mipmaps;
  Floors floors;
};

void PrintTo(const OptionsCase& c, std::ostream* out) {
  *out << static_cast<int>(c.compression) << (c.mipmaps ? " with mipmaps" : "");
}

class TextureOptionsTest : public testing::TestWithParam<OptionsCase> {
 protected:
  void SetUp() override { releaseAllTextures(); }
  void TearDown() override { releaseAllTextures(); }
  TempDir dir_;
};

TEST_P(TextureOptionsTest, EveryLevelKeepsThePictureAndItsBoxChain) {
  const OptionsCase& c = GetParam();
  const TextureOptions options{c.compression, c.mipmaps};
  const bool compressed = c.compression != TextureCompression::kNone;
  const int sizes[][2] = {{1, 1}, {3, 5}, {257, 129}, {1000, 600}};
  for (const auto& size : sizes) {
    for (const int components : {3, 4}) {
      const std::string name = std::to_string(size[0]) + "x" + std::to_string(size[1]) + "-" +
                               std::to_string(components) + ".tga";
      SCOPED_TRACE(name);
      const Picture source = makePhotoLike(size[0], size[1], components, 11);
      const std::string path = dir_.write(name, tgaOfPicture(source));
      const GLuint id = loadTexture(path.c_str(), options);
      ASSERT_NE(id, 0u);
      EXPECT_EQ(textureRegistry.at(path).refCount, 1);
      EXPECT_EQ(boundMinFilter(id), c.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);

      const std::vector<Picture> chain = boxChain(source);
      const std::vector<Level> levels = readLevels(id, components);
      ASSERT_EQ(levels.size(), c.mipmaps ? chain.size() : 1u);
      const GLint expectedFormat = !compressed
                                       ? (components == 3 ? GL_RGB : GL_RGBA)
                                       : (components == 3 ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT
                                                          : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
      std::int64_t totalBytes = 0;
      for (std::size_t index = 0; index < levels.size(); ++index) {
        SCOPED_TRACE("level " + std::to_string(index));
        const Level& level = levels[index];
        const Picture& expected = chain[index];
        ASSERT_EQ(level.texels.width, expected.width);
        ASSERT_EQ(level.texels.height, expected.height);
        EXPECT_EQ(level.internalFormat, expectedFormat);
        if (compressed) {
          EXPECT_EQ(level.storedBytes, blockBytes(expected.width, expected.height, components));
          const bool large = index == 0 && expected.width >= 64 && expected.height >= 64;
          EXPECT_GE(psnr(level.texels, expected, 0, 3),
                    large ? c.floors.largeColour : c.floors.colour);
          if (components == 4) {
            EXPECT_GE(psnr(level.texels, expected, 3, 1),
                      large ? c.floors.largeAlpha : c.floors.alpha);
          }
        } else {
          EXPECT_EQ(level.texels.pixels, expected.pixels);
        }
        totalBytes += level.storedBytes;
      }
      EXPECT_EQ(getTextureSize(id), static_cast<std::uint32_t>(totalBytes));
    }
  }
}

std::string caseName(const testing::TestParamInfo<OptionsCase>& param) {
  static const char* const kNames[] = {"None", "Driver", "Library"};
  return std::string(kNames[static_cast<int>(param.param.compression)]) +
         (param.param.mipmaps ? "WithMipmaps" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Compressions, TextureOptionsTest,
    testing::Values(OptionsCase{TextureCompression::kNone, false, {}},
                    OptionsCase{TextureCompression::kNone, true, {}},
                    OptionsCase{TextureCompression::kDriver, false, {32.5, 50, 20, 10}},
                    OptionsCase{TextureCompression::kDriver, true, {32.5, 50, 20, 10}},
                    OptionsCase{TextureCompression::kLibrary, false, {35, 50, 21, 30}},
                    OptionsCase{TextureCompression::kLibrary, true, {35, 50, 21, 30}}),
    caseName);

class TextureOptionsRegistryTest : public testing::Test {
 protected:
  void SetUp() override { releaseAllTextures(); }
  void TearDown() override {
    setLoadWorkers(0);
    releaseAllTextures();
  }
  std::string write(const std::string& name, int width, int height, int components) {
    return dir_.write(name, tgaOfPicture(makePhotoLike(width, height, components, 5)));
  }
  TempDir dir_;
};

// One registry whatever the form: a hit returns the texture made first, options or not.
TEST_F(TextureOptionsRegistryTest, EveryFormSharesTheEntriesAndCountsEveryCall) {
  const TextureOptions mipmapped{TextureCompression::kDriver, true};
  const std::string byFlag = write("flag.tga", 8, 8, 3);
  const std::string byOptions = write("options.tga", 8, 8, 4);
  const std::string fresh = write("fresh.tga", 4, 4, 3);
  const Bytes optionsBytes = readFile(byOptions);

  const GLuint flagId = loadTexture(byFlag.c_str(), false);
  ASSERT_NE(flagId, 0u);
  EXPECT_EQ(loadTexture(byFlag.c_str(), mipmapped), flagId);
  EXPECT_EQ(boundMinFilter(flagId), GL_LINEAR);  // the hit did not make mipmaps
  const GLuint optionsId = loadTexture(byOptions.c_str(), mipmapped);
  ASSERT_NE(optionsId, 0u);
  EXPECT_EQ(loadTexture(byOptions.c_str(), true), optionsId);
  EXPECT_EQ(loadTextureFromMemory(byOptions.c_str(), nullptr, 0, TextureOptions{}), optionsId);
  EXPECT_EQ(
      loadTextureFromMemory(byOptions.c_str(), optionsBytes.data(), optionsBytes.size(), false),
      optionsId);

  for (const unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    setLoadWorkers(workers);
    const char* names[] = {byFlag.c_str(), fresh.c_str(), byOptions.c_str(), fresh.c_str()};
    GLuint ids[4] = {};
    EXPECT_EQ(loadTextures(names, 4, TextureOptions{}, ids), 4u);
    EXPECT_EQ(ids[0], flagId);
    EXPECT_EQ(ids[2], optionsId);
    EXPECT_NE(ids[1], 0u);
    EXPECT_EQ(ids[3], ids[1]);
    const MemoryImage images[] = {{byOptions.c_str(), nullptr, 0}};
    GLuint memoryId = 0;
    EXPECT_EQ(loadTexturesFromMemory(images, 1, false, &memoryId), 1u);
    EXPECT_EQ(memoryId, optionsId);
  }
  EXPECT_EQ(textureRegistry.at(byFlag).refCount, 4);
  EXPECT_EQ(textureRegistry.at(byOptions).refCount, 8);
  EXPECT_EQ(textureRegistry.at(fresh).refCount, 4);
  EXPECT_EQ(textureRegistry.size(), 3u);
}

// Where the flag form records a name with texture 0 or a texture without an image, the options
// form fails and records nothing, one slot or a list. A size limit above the driver's lets the
// driver refuse the picture.
TEST_F(TextureOptionsRegistryTest, PicturesThatMakeNoTextureFailAndAreNotRecorded) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  ASSERT_GT(maxSize, 0);
  ASSERT_LT(maxSize, 65535) << "no TGA is too wide for this driver";
  const std::string twoComponents = write("two.tga", 4, 4, 2);
  const std::string tooWide = write("wide.tga", maxSize + 1, 1, 3);
  for (const TextureCompression compression :
       {TextureCompression::kNone, TextureCompression::kDriver, TextureCompression::kLibrary}) {
    SCOPED_TRACE(static_cast<int>(compression));
    TextureOptions options{compression, true};
    options.maxSize = 65535;
    for (const std::string& path : {twoComponents, tooWide}) {
      EXPECT_EQ(loadTexture(path.c_str(), options), 0u) << path;
    }
    const char* names[] = {twoComponents.c_str(), tooWide.c_str(), twoComponents.c_str()};
    for (const unsigned workers : {1u, 4u}) {
      setLoadWorkers(workers);
      GLuint ids[3] = {7, 7, 7};
      EXPECT_EQ(loadTextures(names, 3, options, ids), 0u) << workers;
      EXPECT_EQ(ids[0] | ids[1] | ids[2], 0u) << workers;
    }
    EXPECT_TRUE(textureRegistry.empty());
  }
  EXPECT_EQ(loadTexture(twoComponents.c_str(), false), 0u);
  EXPECT_NE(loadTexture(tooWide.c_str(), false), 0u);
  EXPECT_EQ(textureRegistry.size(), 2u);
  // Recorded now, both are hits for the options form too.
  EXPECT_EQ(loadTexture(twoComponents.c_str(), TextureOptions{}), 0u);
  EXPECT_EQ(textureRegistry.at(twoComponents).refCount, 2);
}

// An empty brace list is the flag form, TextureOptions{} the options form: only the flag form
// records a two-component picture.
TEST_F(TextureOptionsRegistryTest, EachSpellingReachesItsForm) {
  const std::string braces = write("braces.tga", 2, 2, 2);
  const std::string named = write("named.tga", 2, 2, 2);
  EXPECT_EQ(loadTexture(braces.c_str(), {}), 0u);
  EXPECT_EQ(loadTexture(named.c_str(), TextureOptions{}), 0u);
  EXPECT_EQ(textureRegistry.count(braces), 1u);
  EXPECT_EQ(textureRegistry.count(named), 0u);
}

// Grey pictures are alpha masks whatever the compression; their levels are exact.
TEST_F(TextureOptionsRegistryTest, OneComponentPicturesStayUncompressedAlpha) {
  const Picture source = makePhotoLike(257, 129, 1, 3);
  const std::vector<Picture> chain = boxChain(source);
  for (const TextureCompression compression :
       {TextureCompression::kNone, TextureCompression::kDriver, TextureCompression::kLibrary}) {
    SCOPED_TRACE(static_cast<int>(compression));
    releaseAllTextures();
    const std::string path = dir_.write("grey.tga", tgaOfPicture(source));
    const GLuint id = loadTexture(path.c_str(), TextureOptions{compression, true});
    ASSERT_NE(id, 0u);
    const std::vector<Level> levels = readLevels(id, 1);
    ASSERT_EQ(levels.size(), chain.size());
    std::uint32_t bytes = 0;
    for (std::size_t index = 0; index < levels.size(); ++index) {
      EXPECT_EQ(levels[index].internalFormat, GL_ALPHA) << index;
      EXPECT_EQ(levels[index].texels.pixels, chain[index].pixels) << index;
      bytes += static_cast<std::uint32_t>(chain[index].pixels.size());
    }
    EXPECT_EQ(getTextureSize(id), bytes);
  }
}

}  // namespace
}  // namespace glimmerpane::test
