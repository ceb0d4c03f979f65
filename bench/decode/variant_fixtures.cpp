// SPDX-License-Identifier: MIT
// The variants only loadImage reads, written from the same pictures as the other files. Where a
// variant keeps fewer colours or fewer bits per channel, the picture is reduced first, so that the
// file holds it exactly and what a decoder delivers can be compared pixel for pixel.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/decode/fixtures.h"
#include "tests/writers/test_file_writers.h"

namespace glimmerpane::bench {
namespace {

using glimmerpane::test::Bytes;

// --- reductions

// A value of `bits` bits widened to 8 as loadImage widens it: round(v x 255 / (2^bits - 1)).
unsigned char widen(unsigned value, unsigned bits) {
  // Adding half the divisor makes the integer division round to nearest: 16 in 5 bits gives (4080
  // + 15) / 31 = 132, and 31 gives 255. `value` must fit in `bits` bits.
  const unsigned largest = (1u << bits) - 1;
  return static_cast<unsigned char>((value * 255 + largest / 2) / largest);
}

unsigned char greyOf(const unsigned char* colour) {
  // The weights add up to 256, so a colour that is already grey keeps its value and white stays
  // 255.
  return static_cast<unsigned char>((77 * colour[0] + 150 * colour[1] + 29 * colour[2]) >> 8);
}

// Colours whose channels survive being kept in `bits` bits, alpha cut to one bit when
// `alphaBit` (0 below 128), else opaque.
Picture reduceChannels(const Picture& picture, unsigned bits, bool alphaBit) {
  Picture reduced = picture;
  for (int i = 0; i < 256; ++i) {
    unsigned char* colour = reduced.colours.data() + i * 4;
    // Widening does not disturb the kept top bits: 200 becomes 25 in 5 bits, then 206, and 206 >>
    // 3 is 25 again. The packing functions below can therefore simply shift.
    for (int c = 0; c < 3; ++c) colour[c] = widen(colour[c] >> (8 - bits), bits);
    colour[3] = alphaBit && colour[3] < 128 ? 0 : 255;
  }
  return reduced;
}

// Grey colours, keeping alpha only when `keepAlpha`.
Picture reduceToGrey(const Picture& picture, bool keepAlpha) {
  Picture reduced = picture;
  for (int i = 0; i < 256; ++i) {
    unsigned char* colour = reduced.colours.data() + i * 4;
    // Worked out before the channels are overwritten, because `colour` points at the bytes it is
    // computed from.
    const unsigned char grey = greyOf(colour);
    colour[0] = colour[1] = colour[2] = grey;
    if (!keepAlpha) colour[3] = 255;
  }
  return reduced;
}

// 2^bits colours: each index keeps its top bits, and each new index takes the colour of the
// middle of the indices it stands for. With `blackAndWhite` those colours are black and white.
Picture reduceIndices(const Picture& picture, unsigned bits, bool blackAndWhite = false) {
  Picture reduced = picture;
  // With 2 bits the shift is 6: index 200 becomes 3, and new index 3 stands for 192 to 255, taking
  // the colour at 192 | 32 = 224.
  const unsigned shift = 8 - bits;
  for (unsigned char& index : reduced.indices) index = static_cast<unsigned char>(index >> shift);
  // Entries past the new count stay zero, so writePcx can copy 16 colours whatever the depth. The
  // new colours are read from `picture`, as the copy's are gone from here on.
  reduced.colours.fill(0);
  for (unsigned i = 0; i < (1u << bits); ++i) {
    unsigned char* colour = reduced.colours.data() + i * 4;
    const unsigned char* middle =
        picture.colour(static_cast<unsigned char>(i << shift | (1u << shift) / 2));
    for (int c = 0; c < 3; ++c)
      colour[c] = blackAndWhite ? static_cast<unsigned char>(i ? 255 : 0) : middle[c];
    colour[3] = 255;
  }
  return reduced;
}

// --- stored pixels

const unsigned char* colourAt(const Picture& picture, int x, int y) {
  return picture.colour(picture.topRow(y)[x]);
}

int rowOf(const Picture& picture, int k, bool topFirst) {
  // `k` counts rows in file order and the result counts from the top: in a picture of 4 rows
  // stored bottom first, k = 0 gives row 3.
  return topFirst ? k : picture.height - 1 - k;
}

// 5-5-5, red in the top bits, with `topBit` in bit 15.
unsigned pack555(const unsigned char* colour, bool topBit) {
  // (255, 0, 8) packs to 0x7C01, or to 0xFC01 with the top bit set.
  return (topBit ? 0x8000u : 0u) | (colour[0] >> 3u) << 10 | (colour[1] >> 3u) << 5 |
         colour[2] >> 3u;
}

unsigned pack565(const unsigned char* colour) {
  // Green keeps one bit more than red and blue, so its shift is 2 where theirs is 3: (255, 255, 0)
  // packs to 0xFFE0.
  return (colour[0] >> 3u) << 11 | (colour[1] >> 2u) << 5 | colour[2] >> 3u;
}

// Describes one stored value, whether a pixel or a colour map entry, so that both go through
// appendPixel.
enum class Stored { kGrey, kGreyAlpha, k555, k555Alpha, k565, kBgra, kIndex };

void appendPixel(const unsigned char* colour, unsigned char index, Stored stored, Bytes* out) {
  switch (stored) {
    case Stored::kGrey:
      // Red stands for the grey value, which holds because reduceToGrey has made the three
      // channels equal.
      out->push_back(colour[0]);
      break;
    case Stored::kGreyAlpha:
      out->insert(out->end(), {colour[0], colour[3]});
      break;
    case Stored::k555:
    case Stored::k555Alpha:
      // Plain k555 leaves bit 15 clear whatever the alpha. The threshold of 128 is the one
      // reduceChannels uses, so its 0 and 255 map to 0 and 1.
      glimmerpane::test::appendLe16(
          *out, pack555(colour, stored == Stored::k555Alpha && colour[3] >= 128));
      break;
    case Stored::k565:
      glimmerpane::test::appendLe16(*out, pack565(colour));
      break;
    case Stored::kBgra:
      out->insert(out->end(), {colour[2], colour[1], colour[0], colour[3]});
      break;
    case Stored::kIndex:
      out->push_back(index);
      break;
  }
}

// Rows follow one another without padding, bottom row first unless `topFirst` is set.
Bytes storedRows(const Picture& picture, Stored stored, bool topFirst = false) {
  Bytes out;
  for (int k = 0; k < picture.height; ++k) {
    const int y = rowOf(picture, k, topFirst);
    for (int x = 0; x < picture.width; ++x) {
      appendPixel(colourAt(picture, x, y), picture.topRow(y)[x], stored, &out);
    }
  }
  return out;
}

// One byte per index even for shallower pictures; packing several into a byte is left to the
// caller.
Bytes storedIndices(const Picture& picture) {
  return storedRows(picture, Stored::kIndex);
}

// --- TGA

struct TgaVariant {
  int imageType;  // 1, 2, 3, 9, 10 or 11
  int bits;       // pixel depth, or for 1 and 9 the map entries' size
  Stored stored;  // the pixels, or for 1 and 9 the map entries
  bool alphaBit = false;
};

bool writeTga(const Picture& picture, const TgaVariant& variant, const std::string& path,
              std::uint64_t* packets) {
  const bool mapped = variant.imageType == 1 || variant.imageType == 9;
  // The number of alpha bits per pixel declared for the image: a whole byte beside grey, the
  // single top bit of a 16-bit pixel, or none, in which case that top bit is not declared as
  // alpha.
  const unsigned alphaBits = variant.stored == Stored::kGreyAlpha ? 8u : variant.alphaBit ? 1u : 0u;
  glimmerpane::test::TgaImage image =
      tgaOfPictureSize(picture, variant.imageType, variant.bits, alphaBits);
  if (mapped) {
    // The map holds all 256 colours in `stored` form, 512 bytes for 16-bit entries, while the
    // pixels become plain indices. The index argument is 0 because only kIndex reads it.
    for (int i = 0; i < 256; ++i) {
      appendPixel(picture.colour(static_cast<unsigned char>(i)), 0, variant.stored,
                  &image.colourMap);
    }
  }
  image.pixels = mapped ? storedIndices(picture) : storedRows(picture, variant.stored);
  image.packing = glimmerpane::test::TgaPacking::kRowByRow;
  return writeTgaFile(image, path, packets);
}

Fixture tgaVariant(const std::string& name, const TgaVariant& variant, int components,
                   std::function<Picture(const Picture&)> reduce) {
  // The writer captures `variant` by value, since the fixture outlives the temporary it was built
  // from. Type 10 with the name "15" gives "tga-10-15".
  Fixture fixture{
      "tga-" + std::to_string(variant.imageType) + "-" + name,
      FileFormat::kTga,
      "tga",
      components,
      variant.imageType == 1 || variant.imageType == 9,
      false,
      0,
      [variant](const Picture& picture, const std::string& path, std::uint64_t* packets) {
        return writeTga(picture, variant, path, packets);
      }};
  fixture.reduce = std::move(reduce);
  // For mapped types `bits` is the size of a map entry, so 16-bit maps count as widened too.
  fixture.widened = variant.bits == 15 || variant.bits == 16;
  return fixture;
}

std::vector<Fixture> tgaVariants() {
  const auto grey = [](const Picture& p) { return reduceToGrey(p, false); };
  const auto greyAlpha = [](const Picture& p) { return reduceToGrey(p, true); };
  const auto fiveBits = [](const Picture& p) { return reduceChannels(p, 5, false); };
  const auto fiveBitsAlphaBit = [](const Picture& p) { return reduceChannels(p, 5, true); };
  std::vector<Fixture> fixtures;
  // Each pair of types is the uncompressed and the run-length form of the same pixels: 3 and 11
  // for grey, 2 and 10 for true colour, 1 and 9 for colour-mapped.
  for (int type : {3, 11}) {
    fixtures.push_back(tgaVariant("8-grey", {type, 8, Stored::kGrey}, 1, grey));
    Fixture withAlpha = tgaVariant("16-grey-alpha", {type, 16, Stored::kGreyAlpha}, 2, greyAlpha);
    // These 16 bits are two whole 8-bit channels, so nothing is widened; tgaVariant judged by the
    // depth alone.
    withAlpha.widened = false;
    fixtures.push_back(withAlpha);
  }
  for (int type : {2, 10}) {
    fixtures.push_back(tgaVariant("15", {type, 15, Stored::k555}, 3, fiveBits));
    fixtures.push_back(
        tgaVariant("16-alpha-bit", {type, 16, Stored::k555Alpha, true}, 4, fiveBitsAlphaBit));
  }
  for (int type : {1, 9})
    fixtures.push_back(tgaVariant("16-map", {type, 16, Stored::k555}, 3, fiveBits));
  return fixtures;
}

// --- BMP

// Blue, green, red and a reserved byte (or 3 bytes for OS/2 1.x) per colour.
Bytes bmpPalette(const Picture& picture, unsigned entries, unsigned entryBytes) {
  Bytes out;
  for (unsigned i = 0; i < entries; ++i) {
    const unsigned char* colour = picture.colour(static_cast<unsigned char>(i));
    out.insert(out.end(), {colour[2], colour[1], colour[0]});
    if (entryBytes == 4) out.push_back(0);
  }
  return out;
}

// Filled by position in bmpVariants, so the order of the members matters. Masks go red, green,
// blue, then alpha.
struct BmpVariant {
  std::uint32_t headerBytes = 40;
  std::uint16_t bits = 8;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> masks = {};
};

Bytes bmpPixels(const Picture& picture, const BmpVariant& variant) {
  // Tested before the depth, because run-length files share depths 4 and 8 with the packed ones.
  if (variant.compression == 1 || variant.compression == 2) {
    return glimmerpane::test::encodeBmpRuns(
        storedIndices(picture), static_cast<std::size_t>(picture.width), variant.compression == 2);
  }
  switch (variant.bits) {
    case 16:
      // At 16 bits the masks' values are not looked at: having any selects 5-6-5. A variant with
      // other masks needs its own Stored kind here.
      return storedRows(picture, variant.masks.empty() ? Stored::k555 : Stored::k565);
    case 32:
      // Blue first in memory matches the masks of the 32-bit variant, whose red mask 0x00FF0000
      // covers the third byte of a little-endian pixel.
      return storedRows(picture, Stored::kBgra);
    default:
      return glimmerpane::test::packBmpIndices(
          storedIndices(picture), static_cast<std::size_t>(picture.width), variant.bits);
  }
}

bool writeBmp(const Picture& picture, const BmpVariant& variant, const std::string& path,
              std::uint64_t* packets) {
  *packets = 0;
  glimmerpane::test::BmpVariantImage image;
  image.headerBytes = variant.headerBytes;
  image.width = picture.width;
  image.height = picture.height;
  image.bitsPerPixel = variant.bits;
  image.compression = variant.compression;
  image.masks = variant.masks;
  // The palette is full for its depth, 16 entries at 4 bits, and the 12-byte OS/2 header goes with
  // 3-byte entries.
  if (variant.bits <= 8) {
    image.palette = bmpPalette(picture, 1u << variant.bits, variant.headerBytes == 12 ? 3 : 4);
  }
  image.pixels = bmpPixels(picture, variant);
  return glimmerpane::test::writeBytesToFile(glimmerpane::test::encodeBmpVariant(image), path);
}

Fixture bmpVariant(const std::string& name, const BmpVariant& variant, int components,
                   std::function<Picture(const Picture&)> reduce, bool widened = false) {
  Fixture fixture{
      "bmp-" + name,
      FileFormat::kBmp,
      "bmp",
      components,
      variant.bits <= 8,
      false,
      0,
      [variant](const Picture& picture, const std::string& path, std::uint64_t* packets) {
        return writeBmp(picture, variant, path, packets);
      }};
  // A null `reduce` leaves this function empty, for variants that hold the 256 colours as they
  // are.
  fixture.reduce = std::move(reduce);
  fixture.widened = widened;
  return fixture;
}

std::function<Picture(const Picture&)> indicesOf(unsigned bits) {
  // Captures `bits` by value, as the returned function is called after indicesOf has ended.
  return [bits](const Picture& p) { return reduceIndices(p, bits); };
}

std::vector<Fixture> bmpVariants() {
  const auto fiveBits = [](const Picture& p) { return reduceChannels(p, 5, false); };
  // 5-6-5: green keeps 6 bits; red and blue 5.
  const auto fiveSixFive = [](const Picture& p) {
    Picture reduced = reduceChannels(p, 5, false);
    for (int i = 0; i < 256; ++i) {
      // Green is taken from the unreduced picture, because reduceChannels has already cut it to 5
      // bits. Green 100 would come out as 99 from 5 bits and is 101 from 6.
      reduced.colours[static_cast<std::size_t>(i) * 4 + 1] =
          widen(p.colour(static_cast<unsigned char>(i))[1] >> 2, 6);
    }
    return reduced;
  };
  std::vector<Fixture> fixtures;
  for (unsigned bits : {1u, 2u, 4u}) {
    fixtures.push_back(bmpVariant(std::to_string(bits), {40, static_cast<std::uint16_t>(bits)}, 3,
                                  indicesOf(bits)));
  }
  fixtures.push_back(bmpVariant("rle8", {40, 8, 1}, 3, nullptr));
  fixtures.push_back(bmpVariant("rle4", {40, 4, 2}, 3, indicesOf(4)));
  fixtures.push_back(bmpVariant("16-555", {40, 16}, 3, fiveBits, true));
  fixtures.push_back(
      bmpVariant("16-565", {40, 16, 3, {0xF800, 0x07E0, 0x001F}}, 3, fiveSixFive, true));
  // As ImageMagick writes a picture with alpha by default.
  fixtures.push_back(bmpVariant("32-bitfields-alpha",
                                {124, 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}}, 4,
                                nullptr));
  // The header size of 12 alone makes this OS/2 1.x: writeBmp derives the 3-byte palette entries
  // from it.
  fixtures.push_back(bmpVariant("os2-8", {12, 8}, 3, nullptr));
  return fixtures;
}

// --- PCX

// Bits of `bits`-bit values packed from each byte's top bits, one plane line padded to `lineBytes`.
void appendPackedLine(const unsigned char* values, int width, unsigned bits, std::size_t lineBytes,
                      Bytes* out) {
  const std::size_t start = out->size();
  // Zeroing the new line clears its padding and lets the loop below OR values into place.
  out->resize(start + lineBytes, 0);
  const unsigned perByte = 8 / bits;
  for (int x = 0; x < width; ++x) {
    const std::size_t at = start + static_cast<std::size_t>(x) / perByte;
    // With 2 bits, x = 5 goes to byte 1 with shift 8 - 2 x 2 = 4, the second pair from the top. A
    // value wider than `bits` would spill into its neighbour.
    const unsigned shift = 8 - bits * (static_cast<unsigned>(x) % perByte + 1);
    (*out)[at] = static_cast<std::uint8_t>((*out)[at] | values[x] << shift);
  }
}

struct PcxVariant {
  int bits;    // per plane: 1, 2 or 4
  int planes;  // 1, or 4 with 1 bit
};

bool writePcx(const Picture& picture, const PcxVariant& variant, const std::string& path,
              std::uint64_t* packets) {
  glimmerpane::test::PcxImage image;
  glimmerpane::test::PcxHeaderFields& header = image.header;
  header.bitsPerPlane = static_cast<std::uint8_t>(variant.bits);
  header.planes = static_cast<std::uint8_t>(variant.planes);
  // The header holds the last column and row, not the size: a width of 64 is stored as 63.
  header.xMax = static_cast<std::uint16_t>(picture.width - 1);
  header.yMax = static_cast<std::uint16_t>(picture.height - 1);
  // Rounds the bits up to whole bytes, then to an even count: 100 pixels at 1 bit need 13 bytes
  // and take 14.
  const std::size_t lineBytes =
      ((static_cast<std::size_t>(picture.width) * static_cast<unsigned>(variant.bits) + 7) / 8 +
       1) &
      ~std::size_t{1};
  header.bytesPerLine = static_cast<std::uint16_t>(lineBytes);
  for (int i = 0; i < 16; ++i) {
    const unsigned char* colour = picture.colour(static_cast<unsigned char>(i));
    header.headerPalette.insert(header.headerPalette.end(), colour, colour + 3);
  }
  Bytes planeValues(static_cast<std::size_t>(picture.width));
  for (int y = 0; y < picture.height; ++y) {
    const unsigned char* row = picture.topRow(y);
    // The planes of a row follow one another before the next row begins. Plane p holds bit p of
    // each index, so index 5 sets planes 0 and 2; a single plane holds the whole index.
    for (int p = 0; p < variant.planes; ++p) {
      for (int x = 0; x < picture.width; ++x) {
        planeValues[static_cast<std::size_t>(x)] =
            variant.planes == 1 ? row[x] : static_cast<unsigned char>(row[x] >> p & 1);
      }
      appendPackedLine(planeValues.data(), picture.width, static_cast<unsigned>(variant.bits),
                       lineBytes, &image.planeLines);
    }
  }
  std::size_t codes = 0;
  const Bytes file = glimmerpane::test::encodePcx(image, &codes);
  *packets = codes;
  return glimmerpane::test::writeBytesToFile(file, path);
}

Fixture pcxVariant(const std::string& name, const PcxVariant& variant, int components,
                   std::function<Picture(const Picture&)> reduce) {
  Fixture fixture{
      "pcx-" + name,
      FileFormat::kPcx,
      "pcx",
      components,
      true,
      false,
      variant.planes,
      [variant](const Picture& picture, const std::string& path, std::uint64_t* packets) {
        return writePcx(picture, variant, path, packets);
      }};
  fixture.reduce = std::move(reduce);
  fixture.bitsPerPlane = variant.bits;
  return fixture;
}

std::vector<Fixture> pcxVariants() {
  // The 1-bit file is reduced to black and white and expected as one grey component. "1x4" and "4"
  // hold the same 16 colours, split over four planes or packed in one.
  return {pcxVariant("1", {1, 1}, 1, [](const Picture& p) { return reduceIndices(p, 1, true); }),
          pcxVariant("1x4", {1, 4}, 3, indicesOf(4)), pcxVariant("2", {2, 1}, 3, indicesOf(2)),
          pcxVariant("4", {4, 1}, 3, indicesOf(4))};
}

}  // namespace

std::vector<Fixture> variantFixtures() {
  std::vector<Fixture> fixtures = tgaVariants();
  // Each list is taken by value because the elements of a braced list are const; the copy's
  // fixtures can then be moved out.
  for (std::vector<Fixture> more : {bmpVariants(), pcxVariants()}) {
    for (Fixture& fixture : more) fixtures.push_back(std::move(fixture));
  }
  return fixtures;
}

}  // namespace glimmerpane::bench
