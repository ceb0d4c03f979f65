// SPDX-License-Identifier: MIT
// Which pixel kernels the readers and the block encoder use. On x86-64 the SIMD kernels are chosen
// at run time from what the processor offers (SSE2 always, SSSE3, SSE4.1 and AVX2 when present),
// so that a plain -O2 build of these sources, with no target flags, gets them; every other
// platform uses the portable kernels. Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_KERNEL_CHOICE_H
#define GLIMMERPANE_IMAGE_KERNEL_CHOICE_H

namespace glimmerpane {

// The kernel sets, each allowed to use the instructions of those before it as well.
enum class KernelSet { kPortable, kSse2, kSsse3, kSse41, kAvx2 };

// The best set this processor runs: kPortable off x86-64.
KernelSet processorKernelSet();

// The best set the readers and the block encoder may use: the processor runs it and no limit
// below it is set.
KernelSet usableKernelSet();

// Makes the readers and the encoder use no kernels above `highest` from the next picture on (kAvx2
// lifts the limit), so that tests and fuzzers can check that every set gives the same results.
// Safe from any thread; a call already running finishes with the kernels it started with.
void limitKernels(KernelSet highest);

}  // namespace glimmerpane

#endif
