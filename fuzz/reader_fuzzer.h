// SPDX-License-Identifier: MIT
// The body shared by the reader fuzz targets. Each target's LLVMFuzzerTestOneInput hands its
// input to `decodeFuzzInput` with its reader.
#ifndef GLIMMERPANE_FUZZ_READER_FUZZER_H
#define GLIMMERPANE_FUZZ_READER_FUZZER_H

#include <cstddef>
#include <cstdint>

#include "image/image_readers.h"

namespace glimmerpane::fuzz {

// Writes `data` into the target's input file and decodes it with `reader`, then decodes the
// same bytes in place with `memoryReader`, with every kernel set the processor runs.
// Aborts, which the fuzzer reports as a finding, when a reader breaks its contract: a success
// without a whole image, a buffer handed over on failure, a file descriptor left open, or file
// and memory input, or the two kernel sets, giving different results. Sanitizers report the
// rest (reads and writes outside buffers, the input's included, leaks, undefined behaviour).
int decodeFuzzInput(ImageReader reader, MemoryImageReader memoryReader, const std::uint8_t* data,
                    std::size_t size);

}  // namespace glimmerpane::fuzz

#endif
