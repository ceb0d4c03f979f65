// SPDX-License-Identifier: MIT
#include "bench/batch_files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

#include "tests/sample_files.h"

namespace glimmerpane::bench {
namespace {

using glimmerpane::test::Bytes;

constexpr double kTwoPi = 6.283185307179586;

// Noise that looks random and is the same on every run.
unsigned grainAt(int x, int y, int channel, unsigned seed) {
  // Unsigned 32-bit products wrap by definition, so large coordinates and seeds are fine. Each
  // input gets its own odd multiplier, so that neighbouring pixels, channels and seeds start from
  // different values.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^
                    static_cast<std::uint32_t>(y) * 0x85EBCA77u ^
                    static_cast<std::uint32_t>(channel) * 0xC2B2AE3Du ^ seed * 0x27D4EB2Fu;
  // Multiplication carries changes only towards higher bits; the shifts bring them back down, so
  // both ends of the word depend on the inputs.
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// One channel's smooth part, separable so that a picture costs two small tables per channel.
std::vector<double> wave(int length, double cycles, double phase, double amplitude) {
  std::vector<double> values(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) {
    // `cycles` is the number of full periods over the whole length, and `phase` is in radians.
    // With 0.5 cycles the angle advances by just under pi from first to last entry.
    values[static_cast<std::size_t>(i)] =
        amplitude * std::sin(kTwoPi * cycles * i / length + phase);
  }
  return values;
}

unsigned char posterised(double value) {
  // The clamp has to come before the cast, since converting a negative double to unsigned is
  // undefined.
  const double clamped = std::min(255.0, std::max(0.0, value));
  // Clearing the low three bits leaves 32 levels, 0 to 248 in steps of 8: 131.7 becomes 131, then
  // 128.
  return static_cast<unsigned char>(static_cast<unsigned>(clamped) & 0xF8u);
}

// The stored pixels, rows in `bottomFirst` order, channels in blue-green-red(-alpha) order.
Bytes storedBgr(const Photo& photo, std::size_t pixelBytes, bool bottomFirst,
                std::size_t rowPadding) {
  Bytes out;
  out.reserve((static_cast<std::size_t>(photo.width) * pixelBytes + rowPadding) *
              static_cast<std::size_t>(photo.height));
  for (int k = 0; k < photo.height; ++k) {
    // `k` counts stored rows and `y` picture rows: at height 3, bottom first, k = 0 reads y = 2.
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
  // The origin bits of the descriptor stay 0, which means bottom-left in TGA and so matches the
  // bottom-first rows asked for below.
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
  // BMP rows end on a four-byte boundary. Five 24-bit pixels take 15 bytes and get 1 of padding;
  // the outer remainder turns 4 into 0 for rows that already fit.
  const Bytes rows = storedBgr(photo, pixelBytes, true, (4 - rowBytes % 4) % 4);
  glimmerpane::test::BmpHeaderFields header;
  header.fileSize = static_cast<std::uint32_t>(54 + rows.size());
  header.width = photo.width;
  // A positive height tells a BMP reader that the bottom row comes first, as stored here.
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
    // The count sits in the low six bits, hence the limit of 63. Seventy bytes of 0x10 become FF
    // 10 C7 10, and a lone 0xC8 becomes C1 C8.
    if (n > 1 || line[i] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 + n));
    out.push_back(line[i]);
    i += n;
  }
}

Bytes encodePcx(const Photo& photo) {
  const std::size_t planes = photo.alpha ? 4 : 3;
  const auto width = static_cast<std::size_t>(photo.width);
  // Rounds up to an even count, so a width of 5 gives lines of 6 bytes.
  const std::size_t bytesPerLine = (width + 1) & ~std::size_t{1};
  glimmerpane::test::PcxHeaderFields header;
  // PCX stores the last column and row, not the size: 256 pixels give 255.
  header.xMax = static_cast<std::uint16_t>(photo.width - 1);
  header.yMax = static_cast<std::uint16_t>(photo.height - 1);
  header.planes = static_cast<std::uint8_t>(planes);
  header.bytesPerLine = static_cast<std::uint16_t>(bytesPerLine);
  Bytes file = glimmerpane::test::encodePcxHeader(header);
  // Reused for every line. With an odd width the loop below never writes the last byte, so it
  // stays 0.
  Bytes line(bytesPerLine, 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(photo.height); ++y) {
    const unsigned char* row = photo.rgba.data() + y * width * 4;
    for (std::size_t plane = 0; plane < planes; ++plane) {
      // Gathers one channel of the row, so a picture row becomes a red, a green and a blue line,
      // then alpha if present. Each line is packed by itself, so no run crosses into the next.
      for (std::size_t x = 0; x < width; ++x) line[x] = row[x * 4 + plane];
      appendPcxLine(line.data(), line.size(), file);
    }
  }
  return file;
}

// `alpha` goes to makePhoto, and the encoder then picks its pixel size or plane count from the
// photo's own flag.
struct FileKind {
  const char* ending;
  bool alpha;
  Bytes (*encode)(const Photo&);
};

// The order fixes which kind each file number gets: file 7 is 7 % 6 = 1, an rle32.tga.
constexpr FileKind kKinds[] = {
    {"rle24.tga", false, &encodeTga}, {"rle32.tga", true, &encodeTga},
    {"rgb24.bmp", false, &encodeBmp}, {"rgba32.bmp", true, &encodeBmp},
    {"rgb3.pcx", false, &encodePcx},  {"rgba4.pcx", true, &encodePcx},
};

bool writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open also ends here as false, because the write then does nothing.
  return out.good();
}

}  // namespace

Photo makePhoto(int width, int height, bool alpha, unsigned seed) {
  Photo photo;
  photo.width = width;
  photo.height = height;
  photo.alpha = alpha;
  photo.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::vector<double> across[4], down[4];
  for (int c = 0; c < 4; ++c) {
    // Shifts each channel's waves against the others: seed 1 and channel 2 give (7 + 6) % 11 = 2.
    const double phase = (seed * 7 + static_cast<unsigned>(c) * 3) % 11;
    across[c] = wave(width, 0.5 + c * 0.4 + seed % 3, phase, c == 3 ? 90 : 70);
    down[c] = wave(height, 0.7 + c * 0.3 + seed % 2, phase * 0.5, c == 3 ? 60 : 50);
  }
  unsigned char* p = photo.rgba.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, p += 4) {
      for (int c = 0; c < 4; ++c) {
        // Colours stay within 128 ± 120 ± 3, that is 5 to 251, and are never clamped. Alpha can
        // reach 170 + 150 + 3 = 323, so its peaks flatten to 248.
        const double smooth = (c == 3 ? 170 : 128) + across[c][static_cast<std::size_t>(x)] +
                              down[c][static_cast<std::size_t>(y)];
        // A whole number from -3 to 3, enough to tip a value over a step: a smooth 134 ends as 128
        // or 136.
        const double grain = static_cast<double>(grainAt(x, y, c, seed) % 7) - 3;
        p[c] = posterised(smooth + grain);
      }
      if (!alpha) p[3] = 255;
    }
  }
  return photo;
}

std::vector<std::string> writeBatchFiles(const std::string& dir, std::size_t count, int size) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < count; ++i) {
    const FileKind& kind = kKinds[i % std::size(kKinds)];
    // The index is the seed, so pictures differ within a batch but repeat from run to run.
    const Photo photo = makePhoto(size, size, kind.alpha, static_cast<unsigned>(i));
    std::string path = dir + "/photo-" + std::to_string(i) + "-" + kind.ending;
    // Files written before the failure stay on disk. A `count` of 0 also returns an empty list.
    if (!writeFile(path, kind.encode(photo))) return {};
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace glimmerpane::bench
