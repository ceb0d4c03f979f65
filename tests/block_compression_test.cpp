// SPDX-License-Identifier: MIT
// The block encoder, judged by decoding its blocks with the tests' own decoder: the sizes of the
// output, edge padding, the block modes decoders agree on, quality floors on photograph-like and
// synthetic pictures, never worse than a block's own extremes as endpoints, the same blocks from
// every kernel set and on several threads at once, and at least stb_dxt's quality where it is
// installed.
#include "image/block_compression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/pictures.h"
#include "tests/block_decoder.h"
#include "tests/kernel_sets.h"
#include "tests/stb_dxt_oracle.h"

namespace glimmerpane::test {
namespace {

using Pixels = std::vector<std::uint8_t>;

struct Picture {
  int width = 0;
  int height = 0;
  int components = 0;
  Pixels pixels;
};

constexpr std::uint8_t kGuardByte = 0xA5;
constexpr std::size_t kGuardBytes = 64;

// Encodes `picture`, failing the calling test if the encoder writes past compressedBytes.
Pixels encode(const Picture& picture) {
  const std::size_t size = compressedBytes(picture.width, picture.height, picture.components);
  Pixels blocks(size + kGuardBytes, kGuardByte);
  compressBlocks(picture.pixels.data(), picture.width, picture.height, picture.components,
                 blocks.data());
  EXPECT_TRUE(std::all_of(blocks.begin() + static_cast<std::ptrdiff_t>(size), blocks.end(),
                          [](std::uint8_t byte) { return byte == kGuardByte; }))
      << "the encoder wrote past its blocks";
  blocks.resize(size);
  return blocks;
}

Pixels decode(const Pixels& blocks, const Picture& picture) {
  return decodeBlocks(blocks.data(), picture.width, picture.height, picture.components);
}

std::uint8_t toByte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Smooth shading with a little noise and one hard-edged disc, as in a photograph; alpha a soft
// vignette.
Picture makeSmoothPicture(int width, int height, int components) {
  Picture picture{width, height, components, {}};
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-3.0, 3.0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = x / 37.0, v = y / 29.0;
      const double dx = x - width * 0.6, dy = y - height * 0.4;
      const bool inDisc = dx * dx + dy * dy < width * height * 0.02;
      const double shade = inDisc ? 60.0 : 0.0;
      picture.pixels.push_back(
          toByte(128 + 90 * std::sin(u) * std::cos(v) - shade + noise(random)));
      picture.pixels.push_back(toByte(120 + 80 * std::cos(u * 0.7 + v) + shade + noise(random)));
      picture.pixels.push_back(toByte(100 + 70 * std::sin(v * 1.3) + noise(random)));
      if (components == 4) {
        const double r = std::sqrt(dx * dx + dy * dy) / std::max(width, height);
        picture.pixels.push_back(toByte(255 * (1.0 - r)));
      }
    }
  }
  return picture;
}

// The benchmark's photograph-like picture: posterised gradients with grain.
Picture makePhotoLikePicture(int width, int height, int components) {
  const bench::Picture photo = bench::makePicture(bench::Content::kPhoto, width, height);
  return {width, height, components, bench::expectedPixels(photo, components)};
}

// The picture `picture` padded to whole blocks by repeating its last column and row.
Picture padToWholeBlocks(const Picture& picture) {
  Picture padded{(picture.width + 3) / 4 * 4, (picture.height + 3) / 4 * 4, picture.components, {}};
  const auto bytes = static_cast<std::size_t>(picture.components);
  for (int y = 0; y < padded.height; ++y) {
    for (int x = 0; x < padded.width; ++x) {
      const auto sx = static_cast<std::size_t>(std::min(x, picture.width - 1));
      const auto sy = static_cast<std::size_t>(std::min(y, picture.height - 1));
      const auto at =
          picture.pixels.begin() +
          static_cast<std::ptrdiff_t>((sy * static_cast<std::size_t>(picture.width) + sx) * bytes);
      padded.pixels.insert(padded.pixels.end(), at, at + static_cast<std::ptrdiff_t>(bytes));
    }
  }
  return padded;
}

unsigned readLe16(const std::uint8_t* bytes) {
  return static_cast<unsigned>(bytes[0] | bytes[1] << 8);
}

// Every colour block in the four-colour mode or flat with every index 0, every alpha block in the
// eight-value mode or flat likewise: the blocks every decoder reads alike.
void expectUnambiguousModes(const Pixels& blocks, int components) {
  const std::size_t step = components == 4 ? 16 : 8;
  for (std::size_t at = 0; at < blocks.size(); at += step) {
    const std::uint8_t* colour = &blocks[at + step - 8];
    const unsigned c0 = readLe16(colour), c1 = readLe16(colour + 2);
    const unsigned indices = readLe16(colour + 4) | readLe16(colour + 6);
    ASSERT_TRUE(c0 > c1 || (c0 == c1 && indices == 0)) << "colour block at byte " << at;
    if (components != 4) continue;
    const std::uint8_t* alpha = &blocks[at];
    const bool noIndices = std::all_of(alpha + 2, alpha + 8, [](std::uint8_t b) { return b == 0; });
    ASSERT_TRUE(alpha[0] > alpha[1] || (alpha[0] == alpha[1] && noIndices))
        << "alpha block at byte " << at;
  }
}

TEST(BlockCompression, CompressedBytesCountsPartialBlocksWhole) {
  struct Case {
    int width, height, components;
    std::size_t bytes;
  };
  const Case cases[] = {
      {1, 1, 3, 8},
      {1, 1, 4, 16},
      {4, 4, 3, 8},
      {5, 4, 3, 16},
      {3, 5, 3, 16},
      {3, 5, 4, 32},
      {257, 129, 3, 65 * 33 * 8},
      {1000, 600, 4, 250 * 150 * 16},
      {0, 4, 3, 0},
      {4, -1, 3, 0},
      {4, 4, 1, 0},
      {4, 4, 2, 0},
      {65536, 65536, 4, std::size_t{1} << 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compressedBytes(c.width, c.height, c.components), c.bytes)
        << c.width << " x " << c.height << " x " << c.components;
  }
}

struct SizeCase {
  int width, height;
};

class BlockCompressionSizes : public testing::TestWithParam<std::tuple<SizeCase, int>> {};

// Floors a little below what this encoder measures on these pictures (about 1 dB), so that a
// change for the worse shows. The photograph-like picture's alpha has only six values.
constexpr double kSmoothColourFloor = 40.0;
constexpr double kSmoothAlphaFloor = 45.0;
constexpr double kPhotoLikeColourFloor = 28.0;
constexpr double kPhotoLikeAlphaFloor = 70.0;
constexpr double kTinyColourFloor = 37.5;
constexpr double kTinyAlphaFloor = 36.0;

TEST_P(BlockCompressionSizes, MeetsItsFloorsAndPadsWithEdgePixels) {
  const auto [size, components] = GetParam();
  struct Content {
    const char* name;
    Picture (*make)(int, int, int);
    double colourFloor, alphaFloor;
  };
  const Content contents[] = {
      {"smooth", &makeSmoothPicture, kSmoothColourFloor, kSmoothAlphaFloor},
      {"photo-like", &makePhotoLikePicture, kPhotoLikeColourFloor, kPhotoLikeAlphaFloor}};
  // Below a few blocks the pictures are no longer what they are made to be: the photograph-like
  // grain has a cell per pixel and is noise, and the vignette falls off steeply across a few
  // pixels. There the blocks are still checked for padding and modes, and the smooth picture
  // against lower floors.
  const bool tiny = size.width < 16 || size.height < 16;
  for (const Content& content : contents) {
    SCOPED_TRACE(content.name);
    const Picture picture = content.make(size.width, size.height, components);
    const Pixels blocks = encode(picture);
    expectUnambiguousModes(blocks, components);
    EXPECT_EQ(encode(padToWholeBlocks(picture)), blocks);
    if (tiny && content.make != &makeSmoothPicture) continue;
    const Pixels decoded = decode(blocks, picture);
    EXPECT_GE(psnr(picture.pixels, decoded, components, 0, 3),
              tiny ? kTinyColourFloor : content.colourFloor);
    if (components == 4) {
      EXPECT_GE(psnr(picture.pixels, decoded, components, 3, 1),
                tiny ? kTinyAlphaFloor : content.alphaFloor);
    }
  }
}

// 301 columns end in a batch of four blocks whose last is partial, which the encoder cannot copy
// as four whole blocks.
INSTANTIATE_TEST_SUITE_P(Sizes, BlockCompressionSizes,
                         testing::Combine(testing::Values(SizeCase{1, 1}, SizeCase{3, 5},
                                                          SizeCase{257, 129}, SizeCase{301, 129},
                                                          SizeCase{1000, 600}),
                                          testing::Values(3, 4)));

// Blocks of one kind, `count` of them side by side in one row of blocks.
using BlockMaker = std::function<void(std::mt19937&, DecodedBlock*)>;

Picture makeBlockRow(const BlockMaker& make, int count, int components, unsigned seed) {
  std::mt19937 random(seed);
  Picture picture{4 * count, 4, components,
                  Pixels(static_cast<std::size_t>(16 * count * components))};
  const auto bytes = static_cast<std::size_t>(components);
  for (std::size_t b = 0; b < static_cast<std::size_t>(count); ++b) {
    DecodedBlock block{};
    make(random, &block);
    for (std::size_t i = 0; i < 16; ++i) {
      const std::size_t x = 4 * b + i % 4, y = i / 4;
      std::copy_n(&block[4 * i], bytes,
                  &picture.pixels[(y * static_cast<std::size_t>(picture.width) + x) * bytes]);
    }
  }
  return picture;
}

DecodedBlock blockOf(const Pixels& pixels, const Picture& picture, std::size_t b) {
  DecodedBlock block{};
  const auto bytes = static_cast<std::size_t>(picture.components);
  for (std::size_t i = 0; i < 16; ++i) {
    const std::size_t x = 4 * b + i % 4, y = i / 4;
    const auto at = (y * static_cast<std::size_t>(picture.width) + x) * bytes;
    std::copy_n(&pixels[at], bytes, &block[4 * i]);
    if (bytes == 3) block[4 * i + 3] = 255;
  }
  return block;
}

int randomByte(std::mt19937& random) {
  return std::uniform_int_distribution<int>(0, 255)(random);
}

void setPixel(DecodedBlock* block, std::size_t i, double r, double g, double b, double a) {
  (*block)[4 * i] = toByte(r);
  (*block)[4 * i + 1] = toByte(g);
  (*block)[4 * i + 2] = toByte(b);
  (*block)[4 * i + 3] = toByte(a);
}

void makeFlatBlock(std::mt19937& random, DecodedBlock* block) {
  const int r = randomByte(random), g = randomByte(random), b = randomByte(random),
            a = randomByte(random);
  for (std::size_t i = 0; i < 16; ++i) setPixel(block, i, r, g, b, a);
}

void makeTwoColourBlock(std::mt19937& random, DecodedBlock* block) {
  int colours[2][4];
  for (auto& colour : colours) {
    for (int& channel : colour) channel = randomByte(random);
  }
  for (std::size_t i = 0; i < 16; ++i) {
    const int* c = colours[random() % 2];
    setPixel(block, i, c[0], c[1], c[2], c[3]);
  }
}

void makeGradientBlock(std::mt19937& random, DecodedBlock* block) {
  double from[4], to[4];
  for (int c = 0; c < 4; ++c) {
    from[c] = randomByte(random);
    to[c] = randomByte(random);
  }
  const bool across = random() % 2 == 0;
  for (std::size_t i = 0; i < 16; ++i) {
    const double t = static_cast<double>(across ? i % 4 : i / 4) / 3.0;
    setPixel(block, i, from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t,
             from[2] + (to[2] - from[2]) * t, from[3] + (to[3] - from[3]) * t);
  }
}

void makeRandomBlock(std::mt19937& random, DecodedBlock* block) {
  for (auto& byte : *block) byte = static_cast<std::uint8_t>(randomByte(random));
}

// Random blocks, about half of them with one alpha value throughout: batches in which the blocks
// that skip the alpha search sit beside blocks that need it.
void makeRandomBlockOftenOfOneAlpha(std::mt19937& random, DecodedBlock* block) {
  makeRandomBlock(random, block);
  if (random() % 2 == 0) return;
  const auto alpha = static_cast<std::uint8_t>(randomByte(random));
  for (std::size_t i = 0; i < 16; ++i) (*block)[4 * i + 3] = alpha;
}

double blockPsnr(double squaredError, int channels) {
  if (squaredError == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * 16 * channels / squaredError);
}

// Per block: the lowest PSNR of any block of the kind, and never a larger error than the block's
// own extremes as endpoints. The floors are near what 5-6-5 allows: a flat colour may be off by
// half a 5-bit level in red and blue and half a 6-bit one in green (about 37 dB at worst), two
// colours and a gradient along the line are nearly as exact, and random pixels lie far off any
// line. Eight alpha values in sevenths miss a gradient in thirds by up to a third of their step.
TEST(BlockCompression, BlockKindsMeetTheirFloorsAndBeatTheirExtremes) {
  struct Kind {
    const char* name;
    BlockMaker make;
    double colourFloor, alphaFloor;
  };
  const Kind kinds[] = {
      {"flat", makeFlatBlock, 37.0, 99.0},
      {"two colours", makeTwoColourBlock, 37.0, 99.0},
      {"gradient", makeGradientBlock, 38.0, 29.5},
      {"random", makeRandomBlock, 11.0, 26.0},
  };
  constexpr int kBlocks = 300;
  for (const Kind& kind : kinds) {
    for (const int components : {3, 4}) {
      SCOPED_TRACE(std::string(kind.name) + ", components " + std::to_string(components));
      const Picture picture = makeBlockRow(kind.make, kBlocks, components, 11);
      const Pixels decoded = decode(encode(picture), picture);
      double worstColour = 99.0, worstAlpha = 99.0;
      for (std::size_t b = 0; b < kBlocks; ++b) {
        const DecodedBlock source = blockOf(picture.pixels, picture, b);
        const DecodedBlock result = blockOf(decoded, picture, b);
        const double colourError = blockColourError(source, result);
        EXPECT_LE(colourError, extremesColourError(source)) << "block " << b;
        worstColour = std::min(worstColour, blockPsnr(colourError, 3));
        if (components == 4) {
          const double alphaError = blockAlphaError(source, result);
          EXPECT_LE(alphaError, extremesAlphaError(source)) << "block " << b;
          worstAlpha = std::min(worstAlpha, blockPsnr(alphaError, 1));
        }
      }
      EXPECT_GE(worstColour, kind.colourFloor);
      if (components == 4) {
        EXPECT_GE(worstAlpha, kind.alphaFloor);
      }
    }
  }
}

// The pictures the kernel sets and threads are compared on: both kinds of picture at an odd size,
// and random blocks, which reach every branch of the endpoint choice, with and without batches
// that mix blocks of one alpha value with others.
std::vector<Picture> comparisonPictures() {
  std::vector<Picture> pictures;
  for (const int components : {3, 4}) {
    pictures.push_back(makeSmoothPicture(257, 129, components));
    pictures.push_back(makePhotoLikePicture(257, 129, components));
    pictures.push_back(makeBlockRow(makeRandomBlock, 203, components, 5));
    pictures.push_back(makeBlockRow(makeTwoColourBlock, 203, components, 6));
  }
  pictures.push_back(makeBlockRow(makeRandomBlockOftenOfOneAlpha, 203, 4, 7));
  return pictures;
}

class BlockCompressionKernels : public testing::TestWithParam<KernelSet> {
 protected:
  void TearDown() override { useEveryKernelSetAgain(); }
};

// Every set gives exactly the portable kernel's blocks, not merely blocks as good.
TEST_P(BlockCompressionKernels, GiveThePortableBlocks) {
  const std::vector<Picture> pictures = comparisonPictures();
  std::vector<Pixels> portable;
  limitKernels(KernelSet::kPortable);
  for (const Picture& picture : pictures) portable.push_back(encode(picture));
  useOnlyKernelsUpTo(GetParam());
  for (std::size_t p = 0; p < pictures.size(); ++p) {
    EXPECT_EQ(encode(pictures[p]), portable[p]) << "picture " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, BlockCompressionKernels, testing::ValuesIn(kEveryKernelSet),
                         [](const auto& row) { return std::string(kernelSetName(row.param)); });

TEST(BlockCompression, ThreadsAtOnceGiveTheSameBlocks) {
  const std::vector<Picture> pictures = comparisonPictures();
  std::vector<Pixels> alone;
  for (const Picture& picture : pictures) alone.push_back(encode(picture));
  constexpr int kThreads = 4;
  std::vector<std::vector<Pixels>> together(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (const Picture& picture : pictures) {
        const std::size_t size = compressedBytes(picture.width, picture.height, picture.components);
        Pixels blocks(size);
        compressBlocks(picture.pixels.data(), picture.width, picture.height, picture.components,
                       blocks.data());
        together[static_cast<std::size_t>(t)].push_back(std::move(blocks));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& results : together) EXPECT_EQ(results, alone);
}

// stb_dxt in its normal mode, on the same pictures through the same decoder: our colours at least
// as good, our alpha error no larger.
TEST(BlockCompressionOracle, AtLeastStbDxtsQuality) {
  if (!stbDxtAvailable()) {
    if (std::getenv("GLIMMERPANE_REQUIRE_ORACLES")) FAIL() << "stb_dxt.h (libstb-dev) is missing";
    GTEST_SKIP() << "stb_dxt.h (libstb-dev) was not found when the tests were configured";
  }
  for (const int components : {3, 4}) {
    const Picture pictures[] = {makeSmoothPicture(1000, 600, components),
                                makePhotoLikePicture(1000, 600, components)};
    for (const Picture& picture : pictures) {
      SCOPED_TRACE("components " + std::to_string(components));
      const Pixels ours = decode(encode(picture), picture);
      Pixels theirs(compressedBytes(picture.width, picture.height, components));
      compressWithStbDxt(picture.pixels.data(), picture.width, picture.height, components,
                         theirs.data());
      const Pixels theirsDecoded = decode(theirs, picture);
      EXPECT_GE(psnr(picture.pixels, ours, components, 0, 3),
                psnr(picture.pixels, theirsDecoded, components, 0, 3));
      if (components == 4) {
        EXPECT_LE(squaredError(picture.pixels, ours, 4, 3, 1),
                  squaredError(picture.pixels, theirsDecoded, 4, 3, 1));
      }
    }
  }
}

}  // namespace
}  // namespace glimmerpane::test
