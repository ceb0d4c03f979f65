// SPDX-License-Identifier: MIT
// TGA files written by an independent encoder (Pillow) decode to the pixels that encoder's own
// decoder reports, once its top-row-first order is turned into ours.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

struct OracleImage {
  std::string name;
  int width = 0;
  int height = 0;
  int components = 0;
};

std::vector<OracleImage> readManifest(const std::string& path) {
  std::vector<OracleImage> images;
  std::ifstream in(path);
  OracleImage image;
  while (in >> image.name >> image.width >> image.height >> image.components) {
    images.push_back(image);
  }
  return images;
}

TEST(TgaOracle, PillowFilesDecodeToPillowsPixels) {
  GLIMMERPANE_REQUIRE_TOOL(oracleProbe(Oracle::kPillow), oracleName(Oracle::kPillow));
  TempDir dir;
  const std::string script = std::string(GLIMMERPANE_TEST_SOURCE_DIR) + "/oracles/pillow_tga.py";
  ASSERT_EQ(runPython(script, {dir.path()}), 0);
  const std::vector<OracleImage> images = readManifest(dir.file("manifest.txt"));
  ASSERT_GE(images.size(), 10u);
  for (const OracleImage& image : images) {
    SCOPED_TRACE(image.name);
    const std::string path = dir.file(image.name + ".tga");
    const DecodeResult ours = decodeFile(&loadTGA, path);
    if (image.name == "grey") {
      // Pillow stores grey pictures as image type 3, which this reader refuses.
      EXPECT_EQ(ours.status, 0);
      EXPECT_EQ(ours.printed, messageFor("[ERROR] The file %s contains black & white data which is "
                                         "unsupported\n",
                                         path));
      continue;
    }
    ASSERT_EQ(ours.status, 1) << ours.printed;
    EXPECT_EQ(ours.width, image.width);
    EXPECT_EQ(ours.height, image.height);
    EXPECT_EQ(ours.components, image.components);
    const Bytes theirs = readFile(dir.file(image.name + ".raw"));
    const auto rowBytes = static_cast<std::size_t>(image.width * image.components);
    EXPECT_EQ(ours.pixels, flipRowOrder(theirs, rowBytes));
  }
}

}  // namespace
}  // namespace glimmerpane::test
