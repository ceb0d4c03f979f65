// SPDX-License-Identifier: MIT
#include "image/cpu_count.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>

#if defined(__linux__)
#include <sched.h>

#include <cerrno>
#endif

namespace glimmerpane {
namespace {

std::string_view trimTrailingSpace(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

// A whole decimal number and nothing else: no sign, no spaces, no overflow.
std::optional<std::uint64_t> parseWholeNumber(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The next line of `text`, without its newline, which is taken off `text` along with the line.
std::string_view takeLine(std::string_view& text) {
  const std::size_t newline = text.find('\n');
  const std::string_view line = text.substr(0, newline);
  text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
  return line;
}

// The next space-separated field of `line`, taken off it.
std::string_view takeField(std::string_view& line) {
  const std::size_t space = line.find(' ');
  const std::string_view field = line.substr(0, space);
  line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
  return field;
}

// mountinfo writes a space, tab, newline or backslash in a path as a backslash and three octal
// digits.
std::string unescapeMountPath(std::string_view field) {
  std::string path;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const bool escaped = field[i] == '\\' && i + 3 < field.size() &&
                         std::all_of(field.begin() + i + 1, field.begin() + i + 4,
                                     [](char c) { return c >= '0' && c <= '7'; });
    if (!escaped) {
      path += field[i];
      continue;
    }
    path += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                              (field[i + 3] - '0'));
    i += 3;
  }
  return path;
}

// Whether the cgroup `path` is `root` or lies below it.
bool isWithinCgroup(std::string_view path, std::string_view root) {
  if (root == "/") return true;
  if (path.substr(0, root.size()) != root) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

// Closed on exec where the C library can, so that a program forking on another thread meanwhile
// does not pass the file on.
#if defined(__linux__)
constexpr const char* kReadMode = "re";
#else
constexpr const char* kReadMode = "r";
#endif

// Small kernel-made files (cpu.max, the process's cgroup and mount lists) read whole; no value
// when the file cannot be opened.
std::optional<std::string> readWholeFile(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), kReadMode),
                                                             &std::fclose);
  if (!file) return std::nullopt;
  std::string text;
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) text.append(block, got);
  if (std::ferror(file.get())) return std::nullopt;
  return text;
}

unsigned hardwareThreadCount() {
  const unsigned threads = std::thread::hardware_concurrency();
  return threads != 0 ? threads : 1;
}

#if defined(__linux__)
// Linux keeps the affinity mask per thread; a thread starts with its creator's mask, so a
// process pinned with taskset or started in a CPU set has it on every thread. A machine with
// more CPUs than cpu_set_t holds refuses the fixed-size set with EINVAL: the set grows until the
// kernel's mask fits.
std::optional<unsigned> countAffinityCpus() {
  constexpr std::size_t kMostCpus = std::size_t{1} << 16;
  for (std::size_t cpus = CPU_SETSIZE; cpus <= kMostCpus; cpus *= 2) {
    const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(cpus),
                                                               [](cpu_set_t* s) { CPU_FREE(s); });
    if (!set) return std::nullopt;
    const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
    if (sched_getaffinity(0, bytes, set.get()) == 0) {
      const int count = CPU_COUNT_S(bytes, set.get());
      if (count <= 0) return std::nullopt;
      return static_cast<unsigned>(count);
    }
    if (errno != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}

// The mount table takes longer to read than the rest of a count together (tens of microseconds,
// more than a small batch's decodes), and where the v2 hierarchy is mounted is set up before a
// program starts: it is read once. The quota and the process's cgroup can change while the
// program runs, and are read on every count.
const std::optional<Cgroup2Mount>& processCgroup2Mount() {
  static const std::optional<Cgroup2Mount> mount = []() -> std::optional<Cgroup2Mount> {
    const std::optional<std::string> mounts = readWholeFile("/proc/self/mountinfo");
    return mounts ? parseCgroup2Mount(*mounts) : std::nullopt;
  }();
  return mount;
}

std::optional<unsigned> readProcessCpuQuota() {
  const std::optional<Cgroup2Mount>& mount = processCgroup2Mount();
  if (!mount) return std::nullopt;
  const std::optional<std::string> cgroups = readWholeFile("/proc/self/cgroup");
  if (!cgroups) return std::nullopt;
  const std::optional<std::string> path = parseCgroupV2Path(*cgroups);
  if (!path) return std::nullopt;
  return readCgroupCpuLimit(*mount, *path);
}
#endif

}  // namespace

std::optional<unsigned> parseCpuMaxLimit(std::string_view text) {
  std::string_view line = trimTrailingSpace(text);
  const std::optional<std::uint64_t> quota = parseWholeNumber(takeField(line));
  const std::optional<std::uint64_t> period = parseWholeNumber(takeField(line));
  if (!quota || !period || !line.empty() || *quota == 0 || *period == 0) return std::nullopt;
  const std::uint64_t cpus = *quota / *period + (*quota % *period != 0 ? 1 : 0);
  return static_cast<unsigned>(std::min<std::uint64_t>(cpus, std::numeric_limits<unsigned>::max()));
}

std::optional<std::string> parseCgroupV2Path(std::string_view text) {
  constexpr std::string_view kV2Prefix = "0::";
  while (!text.empty()) {
    const std::string_view line = takeLine(text);
    if (line.substr(0, kV2Prefix.size()) != kV2Prefix) continue;
    const std::string_view path = line.substr(kV2Prefix.size());
    if (path.empty() || path.front() != '/') return std::nullopt;
    return std::string(path);
  }
  return std::nullopt;
}

std::optional<Cgroup2Mount> parseCgroup2Mount(std::string_view text) {
  // A line is "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [TAGS...] - TYPE SOURCE OPTIONS";
  // the tags vary in number, so the type is found after the lone "-".
  constexpr std::string_view kTypeSeparator = " - ";
  while (!text.empty()) {
    std::string_view line = takeLine(text);
    const std::size_t separator = line.find(kTypeSeparator);
    if (separator == std::string_view::npos) continue;
    std::string_view typeFields = line.substr(separator + kTypeSeparator.size());
    if (takeField(typeFields) != "cgroup2") continue;
    for (int skipped = 0; skipped < 3; ++skipped) takeField(line);
    const std::string_view root = takeField(line);
    const std::string_view mountPoint = takeField(line);
    if (root.empty() || mountPoint.empty()) continue;
    return Cgroup2Mount{unescapeMountPath(root), unescapeMountPath(mountPoint)};
  }
  return std::nullopt;
}

std::optional<unsigned> readCgroupCpuLimit(const Cgroup2Mount& mount, std::string_view cgroupPath) {
  if (cgroupPath.empty() || cgroupPath.front() != '/' || !isWithinCgroup(cgroupPath, mount.root)) {
    return std::nullopt;
  }
  std::string_view below = cgroupPath.substr(mount.root == "/" ? 0 : mount.root.size());
  while (!below.empty() && below.back() == '/') below.remove_suffix(1);
  // A child's quota may be set higher than its parent's, and the parent's still holds: the walk
  // takes every level, from the process's cgroup up to the mount's root.
  std::optional<unsigned> smallest;
  for (;;) {
    const std::optional<std::string> text =
        readWholeFile(mount.mountPoint + std::string(below) + "/cpu.max");
    const std::optional<unsigned> limit = text ? parseCpuMaxLimit(*text) : std::nullopt;
    if (limit && (!smallest || *limit < *smallest)) smallest = limit;
    if (below.empty()) return smallest;
    below = below.substr(0, below.rfind('/'));
  }
}

unsigned usableCpuCount() {
#if defined(__linux__)
  unsigned cpus = countAffinityCpus().value_or(hardwareThreadCount());
  if (const std::optional<unsigned> quota = readProcessCpuQuota()) cpus = std::min(cpus, *quota);
  return std::max(cpus, 1u);
#else
  return hardwareThreadCount();
#endif
}

}  // namespace glimmerpane
