// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/reader_test_support.h"
#include "tests/writers/sample_files.h"

namespace glimmerpane::test {
namespace {

// Builds TGA files in memory, writes them to a temporary directory and checks what loadTGA makes
// of them. A TgaCase describes a picture, and buildTga turns it into the file's bytes and the
// pixels expected back, both from the same values. The decode suite compares those pixels with the
// delivered ones. The refusal suite starts from an intact file of buildTga, lets a TgaRefusal's
// damage function alter or cut it, and expects a particular message. Damage offsets are absolute
// positions after an 18-byte header, so a change to the layout or packets that buildTga writes
// shifts what they hit.
constexpr std::uint8_t kColourMapped = 1;
constexpr std::uint8_t kTrueColour = 2;
constexpr std::uint8_t kRleColourMapped = 9;
constexpr std::uint8_t kRleTrueColour = 10;
constexpr std::uint8_t kTopFirst = 0x20;

// Chosen independently of the image type: a case of type 9 or 10 must also ask for packets, and
// one of type 1 or 2 must keep kNone, or the header would contradict the data.
enum class Packets { kNone, kGreedy, kRunsOnly };

// The case lists fill this by position, so a new field belongs at the end; one placed in the
// middle would shift the values after it.
struct TgaCase {
  std::string name;
  std::uint8_t type;
  std::size_t pixelBytes;  // delivered bytes per pixel (the map entry size for indexed types)
  std::uint16_t width;
  std::uint16_t height;
  bool topFirst = false;
  Packets packets = Packets::kNone;
  std::size_t leadingRun = 0;  // how many first pixels (bottom row first) share one value
  std::uint8_t idLength = 0;
  // Added to each stored index, while the map itself still begins with entry 0 of deliveredEntry;
  // a reader has to subtract it again.
  std::uint16_t mapFirst = 0;
  bool declareUnusedMap = false;  // a true-colour file that still carries a colour map
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure output instead
// of the struct's raw bytes.
void PrintTo(const TgaCase& c, std::ostream* out) {
  *out << c.name;
}

bool isIndexed(const TgaCase& c) {
  return c.type == kColourMapped || c.type == kRleColourMapped;
}

// Small enough that one-byte indices still fit with the largest first entry used here: 200 + 39 =
// 239.
constexpr std::uint16_t kMapLength = 40;

// Entry k in delivered order, cut to the entry size. For k up to 39 no byte wraps, and the first
// byte alone tells entries apart, so a wrong index shows at each size: entry 3 is 16, 11, 252,
// 131.
Bytes deliveredEntry(std::size_t k, std::size_t bytes) {
  const Bytes full = {static_cast<std::uint8_t>(k * 5 + 1), static_cast<std::uint8_t>(k * 3 + 2),
                      static_cast<std::uint8_t>(255 - k), static_cast<std::uint8_t>(128 + k)};
  return Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(bytes));
}

// The value of pixel i of the picture, counting from the bottom row: an entry number for indexed
// files, the delivered bytes otherwise.
Bytes pictureValue(const TgaCase& c, std::size_t i) {
  // The run is counted from the bottom row, so in a file stored top first it does not come first:
  // with 23 columns and 130 equal pixels, the 15 in row 5 are followed by 8 others before the
  // remaining 115.
  const bool inRun = i < c.leadingRun;
  // 7 and 40 share no factor, so 40 successive pixels use 40 different entries and neighbours
  // never form a run by accident.
  if (isIndexed(c)) return {static_cast<std::uint8_t>(inRun ? 3 : (i * 7) % kMapLength)};
  Bytes pixel;
  for (std::size_t j = 0; j < c.pixelBytes; ++j) {
    // Outside the run, neighbouring pixels differ by 37 modulo 256 in each byte, which keeps them
    // in literal packets. The bytes within a pixel differ by 11, so a missed channel swap shows.
    pixel.push_back(static_cast<std::uint8_t>(inRun ? 60 + j : i * 37 + j * 11 + 5));
  }
  return pixel;
}

// Stored order of a delivered pixel: blue-green-red(-alpha) for 3 and 4 bytes.
Bytes storedPixel(Bytes pixel) {
  if (pixel.size() >= 3) std::swap(pixel[0], pixel[2]);
  return pixel;
}

struct TgaFixture {
  Bytes file;
  Bytes expected;  // delivered pixels, bottom row first
};

// Walks the picture from the bottom row, appending delivered pixels to expected and stored ones to
// a list of rows. Only the stored rows are turned round for a top-first file; expected keeps its
// order, because the reader must deliver the same pixels for both origins. The file is then
// header, id field, colour map and pixel data.
TgaFixture buildTga(const TgaCase& c) {
  const std::size_t w = c.width;
  const std::size_t h = c.height;
  TgaHeaderFields header;
  header.idLength = c.idLength;
  header.imageType = c.type;
  header.width = c.width;
  header.height = c.height;
  header.descriptor = c.topFirst ? kTopFirst : 0;
  Bytes map;
  // A true-colour file may carry a map too; its pixels do not refer to it, but its 40 entries
  // stand before them and must be skipped.
  if (isIndexed(c) || c.declareUnusedMap) {
    header.colourMapType = 1;
    header.colourMapFirst = c.mapFirst;
    header.colourMapLength = kMapLength;
    header.colourMapEntryBits = static_cast<std::uint8_t>(c.pixelBytes * 8);
    for (std::size_t k = 0; k < kMapLength; ++k) {
      const Bytes entry = storedPixel(deliveredEntry(k, c.pixelBytes));
      map.insert(map.end(), entry.begin(), entry.end());
    }
  }
  // For indexed files the header's depth is that of the index; the entry size went into the map
  // fields above.
  header.pixelDepth = static_cast<std::uint8_t>(isIndexed(c) ? 8 : c.pixelBytes * 8);

  TgaFixture fixture;
  std::vector<Bytes> storedRows(h);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const Bytes value = pictureValue(c, y * w + x);
      // Indexed pixels are looked up here by the entry number without mapFirst, which is what the
      // reader should arrive at after subtracting it from the stored index.
      const Bytes delivered = isIndexed(c) ? deliveredEntry(value[0], c.pixelBytes) : value;
      fixture.expected.insert(fixture.expected.end(), delivered.begin(), delivered.end());
      if (isIndexed(c)) {
        storedRows[y].push_back(static_cast<std::uint8_t>(value[0] + c.mapFirst));
      } else {
        const Bytes stored = storedPixel(value);
        storedRows[y].insert(storedRows[y].end(), stored.begin(), stored.end());
      }
    }
  }
  // Reverses whole rows, not bytes, so pixels keep their left-to-right order within a row.
  if (c.topFirst) std::reverse(storedRows.begin(), storedRows.end());
  Bytes stored;
  for (const Bytes& row : storedRows) stored.insert(stored.end(), row.begin(), row.end());

  fixture.file = encodeTgaHeader(header);
  fixture.file.insert(fixture.file.end(), c.idLength, 0xAB);
  fixture.file.insert(fixture.file.end(), map.begin(), map.end());
  // Packets count whole units: one index byte for indexed files, a full pixel otherwise.
  const std::size_t unit = isIndexed(c) ? 1 : c.pixelBytes;
  // The rows were joined beforehand, so packets are formed over the whole picture and can cross
  // from one row into the next.
  const Bytes data = c.packets == Packets::kNone
                         ? stored
                         : encodeTgaPackets(stored, unit, c.packets == Packets::kRunsOnly);
  fixture.file.insert(fixture.file.end(), data.begin(), data.end());
  return fixture;
}

class TgaDecodeTest : public testing::TestWithParam<TgaCase> {};

TEST_P(TgaDecodeTest, DeliversBottomRowFirstInRgbOrder) {
  const TgaCase& c = GetParam();
  const TgaFixture fixture = buildTga(c);
  TempDir dir;
  const DecodeResult result = decodeFile(&loadTGA, dir.write("image.tga", fixture.file));
  expectImage(result, c.width, c.height, static_cast<int>(c.pixelBytes), fixture.expected);
}

// Combines both origins with pixel sizes of 1 to 4 bytes, raw and run-length, then adds single
// cases for the features that need particular fields. The 23 x 12 pictures hold 276 pixels, enough
// for the 130 equal ones and a full literal packet of 128 after them when stored bottom first.
// Names must be unique and alphanumeric, since they become GoogleTest names.
std::vector<TgaCase> decodeCases() {
  std::vector<TgaCase> cases;
  for (const bool top : {false, true}) {
    const std::string origin = top ? "TopFirst" : "BottomFirst";
    for (std::size_t bytes = 1; bytes <= 4; ++bytes) {
      const std::string depth = std::to_string(bytes * 8) + "Bit";
      cases.push_back({"Raw" + depth + origin, kTrueColour, bytes, 3, 3, top});
      cases.push_back(
          {"Rle" + depth + origin, kRleTrueColour, bytes, 23, 12, top, Packets::kGreedy, 130});
    }
    for (std::size_t bytes = 3; bytes <= 4; ++bytes) {
      const std::string entry = std::to_string(bytes * 8) + "BitMap";
      cases.push_back({"Indexed" + entry + origin, kColourMapped, bytes, 5, 4, top});
      cases.push_back({"RleIndexed" + entry + origin, kRleColourMapped, bytes, 23, 12, top,
                       Packets::kGreedy, 130});
    }
  }
  cases.push_back({"RleOnePixelRuns", kRleTrueColour, 3, 5, 3, false, Packets::kRunsOnly});
  cases.push_back({"RleIndexedOnePixelRuns", kRleColourMapped, 4, 5, 3, true, Packets::kRunsOnly});
  cases.push_back({"IndexedWithSmallEntries", kColourMapped, 2, 3, 2});
  cases.push_back(
      {"IndexedFirstEntryOffset", kColourMapped, 3, 5, 4, false, Packets::kNone, 0, 0, 100});
  cases.push_back({"RleIndexedFirstEntryOffset", kRleColourMapped, 3, 23, 12, false,
                   Packets::kGreedy, 130, 0, 200});
  // 255 is the largest length the one-byte id field can state.
  cases.push_back({"IdFieldSkipped", kTrueColour, 3, 3, 3, false, Packets::kNone, 0, 255});
  cases.push_back(
      {"RawSkipsDeclaredColourMap", kTrueColour, 3, 3, 3, false, Packets::kNone, 0, 0, 0, true});
  // Has both an id field of 7 bytes and an unused map of 40 four-byte entries, so the packets
  // start at 18 + 7 + 160 = 185.
  cases.push_back({"RleSkipsDeclaredColourMap", kRleTrueColour, 4, 23, 12, true, Packets::kGreedy,
                   130, 7, 0, true});
  // Raw true colour is read in stretches of many rows and, when stored top first, put in order a
  // piece of each row at a time: these pictures span more than one stretch, end on a partial one
  // of an odd or a single row, and have rows longer than one piece.
  cases.push_back({"RawWide24BitTopFirst", kTrueColour, 3, 1500, 61, true});
  cases.push_back({"RawWide32BitTopFirst", kTrueColour, 4, 1100, 60, true});
  cases.push_back({"RawWide24BitBottomFirst", kTrueColour, 3, 1500, 61, false});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Variants, TgaDecodeTest, testing::ValuesIn(decodeCases()),
                         [](const auto& row) { return row.param.name; });

// The run-length fixtures above must really hold packets of 128 pixels that cross rows, and
// single-pixel runs; otherwise they would not show the faults they are meant to.
TEST(TgaFixtures, CoverMaximalAndSinglePixelPackets) {
  // No id field and no map, so the first packet header is at byte 18. Each run packet takes one
  // header byte and one three-byte pixel, which puts the next headers at 22 and 26.
  const TgaCase greedy{"", kRleTrueColour, 3, 23, 12, false, Packets::kGreedy, 130};
  const Bytes file = buildTga(greedy).file;
  EXPECT_EQ(file[18], 0xFF) << "first packet: a run of 128 over rows 0 to 5";
  EXPECT_EQ(file[18 + 1 + 3], 0x81) << "then a run of the last 2 equal pixels";
  EXPECT_EQ(file[18 + 1 + 3 + 1 + 3], 0x7F) << "then a literal of 128 pixels";
  const TgaCase runs{"", kRleTrueColour, 3, 5, 3, false, Packets::kRunsOnly};
  // The high bit marks a run and the low seven bits hold its length less one, so 0x80 is a run of
  // a single pixel.
  EXPECT_EQ(buildTga(runs).file[18], 0x80);
}

TEST(TgaDecode, SameStoredPictureDecodesAlikeRawAndRunLength) {
  TempDir dir;
  for (const bool top : {false, true}) {
    // Both files describe the same picture and differ in image type and packing only, so a
    // difference in the pixels comes from the way the data is read.
    const TgaCase raw{"", kTrueColour, 4, 23, 12, top, Packets::kNone, 130};
    TgaCase rle = raw;
    rle.type = kRleTrueColour;
    rle.packets = Packets::kGreedy;
    const DecodeResult a = decodeFile(&loadTGA, dir.write("raw.tga", buildTga(raw).file));
    const DecodeResult b = decodeFile(&loadTGA, dir.write("rle.tga", buildTga(rle).file));
    ASSERT_EQ(a.status, 1);
    ASSERT_EQ(b.status, 1);
    EXPECT_EQ(a.pixels, b.pixels);
  }
}

// The picture has 6 pixels. The first run fills 4, crossing from the row of 3 into the next; the
// second has room for 2 of its 4, and the surplus is dropped without refusing the file.
TEST(TgaDecode, RunPastTheLastPixelIsCutThere) {
  TgaHeaderFields header;
  header.width = 3;
  header.height = 2;
  header.pixelDepth = 24;
  header.imageType = kRleTrueColour;
  Bytes file = encodeTgaHeader(header);
  file.insert(file.end(), {0x83, 1, 2, 3});  // 4 pixels
  file.insert(file.end(), {0x83, 4, 5, 6});  // 4 more, but only 2 fit
  TempDir dir;
  const DecodeResult result = decodeFile(&loadTGA, dir.write("long-run.tga", file));
  ASSERT_EQ(result.status, 1) << result.printed;
  EXPECT_EQ(result.pixels, (Bytes{3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 6, 5, 4}));
}

// A file that cannot be opened is told apart from an empty one, which is refused as truncated with
// a message.
TEST(TgaDecode, MissingFileFailsWithoutMessage) {
  TempDir dir;
  const DecodeResult result = decodeFile(&loadTGA, dir.file("absent.tga"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.printed, "");
}

// One way to spoil a file: the intact picture to start from, the change made to its bytes, and the
// message expected.
struct TgaRefusal {
  std::string name;
  TgaCase base;
  std::function<void(Bytes&)> damage;
  std::string message;  // with %s for the path
};

void PrintTo(const TgaRefusal& c, std::ostream* out) {
  *out << c.name;
}

// Uses at() so that an offset beyond the file throws and fails the test, instead of writing
// outside the vector.
void setByte(Bytes& file, std::size_t offset, std::uint8_t value) {
  file.at(offset) = value;
}

// 18 header bytes and 5 x 4 x 3 pixel bytes: 78 in total.
const TgaCase kRawRgb{"", kTrueColour, 3, 5, 4};
const TgaCase kRleRgba{"", kRleTrueColour, 4, 23, 12, false, Packets::kGreedy, 130};
// With 10 as first entry and 40 entries, valid stored indices run from 10 to 49; 9 and 50 are the
// nearest ones outside.
const TgaCase kIndexed{"", kColourMapped, 3, 5, 4, false, Packets::kNone, 0, 0, 10};
const TgaCase kRleIndexed{"", kRleColourMapped, 3, 23, 12, false, Packets::kGreedy, 130, 0, 10};

std::function<void(Bytes&)> withType(std::uint8_t type) {
  return [type](Bytes& f) { setByte(f, 2, type); };
}
std::function<void(Bytes&)> cutTo(std::size_t size) {
  return [size](Bytes& f) { f.resize(size); };
}
// Takes bytes off the end; the count must not exceed the file's size, as the subtraction is
// unsigned.
std::function<void(Bytes&)> cutBy(std::size_t bytes) {
  return [bytes](Bytes& f) { f.resize(f.size() - bytes); };
}

// Where the indices of kIndexed and kRleIndexed start: after the header and 40 three-byte entries.
constexpr std::size_t kIndexedData = 18 + kMapLength * 3;

const char* const kTruncated = "[ERROR] The file %s is truncated\n";
const char* const kBadDepth =
    "[ERROR] The file %s has a pixel depth or colour-map entry size that is unsupported\n";
const char* const kBadIndex =
    "[ERROR] The file %s uses a colour-map index outside its colour map\n";
const char* const kNoColourMap = "[ERROR] The file %s is colour-mapped but has no colour map\n";

// Byte offsets follow the TGA header: 1 map type, 2 image type, 3 to 7 the map fields, 12 and 14
// the low bytes of width and height, 16 the pixel depth. Clearing one low byte makes a dimension
// zero because the base pictures are narrower than 256. In the literal-index case, two run packets
// of 2 bytes and the literal's header precede the pixels, so offset 9 is its fifth index, set to 0
// and so below the first entry 10.
std::vector<TgaRefusal> refusalCases() {
  return {
      {"NoImageData", kRawRgb, withType(0), "[ERROR] The file %s contains no image data\n"},
      {"BlackAndWhite", kRawRgb, withType(3),
       "[ERROR] The file %s contains black & white data which is unsupported\n"},
      {"CompressedBlackAndWhite", kRawRgb, withType(11),
       "[ERROR] The file %s contains compressed black & white data which is unsupported\n"},
      {"CompressedColourMap", kRawRgb, withType(32),
       "[ERROR] The file %s contains compressed color map data which is un-supported\n"},
      {"QuadTree", kRawRgb, withType(33),
       "[ERROR] The file %s contains compressed color map data which is un-supported (4pass quad "
       "tree process)\n"},
      {"UnknownType", kRawRgb, withType(7), "[ERROR] The file %s does not appear to be valid\n"},
      {"UnknownHighType", kRawRgb, withType(255),
       "[ERROR] The file %s does not appear to be valid\n"},
      {"ZeroWidth", kRawRgb, [](Bytes& f) { setByte(f, 12, 0); },
       "[ERROR] The file %s has a zero width or height\n"},
      {"ZeroHeight", kRawRgb, [](Bytes& f) { setByte(f, 14, 0); },
       "[ERROR] The file %s has a zero width or height\n"},
      {"FifteenBitPixels", kRawRgb, [](Bytes& f) { setByte(f, 16, 15); }, kBadDepth},
      {"FortyEightBitPixels", kRawRgb, [](Bytes& f) { setByte(f, 16, 48); }, kBadDepth},
      {"FifteenBitMapEntries", kIndexed, [](Bytes& f) { setByte(f, 7, 15); }, kBadDepth},
      {"SixteenBitIndices", kIndexed, [](Bytes& f) { setByte(f, 16, 16); }, kBadDepth},
      {"TooLarge", kRawRgb,
       [](Bytes& f) {
         // 65535 x 65535 pixels of 4 bytes come to 17,179,344,900 bytes, more than 32 bits can
         // count.
         setByte(f, 16, 32);
         for (std::size_t i = 12; i < 16; ++i) setByte(f, i, 0xFF);
       },
       "[ERROR] The file %s is too large to load\n"},
      {"HugeClaimInTinyFile", kRawRgb,
       [](Bytes& f) {
         // Setting the high bytes gives 16389 x 16388 pixels, about 806 million bytes claimed by a
         // file of 78. The expected message is the one for truncation, not for size.
         setByte(f, 13, 0x40);
         setByte(f, 15, 0x40);
       },
       kTruncated},
      // The map fields declare 40 entries, but a colour-map type of 0 says there is no map: the
      // bytes after the header are not one (a real file of this kind, decoded as if they were).
      {"ColourMappedWithoutMap", kIndexed, [](Bytes& f) { setByte(f, 1, 0); }, kNoColourMap},
      {"RunLengthColourMappedWithMapTypeTwo", kRleIndexed, [](Bytes& f) { setByte(f, 1, 2); },
       kNoColourMap},
      // The shape of the real file: no map stored, map fields of 212 entries of 32 bits, and
      // enough bytes after the indices that taking the bytes after the header for that map would
      // decode.
      {"ColourMapTypeZeroWithTheMapFieldsOfARealFile", kIndexed,
       [](Bytes& f) {
         setByte(f, 1, 0);
         setByte(f, 3, 0);
         setByte(f, 5, 212);
         setByte(f, 6, 0);
         setByte(f, 7, 32);
         // Removes the 120 stored map bytes, so the 20 indices directly follow the header.
         f.erase(f.begin() + 18, f.begin() + kIndexedData);
         // Grows the file by 848 bytes, the size of the map the fields claim, so it cannot be
         // refused merely for being short.
         f.resize(f.size() + 212 * 4, 0x40);
       },
       kNoColourMap},
      {"IndexBelowFirstEntry", kIndexed, [](Bytes& f) { setByte(f, kIndexedData, 9); }, kBadIndex},
      {"IndexPastLastEntry", kIndexed,
       [](Bytes& f) { setByte(f, kIndexedData + 3, 10 + kMapLength); }, kBadIndex},
      {"RunIndexPastLastEntry", kRleIndexed, [](Bytes& f) { setByte(f, kIndexedData + 1, 255); },
       kBadIndex},
      {"LiteralIndexPastLastEntry", kRleIndexed,
       [](Bytes& f) { setByte(f, kIndexedData + 2 + 1 + 1 + 5, 0); }, kBadIndex},
      {"ShorterThanHeader", kRawRgb, cutTo(17), kTruncated},
      {"EmptyFile", kRawRgb, cutTo(0), kTruncated},
      {"IdFieldCut", kRawRgb,
       [](Bytes& f) {
         setByte(f, 0, 200);
         // Lengthens the 78-byte file to 118, which still leaves only 100 of the 200 id bytes
         // announced.
         f.resize(18 + 100);
       },
       kTruncated},
      {"ColourMapCut", kIndexed, cutTo(18 + 50), kTruncated},
      {"RawPixelsCutByOneByte", kRawRgb, cutBy(1), kTruncated},
      {"IndicesCutByOneByte", kIndexed, cutBy(1), kTruncated},
      {"PacketsCutMidPacket", kRleRgba, cutBy(2), kTruncated},
      {"PacketsCutAfterPacketHeader", kRleRgba,
       [](Bytes& f) {
         f.resize(18 + 1 + 4);  // first run packet only
         // The low seven bits plus one announce 6 literal pixels, after a run that supplied 128 of
         // the 276.
         f.push_back(0x05);     // a literal packet header with no pixels after it
       },
       kTruncated},
  };
}

class TgaRefusalTest : public testing::TestWithParam<TgaRefusal> {};

// The file is built afresh for each case, so one damage function never sees the changes of
// another.
TEST_P(TgaRefusalTest, RefusesWithItsMessage) {
  const TgaRefusal& c = GetParam();
  Bytes file = buildTga(c.base).file;
  c.damage(file);
  TempDir dir;
  const std::string path = dir.write("damaged.tga", file);
  const DecodeResult result = decodeFile(&loadTGA, path);
  expectRefusal(result, c.message.c_str(), path);
}

INSTANTIATE_TEST_SUITE_P(Damaged, TgaRefusalTest, testing::ValuesIn(refusalCases()),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace glimmerpane::test
