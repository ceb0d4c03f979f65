// SPDX-License-Identifier: MIT
// libFuzzer target for the PCX reader.
#include "fuzz/reader_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return glimmerpane::fuzz::decodeFuzzInput("pcx", data, size);
}
