// SPDX-License-Identifier: MIT
// libFuzzer target for the BMP reader.
#include "fuzz/reader_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return glimmerpane::fuzz::decodeFuzzInput("bmp", data, size);
}
