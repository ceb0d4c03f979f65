// SPDX-License-Identifier: MIT
// With one worker, loadTextures must make exactly the GL calls of the loop of loadTexture, in the
// same order, with the flag and with options. This program runs itself under apitrace, loading
// the list each way, and compares the call lists; it also holds the flag form to the calls it has
// always made and the options form to its upload calls. Needs a display (Xvfb in CI).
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

// The options the traced runs load with, each phase of a run opened by a marker call.
const TextureOptions kTracedOptions[] = {
    {TextureCompression::kNone, true},
    {TextureCompression::kDriver, true},
    {TextureCompression::kLibrary, false},
    {TextureCompression::kLibrary, true},
};

// A call the loaders never make, recorded between the phases of a traced run so that the test
// can tell them apart.
void markPhase() {
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_DONT_CARE);
}

constexpr const char* kPhaseMarker =
    "glHint(target = GL_PERSPECTIVE_CORRECTION_HINT, mode = GL_DONT_CARE)";

// Pictures whose calls the test spells out: RGB, RGBA and grey.
struct KnownPicture {
  int width;
  int height;
  int components;
};
constexpr KnownPicture kKnownPictures[] = {{5, 4, 3}, {3, 3, 4}, {3, 3, 1}};

std::vector<std::string> writeKnownPictures(const TempDir& dir) {
  std::vector<std::string> paths;
  for (const KnownPicture& picture : kKnownPictures) {
    TgaHeaderFields header;
    header.width = static_cast<std::uint16_t>(picture.width);
    header.height = static_cast<std::uint16_t>(picture.height);
    header.pixelDepth = static_cast<std::uint8_t>(picture.components * 8);
    Bytes file = encodeTgaHeader(header);
    file.resize(
        file.size() + static_cast<std::size_t>(picture.width * picture.height * picture.components),
        0x5A);
    paths.push_back(dir.write("known-" + std::to_string(picture.components) + ".tga", file));
  }
  return paths;
}

// The traced runs: a GL context, a name already in the registry, then the list, without and with
// compression or under each of the traced options; or the known pictures with both flags.
int loadForTrace(int argc, char** argv, const std::string& way) {
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
  glutInitWindowSize(64, 64);
  glutCreateWindow("texture batch trace");
  glutHideWindow();
  TempDir dir;
  const BatchList list = writeBatchList(dir);
  setLoadWorkers(1);
  if (way == "known") {
    const std::vector<std::string> paths = writeKnownPictures(dir);
    for (const bool compress : {false, true}) {
      markPhase();
      for (const std::string& path : paths) loadTexture(path.c_str(), compress);
      releaseAllTextures();
    }
    return 0;
  }
  if (way == "loop" || way == "batch") {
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
  } else {
    for (const TextureOptions& options : kTracedOptions) {
      releaseAllTextures();
      markPhase();
      loadTexture(list.names[2], false);
      if (way == "options-batch") {
        std::vector<GLuint> ids(list.size());
        loadTextures(list.names.data(), list.size(), options, ids.data());
      } else {
        for (const char* name : list.names) loadTexture(name, options);
      }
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

TEST(LoadTexturesTraceTest, OneWorkerMakesTheCallsOfTheLoopWithOptions) {
  TempDir dir;
  const std::vector<std::string> loop = traceLoading(dir, "options-loop");
  const std::vector<std::string> batch = traceLoading(dir, "options-batch");
  EXPECT_TRUE(std::any_of(loop.begin(), loop.end(), [](const std::string& c) {
    return c.rfind("glCompressedTexImage2D(", 0) == 0;
  }));
  EXPECT_EQ(batch, loop);
}

// The calls of each phase of a traced run, without the markers.
std::vector<std::vector<std::string>> phasesOf(const std::vector<std::string>& calls) {
  std::vector<std::vector<std::string>> phases;
  for (const std::string& call : calls) {
    if (call == kPhaseMarker) {
      phases.emplace_back();
    } else if (!phases.empty()) {
      phases.back().push_back(call);
    }
  }
  return phases;
}

bool uploadsCompressedPixels(const std::string& call) {
  return call.rfind("glTexImage2D(", 0) == 0 &&
         call.find("internalformat = GL_COMPRESSED_") != std::string::npos;
}

bool startsWith(const std::string& call, const char* prefix) {
  return call.rfind(prefix, 0) == 0;
}

// The driver never re-encodes a level: no glGenerateMipmap, and under kLibrary no pixels go to
// a compressed format; every level is uploaded with its own call.
TEST(LoadTexturesTraceTest, OptionsUploadEveryLevelAndLeaveNoEncodingToTheDriver) {
  TempDir dir;
  const auto phases = phasesOf(traceLoading(dir, "options-loop"));
  ASSERT_EQ(phases.size(), std::size(kTracedOptions));
  for (std::size_t i = 0; i < phases.size(); ++i) {
    SCOPED_TRACE(i);
    const TextureOptions& options = kTracedOptions[i];
    const std::vector<std::string>& calls = phases[i];
    const auto count = [&calls](auto matches) {
      return std::count_if(calls.begin(), calls.end(), matches);
    };
    EXPECT_EQ(count([](const std::string& c) { return startsWith(c, "glGenerateMipmap"); }), 0);
    const auto compressedPixels = count(uploadsCompressedPixels);
    const auto blocks =
        count([](const std::string& c) { return startsWith(c, "glCompressedTexImage2D("); });
    const auto deeperLevels = count([](const std::string& c) {
      return (startsWith(c, "glTexImage2D(") || startsWith(c, "glCompressedTexImage2D(")) &&
             c.find("level = 0,") == std::string::npos;
    });
    const auto mipmapFilters = count([](const std::string& c) {
      return c.find("GL_TEXTURE_MIN_FILTER, param = GL_LINEAR_MIPMAP_LINEAR") != std::string::npos;
    });
    switch (options.compression) {
      case TextureCompression::kNone:
        EXPECT_EQ(compressedPixels + blocks, 0);
        break;
      case TextureCompression::kDriver:
        EXPECT_GT(compressedPixels, 0);
        EXPECT_EQ(blocks, 0);
        break;
      case TextureCompression::kLibrary:
        EXPECT_EQ(compressedPixels, 0);
        EXPECT_GT(blocks, 0);
        break;
    }
    EXPECT_EQ(deeperLevels > 0, options.mipmaps);
    EXPECT_EQ(mipmapFilters > 0, options.mipmaps);
  }
}

// The flag form's calls for one picture, as it has always made them: the texture made, bound and
// set up, level 0 uploaded for the driver to compress when asked, and the compressed size asked
// for. Texture names and the size the driver reports are left as N and V.
std::vector<std::string> flagCalls(const KnownPicture& picture, bool compress) {
  static const char* const kFormats[] = {"", "GL_ALPHA", "", "GL_RGB", "GL_RGBA"};
  static const char* const kCompressed[] = {"", "GL_ALPHA", "", "GL_COMPRESSED_RGB_S3TC_DXT1_EXT",
                                            "GL_COMPRESSED_RGBA_S3TC_DXT5_EXT"};
  const std::string format = kFormats[picture.components];
  const std::string parameter = "glTexParameteri(target = GL_TEXTURE_2D, pname = ";
  std::vector<std::string> calls = {
      "glGenTextures(n = 1, textures = &N)",
      "glPixelStorei(pname = GL_UNPACK_ALIGNMENT, param = 1)",
      "glBindTexture(target = GL_TEXTURE_2D, texture = N)",
      parameter + "GL_TEXTURE_WRAP_S, param = GL_REPEAT)",
      parameter + "GL_TEXTURE_WRAP_T, param = GL_REPEAT)",
      parameter + "GL_TEXTURE_MAG_FILTER, param = GL_LINEAR)",
      parameter + "GL_TEXTURE_MIN_FILTER, param = GL_LINEAR)",
      "glTexImage2D(target = GL_TEXTURE_2D, level = 0, internalformat = " +
          (compress ? kCompressed[picture.components] : format) + ", width = " +
          std::to_string(picture.width) + ", height = " + std::to_string(picture.height) +
          ", border = 0, format = " + format + ", type = GL_UNSIGNED_BYTE, pixels = blob(" +
          std::to_string(picture.width * picture.height * picture.components) + "))",
  };
  if (compress) {
    calls.push_back(
        "glGetTexLevelParameteriv(target = GL_TEXTURE_2D, level = 0, pname = "
        "GL_TEXTURE_COMPRESSED_IMAGE_SIZE, params = &V)");
  }
  return calls;
}

// `call` with the number after each `label` replaced by `placeholder`.
std::string withPlaceholder(std::string call, const std::string& label, const char* placeholder) {
  for (std::size_t at = call.find(label); at != std::string::npos; at = call.find(label, at)) {
    at += label.size();
    const std::size_t end = call.find_first_not_of("0123456789", at);
    call.replace(at, end - at, placeholder);
  }
  return call;
}

TEST(LoadTexturesTraceTest, TheFlagFormMakesTheCallsItAlwaysHas) {
  TempDir dir;
  const auto phases = phasesOf(traceLoading(dir, "known"));
  ASSERT_EQ(phases.size(), 2u);
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    std::vector<std::string> expected;
    for (const KnownPicture& picture : kKnownPictures) {
      const std::vector<std::string> calls = flagCalls(picture, compress);
      expected.insert(expected.end(), calls.begin(), calls.end());
    }
    // releaseAllTextures deletes the three, in the order of their names.
    expected.insert(expected.end(), 3, "glDeleteTextures(n = 1, textures = &N)");
    std::vector<std::string> seen;
    for (const std::string& call : phases[compress ? 1 : 0]) {
      std::string named = withPlaceholder(call, "textures = &", "N");
      named = withPlaceholder(named, "texture = ", "N");
      seen.push_back(withPlaceholder(named, "params = &", "V"));
    }
    EXPECT_EQ(seen, expected);
  }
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
