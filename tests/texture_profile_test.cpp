// SPDX-License-Identifier: MIT
// The options path in whichever context the test program was started with (it is built twice:
// a compatibility and a core-profile context): textures sampled by a shader, which is where the
// profiles must agree, what TextureInfo tells, the unpack state and error flags left behind,
// sRGB formats, reading by content and the size limit. Needs a display (Xvfb in CI).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/image_batch.h"
#include "tests/reader_test_support.h"
#include "tests/texel_checks.h"
#include "texture/texture_manager.h"

namespace glimmerpane::test {
namespace {

bool coreContext() {
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  return (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
}

GLuint compiledShader(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  EXPECT_EQ(compiled, GL_TRUE);
  return shader;
}

// Draws every texel of one level into a framebuffer of its size with texelFetch, which applies
// the swizzle and the base format's expansion as any shader sampling the texture would, and
// reads back RGBA bytes, bottom row first. Works the same in both profiles.
class TexelSampler {
 public:
  TexelSampler() {
    const GLuint vertex = compiledShader(GL_VERTEX_SHADER, R"(#version 330 core
      void main() {
        vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
        gl_Position = vec4(corner, 0.0, 1.0);
      })");
    const GLuint fragment = compiledShader(GL_FRAGMENT_SHADER, R"(#version 330 core
      uniform sampler2D picture;
      uniform int level;
      out vec4 colour;
      void main() { colour = texelFetch(picture, ivec2(gl_FragCoord.xy), level); })");
    program_ = glCreateProgram();
    glAttachShader(program_, vertex);
    glAttachShader(program_, fragment);
    glLinkProgram(program_);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glGenVertexArrays(1, &vertexArray_);
  }
  ~TexelSampler() {
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteProgram(program_);
  }

  Picture sample(GLuint texture, int level, int width, int height) const {
    GLuint target = 0;
    GLuint framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, width, height);
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "level"), level);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    Picture texels{width, height, 4, Bytes(static_cast<std::size_t>(width * height * 4))};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    return texels;
  }

 private:
  GLuint program_ = 0;
  GLuint vertexArray_ = 0;
};

// What a compatibility context samples of a picture: a grey picture is an alpha mask, grey and
// alpha is luminance and alpha.
Picture sampledAsCompatibility(const Picture& picture) {
  Picture rgba{picture.width, picture.height, 4, {}};
  for (std::size_t at = 0; at < picture.pixels.size();
       at += static_cast<std::size_t>(picture.components)) {
    const std::uint8_t* p = &picture.pixels[at];
    switch (picture.components) {
      case 1:
        rgba.pixels.insert(rgba.pixels.end(), {0, 0, 0, p[0]});
        break;
      case 2:
        rgba.pixels.insert(rgba.pixels.end(), {p[0], p[0], p[0], p[1]});
        break;
      case 3:
        rgba.pixels.insert(rgba.pixels.end(), {p[0], p[1], p[2], 255});
        break;
      default:
        rgba.pixels.insert(rgba.pixels.end(), {p[0], p[1], p[2], p[3]});
    }
  }
  return rgba;
}

// A file of the picture; for two components a 16-bit grey TGA (type 3, 8 alpha bits), which
// loadImage delivers as grey and alpha and the reader by name refuses.
Bytes fileOf(const Picture& picture) {
  if (picture.components != 2) return tgaOfPicture(picture);
  TgaImage image;
  image.header.imageType = 3;
  image.header.width = static_cast<std::uint16_t>(picture.width);
  image.header.height = static_cast<std::uint16_t>(picture.height);
  image.header.pixelDepth = 16;
  image.header.descriptor = 8;
  image.pixels = picture.pixels;
  return encodeTga(image);
}

constexpr int kComponentCounts[] = {1, 2, 3, 4};

GLint levelParameter(GLuint id, int level, GLenum name) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, id);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
  return value;
}

GLenum expectedFormat(int components, const TextureOptions& options, bool core) {
  if (components == 1) return core ? GL_R8 : GL_ALPHA;
  if (components == 2) return core ? GL_RG8 : GL_LUMINANCE_ALPHA;
  const bool alpha = components == 4;
  switch (options.compression) {
    case TextureCompression::kNone:
      if (options.srgb) return alpha ? GL_SRGB8_ALPHA8 : GL_SRGB8;
      return alpha ? GL_RGBA : GL_RGB;
    default:
      if (options.srgb) {
        return alpha ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_SRGB_S3TC_DXT1_EXT;
      }
      return alpha ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
  }
}

class TextureProfileTest : public testing::Test {
 protected:
  void SetUp() override {
    releaseAllTextures();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  void TearDown() override {
    setLoadWorkers(0);
    releaseAllTextures();
  }
  std::string write(const std::string& name, const Picture& picture) {
    return dir_.write(name, fileOf(picture));
  }
  TempDir dir_;
  TexelSampler sampler_;
};

// Every component count, every compression, with and without mipmaps, made on the calling
// thread and on workers (where RGB pixels may travel widened): the texture samples as a
// compatibility context samples the picture (uncompressed; compressed colour keeps its format),
// TextureInfo tells what the driver holds, and no error is left.
TEST_F(TextureProfileTest, EveryPictureSamplesAsInACompatibilityContext) {
  const bool core = coreContext();
  SCOPED_TRACE(core ? "core profile" : "compatibility profile");
  for (const TextureCompression compression :
       {TextureCompression::kNone, TextureCompression::kDriver, TextureCompression::kLibrary}) {
    for (const bool mipmaps : {false, true}) {
      TextureOptions options{compression, mipmaps};
      options.everyVariant = true;
      std::vector<Picture> sources;
      std::vector<std::string> paths;
      for (const int components : kComponentCounts) {
        sources.push_back(makePhotoLike(9, 6, components, 7));
        paths.push_back(write(std::to_string(components) + ".tga", sources.back()));
      }
      std::vector<const char*> names;
      for (const std::string& path : paths) names.push_back(path.c_str());
      for (const unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(compression)) + (mipmaps ? "m" : "") +
                     ", workers " + std::to_string(workers));
        releaseAllTextures();
        setLoadWorkers(workers);
        std::vector<GLuint> ids(names.size());
        ASSERT_EQ(loadTextures(names.data(), names.size(), options, ids.data()), names.size());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        for (std::size_t i = 0; i < ids.size(); ++i) {
          const Picture& source = sources[i];
          SCOPED_TRACE(source.components);
          TextureInfo info;
          ASSERT_TRUE(getTextureInfo(ids[i], &info));
          EXPECT_EQ(info.id, ids[i]);
          EXPECT_EQ(info.width, 9);
          EXPECT_EQ(info.height, 6);
          EXPECT_EQ(info.levels, mipmaps ? 4 : 1);
          EXPECT_EQ(info.internalFormat, expectedFormat(source.components, options, core));
          EXPECT_EQ(levelParameter(ids[i], 0, GL_TEXTURE_INTERNAL_FORMAT),
                    static_cast<GLint>(info.internalFormat));
          if (mipmaps) {
            EXPECT_EQ(levelParameter(ids[i], info.levels - 1, GL_TEXTURE_WIDTH), 1);
          }
          if (compression != TextureCompression::kNone && source.components >= 3) continue;
          EXPECT_EQ(sampler_.sample(ids[i], 0, 9, 6).pixels, sampledAsCompatibility(source).pixels);
          if (mipmaps) {
            const Picture level1 = boxChain(source)[1];
            EXPECT_EQ(sampler_.sample(ids[i], 1, level1.width, level1.height).pixels,
                      sampledAsCompatibility(level1).pixels);
          }
        }
      }
    }
  }
  EXPECT_FALSE(getTextureInfo(0, nullptr));
  EXPECT_FALSE(getTextureInfo(0xFFFFFFu, nullptr));
}

#ifndef GLIMMERPANE_TEST_CORE_PROFILE
// The flag form, whose calls stay as they are, still fills TextureInfo from what it asked for
// (in a compatibility context: it has none other).
TEST_F(TextureProfileTest, TheFlagFormTellsWhatItMade) {
  const GLuint plain = loadTexture(write("plain.tga", makePhotoLike(5, 3, 4, 1)).c_str(), false);
  const GLuint packed = loadTexture(write("packed.tga", makePhotoLike(8, 4, 3, 1)).c_str(), true);
  const struct {
    GLuint id;
    int width;
    int height;
    GLenum internalFormat;
  } cases[] = {{plain, 5, 3, GL_RGBA}, {packed, 8, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT}};
  for (const auto& c : cases) {
    TextureInfo info;
    ASSERT_TRUE(getTextureInfo(c.id, &info));
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.levels, 1);
    EXPECT_EQ(info.internalFormat, c.internalFormat);
    EXPECT_EQ(static_cast<std::uint32_t>(info.sizeBytes), getTextureSize(c.id));
  }
}
#endif

// Only loadImage's grey and alpha makes a 2-component texture: the reader by name refuses the
// grey file, and its own 2-component result, a 16-bit colour TGA's stored bytes, makes none.
TEST_F(TextureProfileTest, TwoComponentsMakeATextureOnlyWhenReadByContent) {
  const Picture greyAlpha = makePhotoLike(4, 4, 2, 3);
  const std::string path = write("grey-alpha.tga", greyAlpha);
  EXPECT_EQ(loadTexture(path.c_str(), TextureOptions{}), 0u);
  const std::string stored = dir_.write("stored-16.tga", tgaOfPicture(greyAlpha));
  EXPECT_EQ(loadTexture(stored.c_str(), TextureOptions{}), 0u);
  EXPECT_TRUE(textureRegistry.empty());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  TextureOptions byContent;
  byContent.everyVariant = true;
  TextureInfo info;
  ASSERT_TRUE(getTextureInfo(loadTexture(path.c_str(), byContent), &info));
  EXPECT_EQ(info.internalFormat, coreContext() ? GL_RG8 : GL_LUMINANCE_ALPHA);
  EXPECT_EQ(sampler_.sample(info.id, 0, 4, 4).pixels, sampledAsCompatibility(greyAlpha).pixels);
}

// A caller's unpack state that would skew any upload of tightly packed rows, and a bound pixel
// buffer that would make the pixels an offset into it: each call uploads the picture as it is
// and leaves every value as the caller set it, with no error pending, a refused upload too.
TEST_F(TextureProfileTest, TheCallersUnpackStateIsSetAsidAndPutBack) {
  const struct {
    GLenum name;
    GLint value;
  } state[] = {{GL_UNPACK_ALIGNMENT, 8}, {GL_UNPACK_ROW_LENGTH, 17},  {GL_UNPACK_SKIP_PIXELS, 3},
               {GL_UNPACK_SKIP_ROWS, 2}, {GL_UNPACK_IMAGE_HEIGHT, 5}, {GL_UNPACK_SWAP_BYTES, 1}};
  for (const auto& s : state) glPixelStorei(s.name, s.value);
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
  glBufferData(GL_PIXEL_UNPACK_BUFFER, 1 << 16, nullptr, GL_STATIC_DRAW);
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const std::string tooWide = write("wide.tga", makePhotoLike(maxSize + 1, 1, 3, 2));

  for (const TextureCompression compression :
       {TextureCompression::kNone, TextureCompression::kDriver, TextureCompression::kLibrary}) {
    for (const int components : kComponentCounts) {
      SCOPED_TRACE(std::to_string(static_cast<int>(compression)) + "/" +
                   std::to_string(components));
      releaseAllTextures();
      TextureOptions options{compression, true};
      options.everyVariant = true;
      const Picture source = makePhotoLike(7, 5, components, 9);
      const GLuint id = loadTexture(write("state.tga", source).c_str(), options);
      ASSERT_NE(id, 0u);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      options.maxSize = maxSize + 1;  // lets the driver refuse the picture
      EXPECT_EQ(loadTexture(tooWide.c_str(), options), 0u);
      EXPECT_EQ(textureRegistry.count(tooWide), 0u);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      for (const auto& s : state) {
        GLint value = 0;
        glGetIntegerv(s.name, &value);
        EXPECT_EQ(value, s.value) << s.name;
      }
      GLint bound = 0;
      glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
      EXPECT_EQ(static_cast<GLuint>(bound), buffer);
      if (compression == TextureCompression::kNone || components < 3) {
        EXPECT_EQ(sampler_.sample(id, 0, 7, 5).pixels, sampledAsCompatibility(source).pixels);
      }
    }
  }
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glDeleteBuffers(1, &buffer);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
}

double srgbToLight(int coded) {
  const double c = coded / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int lightToSrgb(double light) {
  const double c = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
  return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
}

// Level 1 of a picture of even sides, every 2 x 2 block averaged as light (colour) or as it is
// (alpha).
Picture halvedInLinearLight(const Picture& above) {
  Picture below{above.width / 2, above.height / 2, above.components, {}};
  const auto at = [&above](int x, int y, int k) {
    return above.pixels[static_cast<std::size_t>((y * above.width + x) * above.components + k)];
  };
  for (int y = 0; y < below.height; ++y) {
    for (int x = 0; x < below.width; ++x) {
      for (int k = 0; k < above.components; ++k) {
        const int corners[] = {at(2 * x, 2 * y, k), at(2 * x + 1, 2 * y, k),
                               at(2 * x, 2 * y + 1, k), at(2 * x + 1, 2 * y + 1, k)};
        double light = 0;
        int sum = 0;
        for (const int c : corners) {
          light += srgbToLight(c);
          sum += c;
        }
        below.pixels.push_back(
            static_cast<std::uint8_t>(k < 3 ? lightToSrgb(light / 4) : (sum + 2) / 4));
      }
    }
  }
  return below;
}

// sRGB formats under every compression; the levels below 0 are filtered as light, which keeps a
// fine black and white pattern as bright as it looks (188, not 128).
TEST_F(TextureProfileTest, SrgbTexturesFilterTheirLevelsInLinearLight) {
  for (const int components : {3, 4}) {
    Picture stripes = makePhotoLike(8, 4, components, 5);
    const auto pixelBytes = static_cast<std::size_t>(components);
    for (std::size_t i = 0; i < stripes.pixels.size(); i += 2 * pixelBytes) {
      std::fill_n(&stripes.pixels[i], 3, 0);
      std::fill_n(&stripes.pixels[i + pixelBytes], 3, 255);
    }
    const Picture level1 = halvedInLinearLight(stripes);
    EXPECT_EQ(level1.pixels[0], 188);
    for (const TextureCompression compression :
         {TextureCompression::kNone, TextureCompression::kDriver, TextureCompression::kLibrary}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(compression)) + "/" +
                   std::to_string(components));
      releaseAllTextures();
      TextureOptions options{compression, true};
      options.srgb = true;
      const GLuint id = loadTexture(write("srgb.tga", stripes).c_str(), options);
      ASSERT_NE(id, 0u);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      EXPECT_EQ(levelParameter(id, 0, GL_TEXTURE_INTERNAL_FORMAT),
                static_cast<GLint>(expectedFormat(components, options, coreContext())));
      if (compression != TextureCompression::kNone) continue;
      Bytes stored(level1.pixels.size());
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(GL_TEXTURE_2D, 1, components == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                    stored.data());
      EXPECT_EQ(stored, level1.pixels);
    }
  }
}

// Read by content: the name's ending plays no part and nothing is said of it, one call or a list
// on any number of workers, from a file or from memory.
TEST_F(TextureProfileTest, EveryVariantReadsWhateverTheNameEndsIn) {
  const Picture source = makePhotoLike(6, 4, 3, 4);
  const std::string path = write("picture.data", source);
  const Bytes bytes = readFile(path);
  TextureOptions options;
  options.everyVariant = true;
  testing::internal::CaptureStderr();
  const GLuint single = loadTexture(path.c_str(), options);
  const GLuint fromMemory = loadTextureFromMemory("resource", bytes.data(), bytes.size(), options);
  EXPECT_NE(single, 0u);
  EXPECT_NE(fromMemory, 0u);
  for (const unsigned workers : {1u, 4u}) {
    setLoadWorkers(workers);
    releaseAllTextures();
    const std::string names[] = {dir_.write("a.bin", bytes), dir_.write("b", bytes)};
    const char* list[] = {names[0].c_str(), names[1].c_str()};
    const MemoryImage images[] = {{"one", bytes.data(), bytes.size()},
                                  {"two.xyz", bytes.data(), bytes.size()}};
    GLuint ids[4] = {};
    EXPECT_EQ(loadTextures(list, 2, options, ids), 2u) << workers;
    EXPECT_EQ(loadTexturesFromMemory(images, 2, options, ids + 2), 2u) << workers;
    for (const GLuint id : ids) {
      EXPECT_EQ(sampler_.sample(id, 0, 6, 4).pixels, sampledAsCompatibility(source).pixels)
          << workers;
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each output pixel the mean of the source block it covers: exact blocks of 5 x 5 here.
Picture blockMeans(const Picture& source, int block) {
  Picture out{source.width / block, source.height / block, source.components, {}};
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int k = 0; k < source.components; ++k) {
        int sum = 0;
        for (int dy = 0; dy < block; ++dy) {
          for (int dx = 0; dx < block; ++dx) {
            sum += source.pixels[static_cast<std::size_t>(
                ((y * block + dy) * source.width + x * block + dx) * source.components + k)];
          }
        }
        out.pixels.push_back(
            static_cast<std::uint8_t>((sum + block * block / 2) / (block * block)));
      }
    }
  }
  return out;
}

// A picture over the limit is scaled down to fit, keeping its aspect, before its mipmaps are
// made; one within it, and any picture under a limit of 0 that the driver takes, stays as it is.
TEST_F(TextureProfileTest, PicturesOverTheSizeLimitAreScaledDownToFit) {
  const Picture wide = makePhotoLike(40, 10, 4, 8);
  const Picture expected = blockMeans(wide, 5);
  const std::string path = write("wide.tga", wide);
  for (const unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    setLoadWorkers(workers);
    releaseAllTextures();
    TextureOptions options{TextureCompression::kNone, true};
    options.maxSize = 8;
    const char* names[] = {path.c_str()};
    GLuint id = 0;
    ASSERT_EQ(loadTextures(names, 1, options, &id), 1u);
    TextureInfo info;
    ASSERT_TRUE(getTextureInfo(id, &info));
    EXPECT_EQ(info.width, 8);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.levels, 4);
    EXPECT_EQ(sampler_.sample(id, 0, 8, 2).pixels, sampledAsCompatibility(expected).pixels);
    EXPECT_EQ(sampler_.sample(id, 1, 4, 1).pixels,
              sampledAsCompatibility(boxHalved(expected)).pixels);
    EXPECT_EQ(static_cast<std::uint32_t>(info.sizeBytes), getTextureSize(id));
  }
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  TextureInfo overDriver;
  const std::string tooWide = write("too-wide.tga", makePhotoLike(maxSize + 2, 2, 3, 1));
  ASSERT_TRUE(getTextureInfo(loadTexture(tooWide.c_str(), TextureOptions{}), &overDriver));
  EXPECT_EQ(overDriver.width, maxSize);
  EXPECT_EQ(overDriver.height, 2);
  for (const int limit : {0, 40}) {
    releaseAllTextures();
    TextureOptions options;
    options.maxSize = limit;
    TextureInfo info;
    ASSERT_TRUE(getTextureInfo(loadTexture(path.c_str(), options), &info)) << limit;
    EXPECT_EQ(info.width, 40) << limit;
    EXPECT_EQ(info.height, 10) << limit;
  }
}

}  // namespace
}  // namespace glimmerpane::test
