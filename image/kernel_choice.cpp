// SPDX-License-Identifier: MIT
#include "image/kernel_choice.h"

#include <algorithm>
#include <atomic>

namespace glimmerpane {
namespace {

std::atomic<KernelSet> highestAllowed{KernelSet::kAvx2};

KernelSet detectKernelSet() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // The compiler's check for AVX2 also asks whether the system saves the wide registers.
  if (__builtin_cpu_supports("avx2")) return KernelSet::kAvx2;
  if (__builtin_cpu_supports("sse4.1")) return KernelSet::kSse41;
  if (__builtin_cpu_supports("ssse3")) return KernelSet::kSsse3;
  return KernelSet::kSse2;
#elif defined(__x86_64__)
  return KernelSet::kSse2;
#else
  return KernelSet::kPortable;
#endif
}

}  // namespace

KernelSet processorKernelSet() {
  static const KernelSet best = detectKernelSet();
  return best;
}

KernelSet usableKernelSet() {
  return std::min(processorKernelSet(), highestAllowed.load(std::memory_order_relaxed));
}

void limitKernels(KernelSet highest) {
  highestAllowed.store(highest, std::memory_order_relaxed);
}

}  // namespace glimmerpane
