// The body shared by the reader fuzz targets. Each target's LLVMFuzzerTestOneInput hands its
// input to `decodeFuzzInput` with its reader.
#ifndef GLIMMERPANE_FUZZ_READER_FUZZER_H
#define GLIMMERPANE_FUZZ_READER_FUZZER_H

#include <cstddef>
#include <cstdint>

#include "image/image_readers.h"

namespace glimmerpane::fuzz {

// Writes `data` into the target's input file and decodes it with `reader`. Aborts, which the
// fuzzer reports as a finding, when the reader breaks its contract: a success without a whole
// image, a buffer handed over on failure, or a file descriptor left open. Sanitizers report the
// rest (reads and writes outside buffers, leaks, undefined behaviour).
int decodeFuzzInput(ImageReader reader, const std::uint8_t* data, std::size_t size);

}  // namespace glimmerpane::fuzz

#endif
