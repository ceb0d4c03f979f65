// SPDX-License-Identifier: MIT
// The body shared by the reader fuzz targets. Each target's LLVMFuzzerTestOneInput hands its
// input to `decodeFuzzInput` with its reader.
#ifndef GLIMMERPANE_FUZZ_READER_FUZZER_H
#define GLIMMERPANE_FUZZ_READER_FUZZER_H

#include <cstddef>
#include <cstdint>

namespace glimmerpane::fuzz {

// Writes `data` into the target's input file and decodes it with the reader of the format
// `formatSuffix` names ("tga", "bmp" or "pcx"), then decodes the same bytes in place with its
// memory reader, with every kernel set the processor runs, and once more through its decoding
// core in a delivered layout the input's length picks. Aborts, which the fuzzer reports as a
// finding, when a reader breaks its contract: a success without a whole image, a buffer handed
// over on failure, a file descriptor left open, file and memory input, or two kernel sets, giving
// different results, or a delivered layout other pixels than the default decode's, converted.
// Sanitizers report the rest (reads and writes outside buffers, the input's included, leaks,
// undefined behaviour).
int decodeFuzzInput(const char* formatSuffix, const std::uint8_t* data, std::size_t size);

}  // namespace glimmerpane::fuzz

#endif
