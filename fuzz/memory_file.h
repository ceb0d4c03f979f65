// SPDX-License-Identifier: MIT
// The file through which a fuzz target hands its input to code that takes a path.
#ifndef GLIMMERPANE_FUZZ_MEMORY_FILE_H
#define GLIMMERPANE_FUZZ_MEMORY_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace glimmerpane::fuzz {

// Prints `problem` on standard error and aborts, which the fuzzer reports as a finding.
[[noreturn]] void abortWith(const char* problem);

// One in-memory file, made once and rewritten in place for every input: two system calls, and
// nothing on disk. Its path (/proc/self/fd/N) opens it afresh like any file.
class MemoryFile {
 public:
  MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  const char* path() const { return path_.c_str(); }
  void rewrite(const std::uint8_t* data, std::size_t size) const;

  // The number the next opened descriptor gets: the lowest free one. A descriptor left open
  // takes that number, so the next probe after it gives a higher one.
  int probeLowestFreeDescriptor() const;

 private:
  int descriptor_;
  std::string path_;
};

}  // namespace glimmerpane::fuzz

#endif
