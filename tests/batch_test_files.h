// SPDX-License-Identifier: MIT
// The list the batch loaders are checked with: every sample file of every reader, files the
// readers refuse or cannot open, a null name, a name with no reader, and a repeat of each kind.
#ifndef GLIMMERPANE_TESTS_BATCH_TEST_FILES_H
#define GLIMMERPANE_TESTS_BATCH_TEST_FILES_H

#include <string>
#include <vector>

#include "tests/reader_test_support.h"

namespace glimmerpane::test {

struct BatchList {
  std::vector<std::string> paths;  // empty for a null slot
  std::vector<const char*> names;  // the list as passed: into `paths`, or null

  std::size_t size() const { return names.size(); }
};

// Writes the files into `dir` and returns the list naming them; `moreRefusals` more files the
// reader refuses, each under a name of its own that its message names, so that many workers
// report at once. No two files of the list give the same message line.
BatchList writeBatchList(const TempDir& dir, std::size_t moreRefusals = 0);

// The lines of `text`, sorted: lines of different files may come in any order.
std::vector<std::string> sortedLines(const std::string& text);

}  // namespace glimmerpane::test

#endif
