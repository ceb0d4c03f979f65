// SPDX-License-Identifier: MIT
#include "bench/common/pictures.h"

#include "bench/common/photo_picture.h"

namespace glimmerpane::bench {
namespace {

// Indices 0 to 31 are the sky bands and 64 to 191 the texture, so that every textured colour has
// channels below 0xC0, which PCX stores as literals of one byte.
constexpr int kSkyBands = 32;
constexpr int kTextureFirst = 64;
constexpr int kTextureColours = 128;

// Shapes are placed on a 1024 x 1024 grid that is scaled to the picture.
constexpr int kGrid = 1024;

struct Disc {
  int x, y, radius;
};
constexpr Disc kDiscs[] = {{300, 330, 230}, {720, 300, 190}, {560, 760, 250}};
constexpr int kBoxLeft = 60, kBoxRight = 420, kBoxTop = 700, kBoxBottom = 980;

bool isInsideShape(int u, int v) {
  for (const Disc& disc : kDiscs) {
    const int dx = u - disc.x, dy = v - disc.y;
    if (dx * dx + dy * dy <= disc.radius * disc.radius) return true;
  }
  return u >= kBoxLeft && u < kBoxRight && v >= kBoxTop && v < kBoxBottom;
}

// Inside a shape the index moves on by one to a few steps from pixel to pixel, like a fine
// gradient; outside it only changes from one band of rows to the next.
unsigned char indexAt(int x, int y, int width, int height) {
  const int u = x * kGrid / width, v = y * kGrid / height;
  if (!isInsideShape(u, v)) return static_cast<unsigned char>(v * kSkyBands / kGrid);
  const int shade = x + 3 * (y / 2) + ((u * u + v * v) >> 11);
  return static_cast<unsigned char>(kTextureFirst + shade % kTextureColours);
}

void setColour(Picture* picture, int index, int red, int green, int blue, int alpha) {
  unsigned char* entry = picture->colours.data() + index * 4;
  entry[0] = static_cast<unsigned char>(red);
  entry[1] = static_cast<unsigned char>(green);
  entry[2] = static_cast<unsigned char>(blue);
  entry[3] = static_cast<unsigned char>(alpha);
}

// Neighbouring texture indices differ in every channel, so no channel of the texture repeats
// from one pixel to the next either.
void fillColours(Picture* picture) {
  for (int i = 0; i < 256; ++i) setColour(picture, i, i, 255 - i, (i * 7) & 0xFF, 200);
  for (int i = 0; i < kSkyBands; ++i)
    setColour(picture, i, 90 + 4 * i, 140 + 3 * i, 250 - 2 * i, 255);
  for (int t = 0; t < kTextureColours; ++t) {
    setColour(picture, kTextureFirst + t, 40 + t, 30 + ((t * 5) & 0x7F), 180 - t, 255 - t);
  }
}

Picture makeBandsPicture(int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  unsigned char* out = picture.indices.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) *out++ = indexAt(x, y, width, height);
  }
  fillColours(&picture);
  return picture;
}

}  // namespace

const char* contentName(Content content) {
  return content == Content::kPhoto ? "photo" : "bands";
}

Picture makePicture(Content content, int width, int height) {
  return content == Content::kPhoto ? makePhotoPicture(width, height)
                                    : makeBandsPicture(width, height);
}

std::vector<unsigned char> expectedPixels(const Picture& picture, int components) {
  const auto count = static_cast<std::size_t>(components);
  std::vector<unsigned char> pixels;
  pixels.reserve(picture.indices.size() * count);
  for (int y = picture.height - 1; y >= 0; --y) {
    const unsigned char* row = picture.topRow(y);
    for (int x = 0; x < picture.width; ++x) {
      const unsigned char* colour = picture.colour(row[x]);
      pixels.insert(pixels.end(), colour, colour + count);
    }
  }
  return pixels;
}

}  // namespace glimmerpane::bench
