// SPDX-License-Identifier: MIT
#include "bench/batch/batch_files.h"

#include <cstdint>
#include <iterator>
#include <vector>

#include "bench/common/photo_picture.h"
#include "tests/writers/test_file_writers.h"

namespace glimmerpane::bench {
namespace {

using glimmerpane::test::Bytes;

// The picture's colours per pixel, top row first: red, green, blue and alpha, with the alpha
// the picture gives its colours or, for the kinds without it, 255 throughout.
struct Photo {
  int width = 0;
  int height = 0;
  bool alpha = false;
  std::vector<unsigned char> rgba;
};

// Expands the palette indices into four bytes per pixel, looking each one up in the picture's
// colour table. Row order is kept, so the result has the top row first like its source.
Photo photoOf(const Picture& picture, bool alpha) {
  Photo photo;
  photo.width = picture.width;
  photo.height = picture.height;
  photo.alpha = alpha;
  photo.rgba.reserve(picture.indices.size() * 4);
  for (const unsigned char index : picture.indices) {
    const unsigned char* colour = picture.colour(index);
    // Without alpha the fourth byte is still written, so a pixel takes 4 bytes in rgba for every
    // kind and the encoders can share the same offsets.
    const unsigned char opacity = alpha ? colour[3] : static_cast<unsigned char>(255);
    photo.rgba.insert(photo.rgba.end(), {colour[0], colour[1], colour[2], opacity});
  }
  return photo;
}

// The stored pixels, bottom row first, channels in blue-green-red(-alpha) order.
Bytes storedBgr(const Photo& photo, std::size_t pixelBytes) {
  Bytes out;
  out.reserve(static_cast<std::size_t>(photo.width) * pixelBytes *
              static_cast<std::size_t>(photo.height));
  // Counts down from the last row because photo.rgba starts at the top: with a height of 3 the
  // rows go out as 2, 1, 0.
  for (int y = photo.height - 1; y >= 0; --y) {
    const unsigned char* row =
        photo.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(photo.width) * 4;
    for (int x = 0; x < photo.width; ++x) {
      const unsigned char* p = row + static_cast<std::size_t>(x) * 4;
      // A pixel of red 10, green 20, blue 30 and alpha 40 becomes 30, 20, 10, followed by 40 only
      // when pixelBytes is 4.
      out.insert(out.end(), {p[2], p[1], p[0]});
      if (pixelBytes == 4) out.push_back(p[3]);
    }
  }
  return out;
}

Bytes encodeTga(const Photo& photo) {
  const std::size_t pixelBytes = photo.alpha ? 4 : 3;
  glimmerpane::test::TgaImage image;
  // Type 10 is run-length coded true colour. The pixels are handed over uncoded.
  image.header.imageType = 10;
  image.header.width = static_cast<std::uint16_t>(photo.width);
  image.header.height = static_cast<std::uint16_t>(photo.height);
  image.header.pixelDepth = static_cast<std::uint8_t>(pixelBytes * 8);
  // The origin bits stay clear, which in TGA means a lower left origin and so matches the
  // bottom-up order of storedBgr.
  image.header.descriptor = photo.alpha ? 8 : 0;  // alpha bits per pixel
  image.pixels = storedBgr(photo, pixelBytes);
  return glimmerpane::test::encodeTga(image);
}

Bytes encodeBmp(const Photo& photo) {
  const std::size_t pixelBytes = photo.alpha ? 4 : 3;
  glimmerpane::test::BmpImage image;
  image.width = photo.width;
  image.height = photo.height;
  image.bitsPerPixel = static_cast<std::uint16_t>(pixelBytes * 8);
  image.rows = storedBgr(photo, pixelBytes);
  return glimmerpane::test::encodeBmp(image);
}

// Plane lines padded to an even length, each channel a plane.
Bytes encodePcx(const Photo& photo) {
  const std::size_t planes = photo.alpha ? 4 : 3;
  const auto width = static_cast<std::size_t>(photo.width);
  // Adding 1 and clearing the lowest bit rounds up to even: 5 becomes 6, while 6 stays 6.
  const std::size_t bytesPerLine = (width + 1) & ~std::size_t{1};
  glimmerpane::test::PcxImage image;
  // PCX stores the last coordinate rather than the size, so a width of 1024 gives 1023. Both
  // dimensions must be at least 1, or the subtraction wraps to 65535.
  image.header.xMax = static_cast<std::uint16_t>(photo.width - 1);
  image.header.yMax = static_cast<std::uint16_t>(photo.height - 1);
  image.header.planes = static_cast<std::uint8_t>(planes);
  image.header.bytesPerLine = static_cast<std::uint16_t>(bytesPerLine);
  for (std::size_t y = 0; y < static_cast<std::size_t>(photo.height); ++y) {
    const unsigned char* row = photo.rgba.data() + y * width * 4;
    for (std::size_t plane = 0; plane < planes; ++plane) {
      for (std::size_t x = 0; x < bytesPerLine; ++x) {
        // Each row gives all its red bytes, then green, blue and, with four planes, alpha. Rows
        // run from the top here, so storedBgr is not used. The padding byte of an odd width is 0.
        image.planeLines.push_back(x < width ? row[x * 4 + plane] : 0);
      }
    }
  }
  return glimmerpane::test::encodePcx(image);
}

struct FileKind {
  const char* ending;
  bool alpha;
  Bytes (*encode)(const Photo&);
};

// The flag in each entry picks the Photo, and the encoder takes its pixel layout from that Photo's
// own alpha, so the flag has to agree with the depth named in the ending.
constexpr FileKind kKinds[] = {
    {"rle24.tga", false, &encodeTga}, {"rle32.tga", true, &encodeTga},
    {"rgb24.bmp", false, &encodeBmp}, {"rgba32.bmp", true, &encodeBmp},
    {"rgb3.pcx", false, &encodePcx},  {"rgba4.pcx", true, &encodePcx},
};

}  // namespace

std::vector<std::string> writeBatchFiles(const std::string& dir, std::size_t count, int size) {
  const Picture picture = makePhotoPicture(size, size);
  const Photo withoutAlpha = photoOf(picture, false);
  const Photo withAlpha = photoOf(picture, true);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < count; ++i) {
    // The kinds repeat after six files, so file 7 is of kind 1 and is named photo-7-rle32.tga. The
    // number keeps the names apart when a kind comes round again.
    const FileKind& kind = kKinds[i % std::size(kKinds)];
    const Photo& photo = kind.alpha ? withAlpha : withoutAlpha;
    std::string path = dir + "/photo-" + std::to_string(i) + "-" + kind.ending;
    // Stops at the first failure, leaving the files already written in place. A count of 0 also
    // gives an empty list.
    if (!glimmerpane::test::writeBytesToFile(kind.encode(photo), path)) return {};
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace glimmerpane::bench
