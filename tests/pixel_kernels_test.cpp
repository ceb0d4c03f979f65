// SPDX-License-Identifier: MIT
// The pixel kernels whose SIMD versions work in blocks: every count around the block sizes, in
// place and into a separate buffer, with every kernel set, against a byte-by-byte reference; a
// guard past the output shows a kernel that writes beyond its last pixel.
#include "image/pixel_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/kernel_sets.h"

namespace glimmerpane {
namespace {

using Bytes = std::vector<unsigned char>;

// The value is not zero, so guard bytes differ from the zeros that fill a separate output buffer.
constexpr unsigned char kGuard = 0x5C;
// An overrun of up to 64 bytes lands in memory the test owns, where the comparison can see it.
constexpr std::size_t kGuardBytes = 64;

// A linear congruential generator modulo 2^32, so one seed gives the same bytes on every run and a
// failure repeats. The top byte is taken because the low bits of such a generator repeat quickly:
// the lowest one just alternates.
Bytes someBytes(std::size_t count, std::uint32_t seed) {
  Bytes bytes(count);
  for (unsigned char& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<unsigned char>(seed >> 24);
  }
  return bytes;
}

struct KernelCase {
  KernelSet set;
  std::size_t pixelBytes;
  bool inPlace;
};

// gtest needs a unique name for each row of a suite, so the set, the pixel size and the place all
// go in; 4 bytes give "32bit".
std::string caseName(const KernelCase& c) {
  return std::string(test::kernelSetName(c.set)) + "_" + std::to_string(8 * c.pixelBytes) + "bit" +
         (c.inPlace ? "_InPlace" : "");
}

void PrintTo(const KernelCase& c, std::ostream* out) {
  *out << caseName(c);
}

// Builds the full product of its lists: {3, 4} with {false, true} gives four cases for each kernel
// set.
std::vector<KernelCase> casesForEverySet(std::initializer_list<std::size_t> pixelBytes,
                                         std::initializer_list<bool> inPlace) {
  std::vector<KernelCase> cases;
  for (const KernelSet set : test::kEveryKernelSet) {
    for (const std::size_t bytes : pixelBytes) {
      for (const bool place : inPlace) cases.push_back({set, bytes, place});
    }
  }
  return cases;
}

// The limit on kernels is set before each case and lifted in TearDown, which gtest also runs after
// a failed assertion, so it does not carry over into later tests.
class KernelSetTest : public testing::TestWithParam<KernelCase> {
 protected:
  void SetUp() override { test::useOnlyKernelsUpTo(GetParam().set); }
  void TearDown() override { test::useEveryKernelSetAgain(); }
};

class RedBlueKernelTest : public KernelSetTest {};

TEST_P(RedBlueKernelTest, MatchesTheByteByByteExchangeAtEveryCount) {
  const KernelCase& c = GetParam();
  // Count 0 belongs to the range: the kernel must then return 0 and leave the guard as it was.
  for (std::size_t count = 0; count <= 100; ++count) {
    const std::size_t bytes = count * c.pixelBytes;
    const Bytes source = someBytes(bytes, static_cast<std::uint32_t>(count));
    Bytes expected = source;
    unsigned expectedAlpha = 0;
    for (std::size_t i = 0; i < count; ++i) {
      std::swap(expected[i * c.pixelBytes], expected[i * c.pixelBytes + 2]);
      // The kernel returns the OR of all alpha bytes. Three-byte pixels have none, so 0 is
      // expected for them.
      if (c.pixelBytes == 4) expectedAlpha |= source[i * 4 + 3];
    }
    // A separate output starts as zeros, so pixels the kernel skips differ from the expected ones
    // unless they are zero themselves.
    Bytes output = c.inPlace ? source : Bytes(bytes, 0);
    // The guard is added before data() is taken below, because resize may move the buffer.
    output.resize(bytes + kGuardBytes, kGuard);
    const unsigned alpha = copySwappingRedBlue(c.inPlace ? output.data() : source.data(),
                                               output.data(), count, c.pixelBytes);
    EXPECT_EQ(Bytes(output.begin(), output.begin() + static_cast<long>(bytes)), expected)
        << count << " pixels";
    EXPECT_EQ(Bytes(output.begin() + static_cast<long>(bytes), output.end()),
              Bytes(kGuardBytes, kGuard))
        << count << " pixels";
    EXPECT_EQ(alpha, expectedAlpha) << count << " pixels";
  }
}

// Random bytes set every alpha bit within a few pixels, so the test above cannot tell which
// pixels a kernel looked at for alpha; here only one pixel has any, wherever it lies in a block.
class AlphaKernelTest : public KernelSetTest {};

TEST_P(AlphaKernelTest, ReportsTheAlphaOfAnySinglePixel) {
  const KernelCase& c = GetParam();
  constexpr std::size_t kCount = 100;
  for (std::size_t pixel = 0; pixel < kCount; ++pixel) {
    // Rebuilt for each pixel, because the in-place case writes into it and exactly one alpha byte
    // may be set.
    Bytes source(kCount * 4, 0);
    // Pixel 5, for example, has its alpha at byte 5 * 4 + 3 = 23.
    source[pixel * 4 + 3] = 0x40;
    Bytes output(source.size());
    unsigned char* destination = c.inPlace ? source.data() : output.data();
    EXPECT_EQ(copySwappingRedBlue(source.data(), destination, kCount, 4), 0x40u)
        << "alpha in pixel " << pixel;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, RedBlueKernelTest,
                         testing::ValuesIn(casesForEverySet({3, 4}, {false, true})),
                         [](const auto& row) { return caseName(row.param); });

INSTANTIATE_TEST_SUITE_P(Kernels, AlphaKernelTest,
                         testing::ValuesIn(casesForEverySet({4}, {false, true})),
                         [](const auto& row) { return caseName(row.param); });

class InterleaveKernelTest : public KernelSetTest {};

// Four-byte pixels take their fourth byte from no plane: it is 255.
TEST_P(InterleaveKernelTest, TakesByteXOfEachPlaneAtEveryCount) {
  const std::size_t pixelBytes = GetParam().pixelBytes;
  for (std::size_t count = 0; count <= 70; ++count) {
    const Bytes planes = someBytes(3 * count, static_cast<std::uint32_t>(count + 100));
    Bytes expected;
    for (std::size_t x = 0; x < count; ++x) {
      for (std::size_t j = 0; j < 3; ++j) expected.push_back(planes[j * count + x]);
      if (pixelBytes == 4) expected.push_back(255);
    }
    Bytes output(pixelBytes * count + kGuardBytes, kGuard);
    const auto interleave = pixelBytes == 4 ? &interleavePlanes3Opaque : &interleavePlanes3;
    interleave(planes.data(), planes.data() + count, planes.data() + 2 * count, output.data(),
               count);
    expected.resize(pixelBytes * count + kGuardBytes, kGuard);
    EXPECT_EQ(output, expected) << count << " pixels";
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, InterleaveKernelTest,
                         testing::ValuesIn(casesForEverySet({3, 4}, {false})),
                         [](const auto& row) { return caseName(row.param); });

// In place, the stored pixels wait at the end of the delivered pixels' room, as the readers put
// rows they read straight into the result: an expansion that stored a block before it had read
// it, or ran ahead of its reads, overwrites pixels it has yet to convert.
class AddAlphaKernelTest : public KernelSetTest {};

TEST_P(AddAlphaKernelTest, GivesEveryBlueGreenRedPixelAnOpaqueAlphaAtEveryCount) {
  const KernelCase& c = GetParam();
  for (std::size_t count = 0; count <= 100; ++count) {
    const Bytes source = someBytes(3 * count, static_cast<std::uint32_t>(count + 200));
    Bytes expected;
    for (std::size_t i = 0; i < count; ++i) {
      expected.insert(expected.end(), {source[3 * i + 2], source[3 * i + 1], source[3 * i], 255});
    }
    expected.resize(4 * count + kGuardBytes, kGuard);
    Bytes output(4 * count + kGuardBytes, kGuard);
    const unsigned char* stored = source.data();
    if (c.inPlace) {
      std::copy(source.begin(), source.end(), output.begin() + static_cast<long>(count));
      stored = output.data() + count;
    }
    addAlphaToBgr24(stored, output.data(), count);
    EXPECT_EQ(output, expected) << count << " pixels";
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, AddAlphaKernelTest,
                         testing::ValuesIn(casesForEverySet({3}, {false, true})),
                         [](const auto& row) { return caseName(row.param); });

}  // namespace
}  // namespace glimmerpane
