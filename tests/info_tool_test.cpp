// SPDX-License-Identifier: MIT
// Runs glimmerpane-info as a user would, on files written into a temporary folder, and checks
// every line it prints on standard output and standard error, and its exit status.
#include <glimmerpane/version.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reader_test_support.h"

namespace glimmerpane::test {
namespace {

// An uncompressed true-colour TGA of `width` x `height` pixels of `depth` bits.
Bytes tgaFile(std::uint8_t type, std::uint8_t depth, std::uint16_t width, std::uint16_t height) {
  // The type goes into the header as given and the pixel bytes do not depend on it, so the same
  // helper also builds the type 3 grey files that some rows expect to be refused and others to
  // load.
  TgaHeaderFields header;
  header.imageType = type;
  header.width = width;
  header.height = height;
  header.pixelDepth = depth;
  Bytes out = encodeTgaHeader(header);
  // Width is widened first and the division comes last, so the product is taken in std::size_t and
  // a whole number of bytes results: 5 x 3 at 24 bits is 360 bits, or 45 bytes.
  const std::size_t dataBytes = std::size_t{width} * height * depth / 8u;
  // The step of 7, wrapping at 256, makes neighbouring bytes and rows differ. In a 5 x 3 24-bit
  // picture the rows start with 0, 105 and 210, so a picture delivered upside down cannot compare
  // equal.
  for (std::size_t i = 0; i < dataBytes; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
  return out;
}

// An uncompressed bottom-up BMP of `bits` per pixel; 8-bit files carry the grey-ramp palette.
Bytes bmpFile(std::uint16_t bits, std::int32_t width, std::int32_t height,
              std::uint32_t compression = 0) {
  const std::uint32_t paletteBytes = bits == 8 ? 256 * 4 : 0;
  // BMP rows are padded to a multiple of 4 bytes. Five 24-bit pixels take 15 bytes, and (15 + 3) /
  // 4 * 4 gives 16; three 8-bit pixels take 3 bytes and give 4. The integer division must come
  // before the multiplication.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * bits / 8 + 3) / 4 * 4;
  // The pixels follow the 14-byte file header, the 40-byte info header and the palette, so they
  // start at 54 for 24-bit files and at 54 + 1024 = 1078 for 8-bit ones.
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
  // Each entry holds three equal colour bytes and a zero fourth byte. The rows that describe such
  // a file expect 1 component rather than 3. Without a palette the count is 0 and nothing is
  // inserted.
  for (std::uint32_t i = 0; i < paletteBytes / 4; ++i) {
    const auto grey = static_cast<std::uint8_t>(i);
    out.insert(out.end(), {grey, grey, grey, 0});
  }
  // The pattern runs through the padding too, so padding bytes are not zero: in a 5-pixel 24-bit
  // row, byte 15 is 75. A reader that took padding for pixels would therefore deliver visibly
  // wrong values.
  for (std::uint32_t i = 0; i < rowBytes * static_cast<std::uint32_t>(height); ++i) {
    out.push_back(static_cast<std::uint8_t>(i * 5));
  }
  return out;
}

// Chooses what follows the scanlines: nothing, a palette whose entries are all grey, or one with
// colours. A one-plane file is expected to have 1 component with the grey ramp and 3 with the
// colours.
enum class PcxPalette { kNone, kGreyRamp, kColours };

// A version 5 PCX of `planes` planes whose scanlines hold literal bytes only (all below 0xC0).
Bytes pcxFile(std::uint8_t planes, std::uint16_t width, std::uint16_t height,
              PcxPalette palette = PcxPalette::kNone, std::uint8_t version = 5) {
  PcxHeaderFields header;
  header.version = version;
  // PCX stores the last column and row, not the size, so a width of 5 is written as 4. Width and
  // height must be at least 1, or the subtraction wraps to 65535.
  header.xMax = static_cast<std::uint16_t>(width - 1);
  header.yMax = static_cast<std::uint16_t>(height - 1);
  header.dotsPerInch = 0;
  header.planes = planes;
  // One byte per pixel and plane, without padding, which is why the loop below writes exactly
  // planes * width * height bytes.
  header.bytesPerLine = width;
  header.paletteInfo = 0;
  Bytes out = encodePcxHeader(header);
  for (std::size_t i = 0; i < std::size_t{planes} * width * height; ++i) {
    // In PCX run-length coding a byte of 0xC0 or more is a repeat count for the byte after it.
    // Keeping the values below that makes each byte stand for one pixel sample, so the data length
    // equals the decoded length.
    out.push_back(static_cast<std::uint8_t>(i % 0xC0));
  }
  if (palette == PcxPalette::kNone) return out;
  // The byte 12 marks the 256-colour palette that version 5 files carry in their last 769 bytes.
  // It must come straight before the 768 palette bytes, and nothing may follow them.
  out.push_back(12);
  for (unsigned i = 0; i < 256; ++i) {
    const auto grey = static_cast<std::uint8_t>(i);
    // For the coloured palette blue is 255 - i while red and green are i. These are never equal
    // for a whole number, so no entry is grey: entry 0 is (0, 0, 255) and entry 255 is (255, 255,
    // 0).
    const auto blue = static_cast<std::uint8_t>(palette == PcxPalette::kGreyRamp ? i : 255 - i);
    out.insert(out.end(), {grey, grey, blue});
  }
  return out;
}

// Takes the file by value, so the caller's bytes stay whole for other rows. The count must not
// exceed the file's size, or the unsigned subtraction wraps. Dropping 1 from the 5 x 3 24-bit TGA
// leaves 44 of its 45 pixel bytes.
Bytes truncated(Bytes file, std::size_t dropped) {
  file.resize(file.size() - dropped);
  return file;
}

struct FixtureFile {
  std::string name;
  Bytes bytes;
};

// What one shell command left behind. The status stays -1 unless the command exited normally, and
// no row expects -1, so a run ended by a signal cannot pass for an expected failure.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Copies by range rather than as a C string, so zero bytes survive and the length is unchanged;
// readPam relies on this to use text offsets as byte offsets.
std::string asText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Runs `command` (shell text naming the tool as $TOOL) inside `dir`, standard input from
// `input`, so that the tool prints the names as given.
ToolRun runShell(const TempDir& dir, const std::string& command,
                 const std::string& input = "/dev/null") {
  // The braces make the redirections cover the whole command, pipelines included, while a
  // redirection inside the command still wins for its own process. The paths are quoted here, but
  // the command goes in as shell text, so callers must quote the arguments in it. The cd comes
  // first so that relative names resolve in the temporary folder.
  const std::string full =
      "cd " + quoteForShell(dir.path()) + " && TOOL=" + quoteForShell(GLIMMERPANE_INFO_TOOL) +
      " && { " + command + "; } <" + quoteForShell(input) + " >" +
      quoteForShell(dir.file("stdout.txt")) + " 2>" + quoteForShell(dir.file("stderr.txt"));
  const int raw = runCommand(full);
  ToolRun run;
  // The exit status has a meaning only after a normal exit, so it is extracted only then. It is
  // that of the last command in the braces, which for a pipeline is its last process.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = asText(readFile(dir.file("stdout.txt")));
  run.err = asText(readFile(dir.file("stderr.txt")));
  return run;
}

// The tool's name stays a quoted variable for runShell's shell to expand, while each argument is
// quoted literally. Names with newlines, quotes, backslashes or bytes outside UTF-8 thus reach the
// tool unchanged.
std::string toolCommand(const std::vector<std::string>& arguments) {
  std::string command = "\"$TOOL\"";
  for (const std::string& argument : arguments) command += " " + quoteForShell(argument);
  return command;
}

ToolRun runTool(const TempDir& dir, const std::vector<std::string>& arguments,
                const std::string& input = "/dev/null") {
  return runShell(dir, toolCommand(arguments), input);
}

// Every line gets its newline, the last one too, and an empty list gives an empty text. A row
// without messages therefore demands that standard error stays empty.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// One row of the tables below: what to put in the folder, how to call the tool and all it must
// print. The name also becomes part of the GoogleTest name, so it must be unique within its table
// and hold only letters, digits and underscores. The members with defaults come last so that rows
// can leave them out.
struct InfoCase {
  std::string name;
  std::vector<FixtureFile> files;      // written before the run
  std::vector<std::string> arguments;  // may name files that were not written
  std::vector<std::string> lines;      // standard output, in order
  int status;
  std::vector<std::string> messages = {};  // standard error, in order
  std::vector<std::string> folders = {};   // made before the run
};

// GoogleTest finds this overload by the argument's namespace and uses it to print a parameter, so
// a failure shows the row's name instead of a dump of its file bytes.
void PrintTo(const InfoCase& c, std::ostream* out) {
  *out << c.name;
}

// The stored form the tool reports for the 24-bit type 2 files of tgaFile; rows put the size and
// component count before it.
constexpr const char* kRgbVariant = " (type 2, 24-bit, bottom-left, 0 alpha bits)";

// Rows without options, where the reader is picked by the name's ending. They must also hold under
// --header, so a row belongs here only if the header and file size settle its outcome.
std::vector<InfoCase> infoCases() {
  // Width and height differ, so a tool that swapped them would print 3 x 5 and fail. The rows
  // share these bytes under many names because the name is what they vary.
  const Bytes rgb = tgaFile(2, 24, 5, 3);
  const std::string rgbLine = std::string(" TGA 5 x 3, 3 components") + kRgbVariant;
  return {
      {"OneGoodFile", {{"good.tga", rgb}}, {"good.tga"}, {"good.tga:" + rgbLine}, 0},
      {"ComponentCounts",
       {{"grey.tga", tgaFile(2, 8, 23, 1)}, {"rgba.tga", tgaFile(2, 32, 1, 4)}},
       {"grey.tga", "rgba.tga"},
       {"grey.tga: TGA 23 x 1, 1 component (type 2, 8-bit, bottom-left, 0 alpha bits)",
        "rgba.tga: TGA 1 x 4, 4 components (type 2, 32-bit, bottom-left, 0 alpha bits)"},
       0},
      {"EndingInAnyCase",
       {{"Picture.TgA", rgb}, {"tga", rgb}},
       {"Picture.TgA", "tga"},
       {"Picture.TgA:" + rgbLine, "tga:" + rgbLine},
       0},
      {"RefusedWithTheReadersMessageOnStandardError",
       {{"mono.tga", tgaFile(3, 8, 5, 3)}},
       {"mono.tga"},
       {"mono.tga: refused by the TGA reader"},
       1,
       {"[ERROR] The file mono.tga contains black & white data which is unsupported"}},
      {"Truncated",
       {{"short.tga", truncated(rgb, 1)}},
       {"short.tga"},
       {"short.tga: refused by the TGA reader"},
       1,
       {"[ERROR] The file short.tga is truncated"}},
      {"UnknownEnding",
       {{"notes.txt", rgb}},
       {"notes.txt", "ga"},
       {"notes.txt: no reader for this file name ending",
        "ga: no reader for this file name ending"},
       1},
      {"BmpFiles",
       {{"photo.bmp", bmpFile(24, 5, 3)}, {"mask.BMP", bmpFile(8, 3, 2)}},
       {"photo.bmp", "mask.BMP"},
       {"photo.bmp: BMP 5 x 3, 3 components (header 40, 24-bit, no palette, bottom-up)",
        "mask.BMP: BMP 3 x 2, 1 component (header 40, 8-bit, 256 palette entries, bottom-up)"},
       0},
      {"BmpRefusedWithItsMessage",
       {{"packed.bmp", bmpFile(8, 3, 2, 1)}},
       {"packed.bmp"},
       {"packed.bmp: refused by the BMP reader"},
       1,
       {"[ERROR] This bitmap loader does not support compressed files (yet)"}},
      {"BmpRefusedSilently",
       {{"swapped.bmp",
         [] {
           Bytes file = bmpFile(24, 5, 3);
           // A BMP starts with the letters BM; swapped, they no longer identify one. The row lists
           // no message, so the reader must refuse this file without printing anything, unlike the
           // compressed file in the row before.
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
       {"rgb.pcx: PCX 5 x 3, 3 components (version 5, run-length, 8 bits, 3 planes, no palette)",
        "grey.pcx: PCX 3 x 2, 1 component (version 5, run-length, 8 bits, 1 plane, grey palette)",
        "colour.pcx: PCX 3 x 2, 3 components (version 5, run-length, 8 bits, 1 plane, colour "
        "palette)"},
       0},
      {"PcxRefusedWithItsMessage",
       {{"old.pcx", pcxFile(3, 5, 3, PcxPalette::kNone, 3)}},
       {"old.pcx"},
       {"old.pcx: refused by the PCX reader"},
       1,
       {"[ERROR] Only version 5 of the pcx file format is supported...."}},
      {"Missing", {}, {"absent.tga"}, {"absent.tga: cannot be opened"}, 1},
      {"DirectoryNamedAsAPicture",
       {},
       {"dir.tga", "dir"},
       {"dir.tga: is a directory", "dir: is a directory"},
       1,
       {},
       {"dir.tga", "dir"}},
      {"OneBadAmongGoodOnes",
       {{"a.tga", rgb}, {"b.tga", truncated(rgb, 20)}, {"c.tga", rgb}},
       {"a.tga", "b.tga", "c.tga"},
       {"a.tga:" + rgbLine, "b.tga: refused by the TGA reader", "c.tga:" + rgbLine},
       1,
       {"[ERROR] The file b.tga is truncated"}},
      // The first ": " outside double quotes ends the name; a name that holds one, a control
      // character or bytes that are not UTF-8, or starts with a quote, is quoted with C's escapes.
      {"NamesThatCouldBreakTheLine",
       {{"a: b.tga", rgb},
        {"two\nlines.tga", rgb},
        {"\"quoted\".tga", rgb},
        {"bad\xff\x31.tga", rgb},
        {"tab\tand\\.tga", rgb},
        {"caf\xc3\xa9: \x7f.tga", rgb},
        {"caf\xc3\xa9.tga", rgb},
        {"ends with:.tga", rgb}},
       {"a: b.tga", "two\nlines.tga", "\"quoted\".tga", "bad\xff\x31.tga", "tab\tand\\.tga",
        "caf\xc3\xa9: \x7f.tga", "caf\xc3\xa9.tga", "ends with:.tga"},
       {"\"a: b.tga\":" + rgbLine, "\"two\\nlines.tga\":" + rgbLine,
        "\"\\\"quoted\\\".tga\":" + rgbLine, "\"bad\\3771.tga\":" + rgbLine,
        "\"tab\\tand\\\\.tga\":" + rgbLine, "\"caf\xc3\xa9: \\177.tga\":" + rgbLine,
        "caf\xc3\xa9.tga:" + rgbLine, "ends with:.tga:" + rgbLine},
       0},
  };
}

// Expected in two places: as the last line on standard error after a usage mistake, with status 2,
// and as the first line of the help on standard output, with status 0.
constexpr const char* kUsageLine =
    "usage: glimmerpane-info [--header] [--help] [--version] [--] FILE...";

// Rows about the command line itself. A usage mistake gives status 2 and leaves standard output
// empty even if a good file was named, which shows that the arguments are checked before any file
// is described. A refused file gives status 1 instead.
std::vector<InfoCase> optionCases() {
  const Bytes rgb = tgaFile(2, 24, 5, 3);
  // The number comes from the library's version header, so the expected text follows a version
  // change without an edit here.
  const std::string version = std::string("glimmerpane-info ") + GLIMMERPANE_VERSION_STRING;
  return {
      {"NoFile", {}, {}, {}, 2, {kUsageLine}},
      {"OnlyTheEndOfOptions", {}, {"--"}, {}, 2, {kUsageLine}},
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
       {"glimmerpane-info: unknown option '--bogus'", kUsageLine}},
      {"UnknownShortOption",
       {},
       {"-x"},
       {},
       2,
       {"glimmerpane-info: unknown option '-x'", kUsageLine}},
      {"UnknownOptionBeforeHelp",
       {},
       {"--bogus", "--help"},
       {},
       2,
       {"glimmerpane-info: unknown option '--bogus'", kUsageLine}},
      {"FlagWithAValue",
       {{"good.tga", rgb}},
       {"--json=yes", "good.tga"},
       {},
       2,
       {"glimmerpane-info: unknown option '--json=yes'", kUsageLine}},
      {"FilesAfterTheEndOfOptions",
       {{"-h.tga", rgb}},
       {"--", "-h.tga", "--help"},
       {"-h.tga: TGA 5 x 3, 3 components" + std::string(kRgbVariant),
        "--help: no reader for this file name ending"},
       1},
      {"PamOutputWithoutItsName",
       {{"good.tga", rgb}},
       {"good.tga", "--to"},
       {},
       2,
       {"glimmerpane-info: option '--to' needs a value", kUsageLine}},
      {"PamOutputOfTwoFiles",
       {{"a.tga", rgb}, {"b.tga", rgb}},
       {"--to", "out.pam", "a.tga", "b.tga"},
       {},
       2,
       {"glimmerpane-info: --to takes exactly one FILE", kUsageLine}},
      {"PamOutputWithoutDecoding",
       {{"a.tga", rgb}},
       {"--to=out.pam", "--header", "a.tga"},
       {},
       2,
       {"glimmerpane-info: --to decodes its FILE: not with --header or --content", kUsageLine}},
  };
}

// The same bytes under names that claim another format, no format or their own; each line
// comes from the probe by content and says how the picture is stored.
std::vector<InfoCase> contentCases() {
  // Each row must contain --content, since InfoToolLoadTest replaces that word to run the row by
  // decoding. The suffix about the name is expected only when the ending belongs to another
  // format: a TGA called picture gets none, one called tga-bytes.bmp does.
  const Bytes rgb = tgaFile(2, 24, 5, 3);
  const std::string tgaLine = std::string(" TGA 5 x 3, 3 components") + kRgbVariant;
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
       {"mono.bmp: refused by the TGA reader; the name says BMP",
        "short.tga: refused by the TGA reader"},
       1,
       {"[ERROR] The file mono.bmp contains black & white data which is unsupported",
        "[ERROR] The file short.tga is truncated"}},
      {"ContentOfNoFormat",
       {{"notes.tga", Bytes(40, 'x')}},
       {"--content", "notes.tga"},
       {"notes.tga: not a TGA, BMP or PCX file"},
       1,
       {"[ERROR] The file notes.tga is not a TGA, BMP or PCX file"}},
      {"ContentOfAMissingFile",
       {{"good.tga", rgb}},
       {"--content", "absent.tga", "good.tga"},
       {"absent.tga: cannot be opened", "good.tga:" + tgaLine},
       1},
      {"ContentOfADirectory",
       {},
       {"--content", "dir.tga"},
       {"dir.tga: is a directory"},
       1,
       {},
       {"dir.tga"}},
  };
}

// Writes the row's files first, then makes its folders. ASSERT_EQ needs a function that returns
// void and leaves only this helper, so the calling test goes on to its run after a failure here.
void prepare(const TempDir& dir, const InfoCase& c) {
  for (const FixtureFile& file : c.files) dir.write(file.name, file.bytes);
  for (const std::string& folder : c.folders) {
    ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0700), 0) << folder;
  }
}

// Compares the complete text of both streams, so an extra, missing or reordered line fails. The
// checks do not stop at the first mismatch, so one failure shows the output, the messages and the
// status together.
void expectRun(const ToolRun& run, const InfoCase& c) {
  EXPECT_EQ(run.out, joinLines(c.lines));
  EXPECT_EQ(run.err, joinLines(c.messages));
  EXPECT_EQ(run.status, c.status);
}

// All three tables are instantiated on this one fixture, so each row runs through both tests
// below, once as written and once with --header.
class InfoToolTest : public testing::TestWithParam<InfoCase> {};

TEST_P(InfoToolTest, PrintsAndExitsAsItsRowSays) {
  const InfoCase& c = GetParam();
  TempDir dir;
  prepare(dir, c);
  expectRun(runTool(dir, c.arguments), c);
}

// Every row's verdict is decided by the header and the file's size, so the probe must agree.
TEST_P(InfoToolTest, GivesTheSameLinesFromTheHeaderAlone) {
  const InfoCase& c = GetParam();
  TempDir dir;
  prepare(dir, c);
  // The option goes in front because some rows contain the end-of-options mark. With "--",
  // "-h.tga", "--help", an option added at the end would be taken for a file name.
  std::vector<std::string> arguments = {"--header"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  expectRun(runTool(dir, arguments), c);
}

// The table is built once per instantiation, and the row's name, not its index, ends the test
// name. Inserting a row thus leaves the names of the others alone.
INSTANTIATE_TEST_SUITE_P(Files, InfoToolTest, testing::ValuesIn(infoCases()),
                         [](const auto& row) { return row.param.name; });
INSTANTIATE_TEST_SUITE_P(Options, InfoToolTest, testing::ValuesIn(optionCases()),
                         [](const auto& row) { return row.param.name; });
INSTANTIATE_TEST_SUITE_P(Content, InfoToolTest, testing::ValuesIn(contentCases()),
                         [](const auto& row) { return row.param.name; });

// Every content row's verdict is decided by the header and the file's size, so decoding the
// files through loadImage gives the same lines.
class InfoToolLoadTest : public testing::TestWithParam<InfoCase> {};

TEST_P(InfoToolLoadTest, GivesTheContentLinesWhenDecoding) {
  const InfoCase& c = GetParam();
  TempDir dir;
  prepare(dir, c);
  // The parameter is shared and const, so the arguments are changed in a copy.
  std::vector<std::string> arguments = c.arguments;
  for (std::string& argument : arguments) {
    // Replacing the word where it stands keeps its position, so the row with the option after its
    // files also checks that order for --load.
    if (argument == "--content") argument = "--load";
  }
  expectRun(runTool(dir, arguments), c);
}

INSTANTIATE_TEST_SUITE_P(Content, InfoToolLoadTest, testing::ValuesIn(contentCases()),
                         [](const auto& row) { return row.param.name; });

// A fault in the pixel data passes the probe and is found only by decoding.
TEST(InfoToolLoad, RefusesWhatOnlyTheDecodeFinds) {
  TempDir dir;
  // A file that is in order until its last byte is changed, written under a BMP name so that the
  // format has to come from the content.
  Bytes badIndex = writeTga({1, 3, 5, 4}).bytes;
  // The last byte is a pixel's colour-map index, and 250 lies outside the map. Neither the header
  // nor the file size changes, so the probe has nothing to refuse and the fault appears only when
  // the pixels are decoded.
  badIndex.back() = 250;
  dir.write("bad.bmp", badIndex);
  const ToolRun probed = runTool(dir, {"--content", "bad.bmp"});
  EXPECT_EQ(probed.status, 0);
  const ToolRun decoded = runTool(dir, {"--load", "bad.bmp"});
  EXPECT_EQ(decoded.out, "bad.bmp: refused by the TGA reader; the name says BMP\n");
  EXPECT_EQ(decoded.err,
            "[ERROR] The file bad.bmp uses a colour-map index outside its colour map\n");
  EXPECT_EQ(decoded.status, 1);
}

// Input that can be read only once: "-" (from a pipe or a redirected file), a FIFO and a
// character device named as arguments. Each is read once, and its format comes from its bytes
// whatever the name says; the readers' messages call standard input "(standard input)".
struct StreamCase {
  // Like the names of InfoCase rows, it becomes part of the test name. The command is run by the
  // shell as it stands, because these rows need pipes, redirections and background jobs.
  std::string name;
  std::string command;  // shell text; picture.bmp holds a TGA, fifo.bmp is a FIFO
  std::string out;
  int status;
  std::string err = "";
};

void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<StreamCase> streamCases() {
  const std::string tga = std::string("TGA 5 x 3, 3 components") + kRgbVariant;
  // A regular file named picture.bmp goes to the BMP reader, yet the same bytes through "-" are
  // recognised as TGA; the row with both shows the two rules side by side. In the FIFO rows cat
  // must run in the background: opening a FIFO for writing waits for a reader, so in the
  // foreground the tool would never start. The refused row passes on 7 bytes, fewer than a TGA
  // header's 18.
  return {
      {"StandardInputFromAPipe", "cat picture.bmp | \"$TOOL\" -", "-: " + tga + "\n", 0},
      {"StandardInputFromAFile", "\"$TOOL\" - <picture.bmp", "-: " + tga + "\n", 0},
      {"StandardInputProbed", "\"$TOOL\" --header - <picture.bmp", "-: " + tga + "\n", 0},
      {"StandardInputAmongFiles", "\"$TOOL\" picture.bmp - <picture.bmp",
       "picture.bmp: refused by the BMP reader\n-: " + tga + "\n", 1},
      {"StandardInputDecodedByContent", "cat picture.bmp | \"$TOOL\" --load /dev/stdin",
       "/dev/stdin: " + tga + "\n", 0},
      {"StandardInputRefused", "head -c 7 picture.bmp | \"$TOOL\" -",
       "-: not a TGA, BMP or PCX file\n", 1,
       "[ERROR] The file (standard input) is not a TGA, BMP or PCX file\n"},
      {"Fifo", "mkfifo fifo.bmp && { cat picture.bmp >fifo.bmp & \"$TOOL\" fifo.bmp; }",
       "fifo.bmp: " + tga + "; the name says BMP\n", 0},
      {"FifoAsJson",
       "mkfifo fifo.bmp && { cat picture.bmp >fifo.bmp & \"$TOOL\" --json fifo.bmp; }",
       "{\"file\": \"fifo.bmp\", \"ok\": true, \"format\": \"TGA\", \"variant\": \"type 2, 24-bit, "
       "bottom-left, 0 alpha bits\", \"width\": 5, \"height\": 3, \"components\": 3, "
       "\"message\": null}\n",
       0},
      {"CharacterDevice", "\"$TOOL\" /dev/null", "/dev/null: not a TGA, BMP or PCX file\n", 1,
       "[ERROR] The file /dev/null is not a TGA, BMP or PCX file\n"},
  };
}

class InfoToolStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(InfoToolStreamTest, ReadsTheStreamOnceByItsContent) {
  const StreamCase& c = GetParam();
  TempDir dir;
  // The name claims BMP while the bytes are TGA, so a tool that went by the name would print a
  // refusal instead of the expected description.
  dir.write("picture.bmp", tgaFile(2, 24, 5, 3));
  const ToolRun run = runShell(dir, c.command);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Streams, InfoToolStreamTest, testing::ValuesIn(streamCases()),
                         [](const auto& row) { return row.param.name; });

// A result that never reached standard output fails the command, whatever it was.
TEST(InfoToolOutput, FailsWhenStandardOutputCannotBeWritten) {
  // Covers each way the tool produces output: plain lines, JSON, probing by content, the version
  // and the help.
  const std::vector<std::vector<std::string>> commands = {
      {"good.tga"}, {"--json", "good.tga"}, {"--content", "good.tga"}, {"--version"}, {"--help"}};
  for (const std::vector<std::string>& arguments : commands) {
    SCOPED_TRACE(arguments.back());
    TempDir dir;
    dir.write("good.tga", tgaFile(2, 24, 5, 3));
    // Writing to /dev/full fails with "no space left". The redirection is added after the quoting,
    // so the shell acts on it, and it overrides runShell's for the tool. Buffered output may
    // report the error only when flushed, so a tool that ignored the flush would wrongly exit with
    // 0.
    const ToolRun run = runShell(dir, toolCommand(arguments) + " >/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "glimmerpane-info: cannot write to standard output: No space left on "
              "device\n");
  }
}

// The fields of each object, read back by Python's own JSON parser: every file as given (a name
// of bytes that are not UTF-8 too), the verdicts, and the reader's line as the message.
TEST(InfoToolJson, GivesOneObjectPerLineThatAParserReadsBack) {
  TempDir dir;
  const Bytes rgb = tgaFile(2, 24, 5, 3);
  // Names that are awkward in JSON: one with a newline and double quotes, which need escapes, and
  // one with the lone byte 0xE9, which is not valid UTF-8.
  for (const char* name : {"good.tga", "line\n\"break\".tga", "latin\xe9.tga"}) {
    dir.write(name, rgb);
  }
  dir.write("short.tga", truncated(rgb, 1));
  dir.write("notes.txt", rgb);
  ASSERT_EQ(mkdir(dir.file("dir.tga").c_str(), 0700), 0);
  // The script fails if a line is not valid JSON or if its fields differ in number or order. It
  // prints the values as a plain array, so the comparison below does not depend on the tool's
  // spacing or choice of escapes.
  dir.writeText("check.py",
                "import json, sys\n"
                "fields = ['file', 'ok', 'format', 'variant', 'width', 'height', 'components',\n"
                "          'message']\n"
                "for line in sys.stdin:\n"
                "    value = json.loads(line)\n"
                "    assert list(value) == fields, list(value)\n"
                "    print(json.dumps([value[field] for field in fields]))\n");
  const std::vector<std::string> files = {"good.tga",  "line\n\"break\".tga", "latin\xe9.tga",
                                          "short.tga", "notes.txt",           "absent.bmp",
                                          "dir.tga"};
  std::vector<std::string> arguments = {"--json"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  // A pipeline's status is that of its last command, so the tool's own status is not seen here;
  // the final test turns any failure of the script into 1. The script's errors also land in
  // run.err.
  const ToolRun run =
      runShell(dir, toolCommand(arguments) + " | " + kSystemPython + " check.py; test $? -eq 0");
  const std::string good = "\"TGA\", \"type 2, 24-bit, bottom-left, 0 alpha bits\", 5, 3, 3, null]";
  EXPECT_EQ(run.out,
            "[\"good.tga\", true, " + good +
                "\n"
                "[\"line\\n\\\"break\\\".tga\", true, " +
                good +
                "\n"
                "[\"latin\\u00e9.tga\", true, " +
                good +
                "\n"
                "[\"short.tga\", false, \"TGA\", null, null, null, null, "
                "\"[ERROR] The file short.tga is truncated\"]\n"
                "[\"notes.txt\", false, null, null, null, null, null, "
                "\"no reader for this file name ending\"]\n"
                "[\"absent.bmp\", false, null, null, null, null, null, "
                "\"[ERROR] Cannot open the file absent.bmp: No such file or directory\"]\n"
                "[\"dir.tga\", false, null, null, null, null, null, \"is a directory\"]\n");
  // The reader's line goes to standard error as well as into the object, while the failure to open
  // absent.bmp is reported in its object alone.
  EXPECT_EQ(run.err, "[ERROR] The file short.tga is truncated\n");
  EXPECT_EQ(run.status, 0) << "the JSON check failed";
}

// A netpbm PAM header and the rows after it.
struct PamFile {
  // Includes the closing ENDHDR line with its newline, so the pixels begin directly after it.
  std::string header;
  Bytes pixels;
};

PamFile readPam(const std::string& path) {
  const Bytes bytes = readFile(path);
  const std::string text = asText(bytes);
  const std::size_t end = text.find("ENDHDR\n");
  // Without the end mark the whole file is returned as the header. The comparison of headers then
  // fails and shows what was written.
  if (end == std::string::npos) return {text, {}};
  // 7 is the length of ENDHDR with its newline. The search takes the first match, so pixel bytes
  // that happened to spell the mark could not move the start.
  const std::size_t pixelsStart = end + 7;
  return {text.substr(0, pixelsStart),
          Bytes(bytes.begin() + static_cast<long>(pixelsStart), bytes.end())};
}

// The tuple type and component count are stated separately because the PAM header carries both, as
// TUPLTYPE and DEPTH, and they must agree.
struct PamCase {
  std::string name;
  Bytes file;
  std::string tupleType;
  int components;
};

void PrintTo(const PamCase& c, std::ostream* out) {
  *out << c.name;
}

// One picture per tuple type; 5 x 3, so that rows written bottom first show.
std::vector<PamCase> pamCases() {
  // Type 3 files load here, although the mono.tga row expects the reader chosen by name to refuse
  // one. The BMP row also covers padding: its rows take 16 bytes in the file but must take 15 in
  // the PAM, which has none.
  return {
      {"Grey", tgaFile(3, 8, 5, 3), "GRAYSCALE", 1},
      {"GreyAndAlpha", tgaFile(3, 16, 5, 3), "GRAYSCALE_ALPHA", 2},
      {"Rgb", bmpFile(24, 5, 3), "RGB", 3},
      {"RgbAlpha", tgaFile(2, 32, 5, 3), "RGB_ALPHA", 4},
  };
}

class InfoToolPamTest : public testing::TestWithParam<PamCase> {};

// The file holds loadImage's picture, top row first, under a header netpbm reads back.
TEST_P(InfoToolPamTest, WritesTheDecodedPictureTopRowFirst) {
  const PamCase& c = GetParam();
  TempDir dir;
  // The ending .bin belongs to no reader, so the tool has to recognise the format from the
  // content.
  const std::string picture = dir.write("picture.bin", c.file);
  const ToolRun run = runTool(dir, {"--to", "out.pam", "picture.bin"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");

  // The expected pixels come from the library in this process with the row order the tool should
  // use. The test thus checks what the tool writes out, not whether the decoder is right.
  ImageOptions topRowFirst;
  topRowFirst.topRowFirst = true;
  const DecodeResult expected = loadPath(picture, topRowFirst);
  // These two stop the test early, since comparing the PAM with a failed load or with another
  // layout would say nothing about the tool.
  ASSERT_EQ(expected.status, 1);
  ASSERT_EQ(expected.components, c.components);
  const PamFile pam = readPam(dir.file("out.pam"));
  EXPECT_EQ(pam.header, "P7\nWIDTH 5\nHEIGHT 3\nDEPTH " + std::to_string(c.components) +
                            "\nMAXVAL 255\nTUPLTYPE " + c.tupleType + "\nENDHDR\n");
  EXPECT_EQ(pam.pixels, expected.pixels);

  // Placed after the checks that need no outside program, so those have run whether or not netpbm
  // is installed.
  GLIMMERPANE_REQUIRE_TOOL("command -v pamfile >/dev/null 2>&1", "netpbm's pamfile");
  // An independent program reads the header back, which guards against a mistake shared by the
  // tool and the expected text above.
  const ToolRun described = runShell(dir, "pamfile out.pam");
  EXPECT_EQ(described.status, 0) << described.err;
  EXPECT_EQ(described.out, "out.pam:\tPAM, 5 by 3 by " + std::to_string(c.components) +
                               " maxval 255\n    Tuple type: " + c.tupleType + "\n");
}

INSTANTIATE_TEST_SUITE_P(TupleTypes, InfoToolPamTest, testing::ValuesIn(pamCases()),
                         [](const auto& row) { return row.param.name; });

TEST(InfoToolPam, WritesNothingForARefusedFile) {
  TempDir dir;
  dir.write("short.tga", truncated(tgaFile(2, 24, 5, 3), 1));
  const ToolRun run = runTool(dir, {"--to", "out.pam", "short.tga"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "short.tga: refused by the TGA reader\n");
  struct stat status = {};
  // A failing stat means that no file exists at all; an empty or partly written one would make it
  // succeed and fail the test.
  EXPECT_NE(stat(dir.file("out.pam").c_str(), &status), 0) << "a PAM file was written";
}

TEST(InfoToolPam, FailsWhenTheFileCannotBeWritten) {
  TempDir dir;
  dir.write("good.tga", tgaFile(2, 24, 5, 3));
  // Nothing creates the folder "missing", so the output cannot be opened although the picture
  // itself is good.
  const ToolRun run = runTool(dir, {"--to", "missing/out.pam", "good.tga"});
  EXPECT_EQ(run.status, 1);
  // The picture is still described on standard output; the failed write shows in the message and
  // the status.
  EXPECT_EQ(run.out, "good.tga: TGA 5 x 3, 3 components" + std::string(kRgbVariant) + "\n");
  EXPECT_EQ(run.err, "glimmerpane-info: cannot write missing/out.pam: No such file or directory\n");
}

TEST(InfoToolHelp, GoesToStandardOutputAndNamesEveryOption) {
  for (const char* option : {"-h", "--help"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    // No picture.tga is written, yet the status must be 0: a request for help wins over the files
    // named before it.
    const ToolRun run = runTool(dir, {"picture.tga", option});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // usage line comes first.
    EXPECT_EQ(run.out.rfind(std::string(kUsageLine) + "\n", 0), 0u) << run.out;
    // The spaces are part of the check: the leading ones fix the column, and the trailing one
    // keeps an option from being found as the start of a longer name.
    for (const char* named :
         {"      --header ", "      --content ", "      --load ", "      --json ",
          "      --to OUT.pam ", "  -h, --help ", "      --version ", "  --  "}) {
      EXPECT_NE(run.out.find(named), std::string::npos) << named << " missing from\n" << run.out;
    }
  }
}

// The manual page renders without a warning and documents every option --help lists.
TEST(InfoToolManual, RendersCleanlyAndNamesEveryOption) {
  GLIMMERPANE_REQUIRE_TOOL("command -v groff >/dev/null 2>&1 && command -v man >/dev/null 2>&1",
                           "groff and man");
  TempDir dir;
  const std::string page = quoteForShell(GLIMMERPANE_INFO_MANUAL);
  // With -z groff formats the page but prints nothing, and -ww turns on all warnings. A warning
  // need not change the exit status, so the empty standard error is what shows that the page is
  // clean.
  const ToolRun groff = runShell(dir, "LC_ALL=C groff -ww -man -Tutf8 -z " + page);
  EXPECT_EQ(groff.status, 0);
  EXPECT_EQ(groff.err, "");
  // -l takes the page as a local file instead of looking it up among the installed ones, and
  // MANWIDTH fixes the line width whatever the environment says.
  const ToolRun man = runShell(dir, "LC_ALL=C MANWIDTH=80 man --warnings -l " + page);
  EXPECT_EQ(man.status, 0);
  EXPECT_EQ(man.err, "");
  EXPECT_NE(man.out.find("SYNOPSIS"), std::string::npos) << man.out;
  const std::string title = asText(readFile(GLIMMERPANE_INFO_MANUAL));
  // Searched for in the page's source. The closing quote is part of the text, so a longer version
  // that merely begins with this one does not match.
  EXPECT_NE(title.find(std::string("\"Glimmerpane ") + GLIMMERPANE_VERSION_STRING + "\""),
            std::string::npos)
      << "the page's title line names another version";

  const ToolRun help = runTool(dir, {"--help"});
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t option = line.find("--");
    // Keeps the indented lines that contain a double dash, which passes over the usage line
    // although it names options too.
    if (line.rfind("  ", 0) != 0 || option == std::string::npos) continue;
    // Cuts from the double dash to the next space: in "  -h, --help " it starts at 6 and gives
    // "--help". If no space follows, the length is huge and substr stops at the end of the line.
    const std::string name = line.substr(option, line.find(' ', option) - option);
    EXPECT_NE(man.out.find(name), std::string::npos) << name << " missing from the manual";
  }
}

}  // namespace
}  // namespace glimmerpane::test
