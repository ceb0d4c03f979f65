// SPDX-License-Identifier: MIT
// How many CPUs this process may really use, for the batch loaders' default worker count. The
// machine's count overstates it whenever the process is pinned (taskset, a container's CPU set)
// or held to a CPU quota (a container's --cpus): workers beyond it only queue for the same CPUs.
// The text parsers and the cgroup walk take their input as arguments, so that tests can hand
// them sample texts and a directory tree of their own.
// Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_CPU_COUNT_H
#define GLIMMERPANE_IMAGE_CPU_COUNT_H

#include <optional>
#include <string>
#include <string_view>

namespace glimmerpane {

// The CPUs allowed by the text of one cgroup v2 cpu.max file, "QUOTA PERIOD" in microseconds:
// QUOTA / PERIOD rounded up, since a quota of 1.5 CPUs keeps two workers busy part of the time.
// No value for "max PERIOD" (no quota) and for any text that is not two positive whole numbers:
// a file we cannot read limits nothing.
std::optional<unsigned> parseCpuMaxLimit(std::string_view text);

// The process's cgroup in the v2 hierarchy, from the text of /proc/self/cgroup: the PATH of its
// line "0::PATH". No value when there is no such line (a system with v1 hierarchies only).
std::optional<std::string> parseCgroupV2Path(std::string_view text);

// Where the cgroup v2 hierarchy is mounted, as one line of /proc/self/mountinfo tells.
struct Cgroup2Mount {
  std::string root;        // the cgroup shown at the mount point: "/" unless a sub-tree is mounted
  std::string mountPoint;  // the directory, "/sys/fs/cgroup" on most systems
};

// The first cgroup2 mount of a /proc/self/mountinfo text; no value when there is none.
std::optional<Cgroup2Mount> parseCgroup2Mount(std::string_view text);

// The smallest limit of the cpu.max files of `cgroupPath` (as /proc/self/cgroup names it) and of
// each of its ancestors up to the mount's root, read from the directories below
// `mount.mountPoint`. A missing or unreadable file limits nothing; no value when none limits, or
// when the cgroup lies outside what the mount shows.
std::optional<unsigned> readCgroupCpuLimit(const Cgroup2Mount& mount, std::string_view cgroupPath);

// The CPUs in the calling thread's affinity mask (which a pinned process's threads inherit),
// reduced to the process's cgroup v2 CPU quota where one is set; at least 1. Where the mask
// cannot be read (another system, a failed call) std::thread::hardware_concurrency() stands in.
unsigned usableCpuCount();

}  // namespace glimmerpane

#endif
