// SPDX-License-Identifier: MIT
// Compiled once per way a program may include GL around the texture header: a loader's header
// (GLEW, epoxy) before or after it, or <GL/gl.h> alone before or after it. GLEW and epoxy stop
// with an error when <GL/gl.h> came first, so the texture header must not bring it in; and the
// types it declares must agree with every GL header's. GLIMMERPANE_GL_HEADER picks the header (1
// GLEW, 2 epoxy, 3 <GL/gl.h>), GLIMMERPANE_GL_FIRST puts it first.
#if GLIMMERPANE_GL_HEADER == 1
#define GLIMMERPANE_INCLUDE_GL <GL/glew.h>
#elif GLIMMERPANE_GL_HEADER == 2
#define GLIMMERPANE_INCLUDE_GL <epoxy/gl.h>
#else
#define GLIMMERPANE_INCLUDE_GL <GL/gl.h>
#endif

#ifdef GLIMMERPANE_GL_FIRST
#include GLIMMERPANE_INCLUDE_GL
#include <glimmerpane/texture/texture_manager.h>
#else
#include <glimmerpane/texture/texture_manager.h>
#include GLIMMERPANE_INCLUDE_GL
#endif

#include <type_traits>

static_assert(std::is_same_v<decltype(TextureInfo::id), GLuint>);
static_assert(std::is_same_v<decltype(TextureInfo::internalFormat), GLenum>);

// GL calls from the chosen header and the library's next to each other, as a program makes them.
GLuint loadAndBind(const char* name) {
  const GLuint id = loadTexture(name, TextureOptions{});
  glBindTexture(GL_TEXTURE_2D, id);
  return id;
}
