// SPDX-License-Identifier: MIT
#include "tests/stb_image_oracle.h"

#if defined(GLIMMERPANE_HAVE_STB_IMAGE)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include <stb_image.h>
#endif

namespace glimmerpane::test {

#if defined(GLIMMERPANE_HAVE_STB_IMAGE)
// Decodes a file held in memory with stb_image and copies the outcome into a value that owns its
// pixels, or, built without that library, answers each file with a refusal.
bool stbImageAvailable() {
  return true;
}

StbImageDecode decodeWithStbImage(const Bytes& file) {
  StbImageDecode decoded;
  // The final 0 asks for no conversion, so `components` is also the count of bytes per pixel
  // delivered.
  unsigned char* pixels =
      stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &decoded.width,
                            &decoded.height, &decoded.components, 0);
  if (!pixels) {
    decoded.refusal = stbi_failure_reason();
    return decoded;
  }
  decoded.read = true;
  // Widened before multiplying, so the product is not computed in int.
  const auto bytes = static_cast<std::size_t>(decoded.width) *
                     static_cast<std::size_t>(decoded.height) *
                     static_cast<std::size_t>(decoded.components);
  decoded.pixels.assign(pixels, pixels + bytes);
  // The pixels are stb_image's allocation, released only once copied.
  stbi_image_free(pixels);
  return decoded;
}
#else
bool stbImageAvailable() {
  return false;
}

StbImageDecode decodeWithStbImage(const Bytes&) {
  StbImageDecode decoded;
  decoded.refusal = "stb_image is not available";
  return decoded;
}
#endif

}  // namespace glimmerpane::test
