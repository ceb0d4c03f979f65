// SPDX-License-Identifier: MIT
// Links the installed texture library, and through it the image library and GL. It runs without
// a GL context: none of the calls below reaches the GL.
#include <glimmerpane/texture/texture_manager.h>

#include <cstdio>

int main() {
  bool right = getTextureSize(12345) == 0;
  // No reader for this ending: refused before any file is read or any GL call is made.
  right = right && loadTexture("picture.unknown", false) == 0 && textureRegistry.empty();
  releaseAllTextures();
  if (!right) std::fprintf(stderr, "texture consumer: unexpected result\n");
  return right ? 0 : 1;
}
