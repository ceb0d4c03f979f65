// SPDX-License-Identifier: MIT
#include "image/kernel_choice.h"

#include <atomic>

namespace glimmerpane {
namespace {

std::atomic<bool> portableForced{false};

bool detectSsse3() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  return __builtin_cpu_supports("ssse3");
#else
  return false;
#endif
}

}  // namespace

bool processorHasSsse3() {
  static const bool hasSsse3 = detectSsse3();
  return hasSsse3;
}

bool simdKernelsActive() {
#if defined(__x86_64__)
  return !portableForced.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

void forcePortableKernels(bool force) {
  portableForced.store(force, std::memory_order_relaxed);
}

}  // namespace glimmerpane
