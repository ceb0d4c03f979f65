// SPDX-License-Identifier: MIT
// The choice of format by content and probeImageContent: every format under every misleading
// name and none, the order of the tests (the TGA footer first, TGA's own test last), each
// boundary of the signatures, every refusal of the probe, the components asked for and the
// variant line. decodeFile checks the probe by content against the probe by name for every file
// the other tests decode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/content_choice.h"
#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

struct Misnamed {
  std::string name;
  SampleFile file;
  ImageFormat format;
  ImageReader reader;
};

void PrintTo(const Misnamed& c, std::ostream* out) {
  *out << c.name;
}

std::vector<Misnamed> misnamedFiles() {
  std::vector<Misnamed> files;
  // A load by content reads 16-bit colour as red-green-blue, which the probe by name announces
  // as two components (TgaContentTest).
  for (const SampleFile& f : tgaSamples()) {
    const bool sixteenBit = f.bytes[16] == 16 || f.bytes[7] == 16;
    if (!sixteenBit) files.push_back({"Tga_" + f.name, f, ImageFormat::kTga, &loadTGA});
  }
  for (const SampleFile& f : bmpSamples()) {
    files.push_back({"Bmp_" + f.name, f, ImageFormat::kBmp, &loadBMP});
  }
  // A load by content refuses two planes (ProbeRefusalTest).
  for (const SampleFile& f : pcxSamples()) {
    if (f.bytes[65] != 2) files.push_back({"Pcx_" + f.name, f, ImageFormat::kPcx, &loadPCX});
  }
  for (Misnamed& m : files) {
    for (char& ch : m.name) {
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
  }
  return files;
}

class MisnamedFileTest : public testing::TestWithParam<Misnamed> {};

// Under its own ending, each other format's ending and none, a file is probed as its format and
// as the probe by name describes it under its own.
TEST_P(MisnamedFileTest, IsProbedAsWhatItHolds) {
  const Misnamed& c = GetParam();
  TempDir dir;
  const char* ending = c.format == ImageFormat::kTga   ? ".tga"
                       : c.format == ImageFormat::kBmp ? ".bmp"
                                                       : ".pcx";
  const std::string own = dir.write(std::string("own") + ending, c.file.bytes);
  int width = 0, height = 0, components = 0;
  ASSERT_EQ(probeImage(own.c_str(), &width, &height, &components), 1);
  for (const char* name : {"as.tga", "as.bmp", "as.pcx", "no-ending"}) {
    const std::string path = dir.write(name, c.file.bytes);
    ImageInfo info;
    testing::internal::CaptureStdout();
    EXPECT_EQ(probeImageContent(path.c_str(), ImageOptions(), &info), 1) << name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(info.format, c.format) << name;
    EXPECT_EQ(info.width, width) << name;
    EXPECT_EQ(info.height, height) << name;
    EXPECT_EQ(info.components, components) << name;
    ImageInfo fromMemory;
    EXPECT_EQ(probeImageContentFromMemory(c.file.bytes.data(), c.file.bytes.size(), name,
                                          ImageOptions(), &fromMemory),
              1);
    EXPECT_EQ(fromMemory.format, info.format);
    EXPECT_STREQ(fromMemory.variant, info.variant);
  }
}

INSTANTIATE_TEST_SUITE_P(EverySample, MisnamedFileTest, testing::ValuesIn(misnamedFiles()),
                         [](const auto& row) { return row.param.name; });

struct ContentCase {
  std::string name;
  Bytes head;  // the input's start; its end is `tail`
  Bytes tail;
  ImageFormat format;
};

void PrintTo(const ContentCase& c, std::ostream* out) {
  *out << c.name;
}

Bytes bmpWithHeaderSize(std::uint32_t size, char second = 'M') {
  BmpHeaderFields fields;
  fields.infoHeaderSize = size;
  Bytes bytes = encodeBmpHeaders(fields);
  bytes[1] = static_cast<std::uint8_t>(second);
  return bytes;
}

// Header fields as ints, so that tables of them need no casts.
std::uint8_t byteOf(int value) {
  return static_cast<std::uint8_t>(value);
}

Bytes pcxWith(int version, int bits, int planes, int manufacturer = 10, int encoding = 1) {
  PcxHeaderFields fields;
  fields.manufacturer = byteOf(manufacturer);
  fields.version = byteOf(version);
  fields.bitsPerPlane = byteOf(bits);
  fields.planes = byteOf(planes);
  fields.encoding = byteOf(encoding);
  return encodePcxHeader(fields);
}

Bytes tgaWith(int mapType, int type, std::uint16_t width, std::uint16_t height) {
  TgaHeaderFields fields;
  fields.colourMapType = byteOf(mapType);
  fields.imageType = byteOf(type);
  fields.width = width;
  fields.height = height;
  return encodeTgaHeader(fields);
}

const Bytes kFooterSignature = {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O',
                                'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};

std::vector<ContentCase> contentCases() {
  std::vector<ContentCase> cases;
  for (const std::uint32_t size : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
    cases.push_back(
        {"BmpHeader" + std::to_string(size), bmpWithHeaderSize(size), {}, ImageFormat::kBmp});
  }
  for (const std::uint32_t size : {0u, 39u, 41u, 128u}) {
    cases.push_back(
        {"NoBmpHeader" + std::to_string(size), bmpWithHeaderSize(size), {}, ImageFormat::kNone});
  }
  cases.push_back({"BmpSignatureMisspelt", bmpWithHeaderSize(40, 'N'), {}, ImageFormat::kNone});
  for (const int version : {0, 2, 3, 4, 5}) {
    cases.push_back(
        {"PcxVersion" + std::to_string(version), pcxWith(version, 8, 1), {}, ImageFormat::kPcx});
  }
  for (const int bits : {1, 2, 4}) {
    cases.push_back({"PcxBits" + std::to_string(bits), pcxWith(5, bits, 4), {}, ImageFormat::kPcx});
  }
  cases.push_back({"PcxStoredRaw", pcxWith(5, 8, 3, 10, 0), {}, ImageFormat::kPcx});
  cases.push_back({"PcxPlanes255", pcxWith(5, 8, 255), {}, ImageFormat::kPcx});
  // Each of these PCX headers fails one test, and TGA's test after it: byte 1 (the version) is
  // TGA's colour-map type, byte 2 its image type.
  // With run-length encoding (1) a version 1 header would pass TGA's test as a colour-mapped
  // type 1 (its bytes 12 to 15, the resolution, give the width and height): 4 is no TGA type.
  cases.push_back({"PcxVersion1", pcxWith(1, 8, 1, 10, 4), {}, ImageFormat::kNone});
  cases.push_back({"PcxBits3", pcxWith(5, 3, 1), {}, ImageFormat::kNone});
  cases.push_back({"PcxNoPlanes", pcxWith(5, 8, 0), {}, ImageFormat::kNone});
  cases.push_back({"PcxManufacturer11", pcxWith(5, 8, 1, 11), {}, ImageFormat::kNone});
  {
    Bytes cut = pcxWith(5, 8, 1);
    cut.resize(65);
    cases.push_back({"PcxHeaderWithoutPlaneCount", cut, {}, ImageFormat::kNone});
  }
  for (const int type : {0, 1, 2, 3, 9, 10, 11, 32, 33}) {
    cases.push_back({"TgaType" + std::to_string(type),
                     tgaWith(type == 1 || type == 9 ? 1 : 0, type, 4, 4),
                     {},
                     ImageFormat::kTga});
  }
  cases.push_back({"TgaType7", tgaWith(0, 7, 4, 4), {}, ImageFormat::kNone});
  cases.push_back({"TgaMapType2", tgaWith(2, 2, 4, 4), {}, ImageFormat::kNone});
  cases.push_back({"TgaZeroWidth", tgaWith(0, 2, 0, 4), {}, ImageFormat::kNone});
  cases.push_back({"TgaZeroHeight", tgaWith(0, 2, 4, 0), {}, ImageFormat::kNone});
  // A colour-mapped type without its map is still a TGA: its reader then says what is wrong.
  cases.push_back({"TgaMappedWithoutMap", tgaWith(0, 1, 4, 4), {}, ImageFormat::kTga});
  {
    Bytes cut = tgaWith(0, 2, 4, 4);
    cut.resize(17);
    cases.push_back({"TgaHeaderCut", cut, {}, ImageFormat::kNone});
  }
  // The footer outranks every test of the start; a BMP whose last bytes spell it is a TGA.
  cases.push_back({"FooterOnBmp", bmpWithHeaderSize(40), kFooterSignature, ImageFormat::kTga});
  cases.push_back({"FooterOnNothing", Bytes(20, 0xEE), kFooterSignature, ImageFormat::kTga});
  {
    Bytes noZero = kFooterSignature;
    noZero.back() = '.';
    cases.push_back({"FooterWithoutItsZero", Bytes(20, 0xEE), noZero, ImageFormat::kNone});
  }
  // PCX is tested before TGA's own test.
  {
    // "BM" is 66, 77: as a TGA header an ID length of 66 and a colour-map type of 77, which
    // TGA's test refuses anyway; BMP wins by coming first.
    cases.push_back({"BmpBeforeTga", bmpWithHeaderSize(40), {}, ImageFormat::kBmp});
  }
  {
    // A TGA header (ID length 10, map type 0, type 2, first map entry 1, 4 x 4) that also reads
    // as a version 0 PCX of 1 bit per plane, with byte 65 (in its pixels) non-zero.
    TgaHeaderFields fields;
    fields.idLength = 10;
    fields.colourMapFirst = 1;
    fields.width = fields.height = 4;
    Bytes both = encodeTgaHeader(fields);
    both.resize(128, 7);
    cases.push_back({"PcxBeforeTgaWithoutFooter", both, {}, ImageFormat::kPcx});
    cases.push_back({"TgaFooterBeforePcx", both, kFooterSignature, ImageFormat::kTga});
  }
  cases.push_back({"Empty", {}, {}, ImageFormat::kNone});
  return cases;
}

class ContentChoiceTest : public testing::TestWithParam<ContentCase> {};

TEST_P(ContentChoiceTest, ChoosesTheFormatThatClaimsTheBytes) {
  const ContentCase& c = GetParam();
  Bytes input = c.head;
  // Room for the footer's offsets, which the choice does not read.
  if (!c.tail.empty()) input.resize(std::max<std::size_t>(input.size(), 8) + 8, 0);
  input.insert(input.end(), c.tail.begin(), c.tail.end());
  const std::size_t headBytes = std::min(input.size(), kContentHeadBytes);
  const std::size_t tailBytes = input.size() >= kTgaFooterBytes ? kTgaSignatureBytes : 0;
  EXPECT_EQ(chooseFormatByContent(input.data(), headBytes, input.data() + input.size() - tailBytes,
                                  tailBytes),
            c.format);
}

INSTANTIATE_TEST_SUITE_P(Signatures, ContentChoiceTest, testing::ValuesIn(contentCases()),
                         [](const auto& row) { return row.param.name; });

// Probes `bytes` from memory under the name "blob" with `components` asked for; returns what it
// printed.
std::string probeBlob(const Bytes& bytes, int components, ImageInfo* info, int expected) {
  ImageOptions options;
  options.components = components;
  testing::internal::CaptureStdout();
  EXPECT_EQ(probeImageContentFromMemory(bytes.data(), bytes.size(), "blob", options, info),
            expected);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

struct ProbeRefusal {
  std::string name;
  Bytes file;
  int components;
  std::string line;  // printed, for the name "blob"
};

void PrintTo(const ProbeRefusal& c, std::ostream* out) {
  *out << c.name;
}

Bytes pcxOfPlanes(int planes) {
  return writePcx({5, 4, byteOf(planes), 0, PcxSample::Palette::kNone}).bytes;
}

Bytes pcxStoredRaw(std::size_t dataBytes) {
  PcxHeaderFields fields;
  fields.encoding = 0;
  fields.xMax = 3;
  fields.yMax = 1;
  fields.bytesPerLine = 4;
  Bytes file = encodePcxHeader(fields);
  file.resize(file.size() + dataBytes, 9);
  return file;
}

std::vector<ProbeRefusal> probeRefusals() {
  const Bytes tga = writeTga({}).bytes;
  Bytes noMap = writeTga({1, 3, 5, 4}).bytes;
  noMap[1] = 0;
  return {
      {"NotAnImage", Bytes(100, 0xEE), 0, "[ERROR] The file blob is not a TGA, BMP or PCX file"},
      {"EmptyInput", Bytes(1, 0), 0, "[ERROR] The file blob is not a TGA, BMP or PCX file"},
      {"ComponentsBelowZero", tga, -1,
       "[ERROR] The component count asked for the file blob is outside 0 to 4"},
      {"ComponentsAboveFour", tga, 5,
       "[ERROR] The component count asked for the file blob is outside 0 to 4"},
      {"PcxOfTwoPlanes", pcxOfPlanes(2), 0,
       "[ERROR] The file blob has a plane count other than 1, 3 or 4 which is unsupported"},
      {"PcxOfFivePlanes", pcxOfPlanes(5), 0,
       "[ERROR] The file blob has a plane count other than 1, 3 or 4 which is unsupported"},
      {"PcxStoredRawCut", pcxStoredRaw(7), 0, "[ERROR] The file blob is truncated"},
      {"TgaColourMappedWithoutMap", noMap, 0,
       "[ERROR] The file blob is colour-mapped but has no colour map"},
      // The reader's own refusals come through unchanged.
      {"PcxVersionThree", pcxWith(3, 8, 1), 0,
       "[ERROR] Only version 5 of the pcx file format is supported...."},
      // A load by content reads the 12-byte OS/2 header, whose 16-bit height here is 0.
      {"BmpOs2Header", bmpWithHeaderSize(12), 0,
       "[ERROR] The file blob has a zero width or height"},
      {"TgaBlackAndWhite", tgaWith(0, 3, 4, 4), 0,
       "[ERROR] The file blob contains black & white data which is unsupported"},
  };
}

class ProbeRefusalTest : public testing::TestWithParam<ProbeRefusal> {};

TEST_P(ProbeRefusalTest, PrintsItsLine) {
  const ProbeRefusal& c = GetParam();
  ImageInfo info;
  EXPECT_EQ(probeBlob(c.file, c.components, &info, 0), c.line + "\n");
  EXPECT_EQ(imageFailureReason(), c.line);
  EXPECT_EQ(info.components, 0);
}

INSTANTIATE_TEST_SUITE_P(Every, ProbeRefusalTest, testing::ValuesIn(probeRefusals()),
                         [](const auto& row) { return row.param.name; });

// Those the reader by name accepts and a load by content reads otherwise.
TEST(ContentProbe, AcceptsWhatItsRefusalsLeave) {
  ImageInfo info;
  EXPECT_EQ(probeBlob(pcxStoredRaw(8), 0, &info, 1), "");
  EXPECT_STREQ(info.variant, "version 5, stored raw, 8 bits, 1 plane, no palette");
  for (const int planes : {1, 3, 4}) {
    EXPECT_EQ(probeBlob(pcxOfPlanes(planes), 0, &info, 1), "");
    EXPECT_EQ(info.components, planes);
  }
}

// Asked for 1 to 4, the probe reports those; the size limit counts them.
TEST(ContentProbe, ReportsTheComponentsAskedFor) {
  const Bytes rgb = writeTga({2, 3, 5, 4}).bytes;
  for (int asked = 0; asked <= 4; ++asked) {
    ImageInfo info;
    EXPECT_EQ(probeBlob(rgb, asked, &info, 1), "");
    EXPECT_EQ(info.components, asked == 0 ? 3 : asked);
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 4);
  }
  // 65535 x 32768 single bytes fit the limit, four bytes each do not. The file is sparse.
  TempDir dir;
  const std::string path = dir.file("grey.tga");
  {
    TgaHeaderFields grey;
    std::ofstream out(path, std::ios::binary);
    grey.pixelDepth = 8;
    grey.width = 65535;
    grey.height = 32768;
    const Bytes header = encodeTgaHeader(grey);
    out.write(reinterpret_cast<const char*>(header.data()),
              static_cast<std::streamsize>(header.size()));
    out.seekp(static_cast<std::streamoff>(18 + 65535ull * 32768 - 1));
    out.put(0);
  }
  ImageOptions options;
  ImageInfo info;
  EXPECT_EQ(probeImageContent(path.c_str(), options, &info), 1) << imageFailureReason();
  options.components = 4;
  testing::internal::CaptureStdout();
  EXPECT_EQ(probeImageContent(path.c_str(), options, &info), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[ERROR] The file " + path + " is too large to load\n");
}

TEST(ContentProbe, DescribesTheStoredVariant) {
  const Bytes bmp8 = writeBmp({5, 4, 8, false}).bytes;
  Bytes rightToLeftAlpha = writeTga({2, 4, 5, 4}).bytes;
  rightToLeftAlpha[17] = 0x18;
  const struct {
    Bytes file;
    const char* variant;
  } cases[] = {
      {rightToLeftAlpha, "type 2, 32-bit, bottom-right, 8 alpha bits"},
      {writeTga({10, 4, 5, 4, true}).bytes, "type 10, 32-bit, top-left, 0 alpha bits"},
      {writeTga({2, 3, 5, 4}).bytes, "type 2, 24-bit, bottom-left, 0 alpha bits"},
      {writeTga({9, 3, 5, 4, false, 2}).bytes,
       "type 9, 8-bit indices, 40 entries of 24 bits, bottom-left"},
      {writeTga({1, 2, 5, 4, true, 300, 0, 0, 15, 0, true, 16}).bytes,
       "type 1, 16-bit indices, 40 entries of 15 bits, top-right"},
      {writeBmp({5, -4, 24}).bytes, "header 40, 24-bit, no palette, top-down"},
      {bmp8, "header 40, 8-bit, 256 palette entries, bottom-up"},
      {writePcx({5, 4, 1}).bytes, "version 5, run-length, 8 bits, 1 plane, colour palette"},
      {writePcx({5, 4, 1, 0, PcxSample::Palette::kGrey}).bytes,
       "version 5, run-length, 8 bits, 1 plane, grey palette"},
      {writePcx({5, 4, 3, 0, PcxSample::Palette::kNone}).bytes,
       "version 5, run-length, 8 bits, 3 planes, no palette"},
  };
  for (const auto& c : cases) {
    ImageInfo info;
    EXPECT_EQ(probeBlob(c.file, 0, &info, 1), "");
    EXPECT_STREQ(info.variant, c.variant);
  }
}

// Rows are delivered either way up without changing the width, height or components, so the
// row order asked for changes nothing the probe reports, for any stored variant.
TEST(ContentProbe, ReportsTheSameWhicheverRowComesFirst) {
  for (const Misnamed& m : misnamedFiles()) {
    SCOPED_TRACE(m.name);
    for (const int components : {0, 1, 4}) {
      ImageOptions options;
      options.components = components;
      ImageInfo bottomFirst;
      ASSERT_EQ(probeImageContentFromMemory(m.file.bytes.data(), m.file.bytes.size(), "blob",
                                            options, &bottomFirst),
                1);
      options.topRowFirst = true;
      ImageInfo topFirst;
      ASSERT_EQ(probeImageContentFromMemory(m.file.bytes.data(), m.file.bytes.size(), "blob",
                                            options, &topFirst),
                1);
      EXPECT_EQ(topFirst.format, bottomFirst.format);
      EXPECT_EQ(topFirst.width, bottomFirst.width);
      EXPECT_EQ(topFirst.height, bottomFirst.height);
      EXPECT_EQ(topFirst.components, bottomFirst.components);
      EXPECT_STREQ(topFirst.variant, bottomFirst.variant);
    }
  }
}

struct LargePicture {
  std::string name;
  Bytes head;
  std::uint64_t fileSize;  // the least that holds the picture the header claims
  Bytes tail;              // the file's last bytes: a PCX palette, a TGA footer
  std::string line;        // format, width, height and components, as the child prints them
};

void PrintTo(const LargePicture& c, std::ostream* out) {
  *out << c.name;
}

Bytes greyPcxPalette() {
  Bytes palette = {12};
  for (unsigned i = 0; i < 768; ++i) palette.push_back(static_cast<std::uint8_t>(i / 3));
  return palette;
}

Bytes tgaFooter() {
  Bytes footer(8, 0);
  footer.insert(footer.end(), kFooterSignature.begin(), kFooterSignature.end());
  return footer;
}

// Pictures of 64 MiB and more, each named as another format.
std::vector<LargePicture> largePictures() {
  TgaHeaderFields tga;
  tga.width = tga.height = 8192;
  tga.pixelDepth = 8;
  TgaHeaderFields tgaRgba = tga;
  tgaRgba.pixelDepth = 32;
  tgaRgba.descriptor = 8;
  BmpHeaderFields bmp;
  bmp.width = bmp.height = 4096;
  bmp.bitsPerPixel = 32;
  bmp.dataOffset = 14 + 40;
  PcxHeaderFields pcx;
  pcx.xMax = pcx.yMax = 8191;
  pcx.bytesPerLine = 8192;
  const Bytes footer = tgaFooter();
  const Bytes palette = greyPcxPalette();
  return {
      {"Tga", encodeTgaHeader(tga), 18 + 8192ull * 8192, {0}, "1 8192 8192 1"},
      {"TgaWithFooter", encodeTgaHeader(tgaRgba), 18 + 8192ull * 8192 * 4 + footer.size(), footer,
       "1 8192 8192 4"},
      {"Bmp", encodeBmpHeaders(bmp), 14 + 40 + 4096ull * 4096 * 4, {0}, "2 4096 4096 4"},
      // 262 encoded bytes are the fewest that can make a scanline of 8192.
      {"Pcx", encodePcxHeader(pcx), 128 + 8192ull * 262 + palette.size(), palette, "3 8192 8192 1"},
  };
}

// Runs in the death test's child: with the address space capped at 16 MiB above what is in use,
// probes the file by content, asking for 4 components, and prints what it found on standard
// error, where the death test reads it.
[[noreturn]] void probeWithLittleMemory(const std::string& path) {
  const rlim_t cap = currentAddressSpace() + (rlim_t{16} << 20);
  const rlimit limit = {cap, cap};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) std::_Exit(4);
  ImageOptions options;
  ImageInfo asFound;
  const int plain = probeImageContent(path.c_str(), options, &asFound);
  options.components = 4;
  ImageInfo asked;
  const int status = probeImageContent(path.c_str(), options, &asked);
  std::printf("%d %d %d %d|%d\n", static_cast<int>(asFound.format), asFound.width, asFound.height,
              asFound.components, asked.components);
  std::fflush(stdout);
  std::_Exit(plain == 1 && status == 1 ? 0 : 1);
}

class ContentProbeMemoryDeathTest : public testing::TestWithParam<LargePicture> {};

TEST_P(ContentProbeMemoryDeathTest, AllocatesNothingOfThePicturesSize) {
  if (kSanitizerReservesAddressSpace) {
    GTEST_SKIP() << "the sanitizer needs more address space than this caps";
  }
  const LargePicture& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("misnamed.png", c.head);
  std::filesystem::resize_file(path, c.fileSize);
  {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(c.fileSize - c.tail.size()));
    out.write(reinterpret_cast<const char*>(c.tail.data()),
              static_cast<std::streamsize>(c.tail.size()));
  }
  std::fflush(stdout);
  EXPECT_EXIT(probeWithLittleMemory(path), testing::ExitedWithCode(0),
              testing::HasSubstr(c.line + "|4\n"));
}

INSTANTIATE_TEST_SUITE_P(LargePictures, ContentProbeMemoryDeathTest,
                         testing::ValuesIn(largePictures()),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace glimmerpane::test
