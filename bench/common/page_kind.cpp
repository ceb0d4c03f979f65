// SPDX-License-Identifier: MIT
#include "bench/common/page_kind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace glimmerpane::bench {
namespace {

// Reads a file line by line through one fixed buffer; a line longer than the buffer is cut.
class LineReader {
 public:
  explicit LineReader(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {}
  ~LineReader() {
    if (fd_ >= 0) close(fd_);
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, without its newline and NUL-terminated, or nullptr at the end.
  const char* next() {
    for (;;) {
      if (char* newline = static_cast<char*>(std::memchr(buffer_ + begin_, '\n', end_ - begin_))) {
        *newline = '\0';
        const char* line = buffer_ + begin_;
        begin_ = static_cast<std::size_t>(newline - buffer_) + 1;
        return line;
      }
      if (!refill()) return nullptr;
    }
  }

 private:
  bool refill() {
    if (fd_ < 0) return false;
    const std::size_t kept = end_ - begin_;
    std::memmove(buffer_, buffer_ + begin_, kept);
    begin_ = 0;
    end_ = kept == sizeof buffer_ ? 0 : kept;  // a line longer than the buffer is dropped
    const ssize_t got = read(fd_, buffer_ + end_, sizeof buffer_ - end_);
    if (got <= 0) return false;
    end_ += static_cast<std::size_t>(got);
    return true;
  }

  int fd_;
  char buffer_[1 << 14];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// Mapping lines start with the range in lower-case hex; the lines about a mapping start with a
// capitalised name.
bool readRange(const char* line, unsigned long* start, unsigned long* end) {
  char* dash = nullptr;
  *start = std::strtoul(line, &dash, 16);
  if (dash == line || *dash != '-') return false;
  *end = std::strtoul(dash + 1, nullptr, 16);
  return true;
}

std::uint64_t fieldKiB(const char* line, const char* name) {
  const std::size_t length = std::strlen(name);
  if (std::strncmp(line, name, length) != 0) return 0;
  return std::strtoull(line + length, nullptr, 10);
}

}  // namespace

PageKind pagesHolding(const void* address) {
  const auto target = reinterpret_cast<unsigned long>(address);
  LineReader smaps("/proc/self/smaps");
  PageKind pages;
  bool inside = false;
  while (const char* line = smaps.next()) {
    unsigned long start = 0, end = 0;
    if (readRange(line, &start, &end)) {
      if (inside) break;  // the mapping's lines are over
      inside = target >= start && target < end;
    } else if (inside) {
      if (const std::uint64_t size = fieldKiB(line, "Size:")) pages.mappingKiB = size;
      if (const std::uint64_t huge = fieldKiB(line, "AnonHugePages:")) pages.hugeKiB = huge;
    }
  }
  return pages;
}

std::string describePages(const PageKind& pages) {
  if (pages.mappingKiB == 0) return "";
  if (pages.hugeKiB == 0) return "4K";
  // Up to one huge page short of the whole mapping counts as whole: a mapping's ends are
  // seldom aligned to a huge page.
  if (pages.hugeKiB + 2048 >= pages.mappingKiB) return "huge";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%% huge",
                100.0 * static_cast<double>(pages.hugeKiB) / static_cast<double>(pages.mappingKiB));
  return text;
}

}  // namespace glimmerpane::bench
