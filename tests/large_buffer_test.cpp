// SPDX-License-Identifier: MIT
// Large result buffers: every size gives a whole, writable buffer that free releases (the
// sanitizer build checks both), and on Linux the large ones start on a huge-page boundary and
// carry the kernel's huge-page mark, which is what makes their first touch fast.
#include "image/large_buffer.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace glimmerpane {
namespace {

using Allocate = void* (*)(std::size_t bytes);

struct BufferCase {
  const char* name;
  Allocate allocate;
  std::size_t bytes;
};

void PrintTo(const BufferCase& c, std::ostream* out) {
  *out << c.name;
}

class LargeBufferTest : public testing::TestWithParam<BufferCase> {};

TEST_P(LargeBufferTest, GivesEveryByteAndIsReleasedWithFree) {
  const BufferCase& c = GetParam();
  auto* buffer = static_cast<unsigned char*>(c.allocate(c.bytes));
  ASSERT_NE(buffer, nullptr);
  const std::size_t usable = c.bytes == 0 ? 1 : c.bytes;
  std::memset(buffer, 0xA5, usable);
  EXPECT_EQ(buffer[0], 0xA5);
  EXPECT_EQ(buffer[usable - 1], 0xA5);
  std::free(buffer);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargeBufferTest,
    testing::Values(BufferCase{"LargeZero", &allocateLargeBuffer, 0},
                    BufferCase{"LargeSmall", &allocateLargeBuffer, 4097},
                    BufferCase{"LargePrefaulted", &allocateLargeBuffer, kPrefaultBytes + 1},
                    BufferCase{"LargeJustBelowThreshold", &allocateLargeBuffer,
                               kLargeBufferBytes - 1},
                    BufferCase{"LargeAtThreshold", &allocateLargeBuffer, kLargeBufferBytes},
                    BufferCase{"LargeOddSize", &allocateLargeBuffer, 3 * kHugePageBytes + 5},
                    BufferCase{"PortableZero", &allocatePortableBuffer, 0},
                    BufferCase{"PortableLarge", &allocatePortableBuffer, 3 * kHugePageBytes + 5}),
    [](const auto& row) { return std::string(row.param.name); });

// The VmFlags line of the mapping that holds `address`, from the kernel's own account of this
// process's memory; empty when there is none.
std::string mappingFlags(const void* address) {
  std::ifstream maps("/proc/self/smaps");
  const auto target = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  bool inside = false;
  while (std::getline(maps, line)) {
    unsigned long start = 0, end = 0;
    char dash = 0;
    if (std::sscanf(line.c_str(), "%lx%c%lx ", &start, &dash, &end) == 3 && dash == '-') {
      inside = target >= start && target < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}

bool kernelHasTransparentHugePages() {
  return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();
}

TEST(LargeBuffer, LargeBuffersAreAlignedAndMarkedForHugePages) {
  if (!largeBuffersUseHugePages()) GTEST_SKIP() << "no huge-page advice on this platform";
  void* buffer = allocateLargeBuffer(kLargeBufferBytes + 123);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % kHugePageBytes, 0u);
  if (kernelHasTransparentHugePages()) {
    // "hg" is the mark madvise(MADV_HUGEPAGE) leaves on the mapping.
    EXPECT_NE(mappingFlags(buffer).find(" hg"), std::string::npos) << mappingFlags(buffer);
  }
  std::free(buffer);
}

#if defined(__linux__)
std::size_t pageSize() {
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Which of the `count` pages from `start` the process has in memory, one character each.
std::string residentPages(const unsigned char* start, std::size_t count) {
  std::vector<unsigned char> flags(count);
  if (mincore(const_cast<unsigned char*>(start), count * pageSize(), flags.data()) != 0) return "?";
  std::string pages;
  for (unsigned char flag : flags) pages += (flag & 1) != 0 ? '#' : '.';
  return pages;
}

bool kernelPrefaults() {
  void* probe =
      mmap(nullptr, pageSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  const bool prefaults = madvise(probe, pageSize(), MADV_POPULATE_WRITE) == 0;
  munmap(probe, pageSize());
  return prefaults;
}

struct PrefaultCase {
  const char* name;
  std::size_t blockOffset;    // where the block starts in the mapping's first page
  bool touchLastPage;         // its last whole page written before, as reused memory would be
  const char* residentAfter;  // the mapping's 6 pages: '#' in memory, '.' not
};

void PrintTo(const PrefaultCase& c, std::ostream* out) {
  *out << c.name;
}

class PrefaultTest : public testing::TestWithParam<PrefaultCase> {};

// A block of 5 pages from its start offset, in a new mapping of 6 pages whose first page holds
// the allocator's header (written, so in memory). Only whole pages of the block are faulted in.
TEST_P(PrefaultTest, FaultsInOnlyBlocksOfTheirOwnMapping) {
  if (!freshBuffersArePrefaulted() || !kernelPrefaults()) {
    GTEST_SKIP() << "no prefaulting on this platform";
  }
  const PrefaultCase& c = GetParam();
  const std::size_t page = pageSize();
  auto* mapping = static_cast<unsigned char*>(
      mmap(nullptr, 6 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mapping, MAP_FAILED);
  mapping[0] = 1;
  unsigned char* block = mapping + c.blockOffset;
  const std::size_t bytes = 5 * page;
  if (c.touchLastPage) block[bytes - page] = 1;
  prefaultIfFresh(block, bytes);
  EXPECT_EQ(residentPages(mapping, 6), c.residentAfter);
  munmap(mapping, 6 * page);
}

INSTANTIATE_TEST_SUITE_P(Blocks, PrefaultTest,
                         testing::Values(PrefaultCase{"AfterAHeader", 16, false, "#####."},
                                         PrefaultCase{"OnAPageBoundary", 0, false, "#####."},
                                         PrefaultCase{"MidPage", 3104, false, "#....."},
                                         PrefaultCase{"LastPageInUse", 16, true, "#...#."}),
                         [](const auto& row) { return std::string(row.param.name); });

#endif

}  // namespace
}  // namespace glimmerpane
