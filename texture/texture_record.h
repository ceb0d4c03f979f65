// SPDX-License-Identifier: MIT
// The registry-miss step every loading call shares: decoded pixels in, a recorded texture out.
// Internal to the texture library; not installed.
#ifndef GLIMMERPANE_TEXTURE_TEXTURE_RECORD_H
#define GLIMMERPANE_TEXTURE_TEXTURE_RECORD_H

#include <string>

#include "texture/texture_manager.h"

// Makes the texture of `name` from its decoded pixels, as the loading calls do for a name the
// registry does not hold (texture 0 for a component count without a texture format), records it
// with a refCount of 1 and returns its entry. `name` must not be in the registry yet. Needs a
// current GL context when the component count has a texture format.
TextureInfo& recordNewTexture(const std::string& name, const unsigned char* pixels, int width,
                              int height, int components, bool compress);

#endif
