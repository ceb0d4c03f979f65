// SPDX-License-Identifier: MIT
// Runs glimmerpane-info as a user would, on files written into a temporary folder, and checks
// every line it prints and its exit status.
#include <glimmerpane/version.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

// An uncompressed true-colour TGA of `width` x `height` pixels of `depth` bits.
Bytes tgaFile(std::uint8_t type, std::uint8_t depth, std::uint16_t width, std::uint16_t height) {
  TgaHeaderFields header;
  header.imageType = type;
  header.width = width;
  header.height = height;
  header.pixelDepth = depth;
  Bytes out = encodeTgaHeader(header);
  const std::size_t dataBytes = std::size_t{width} * height * depth / 8u;
  for (std::size_t i = 0; i < dataBytes; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
  return out;
}

// An uncompressed bottom-up BMP of `bits` per pixel; 8-bit files carry the grey-ramp palette.
Bytes bmpFile(std::uint16_t bits, std::int32_t width, std::int32_t height,
              std::uint32_t compression = 0) {
  const std::uint32_t paletteBytes = bits == 8 ? 256 * 4 : 0;
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * bits / 8 + 3) / 4 * 4;
  const std::uint32_t dataOffset = 14 + 40 + paletteBytes;
  BmpHeaderFields headers;
  headers.fileSize = dataOffset + rowBytes * static_cast<std::uint32_t>(height);
  headers.dataOffset = dataOffset;
  headers.width = width;
  headers.height = height;
  headers.bitsPerPixel = bits;
  headers.compression = compression;
  headers.pixelsPerMetre = 0;
  Bytes out = encodeBmpHeaders(headers);
  for (std::uint32_t i = 0; i < paletteBytes / 4; ++i) {
    const auto grey = static_cast<std::uint8_t>(i);
    out.insert(out.end(), {grey, grey, grey, 0});
  }
  for (std::uint32_t i = 0; i < rowBytes * static_cast<std::uint32_t>(height); ++i) {
    out.push_back(static_cast<std::uint8_t>(i * 5));
  }
  return out;
}

enum class PcxPalette { kNone, kGreyRamp, kColours };

// A version 5 PCX of `planes` planes whose scanlines hold literal bytes only (all below 0xC0).
Bytes pcxFile(std::uint8_t planes, std::uint16_t width, std::uint16_t height,
              PcxPalette palette = PcxPalette::kNone, std::uint8_t version = 5) {
  PcxHeaderFields header;
  header.version = version;
  header.xMax = static_cast<std::uint16_t>(width - 1);
  header.yMax = static_cast<std::uint16_t>(height - 1);
  header.dotsPerInch = 0;
  header.planes = planes;
  header.bytesPerLine = width;
  header.paletteInfo = 0;
  Bytes out = encodePcxHeader(header);
  for (std::size_t i = 0; i < std::size_t{planes} * width * height; ++i) {
    out.push_back(static_cast<std::uint8_t>(i % 0xC0));
  }
  if (palette == PcxPalette::kNone) return out;
  out.push_back(12);
  for (unsigned i = 0; i < 256; ++i) {
    const auto grey = static_cast<std::uint8_t>(i);
    const auto blue = static_cast<std::uint8_t>(palette == PcxPalette::kGreyRamp ? i : 255 - i);
    out.insert(out.end(), {grey, grey, blue});
  }
  return out;
}

Bytes truncated(Bytes file, std::size_t dropped) {
  file.resize(file.size() - dropped);
  return file;
}

struct FixtureFile {
  std::string name;
  Bytes bytes;
};

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tool inside `dir` on `names`, so that it prints them as given.
ToolRun runTool(const TempDir& dir, const std::vector<std::string>& names) {
  std::string command = "cd '" + dir.path() + "' && '" GLIMMERPANE_INFO_TOOL "'";
  for (const std::string& name : names) command += " '" + name + "'";
  command += " >'" + dir.file("stdout.txt") + "' 2>'" + dir.file("stderr.txt") + "'";
  const int raw = runCommand(command);
  ToolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const Bytes out = readFile(dir.file("stdout.txt"));
  const Bytes err = readFile(dir.file("stderr.txt"));
  run.out.assign(out.begin(), out.end());
  run.err.assign(err.begin(), err.end());
  return run;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct InfoCase {
  std::string name;
  std::vector<FixtureFile> files;      // written before the run
  std::vector<std::string> arguments;  // may name files that were not written
  std::vector<std::string> lines;      // standard output, in order
  int status;
  std::string err = "";  // standard error
};

void PrintTo(const InfoCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<InfoCase> infoCases() {
  const Bytes rgb = tgaFile(2, 24, 5, 3);
  return {
      {"OneGoodFile", {{"good.tga", rgb}}, {"good.tga"}, {"good.tga: TGA 5 x 3, 3 components"}, 0},
      {"ComponentCounts",
       {{"grey.tga", tgaFile(2, 8, 23, 1)}, {"rgba.tga", tgaFile(2, 32, 1, 4)}},
       {"grey.tga", "rgba.tga"},
       {"grey.tga: TGA 23 x 1, 1 component", "rgba.tga: TGA 1 x 4, 4 components"},
       0},
      {"EndingInAnyCase",
       {{"Picture.TgA", rgb}, {"tga", rgb}},
       {"Picture.TgA", "tga"},
       {"Picture.TgA: TGA 5 x 3, 3 components", "tga: TGA 5 x 3, 3 components"},
       0},
      {"RefusedWithTheReadersMessage",
       {{"mono.tga", tgaFile(3, 8, 5, 3)}},
       {"mono.tga"},
       {"[ERROR] The file mono.tga contains black & white data which is unsupported",
        "mono.tga: refused by the TGA reader"},
       1},
      {"Truncated",
       {{"short.tga", truncated(rgb, 1)}},
       {"short.tga"},
       {"[ERROR] The file short.tga is truncated", "short.tga: refused by the TGA reader"},
       1},
      {"UnknownEnding",
       {{"notes.txt", rgb}},
       {"notes.txt", "ga"},
       {"notes.txt: no reader for this file name ending",
        "ga: no reader for this file name ending"},
       1},
      {"BmpFiles",
       {{"photo.bmp", bmpFile(24, 5, 3)}, {"mask.BMP", bmpFile(8, 3, 2)}},
       {"photo.bmp", "mask.BMP"},
       {"photo.bmp: BMP 5 x 3, 3 components", "mask.BMP: BMP 3 x 2, 1 component"},
       0},
      {"BmpRefusedWithItsMessage",
       {{"packed.bmp", bmpFile(8, 3, 2, 1)}},
       {"packed.bmp"},
       {"[ERROR] This bitmap loader does not support compressed files (yet)",
        "packed.bmp: refused by the BMP reader"},
       1},
      {"BmpRefusedSilently",
       {{"swapped.bmp",
         [] {
           Bytes file = bmpFile(24, 5, 3);
           std::swap(file[0], file[1]);
           return file;
         }()}},
       {"swapped.bmp"},
       {"swapped.bmp: refused by the BMP reader"},
       1},
      {"PcxFiles",
       {{"rgb.pcx", pcxFile(3, 5, 3)},
        {"grey.pcx", pcxFile(1, 3, 2, PcxPalette::kGreyRamp)},
        {"colour.pcx", pcxFile(1, 3, 2, PcxPalette::kColours)}},
       {"rgb.pcx", "grey.pcx", "colour.pcx"},
       {"rgb.pcx: PCX 5 x 3, 3 components", "grey.pcx: PCX 3 x 2, 1 component",
        "colour.pcx: PCX 3 x 2, 3 components"},
       0},
      {"PcxRefusedWithItsMessage",
       {{"old.pcx", pcxFile(3, 5, 3, PcxPalette::kNone, 3)}},
       {"old.pcx"},
       {"[ERROR] Only version 5 of the pcx file format is supported....",
        "old.pcx: refused by the PCX reader"},
       1},
      {"Missing", {}, {"absent.tga"}, {"absent.tga: cannot be opened"}, 1},
      {"OneBadAmongGoodOnes",
       {{"a.tga", rgb}, {"b.tga", truncated(rgb, 20)}, {"c.tga", rgb}},
       {"a.tga", "b.tga", "c.tga"},
       {"a.tga: TGA 5 x 3, 3 components", "[ERROR] The file b.tga is truncated",
        "b.tga: refused by the TGA reader", "c.tga: TGA 5 x 3, 3 components"},
       1},
  };
}

constexpr const char* kUsageLine =
    "usage: glimmerpane-info [--header] [--help] [--version] [--] FILE...\n";

std::string unknownOption(const std::string& option) {
  return "glimmerpane-info: unknown option '" + option + "'\n" + kUsageLine;
}

std::vector<InfoCase> optionCases() {
  const Bytes rgb = tgaFile(2, 24, 5, 3);
  const std::string version = std::string("glimmerpane-info ") + GLIMMERPANE_VERSION_STRING;
  return {
      {"NoFile", {}, {}, {}, 2, kUsageLine},
      {"OnlyTheEndOfOptions", {}, {"--"}, {}, 2, kUsageLine},
      {"Version", {}, {"--version"}, {version}, 0},
      {"VersionAmongFilesDescribesNone",
       {{"good.tga", rgb}},
       {"good.tga", "--version"},
       {version},
       0},
      {"UnknownLongOption",
       {{"good.tga", rgb}},
       {"good.tga", "--bogus"},
       {},
       2,
       unknownOption("--bogus")},
      {"UnknownShortOption", {}, {"-x"}, {}, 2, unknownOption("-x")},
      {"UnknownOptionBeforeHelp", {}, {"--bogus", "--help"}, {}, 2, unknownOption("--bogus")},
      {"FilesAfterTheEndOfOptions",
       {{"-h.tga", rgb}},
       {"--", "-h.tga", "--help"},
       {"-h.tga: TGA 5 x 3, 3 components", "--help: no reader for this file name ending"},
       1},
      {"LoneDashIsAFileName", {}, {"-"}, {"-: no reader for this file name ending"}, 1},
  };
}

// The same bytes under names that claim another format, no format or their own; each line
// comes from the probe by content and says how the picture is stored.
std::vector<InfoCase> contentCases() {
  const Bytes rgb = tgaFile(2, 24, 5, 3);
  const std::string tgaLine =
      " TGA 5 x 3, 3 components (type 2, 24-bit, bottom-left, 0 alpha bits)";
  const Bytes bmp = bmpFile(24, 5, 3);
  const std::string bmpLine = " BMP 5 x 3, 3 components (header 40, 24-bit, no palette, bottom-up)";
  const Bytes pcx = pcxFile(3, 5, 3);
  const std::string pcxLine =
      " PCX 5 x 3, 3 components (version 5, run-length, 8 bits, 3 planes, no palette)";
  return {
      {"ContentUnderItsOwnName",
       {{"good.tga", rgb}, {"photo.BMP", bmp}, {"scan.pcx", pcx}},
       {"--content", "good.tga", "photo.BMP", "scan.pcx"},
       {"good.tga:" + tgaLine, "photo.BMP:" + bmpLine, "scan.pcx:" + pcxLine},
       0},
      {"ContentUnderAnotherFormatsName",
       {{"tga-bytes.bmp", rgb}, {"bmp-bytes.pcx", bmp}, {"pcx-bytes.tga", pcx}},
       {"--content", "tga-bytes.bmp", "bmp-bytes.pcx", "pcx-bytes.tga"},
       {"tga-bytes.bmp:" + tgaLine + "; the name says BMP",
        "bmp-bytes.pcx:" + bmpLine + "; the name says PCX",
        "pcx-bytes.tga:" + pcxLine + "; the name says TGA"},
       0},
      {"ContentUnderNamesWithoutAReader",
       {{"picture", rgb}, {"notes.txt", bmp}},
       {"picture", "notes.txt", "--content"},
       {"picture:" + tgaLine, "notes.txt:" + bmpLine},
       0},
      {"ContentGreyAndPaletteFiles",
       {{"grey.tga", tgaFile(2, 8, 23, 1)}, {"mask.bmp", bmpFile(8, 3, 2)}},
       {"--content", "grey.tga", "mask.bmp"},
       {"grey.tga: TGA 23 x 1, 1 component (type 2, 8-bit, bottom-left, 0 alpha bits)",
        "mask.bmp: BMP 3 x 2, 1 component (header 40, 8-bit, 256 palette entries, bottom-up)"},
       0},
      {"ContentRefusedByItsFormatsReader",
       {{"mono.bmp", tgaFile(3, 24, 5, 3)}, {"short.tga", truncated(rgb, 1)}},
       {"--content", "mono.bmp", "short.tga"},
       {"[ERROR] The file mono.bmp contains black & white data which is unsupported",
        "mono.bmp: refused by the TGA reader; the name says BMP",
        "[ERROR] The file short.tga is truncated", "short.tga: refused by the TGA reader"},
       1},
      {"ContentOfNoFormat",
       {{"notes.tga", Bytes(40, 'x')}},
       {"--content", "notes.tga"},
       {"[ERROR] The file notes.tga is not a TGA, BMP or PCX file",
        "notes.tga: not a TGA, BMP or PCX file"},
       1},
      {"ContentOfAMissingFile",
       {{"good.tga", rgb}},
       {"--content", "absent.tga", "good.tga"},
       {"absent.tga: cannot be opened", "good.tga:" + tgaLine},
       1},
  };
}

class InfoToolTest : public testing::TestWithParam<InfoCase> {};

TEST_P(InfoToolTest, PrintsAndExitsAsItsRowSays) {
  const InfoCase& c = GetParam();
  TempDir dir;
  for (const FixtureFile& file : c.files) dir.write(file.name, file.bytes);
  const ToolRun run = runTool(dir, c.arguments);
  EXPECT_EQ(run.out, joinLines(c.lines));
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
}

// Every row's verdict is decided by the header and the file's size, so the probe must agree.
TEST_P(InfoToolTest, GivesTheSameLinesFromTheHeaderAlone) {
  const InfoCase& c = GetParam();
  TempDir dir;
  for (const FixtureFile& file : c.files) dir.write(file.name, file.bytes);
  std::vector<std::string> arguments = {"--header"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const ToolRun run = runTool(dir, arguments);
  EXPECT_EQ(run.out, joinLines(c.lines));
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Files, InfoToolTest, testing::ValuesIn(infoCases()),
                         [](const auto& row) { return row.param.name; });
INSTANTIATE_TEST_SUITE_P(Options, InfoToolTest, testing::ValuesIn(optionCases()),
                         [](const auto& row) { return row.param.name; });
INSTANTIATE_TEST_SUITE_P(Content, InfoToolTest, testing::ValuesIn(contentCases()),
                         [](const auto& row) { return row.param.name; });

// Standard input from a pipe, which cannot seek and must not be opened twice.
TEST(InfoToolContent, ReadsStandardInputFromAPipe) {
  TempDir dir;
  const std::string picture = dir.write("picture.bmp", bmpFile(24, 5, 3));
  const std::string command = "cat '" + picture +
                              "' | '" GLIMMERPANE_INFO_TOOL "' --content /dev/stdin >'" +
                              dir.file("stdout.txt") + "'";
  const int raw = runCommand(command);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  const Bytes out = readFile(dir.file("stdout.txt"));
  EXPECT_EQ(std::string(out.begin(), out.end()),
            "/dev/stdin: BMP 5 x 3, 3 components (header 40, 24-bit, no palette, bottom-up)\n");
}

// Every content row's verdict is decided by the header and the file's size, so decoding the
// files through loadImage gives the same lines.
class InfoToolLoadTest : public testing::TestWithParam<InfoCase> {};

TEST_P(InfoToolLoadTest, GivesTheContentLinesWhenDecoding) {
  const InfoCase& c = GetParam();
  TempDir dir;
  for (const FixtureFile& file : c.files) dir.write(file.name, file.bytes);
  std::vector<std::string> arguments = c.arguments;
  for (std::string& argument : arguments) {
    if (argument == "--content") argument = "--load";
  }
  const ToolRun run = runTool(dir, arguments);
  EXPECT_EQ(run.out, joinLines(c.lines));
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Content, InfoToolLoadTest, testing::ValuesIn(contentCases()),
                         [](const auto& row) { return row.param.name; });

// A fault in the pixel data passes the probe and is found only by decoding.
TEST(InfoToolLoad, RefusesWhatOnlyTheDecodeFinds) {
  TempDir dir;
  Bytes badIndex = writeTga({1, 3, 5, 4}).bytes;
  badIndex.back() = 250;
  dir.write("bad.bmp", badIndex);
  const ToolRun probed = runTool(dir, {"--content", "bad.bmp"});
  EXPECT_EQ(probed.status, 0);
  const ToolRun decoded = runTool(dir, {"--load", "bad.bmp"});
  EXPECT_EQ(decoded.out,
            "[ERROR] The file bad.bmp uses a colour-map index outside its colour map\n"
            "bad.bmp: refused by the TGA reader; the name says BMP\n");
  EXPECT_EQ(decoded.status, 1);
}

TEST(InfoToolLoad, ReadsStandardInputFromAPipeOnce) {
  TempDir dir;
  const std::string picture = dir.write("picture.bmp", bmpFile(24, 5, 3));
  const std::string command = "cat '" + picture +
                              "' | '" GLIMMERPANE_INFO_TOOL "' --load /dev/stdin >'" +
                              dir.file("stdout.txt") + "'";
  const int raw = runCommand(command);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  const Bytes out = readFile(dir.file("stdout.txt"));
  EXPECT_EQ(std::string(out.begin(), out.end()),
            "/dev/stdin: BMP 5 x 3, 3 components (header 40, 24-bit, no palette, bottom-up)\n");
}

TEST(InfoToolContent, IsListedByHelpButNotOnTheUsageLine) {
  TempDir dir;
  const ToolRun run = runTool(dir, {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind(kUsageLine, 0), 0u) << run.out;
  EXPECT_NE(run.out.find("      --content   choose each file's format by its content"),
            std::string::npos)
      << run.out;
}

TEST(InfoToolHelp, GoesToStandardOutputAndNamesEveryOption) {
  for (const char* option : {"-h", "--help"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    const ToolRun run = runTool(dir, {"picture.tga", option});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind(kUsageLine, 0), 0u) << run.out;
    for (const char* named : {"--header", "-h, --help", "--version", "--  "}) {
      EXPECT_NE(run.out.find(named), std::string::npos) << named << " missing from\n" << run.out;
    }
  }
}

}  // namespace
}  // namespace glimmerpane::test
