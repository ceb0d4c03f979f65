// SPDX-License-Identifier: MIT
// Runs against a real GL context: a hidden freeglut window on the display (Xvfb in CI).
#include "texture/texture_manager.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/reader_test_support.h"

#ifndef GL_COMPRESSED_RGB_S3TC_DXT1_EXT
// The two S3TC tokens are extension values, so they are supplied here when the GL headers do not
// define them.
#define GL_COMPRESSED_RGB_S3TC_DXT1_EXT 0x83F0
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace glimmerpane::test {
namespace {

// An uncompressed true-colour TGA, bottom row first, of `components` bytes per pixel.
Bytes makeTga(int width, int height, int components) {
  // The image type keeps the default of TgaHeaderFields; a test that needs another type overwrites
  // byte 2 of the finished file.
  TgaHeaderFields header;
  header.width = static_cast<std::uint16_t>(width);
  header.height = static_cast<std::uint16_t>(height);
  header.pixelDepth = static_cast<std::uint8_t>(components * 8);
  Bytes file = encodeTgaHeader(header);
  // The step of 7 is odd, so the byte values repeat only after 256 bytes. Within a small picture,
  // swapped channels or shifted rows therefore change the result.
  for (int i = 0; i < width * height * components; ++i) {
    file.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  }
  return file;
}

// An 8-bit BMP whose palette is the identity grey ramp, bottom row first, rows padded to 4 bytes.
Bytes makeGreyRampBmp(int width, int height) {
  // Rounds the row length up to a multiple of 4: a width of 5 gives (5 + 3) / 4 * 4 = 8. It has to
  // agree with the padding appended below, because the file size in the header is computed from
  // it.
  const auto stride = static_cast<std::uint32_t>((width + 3) / 4 * 4);
  // The 14-byte file header, the 40-byte info header and 256 palette entries of 4 bytes put the
  // first pixel at offset 1078.
  const std::uint32_t pixelOffset = 14 + 40 + 256 * 4;
  BmpHeaderFields headers;
  headers.fileSize = pixelOffset + stride * static_cast<std::uint32_t>(height);
  headers.dataOffset = pixelOffset;
  headers.width = width;
  headers.height = height;
  headers.bitsPerPixel = 8;
  headers.pixelsPerMetre = 0;
  Bytes file = encodeBmpHeaders(headers);
  // The multiplication copies i into the three colour bytes and leaves the fourth at zero: entry
  // 0x80 is stored as 80 80 80 00.
  for (std::uint32_t i = 0; i < 256; ++i) appendLe32(file, i * 0x010101u);
  Bytes rows;
  for (int y = 0; y < height; ++y) {
    // The value must fit in a byte to stay distinct: in the 5 by 3 picture the largest is 4 * 40 +
    // 2 = 162.
    for (int x = 0; x < width; ++x) rows.push_back(static_cast<std::uint8_t>(x * 40 + y));
  }
  appendPaddedRows(rows, static_cast<std::size_t>(width), 0, file);
  return file;
}

// A one-plane PCX whose trailing palette is the identity grey ramp; every index is stored as a
// run of one so that values of 0xC0 and above stay literal pixels.
Bytes makeGreyRampPcx(int width, int height) {
  PcxHeaderFields header;
  // The PCX maxima are inclusive coordinates, so a width of 7 is stored as 6. A width or height of
  // 0 would wrap to 65535.
  header.xMax = static_cast<std::uint16_t>(width - 1);
  header.yMax = static_cast<std::uint16_t>(height - 1);
  header.dotsPerInch = 0;
  // A line is declared exactly as long as the picture is wide, odd widths included, so the loop
  // below writes no filler at the end of a line.
  header.bytesPerLine = static_cast<std::uint16_t>(width);
  header.paletteInfo = 0;
  Bytes file = encodePcxHeader(header);
  for (int i = 0; i < width * height; ++i) {
    // The two high bits mark a run and the low six hold its length, here 1. In a 7 by 3 picture
    // pixel 15 is 15 * 13 = 195 (0xC3), which would be taken for a run header if it stood alone.
    file.push_back(0xC1);
    file.push_back(static_cast<std::uint8_t>(i * 13));
  }
  // The byte 12 announces the 256-colour palette, which must be the last 768 bytes of the file.
  file.push_back(12);
  for (int i = 0; i < 256; ++i) file.insert(file.end(), 3, static_cast<std::uint8_t>(i));
  return file;
}

// Leaves the texture bound to GL_TEXTURE_2D. The value starts at -1 because a GL query that fails
// writes nothing, and -1 matches none of the sizes or formats the tests expect.
GLint levelParameter(GLuint id, GLenum name) {
  GLint value = -1;
  glBindTexture(GL_TEXTURE_2D, id);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
  return value;
}

class TextureManagerTest : public testing::Test {
 protected:
  // The registry outlives a single test, so it is emptied on both sides of each one. TearDown also
  // runs after a failed ASSERT has left the test body early.
  void SetUp() override { releaseAllTextures(); }
  void TearDown() override { releaseAllTextures(); }

  std::string write(const std::string& name, const Bytes& bytes) { return dir_.write(name, bytes); }
  TempDir dir_;
};

TEST_F(TextureManagerTest, SameNameTwiceGivesOneTextureAndIgnoresTheSecondFlag) {
  const std::string path = write("image.tga", makeTga(8, 8, 4));
  const GLuint first = loadTexture(path.c_str(), false);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(loadTexture(path.c_str(), true), first);
  ASSERT_EQ(textureRegistry.size(), 1u);
  // The second call adds a reference but neither reads nor uploads again, which is why the size
  // and format below are still those of the first, uncompressed load: 4 * 8 * 8 = 256 bytes.
  EXPECT_EQ(textureRegistry.at(path).refCount, 2);
  EXPECT_EQ(getTextureSize(first), 4u * 8 * 8);
  EXPECT_EQ(levelParameter(first, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
}

// Needs a case-sensitive file system for the temporary directory, or the three writes would hit
// one file. The nonzero identifiers also show that the reader is chosen without regard to the case
// of the ending.
TEST_F(TextureManagerTest, NamesDifferingInCaseAreSeparateEntries) {
  for (const char* name : {"IMAGE.TGA", "image.tga", "image.Tga"}) write(name, makeTga(4, 4, 3));
  const GLuint upper = loadTexture(dir_.file("IMAGE.TGA").c_str(), false);
  const GLuint lower = loadTexture(dir_.file("image.tga").c_str(), false);
  const GLuint mixed = loadTexture(dir_.file("image.Tga").c_str(), false);
  EXPECT_EQ(textureRegistry.size(), 3u);
  EXPECT_NE(upper, 0u);
  EXPECT_NE(upper, lower);
  EXPECT_NE(lower, mixed);
  EXPECT_NE(upper, mixed);
}

TEST_F(TextureManagerTest, UnknownEndingsAreReportedOnStandardError) {
  // Three of these names are shorter than a three-letter ending, down to the empty one. Capturing
  // anew for each name checks that the message is printed exactly once per call.
  for (const char* name : {"picture.png", "ga", "", "tg"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadTexture(name, false), 0u) << name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unsupported image format\n") << name;
  }
  EXPECT_TRUE(textureRegistry.empty());
}

TEST_F(TextureManagerTest, ANameThatIsOnlyTheEndingChoosesThatReader) {
  // "tga" names the TGA reader; the file does not exist, so the reader fails silently.
  testing::internal::CaptureStderr();
  // The name is relative, so this relies on the working directory holding no file called "tga".
  EXPECT_EQ(loadTexture("tga", false), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Requires a driver with S3TC support. A 4 by 4 block takes 16 bytes in DXT5 and 8 in DXT1, so 256
// by 256 pixels give 65536 and 32768 bytes.
TEST_F(TextureManagerTest, CompressedSizesAreWhatTheDriverReports) {
  const std::string rgba = write("rgba.tga", makeTga(256, 256, 4));
  const std::string rgb = write("rgb.tga", makeTga(256, 256, 3));
  const GLuint rgbaId = loadTexture(rgba.c_str(), true);
  const GLuint rgbId = loadTexture(rgb.c_str(), true);
  ASSERT_NE(rgbaId, 0u);
  ASSERT_NE(rgbId, 0u);
  EXPECT_EQ(levelParameter(rgbaId, GL_TEXTURE_INTERNAL_FORMAT), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
  EXPECT_EQ(levelParameter(rgbId, GL_TEXTURE_INTERNAL_FORMAT), GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
  EXPECT_EQ(getTextureSize(rgbaId), 256u * 256);  // DXT5: one byte per pixel
  EXPECT_EQ(getTextureSize(rgbId), 256u * 256 / 2);
  EXPECT_EQ(static_cast<GLint>(getTextureSize(rgbaId)),
            levelParameter(rgbaId, GL_TEXTURE_COMPRESSED_IMAGE_SIZE));
}

// One component selects GL_ALPHA even though compression is requested. The size reported for that
// combination is 0, not 256; without the request, as in the bitmap test below, the pixel bytes are
// counted.
TEST_F(TextureManagerTest, GreyImagesBecomeUncompressedAlphaTextures) {
  const std::string grey = write("grey.tga", makeTga(16, 16, 1));
  const GLuint id = loadTexture(grey.c_str(), true);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(levelParameter(id, GL_TEXTURE_INTERNAL_FORMAT), GL_ALPHA);
  EXPECT_EQ(getTextureSize(id), 0u);
}

TEST_F(TextureManagerTest, GreyRampBitmapsBecomeAlphaTextures) {
  const std::string path = write("ramp.BMP", makeGreyRampBmp(5, 3));
  const GLuint id = loadTexture(path.c_str(), false);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(levelParameter(id, GL_TEXTURE_INTERNAL_FORMAT), GL_ALPHA);
  // 5 * 3 pixels of one byte: the padding that makes each stored row 8 bytes long is not counted.
  EXPECT_EQ(getTextureSize(id), 15u);
}

TEST_F(TextureManagerTest, GreyRampPcxFilesBecomeAlphaTextures) {
  const std::string path = write("ramp.Pcx", makeGreyRampPcx(7, 3));
  const GLuint id = loadTexture(path.c_str(), true);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(levelParameter(id, GL_TEXTURE_INTERNAL_FORMAT), GL_ALPHA);
  EXPECT_EQ(getTextureSize(id), 0u);  // alpha textures are never compressed
  glBindTexture(GL_TEXTURE_2D, id);
  EXPECT_EQ(levelParameter(id, GL_TEXTURE_WIDTH), 7);
}

// Rows of 9 bytes are not a multiple of 4. An upload under GL's default unpack alignment would
// step 12 bytes per row and shift the second and third rows.
TEST_F(TextureManagerTest, UploadKeepsOddWidthRowsAndTheirOrder) {
  const std::string path = write("odd.tga", makeTga(3, 3, 3));
  const GLuint id = loadTexture(path.c_str(), false);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(getTextureSize(id), 27u);
  // The reference pixels come from the same reader, so this test compares only what happens
  // between decoding and the texture, not the decoding itself.
  const DecodeResult decoded = decodeFile(&loadTGA, path);
  Bytes uploaded(27);
  glBindTexture(GL_TEXTURE_2D, id);
  // With the default pack alignment of 4, GL would write rows at 12-byte steps and run past the
  // 27-byte buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, uploaded.data());
  EXPECT_EQ(uploaded, decoded.pixels);
}

// The reader accepts 16-bit pixels, but no texture is made from them. Unlike a failed read, this
// leaves an entry in the registry, with identifier 0 and size 0.
TEST_F(TextureManagerTest, TwoComponentImagesGetNoTexture) {
  const std::string path = write("sixteen.tga", makeTga(4, 4, 2));
  EXPECT_EQ(loadTexture(path.c_str(), true), 0u);
  ASSERT_EQ(textureRegistry.count(path), 1u);
  EXPECT_EQ(textureRegistry.at(path).id, 0u);
  EXPECT_EQ(textureRegistry.at(path).sizeBytes, 0);
}

TEST_F(TextureManagerTest, FailedLoadsRecordNothingAndAreRetried) {
  const std::string path = dir_.file("later.tga");
  EXPECT_EQ(loadTexture(path.c_str(), false), 0u);
  EXPECT_TRUE(textureRegistry.empty());
  // The file appears under the very name that has just failed, so the second load succeeds only if
  // the failure was not remembered.
  write("later.tga", makeTga(2, 2, 3));
  EXPECT_NE(loadTexture(path.c_str(), false), 0u);
}

TEST_F(TextureManagerTest, ReaderRefusalsRecordNothing) {
  Bytes file = makeTga(2, 2, 3);
  file[2] = 3;  // black & white: refused by the reader
  const std::string path = write("bw.tga", file);
  testing::internal::CaptureStdout();
  EXPECT_EQ(loadTexture(path.c_str(), false), 0u);
  std::fflush(stdout);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("black & white"), std::string::npos);
  EXPECT_TRUE(textureRegistry.empty());
}

// Assets from an archive and from disk share one registry, keyed by name.
TEST_F(TextureManagerTest, MemoryAndFileLoadsOfOneNameShareTheEntry) {
  const Bytes rgb = makeTga(3, 3, 3);
  const std::string path = write("shared.tga", rgb);
  // This load creates the entry; the file load and the load without bytes then raise its count to
  // 3. The size stays at 27 bytes because the first call's flag decides about compression.
  const GLuint fromMemory = loadTextureFromMemory(path.c_str(), rgb.data(), rgb.size(), false);
  ASSERT_NE(fromMemory, 0u);
  EXPECT_EQ(loadTexture(path.c_str(), true), fromMemory);
  // A hit does not look at the bytes, so none are needed.
  EXPECT_EQ(loadTextureFromMemory(path.c_str(), nullptr, 0, false), fromMemory);
  ASSERT_EQ(textureRegistry.size(), 1u);
  EXPECT_EQ(textureRegistry.at(path).refCount, 3);
  EXPECT_EQ(getTextureSize(fromMemory), 27u);

  // The opposite order: the file load creates the entry and the memory load finds it.
  const GLuint fromFile = loadTexture(write("first.tga", rgb).c_str(), false);
  EXPECT_EQ(loadTextureFromMemory(dir_.file("first.tga").c_str(), rgb.data(), rgb.size(), true),
            fromFile);
  EXPECT_EQ(textureRegistry.at(dir_.file("first.tga")).refCount, 2);
}

TEST_F(TextureManagerTest, MemoryLoadsFailAsFileLoadsDo) {
  const Bytes rgb = makeTga(2, 2, 3);
  EXPECT_EQ(loadTextureFromMemory(nullptr, rgb.data(), rgb.size(), false), 0u);
  EXPECT_EQ(loadTextureFromMemory("blob.tga", nullptr, rgb.size(), false), 0u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(loadTextureFromMemory("blob.png", rgb.data(), rgb.size(), false), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unsupported image format\n");
  testing::internal::CaptureStdout();
  // The header promises 2 * 2 * 3 = 12 pixel bytes and 11 are passed. The name appears in the
  // message although no such file exists.
  EXPECT_EQ(loadTextureFromMemory("blob.tga", rgb.data(), rgb.size() - 1, false), 0u);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] The file blob.tga is truncated\n");
  EXPECT_TRUE(textureRegistry.empty());
  // The same name now loads, so none of the failures above has blocked it.
  EXPECT_NE(loadTextureFromMemory("blob.tga", rgb.data(), rgb.size(), false), 0u);
}

TEST_F(TextureManagerTest, UnknownIdentifiersHaveNoSize) {
  const std::string path = write("image.tga", makeTga(2, 2, 3));
  const GLuint id = loadTexture(path.c_str(), false);
  // SetUp emptied the registry and only one texture was loaded since, so an identifier 1000 higher
  // belongs to no entry.
  EXPECT_EQ(getTextureSize(id + 1000), 0u);
}

TEST_F(TextureManagerTest, ReleaseDeletesEveryTextureAndEmptiesTheRegistry) {
  const std::string a = write("a.tga", makeTga(2, 2, 3));
  const std::string b = write("b.tga", makeTga(2, 2, 4));
  const GLuint idA = loadTexture(a.c_str(), false);
  const GLuint idB = loadTexture(b.c_str(), false);
  // Raises the count of the first entry to 2, to show that releasing ignores reference counts.
  loadTexture(a.c_str(), false);
  // glIsTexture is also false for names that never became textures, so it must be true here for
  // the checks after the release to mean deletion.
  ASSERT_TRUE(glIsTexture(idA));
  ASSERT_TRUE(glIsTexture(idB));
  releaseAllTextures();
  EXPECT_TRUE(textureRegistry.empty());
  EXPECT_FALSE(glIsTexture(idA));
  EXPECT_FALSE(glIsTexture(idB));
  EXPECT_EQ(getTextureSize(idA), 0u);
}

}  // namespace
}  // namespace glimmerpane::test
