// SPDX-License-Identifier: MIT
#include "bench/batch/batch_files.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/common/photo_picture.h"
#include "tests/sample_files.h"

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

Photo photoOf(const Picture& picture, bool alpha) {
  Photo photo;
  photo.width = picture.width;
  photo.height = picture.height;
  photo.alpha = alpha;
  photo.rgba.reserve(picture.indices.size() * 4);
  for (const unsigned char index : picture.indices) {
    const unsigned char* colour = picture.colour(index);
    const unsigned char opacity = alpha ? colour[3] : static_cast<unsigned char>(255);
    photo.rgba.insert(photo.rgba.end(), {colour[0], colour[1], colour[2], opacity});
  }
  return photo;
}

// The stored pixels, rows in `bottomFirst` order, channels in blue-green-red(-alpha) order.
Bytes storedBgr(const Photo& photo, std::size_t pixelBytes, bool bottomFirst,
                std::size_t rowPadding) {
  Bytes out;
  out.reserve((static_cast<std::size_t>(photo.width) * pixelBytes + rowPadding) *
              static_cast<std::size_t>(photo.height));
  for (int k = 0; k < photo.height; ++k) {
    const int y = bottomFirst ? photo.height - 1 - k : k;
    const unsigned char* row =
        photo.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(photo.width) * 4;
    for (int x = 0; x < photo.width; ++x) {
      const unsigned char* p = row + static_cast<std::size_t>(x) * 4;
      out.insert(out.end(), {p[2], p[1], p[0]});
      if (pixelBytes == 4) out.push_back(p[3]);
    }
    out.insert(out.end(), rowPadding, 0);
  }
  return out;
}

Bytes encodeTga(const Photo& photo) {
  const std::size_t pixelBytes = photo.alpha ? 4 : 3;
  glimmerpane::test::TgaHeaderFields header;
  header.imageType = 10;
  header.width = static_cast<std::uint16_t>(photo.width);
  header.height = static_cast<std::uint16_t>(photo.height);
  header.pixelDepth = static_cast<std::uint8_t>(pixelBytes * 8);
  header.descriptor = photo.alpha ? 8 : 0;  // alpha bits per pixel
  Bytes file = glimmerpane::test::encodeTgaHeader(header);
  const Bytes packets =
      glimmerpane::test::encodeTgaPackets(storedBgr(photo, pixelBytes, true, 0), pixelBytes);
  file.insert(file.end(), packets.begin(), packets.end());
  return file;
}

Bytes encodeBmp(const Photo& photo) {
  const std::size_t pixelBytes = photo.alpha ? 4 : 3;
  const std::size_t rowBytes = static_cast<std::size_t>(photo.width) * pixelBytes;
  const Bytes rows = storedBgr(photo, pixelBytes, true, (4 - rowBytes % 4) % 4);
  glimmerpane::test::BmpHeaderFields header;
  header.fileSize = static_cast<std::uint32_t>(54 + rows.size());
  header.width = photo.width;
  header.height = photo.height;
  header.bitsPerPixel = static_cast<std::uint16_t>(pixelBytes * 8);
  header.imageSize = static_cast<std::uint32_t>(rows.size());
  Bytes file = glimmerpane::test::encodeBmpHeaders(header);
  file.insert(file.end(), rows.begin(), rows.end());
  return file;
}

// One plane line: runs of up to 63 equal bytes, and bytes that look like a run code (0xC0 and
// above) written as a run of one.
void appendPcxLine(const unsigned char* line, std::size_t length, Bytes& out) {
  for (std::size_t i = 0; i < length;) {
    std::size_t n = 1;
    while (i + n < length && n < 63 && line[i + n] == line[i]) ++n;
    if (n > 1 || line[i] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 + n));
    out.push_back(line[i]);
    i += n;
  }
}

Bytes encodePcx(const Photo& photo) {
  const std::size_t planes = photo.alpha ? 4 : 3;
  const auto width = static_cast<std::size_t>(photo.width);
  const std::size_t bytesPerLine = (width + 1) & ~std::size_t{1};
  glimmerpane::test::PcxHeaderFields header;
  header.xMax = static_cast<std::uint16_t>(photo.width - 1);
  header.yMax = static_cast<std::uint16_t>(photo.height - 1);
  header.planes = static_cast<std::uint8_t>(planes);
  header.bytesPerLine = static_cast<std::uint16_t>(bytesPerLine);
  Bytes file = glimmerpane::test::encodePcxHeader(header);
  Bytes line(bytesPerLine, 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(photo.height); ++y) {
    const unsigned char* row = photo.rgba.data() + y * width * 4;
    for (std::size_t plane = 0; plane < planes; ++plane) {
      for (std::size_t x = 0; x < width; ++x) line[x] = row[x * 4 + plane];
      appendPcxLine(line.data(), line.size(), file);
    }
  }
  return file;
}

struct FileKind {
  const char* ending;
  bool alpha;
  Bytes (*encode)(const Photo&);
};

constexpr FileKind kKinds[] = {
    {"rle24.tga", false, &encodeTga}, {"rle32.tga", true, &encodeTga},
    {"rgb24.bmp", false, &encodeBmp}, {"rgba32.bmp", true, &encodeBmp},
    {"rgb3.pcx", false, &encodePcx},  {"rgba4.pcx", true, &encodePcx},
};

bool writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

}  // namespace

std::vector<std::string> writeBatchFiles(const std::string& dir, std::size_t count, int size) {
  const Picture picture = makePhotoPicture(size, size);
  const Photo withoutAlpha = photoOf(picture, false);
  const Photo withAlpha = photoOf(picture, true);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < count; ++i) {
    const FileKind& kind = kKinds[i % std::size(kKinds)];
    const Photo& photo = kind.alpha ? withAlpha : withoutAlpha;
    std::string path = dir + "/photo-" + std::to_string(i) + "-" + kind.ending;
    if (!writeFile(path, kind.encode(photo))) return {};
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace glimmerpane::bench
