// SPDX-License-Identifier: MIT
#include "bench/batch/upload_layouts.h"

#include <GL/gl.h>

#include <cstdlib>
#include <vector>

#include "image/image_readers.h"
#include "texture/texture_manager.h"

namespace glimmerpane::bench {
namespace {

// Pixels are packed without row padding, so the vector holds width * height * components bytes.
struct DecodedFile {
  std::vector<unsigned char> pixels;
  int width = 0;
  int height = 0;
  int components = 0;
};

// The file as the reader its name chooses delivers it; false when there is none or it refuses.
bool decodeByName(const char* name, DecodedFile* file) {
  unsigned char* pixels = nullptr;
  const ImageReader reader = chooseImageReader(name);
  if (!reader || !reader(name, &pixels, &file->width, &file->height, &file->components)) {
    return false;
  }
  // The sizes are widened before multiplying, so the product is not computed in int. The copy lets
  // the reader's buffer go back to free at once, and the vector owns the pixels from here on.
  file->pixels.assign(pixels, pixels + static_cast<std::size_t>(file->width) *
                                           static_cast<std::size_t>(file->height) *
                                           static_cast<std::size_t>(file->components));
  std::free(pixels);
  return true;
}

// The 3-component pixels as 4-byte ones, alpha 255, and the others as they are.
DecodedFile widenedFile(const DecodedFile& file) {
  if (file.components != 3) return file;
  DecodedFile wide = file;
  const std::size_t count = file.pixels.size() / 3;
  // Filling with 255 first sets every alpha byte, so the loop writes only colour: pixel 2 moves
  // from bytes 6 to 8 to bytes 8 to 10, and byte 11 stays 255.
  wide.pixels.assign(count * 4, 255);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t k = 0; k < 3; ++k) wide.pixels[4 * i + k] = file.pixels[3 * i + k];
  }
  wide.components = 4;
  return wide;
}

// One picture in both layouts, with the same size; an empty rgb means that no RGB file was found.
struct RgbPicture {
  std::vector<unsigned char> rgb;
  std::vector<unsigned char> rgba;
  int width = 0;
  int height = 0;
};

// Files that cannot be decoded or have another component count are passed over, and the search
// stops at the first match.
RgbPicture firstRgbPicture(const std::vector<const char*>& names) {
  for (const char* name : names) {
    DecodedFile file;
    if (!decodeByName(name, &file) || file.components != 3) continue;
    return {file.pixels, widenedFile(file).pixels, file.width, file.height};
  }
  return {};
}

// `files` are `stored` as they are or widened: a file of 3 components stored keeps an RGB
// texture either way.
void uploadEach(const std::vector<DecodedFile>& files, const std::vector<DecodedFile>& stored,
                std::vector<GLuint>* ids) {
  // Rows are packed, while GL's default alignment of 4 would expect padding: a 5-pixel RGB row has
  // 15 bytes and would be stepped over as 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (std::size_t i = 0; i < files.size(); ++i) {
    glGenTextures(1, &(*ids)[i]);
    glBindTexture(GL_TEXTURE_2D, (*ids)[i]);
    // The internal format follows the stored file and the pixel format the bytes handed over, so a
    // widened RGB file goes up as GL_RGBA into a GL_RGB texture.
    const GLint internalFormat = stored[i].components == 3 ? GL_RGB : GL_RGBA;
    const GLenum format = files[i].components == 3 ? GL_RGB : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, files[i].width, files[i].height, 0, format,
                 GL_UNSIGNED_BYTE, files[i].pixels.data());
  }
}

}  // namespace

// Decoding and widening happen before the timed work, so the rows hold upload time only. Both
// lists are filled together, so index i means the same file in each.
std::vector<NamedTime> measureUploadsAlone(const std::vector<const char*>& names, int rounds) {
  std::vector<DecodedFile> stored, widened;
  for (const char* name : names) {
    DecodedFile file;
    if (!decodeByName(name, &file) || (file.components != 3 && file.components != 4)) continue;
    // The widened copy has to be made first, because the move below empties file.
    widened.push_back(widenedFile(file));
    stored.push_back(std::move(file));
  }
  std::vector<GLuint> ids(stored.size());
  std::vector<NamedTime> rows = {
      {"uploads alone, RGB as 3-byte pixels", {}, [&] { uploadEach(stored, stored, &ids); }},
      {"uploads alone, RGB as 4-byte pixels", {}, [&] { uploadEach(widened, stored, &ids); }},
  };
  // Zeroing the ids keeps a repeated call from deleting names GL may have handed out again;
  // glDeleteTextures ignores zeros. glFinish completes the deletion here, so that its cost does
  // not fall into the next upload.
  const auto release = [&ids] {
    glDeleteTextures(static_cast<GLsizei>(ids.size()), ids.data());
    glFinish();
    for (GLuint& id : ids) id = 0;
  };
  const std::vector<Timed> timed = bestOfEach(rounds, {rows[0].work, rows[1].work}, release);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].value = timed[i];
  return rows;
}

std::vector<NamedTime> measureUploadLayouts(const std::vector<const char*>& names, int rounds) {
  const RgbPicture picture = firstRgbPicture(names);
  if (picture.rgb.empty()) return {};
  GLuint id = 0;
  // Builds one timed upload per layout. The formats are captured by value because they end with
  // this call, while pixels refers to a vector inside picture, which outlives the returned
  // function.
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
  // All three layouts share one id, so the texture of the previous upload has to be deleted before
  // glGenTextures overwrites its name.
  const std::vector<Timed> timed = bestOfEach(rounds, works, [&id] {
    if (id != 0) glDeleteTextures(1, &id);
    id = 0;
  });
  // Deletes a texture that is still held after the last round; id is 0 when the reset has already
  // done so.
  if (id != 0) glDeleteTextures(1, &id);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].value = timed[i];
  return rows;
}

// The two calls differ only in their third argument, a bool or a TextureOptions, which selects the
// overload. Both write into the same ids, and releaseAllTextures is the reset between runs.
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
  // The times come back in the order the works were passed, so index i matches its row.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].value = timed[i];
  return rows;
}

}  // namespace glimmerpane::bench
