// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/decode/decoders.h"
#include "bench/decode/wuffs_api.h"

namespace glimmerpane::bench {
namespace {

bool wuffsReads(FileFormat format) {
  // Matches the modules enabled in wuffs_api.h, which include BMP and TGA but not PCX.
  return format != FileFormat::kPcx;
}

std::uint32_t ourPixelFormat(int components) {
  switch (components) {
    case 1:
      return WUFFS_BASE__PIXEL_FORMAT__Y;
    case 2:
      return WUFFS_BASE__PIXEL_FORMAT__YA_NONPREMUL;
    case 4:
      return WUFFS_BASE__PIXEL_FORMAT__RGBA_NONPREMUL;
    // Covers 3 components. Each format must take `components` bytes a pixel, or
    // wuffsDecodeToOurLayout rejects the result.
    default:
      return WUFFS_BASE__PIXEL_FORMAT__RGB;
  }
}

// Asks for the pixel format our reader delivers: grey (and alpha), red-green-blue, or with
// straight alpha.
class OurPixelFormat : public wuffs_aux::DecodeImageCallbacks {
 public:
  explicit OurPixelFormat(int components) : components_(components) {}

  wuffs_base__pixel_format SelectPixfmt(const wuffs_base__image_config&) override {
    // The file's own format is ignored, so any conversion to ours happens inside the decode call
    // and counts in its time.
    return wuffs_base__make_pixel_format(ourPixelFormat(components_));
  }

 private:
  int components_;
};

// Decodes as Wuffs' own examples do: a file input and the image API's one call.
wuffs_aux::DecodeImageResult decodeWithWuffs(const char* path, int components) {
  std::FILE* file = std::fopen(path, "rb");
  // Reported as a decoding error, so callers have only `error_message` to check.
  if (!file) return wuffs_aux::DecodeImageResult(std::string("cannot open the file"));
  OurPixelFormat callbacks(components);
  wuffs_aux::sync_io::FileInput input(file);
  wuffs_aux::DecodeImageResult result = wuffs_aux::DecodeImage(callbacks, input);
  // FileInput borrows the file without closing it, so it is closed here, after success and failure
  // alike. The result owns its pixels and does not need it.
  std::fclose(file);
  return result;
}

bool wuffsDecodeAndRelease(const char* path, int components) {
  // The temporary result is destroyed at the end of this statement, which puts the release inside
  // the timed call.
  return decodeWithWuffs(path, components).error_message.empty();
}

// Its rows start at the top, so they are reversed into ours.
bool wuffsDecodeToOurLayout(const char* path, int components, DecodedImage* image) {
  wuffs_aux::DecodeImageResult result = decodeWithWuffs(path, components);
  if (!result.error_message.empty()) return false;
  const wuffs_base__table_u8 plane = result.pixbuf.plane(0);
  image->width = static_cast<int>(result.pixbuf.pixcfg.width());
  image->height = static_cast<int>(result.pixbuf.pixcfg.height());
  image->components = components;
  const std::size_t rowBytes =
      static_cast<std::size_t>(image->width) * static_cast<std::size_t>(components);
  // The plane's width is in bytes: 64 pixels of 3 components must give 192.
  if (plane.width != rowBytes) return false;
  image->pixels.resize(rowBytes * plane.height);
  for (std::size_t y = 0; y < plane.height; ++y) {
    // Reads by stride, which may exceed the row's bytes, and writes tightly packed.
    std::memcpy(image->pixels.data() + (plane.height - 1 - y) * rowBytes,
                plane.ptr + y * plane.stride, rowBytes);
  }
  return true;
}

}  // namespace

Decoder wuffsDecoder() {
  return {"Wuffs",     WUFFS_VERSION_STRING,   "top row first",
          &wuffsReads, &wuffsDecodeAndRelease, &wuffsDecodeToOurLayout};
}

}  // namespace glimmerpane::bench
