// SPDX-License-Identifier: MIT
// The choice of a format by what a file holds rather than by its name: a few bytes of its start
// and of its end, strict signatures first and TGA, whose header has none, last. Internal to the
// image library; not installed.
#ifndef GLIMMERPANE_IMAGE_CONTENT_CHOICE_H
#define GLIMMERPANE_IMAGE_CONTENT_CHOICE_H

#include <cstddef>

#include "image/image_readers.h"

namespace glimmerpane {

// The bytes of the start the choice looks at: up to the PCX plane count at offset 65.
constexpr std::size_t kContentHeadBytes = 66;
// The TGA footer's signature, "TRUEVISION-XFILE." and its terminating zero, ends the file.
constexpr std::size_t kTgaSignatureBytes = 18;
// The whole footer: two 4-byte offsets before the signature.
constexpr std::size_t kTgaFooterBytes = 26;

// The format that claims the input, given its first `headBytes` bytes (up to kContentHeadBytes;
// fewer for a shorter input) and its last `tailBytes` (kTgaSignatureBytes, or 0 when the input is
// shorter than a footer); ImageFormat::kNone when none does.
ImageFormat chooseFormatByContent(const unsigned char* head, std::size_t headBytes,
                                  const unsigned char* tail, std::size_t tailBytes);

}  // namespace glimmerpane

#endif
