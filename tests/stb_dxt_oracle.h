// SPDX-License-Identifier: MIT
// stb_dxt (Debian's libstb-dev) as an oracle of the block encoder's quality, when its header was
// found as the tests were configured.
#ifndef GLIMMERPANE_TESTS_STB_DXT_ORACLE_H
#define GLIMMERPANE_TESTS_STB_DXT_ORACLE_H

namespace glimmerpane::test {

bool stbDxtAvailable();

// Encodes a picture as compressBlocks does (the same block order and edge padding) with stb_dxt
// in its normal mode, or its high-quality mode; does nothing where it is not available.
void compressWithStbDxt(const unsigned char* pixels, int width, int height, int components,
                        unsigned char* blocks, bool highQuality = false);

}  // namespace glimmerpane::test

#endif
