// SPDX-License-Identifier: MIT
// The pixel kernels whose SIMD versions work in blocks: every count around the block sizes, in
// place and into a separate buffer, with both kernel sets, against a byte-by-byte reference; a
// guard past the output shows a kernel that writes beyond its last pixel.
#include "image/pixel_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/kernel_choice.h"

namespace glimmerpane {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kGuard = 0x5C;
constexpr std::size_t kGuardBytes = 64;

Bytes someBytes(std::size_t count, std::uint32_t seed) {
  Bytes bytes(count);
  for (unsigned char& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<unsigned char>(seed >> 24);
  }
  return bytes;
}

struct KernelCase {
  const char* name;
  bool portable;
  std::size_t pixelBytes;
  bool inPlace;
};

void PrintTo(const KernelCase& c, std::ostream* out) {
  *out << c.name;
}

class KernelSetTest : public testing::TestWithParam<KernelCase> {
 protected:
  void SetUp() override { forcePortableKernels(GetParam().portable); }
  void TearDown() override { forcePortableKernels(false); }
};

class RedBlueKernelTest : public KernelSetTest {};

TEST_P(RedBlueKernelTest, MatchesTheByteByByteExchangeAtEveryCount) {
  const KernelCase& c = GetParam();
  for (std::size_t count = 0; count <= 70; ++count) {
    const std::size_t bytes = count * c.pixelBytes;
    const Bytes source = someBytes(bytes, static_cast<std::uint32_t>(count));
    Bytes expected = source;
    unsigned expectedAlpha = 0;
    for (std::size_t i = 0; i < count; ++i) {
      std::swap(expected[i * c.pixelBytes], expected[i * c.pixelBytes + 2]);
      if (c.pixelBytes == 4) expectedAlpha |= source[i * 4 + 3];
    }
    Bytes output = c.inPlace ? source : Bytes(bytes, 0);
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

INSTANTIATE_TEST_SUITE_P(Kernels, RedBlueKernelTest,
                         testing::Values(KernelCase{"Simd24", false, 3, false},
                                         KernelCase{"Simd24InPlace", false, 3, true},
                                         KernelCase{"Simd32", false, 4, false},
                                         KernelCase{"Simd32InPlace", false, 4, true},
                                         KernelCase{"Portable24", true, 3, false},
                                         KernelCase{"Portable32InPlace", true, 4, true}),
                         [](const auto& row) { return std::string(row.param.name); });

class InterleaveKernelTest : public KernelSetTest {};

TEST_P(InterleaveKernelTest, TakesByteXOfEachPlaneAtEveryCount) {
  for (std::size_t count = 0; count <= 70; ++count) {
    const Bytes planes = someBytes(3 * count, static_cast<std::uint32_t>(count + 100));
    Bytes expected;
    for (std::size_t x = 0; x < count; ++x) {
      for (std::size_t j = 0; j < 3; ++j) expected.push_back(planes[j * count + x]);
    }
    Bytes output(3 * count + kGuardBytes, kGuard);
    interleavePlanes3(planes.data(), planes.data() + count, planes.data() + 2 * count,
                      output.data(), count);
    expected.resize(3 * count + kGuardBytes, kGuard);
    EXPECT_EQ(output, expected) << count << " pixels";
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, InterleaveKernelTest,
                         testing::Values(KernelCase{"Simd", false, 3, false},
                                         KernelCase{"Portable", true, 3, false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace glimmerpane
