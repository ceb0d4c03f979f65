// SPDX-License-Identifier: MIT
#include "bench/batch/upload_layouts.h"

#include <GL/gl.h>

#include <cstdlib>
#include <vector>

#include "image/image_readers.h"
#include "texture/texture_manager.h"

namespace glimmerpane::bench {
namespace {

struct RgbPicture {
  std::vector<unsigned char> rgb;
  std::vector<unsigned char> rgba;
  int width = 0;
  int height = 0;
};

RgbPicture firstRgbPicture(const std::vector<const char*>& names) {
  RgbPicture picture;
  for (const char* name : names) {
    unsigned char* pixels = nullptr;
    int components = 0;
    const ImageReader reader = chooseImageReader(name);
    if (!reader || !reader(name, &pixels, &picture.width, &picture.height, &components)) continue;
    if (components == 3) {
      const std::size_t count =
          static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
      picture.rgb.assign(pixels, pixels + count * 3);
      picture.rgba.resize(count * 4);
      for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < 3; ++k) picture.rgba[4 * i + k] = picture.rgb[3 * i + k];
        picture.rgba[4 * i + 3] = 255;
      }
    }
    std::free(pixels);
    if (components == 3) return picture;
  }
  return {};
}

}  // namespace

std::vector<NamedTime> measureUploadLayouts(const std::vector<const char*>& names, int rounds) {
  const RgbPicture picture = firstRgbPicture(names);
  if (picture.rgb.empty()) return {};
  GLuint id = 0;
  const auto upload = [&picture, &id](GLint internalFormat, GLenum format,
                                      const std::vector<unsigned char>& pixels) {
    return [&picture, &id, internalFormat, format, &pixels] {
      glGenTextures(1, &id);
      glBindTexture(GL_TEXTURE_2D, id);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, picture.width, picture.height, 0, format,
                   GL_UNSIGNED_BYTE, pixels.data());
    };
  };
  std::vector<NamedTime> rows = {
      {"upload layout, RGB bytes into RGB", {}, upload(GL_RGB, GL_RGB, picture.rgb)},
      {"upload layout, RGBA bytes into RGB", {}, upload(GL_RGB, GL_RGBA, picture.rgba)},
      {"upload layout, RGBA bytes into RGBA", {}, upload(GL_RGBA, GL_RGBA, picture.rgba)},
  };
  std::vector<std::function<void()>> works;
  for (const NamedTime& row : rows) works.push_back(row.work);
  const std::vector<Timed> timed = bestOfEach(rounds, works, [&id] {
    if (id != 0) glDeleteTextures(1, &id);
    id = 0;
  });
  if (id != 0) glDeleteTextures(1, &id);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].value = timed[i];
  return rows;
}

std::vector<NamedTime> measureOptionsPath(const std::vector<const char*>& names, int rounds) {
  std::vector<GLuint> ids(names.size());
  std::vector<NamedTime> rows = {
      {"loadTextures, uncompressed, in turns",
       {},
       [&] { loadTextures(names.data(), names.size(), false, ids.data()); }},
      {"loadTextures with options, uncompressed, in turns",
       {},
       [&] { loadTextures(names.data(), names.size(), TextureOptions{}, ids.data()); }},
  };
  const std::vector<Timed> timed =
      bestOfEach(rounds, {rows[0].work, rows[1].work}, &releaseAllTextures);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].value = timed[i];
  return rows;
}

}  // namespace glimmerpane::bench
