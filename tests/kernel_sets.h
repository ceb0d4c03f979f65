// SPDX-License-Identifier: MIT
// Every kernel set the readers and the block encoder choose from, for tests that check each gives
// the same results.
#ifndef GLIMMERPANE_TESTS_KERNEL_SETS_H
#define GLIMMERPANE_TESTS_KERNEL_SETS_H

#include <gtest/gtest.h>

#include <array>

#include "image/kernel_choice.h"

namespace glimmerpane::test {

constexpr std::array<KernelSet, 5> kEveryKernelSet = {
    KernelSet::kAvx2, KernelSet::kSse41, KernelSet::kSsse3, KernelSet::kSse2, KernelSet::kPortable};

inline const char* kernelSetName(KernelSet set) {
  switch (set) {
    case KernelSet::kAvx2:
      return "Avx2";
    case KernelSet::kSse41:
      return "Sse41";
    case KernelSet::kSsse3:
      return "Ssse3";
    case KernelSet::kSse2:
      return "Sse2";
    case KernelSet::kPortable:
      break;
  }
  return "Portable";
}

// Holds the readers and the encoder to `set` for one test, which is skipped where the processor
// lacks the set.
inline void useOnlyKernelsUpTo(KernelSet set) {
  if (set > processorKernelSet()) GTEST_SKIP() << "this processor lacks the kernel set";
  limitKernels(set);
}

inline void useEveryKernelSetAgain() {
  limitKernels(KernelSet::kAvx2);
}

}  // namespace glimmerpane::test

#endif
