// SPDX-License-Identifier: MIT
#include "image/cpu_count.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

struct CpuMaxCase {
  const char* text;
  std::optional<unsigned> limit;
};

TEST(CpuMaxTextTest, GivesTheQuotaOverThePeriodRoundedUp) {
  const unsigned most = std::numeric_limits<unsigned>::max();
  const std::vector<CpuMaxCase> cases = {
      {"max 100000\n", std::nullopt},
      {"max 100000", std::nullopt},
      {"200000 100000\n", 2},
      {"150000 100000\n", 2},
      {"100000 100000\n", 1},
      {"100001 100000\n", 2},
      {"1000 100000\n", 1},
      {"400000 50000\n", 8},
      {"18446744073709551615 1\n", most},
      // Anything else limits nothing.
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"max", std::nullopt},
      {"200000\n", std::nullopt},
      {"200000 0\n", std::nullopt},
      {"0 100000\n", std::nullopt},
      {"-200000 100000\n", std::nullopt},
      {"+200000 100000\n", std::nullopt},
      {"200000 100000 7\n", std::nullopt},
      {"200000  100000\n", std::nullopt},
      {"2e5 100000\n", std::nullopt},
      {"200000 100000x\n", std::nullopt},
      {"18446744073709551616 100000\n", std::nullopt},
  };
  for (const CpuMaxCase& row : cases) {
    SCOPED_TRACE(std::string("cpu.max \"") + row.text + "\"");
    EXPECT_EQ(parseCpuMaxLimit(row.text), row.limit);
  }
}

TEST(CgroupListTest, FindsTheV2LineAmongTheV1Ones) {
  struct Case {
    const char* text;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"0::/\n", "/"},
      {"0::/user.slice/user-1000.slice/session-2.scope\n",
       "/user.slice/user-1000.slice/session-2.scope"},
      {"12:cpu,cpuacct:/docker/abc\n4:memory:/docker/abc\n0::/docker/abc\n", "/docker/abc"},
      {"0::/a:b/c", "/a:b/c"},  // no final newline; a colon inside the path
      {"10:cpu:/x\n1:name=systemd:/\n", std::nullopt},
      {"", std::nullopt},
      {"0::\n", std::nullopt},
      {"10::/not-v2\n", std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(parseCgroupV2Path(row.text), row.path);
  }
}

TEST(CgroupMountTest, FindsTheCgroup2MountWhateverTheOptionalFields) {
  // A hybrid system: v1 controllers, and the v2 hierarchy beside them.
  const std::string hybrid =
      "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime shared:9 - cgroup cgroup rw,cpu\n"
      "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime shared:5 master:1 - cgroup2 cgroup2 rw\n";
  const std::optional<Cgroup2Mount> hybridMount = parseCgroup2Mount(hybrid);
  ASSERT_TRUE(hybridMount);
  EXPECT_EQ(hybridMount->root, "/");
  EXPECT_EQ(hybridMount->mountPoint, "/sys/fs/cgroup/unified");

  // A container shown only its own sub-tree, at a path with an escaped space.
  const std::optional<Cgroup2Mount> container = parseCgroup2Mount(
      "22 1 0:21 / / rw - overlay overlay rw\n"
      "30 22 0:26 /docker/abc /mnt/my\\040cgroups rw,nosuid - cgroup2 cgroup rw\n");
  ASSERT_TRUE(container);
  EXPECT_EQ(container->root, "/docker/abc");
  EXPECT_EQ(container->mountPoint, "/mnt/my cgroups");

  EXPECT_FALSE(parseCgroup2Mount(""));
  EXPECT_FALSE(parseCgroup2Mount("37 36 0:33 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"));
  // The source field may itself be "cgroup2": only the type counts.
  EXPECT_FALSE(parseCgroup2Mount("37 36 0:33 / /x rw - tmpfs cgroup2 rw\n"));
}

// A fake cgroup hierarchy in a temporary folder: a cpu.max text for each cgroup that has one.
class CgroupTreeTest : public testing::Test {
 protected:
  // `cgroup` is a path as /proc/self/cgroup gives it, relative to the mounted root.
  void setCpuMax(const std::string& cgroup, const std::string& text) {
    std::filesystem::create_directories(mountPoint_ + cgroup);
    dir_.writeText(mountPointName_ + cgroup + "/cpu.max", text);
  }
  Cgroup2Mount mount(const std::string& root = "/") const { return {root, mountPoint_}; }

  TempDir dir_;
  const std::string mountPointName_ = "cgroup";
  const std::string mountPoint_ = dir_.file(mountPointName_);
};

TEST_F(CgroupTreeTest, TakesTheSmallestLimitFromTheCgroupUpToTheMountedRoot) {
  // Above the mount point: never read.
  dir_.writeText("cpu.max", "100000 100000\n");
  setCpuMax("", "max 100000\n");
  setCpuMax("/machine", "600000 100000\n");
  setCpuMax("/machine/guest", "300000 100000\n");
  setCpuMax("/machine/guest/app", "max 100000\n");
  setCpuMax("/machine/guest/app/worker", "150000 100000\n");
  setCpuMax("/machine/wide", "900000 100000\n");
  setCpuMax("/machine/wide/broken", "lots\n");
  setCpuMax("/free", "max 100000\n");

  struct Case {
    const char* cgroup;
    std::optional<unsigned> limit;
  };
  const std::vector<Case> cases = {
      {"/machine/guest/app/worker", 2},
      {"/machine/guest/app", 3},    // "max" here, the parent's quota still holds
      {"/machine/guest/app/", 3},   // a trailing slash names the same cgroup
      {"/machine/wide", 6},         // a child set wider than its parent gets the parent's
      {"/machine/wide/broken", 6},  // an unreadable text limits nothing
      {"/machine/guest/gone", 3},   // no folder: the ancestors still count
      {"/free", std::nullopt},
      {"/", std::nullopt},
      {"machine/guest", std::nullopt},  // not a cgroup path
      {"", std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.cgroup);
    EXPECT_EQ(readCgroupCpuLimit(mount(), row.cgroup), row.limit);
  }
}

TEST_F(CgroupTreeTest, AMountedSubTreeIsWalkedUpToItsOwnRoot) {
  // The mount shows the cgroup /docker/abc at its mount point; the levels above it are not
  // visible and not read.
  setCpuMax("", "400000 100000\n");
  setCpuMax("/job", "250000 100000\n");
  dir_.writeText("cpu.max", "100000 100000\n");
  EXPECT_EQ(readCgroupCpuLimit(mount("/docker/abc"), "/docker/abc/job"), 3u);
  EXPECT_EQ(readCgroupCpuLimit(mount("/docker/abc"), "/docker/abc"), 4u);
  // Outside what the mount shows: nothing to read.
  EXPECT_EQ(readCgroupCpuLimit(mount("/docker/abc"), "/docker/abcd/job"), std::nullopt);
  EXPECT_EQ(readCgroupCpuLimit(mount("/docker/abc"), "/other"), std::nullopt);
}

}  // namespace
}  // namespace glimmerpane::test
