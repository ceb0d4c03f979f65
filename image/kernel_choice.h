// SPDX-License-Identifier: MIT
// Which pixel kernels the readers use. On x86-64 the SIMD kernels are chosen at run time from
// what the processor offers (SSE2 always, SSSE3 when present), so that a plain -O2 build of these
// sources, with no target flags, gets them; every other platform uses the portable kernels.
// Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_KERNEL_CHOICE_H
#define GLIMMERPANE_IMAGE_KERNEL_CHOICE_H

namespace glimmerpane {

// True when the readers use the SIMD kernels: the processor has them and the portable ones are
// not forced.
bool simdKernelsActive();

// Whether this processor has SSSE3, which the byte-shuffling kernels need.
bool processorHasSsse3();

// Makes the readers use the portable kernels from the next call on (or, with false, the best the
// processor runs again), so that tests and fuzzers can check that both give the same pixels.
// Safe from any thread; a decode already running may finish with the kernels it started with.
void forcePortableKernels(bool force);

}  // namespace glimmerpane

#endif
