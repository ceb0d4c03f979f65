// SPDX-License-Identifier: MIT
// glimmerpane-info [OPTION]... [--] FILE...
//
// Tells what the image readers make of each file, one line per file, in the order given, on
// standard output; the readers' own "[ERROR] ..." lines go to standard error. The manual page
// (tools/glimmerpane-info.1) lists every line, option and exit status; the lines are:
//
//   FILE: TGA 256 x 256, 4 components (type 2, 32-bit, bottom-left, 8 alpha bits)
//   FILE: refused by the TGA reader
//   FILE: cannot be opened
//   FILE: no reader for this file name ending
//   FILE: not a TGA, BMP or PCX file                    (when the content chooses the format)
//   FILE: is a directory
//   FILE: longer than any picture the readers read     (a stream)
//
// By default the reader is chosen by the name's ending and decodes the file; --header probes it
// instead, --content chooses the format by the bytes and probes, --load chooses by the bytes and
// decodes. Input that can be read only once ("-" for standard input, a pipe, a FIFO, a
// character device) is read here, whole, and its format always comes from its bytes.
//
// A name that a line-oriented reader of the output could take apart wrongly (one holding ": ", a
// control character or bytes that are not UTF-8, or starting with a double quote) is printed in
// double quotes with C's escapes, so that the first ": " outside quotes always ends the name.
// --json prints one JSON object a line instead, with the name's non-UTF-8 bytes as \u00XX.
#include <glimmerpane/image/image_readers.h>
#include <glimmerpane/version.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kAllLoaded = 0;
// Also when standard output or the --to file cannot be written: a script must not take a
// half-written result for a whole one.
constexpr int kSomeRefused = 1;
constexpr int kUsageError = 2;
constexpr const char* kProgram = "glimmerpane-info";
// What the readers' messages call standard input; the output lines keep the "-" given.
constexpr const char* kStandardInputName = "(standard input)";

struct Options {
  bool header = false;
  bool content = false;
  bool load = false;
  bool json = false;
  bool help = false;
  bool version = false;
  const char* pamPath = nullptr;
  std::vector<const char*> files;
};

// Every option sets one field of Options, so a new one is a row here and a field there.
struct OptionRow {
  const char* shortName;  // nullptr when there is none
  const char* longName;
  const char* valueName;  // for an option that takes a value; nullptr for a flag
  const char* description;
  bool Options::*flag;
  const char* Options::*value;
  // The usage line keeps to the options it has always shown, which scripts and their error
  // checks already expect; --help lists every option.
  bool inUsageLine;
};

constexpr OptionRow kOptionRows[] = {
    {nullptr, "--header", nullptr, "probe each file's header instead of decoding it",
     &Options::header, nullptr, true},
    {nullptr, "--content", nullptr,
     "choose each file's format by its content, and describe how it is stored", &Options::content,
     nullptr, false},
    {nullptr, "--load", nullptr, "as --content, and decode each file through loadImage",
     &Options::load, nullptr, false},
    {nullptr, "--json", nullptr, "print one JSON object per file, one per line", &Options::json,
     nullptr, false},
    {nullptr, "--to", "OUT.pam", "decode the one FILE as --load does and write it as netpbm PAM",
     nullptr, &Options::pamPath, false},
    {"-h", "--help", nullptr, "print this help and exit", &Options::help, nullptr, true},
    {nullptr, "--version", nullptr, "print the version and exit", &Options::version, nullptr, true},
};

// The row `argument` names, and for "--name=value" of an option with a value, that value.
const OptionRow* findOption(const char* argument, const char** inlineValue) {
  for (const OptionRow& row : kOptionRows) {
    if ((row.shortName && std::strcmp(argument, row.shortName) == 0) ||
        std::strcmp(argument, row.longName) == 0) {
      return &row;
    }
    const std::size_t length = std::strlen(row.longName);
    if (row.valueName && std::strncmp(argument, row.longName, length) == 0 &&
        argument[length] == '=') {
      *inlineValue = argument + length + 1;
      return &row;
    }
  }
  return nullptr;
}

// A lone "-" is standard input, as it is to most tools. Returns what is wrong with the
// arguments, or "".
std::string parseArguments(int argc, char** argv, Options* options) {
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (onlyFiles || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
      options->files.push_back(argument);
      continue;
    }
    if (std::strcmp(argument, "--") == 0) {
      onlyFiles = true;
      continue;
    }
    const char* value = nullptr;
    const OptionRow* row = findOption(argument, &value);
    if (!row) return std::string("unknown option '") + argument + "'";
    if (!row->valueName) {
      options->*(row->flag) = true;
      continue;
    }
    if (!value && i + 1 == argc) return std::string("option '") + argument + "' needs a value";
    options->*(row->value) = value ? value : argv[++i];
  }
  return "";
}

// What is wrong with the options that only the whole command line shows, or nullptr.
const char* checkCombinations(const Options& options) {
  if (!options.pamPath) return nullptr;
  if (options.files.size() != 1) return "--to takes exactly one FILE";
  if (options.header || options.content)
    return "--to decodes its FILE: not with --header or --content";
  return nullptr;
}

void printUsage(std::FILE* out) {
  std::fprintf(out, "usage: %s", kProgram);
  for (const OptionRow& row : kOptionRows) {
    if (row.inUsageLine) std::fprintf(out, " [%s]", row.longName);
  }
  std::fprintf(out, " [--] FILE...\n");
}

int usageError(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
  printUsage(stderr);
  return kUsageError;
}

void printHelp() {
  printUsage(stdout);
  std::printf(
      "Tells what Glimmerpane's image readers make of each FILE, one line per file;\n"
      "\"-\" is standard input.\n\n");
  for (const OptionRow& row : kOptionRows) {
    std::string names = std::string(row.shortName ? row.shortName : "  ") +
                        (row.shortName ? ", " : "  ") + row.longName;
    if (row.valueName) names += std::string(" ") + row.valueName;
    std::printf("  %-20s%s\n", names.c_str(), row.description);
  }
  std::printf("  %-20s%s\n", "--", "take every later argument as a file name");
  std::printf(
      "\nExit status: 0 when every file loads, 1 when any does not (or the output cannot\n"
      "be written), 2 on a usage error. See glimmerpane-info(1).\n");
}

// The readers' messages, apart from the result lines, so that `2>/dev/null` leaves only those.
// While `quiet` is set (a probe made only to learn the stored variant) they are dropped.
struct MessageSink {
  bool quiet = false;
};

void printReaderMessage(const char* line, void* user) {
  if (static_cast<const MessageSink*>(user)->quiet) return;
  std::fprintf(stderr, "%s\n", line);
}

const char* formatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kTga:
      return "TGA";
    case ImageFormat::kBmp:
      return "BMP";
    case ImageFormat::kPcx:
      return "PCX";
    case ImageFormat::kNone:
      break;
  }
  return "";
}

// The format whose reader a name's ending picks, or kNone.
ImageFormat formatOfName(const char* path) {
  struct ReaderFormat {
    ImageReader reader;
    ImageFormat format;
  };
  static const ReaderFormat kReaderFormats[] = {
      {loadTGA, ImageFormat::kTga}, {loadBMP, ImageFormat::kBmp}, {loadPCX, ImageFormat::kPcx}};
  const ImageReader reader = chooseImageReader(path);
  for (const ReaderFormat& row : kReaderFormats) {
    if (row.reader == reader) return row.format;
  }
  return ImageFormat::kNone;
}

enum class Verdict { kLoaded, kRefused, kCannotOpen, kNoReader, kNoFormat, kDirectory, kTooLong };

struct FreePixels {
  void operator()(unsigned char* pixels) const { std::free(pixels); }
};

// What became of one file.
struct Report {
  Verdict verdict = Verdict::kRefused;
  ImageFormat format = ImageFormat::kNone;    // the reader that read or refused it
  ImageFormat nameSays = ImageFormat::kNone;  // set when the name's ending claims another format
  std::string variant;                        // "" when not known
  int width = 0;
  int height = 0;
  int components = 0;
  std::string message;                                // why it failed
  std::unique_ptr<unsigned char, FreePixels> pixels;  // top row first, kept only for --to
};

Report verdictOnly(Verdict verdict) {
  Report report;
  report.verdict = verdict;
  return report;
}

// The probe reports a file it cannot open only through the failure reason. Opening the file
// first to find out would consume a pipe's bytes.
bool couldNotOpen() {
  static constexpr char kCannotOpen[] = "[ERROR] Cannot open the file ";
  return std::strncmp(imageFailureReason(), kCannotOpen, sizeof kCannotOpen - 1) == 0;
}

Report refusal(ImageFormat format) {
  Report report;
  report.verdict = couldNotOpen() ? Verdict::kCannotOpen : Verdict::kRefused;
  if (report.verdict == Verdict::kRefused) report.format = format;
  report.message = imageFailureReason();
  return report;
}

// The stored variant as the probe by content tells it, when that probe takes the file for the
// format its reader by name read; what the probe would refuse is no concern of the line.
std::string variantByContent(const char* path, ImageFormat format, MessageSink& sink) {
  ImageInfo info;
  sink.quiet = true;
  const bool probed = probeImageContent(path, ImageOptions(), &info) == 1;
  sink.quiet = false;
  return probed && info.format == format ? info.variant : "";
}

Report describeByName(const char* path, bool decode, MessageSink& sink) {
  const ImageReader reader = chooseImageReader(path);
  if (!reader) return verdictOnly(Verdict::kNoReader);
  const ImageFormat format = formatOfName(path);
  Report report;
  unsigned char* pixels = nullptr;
  const int loaded = decode
                         ? reader(path, &pixels, &report.width, &report.height, &report.components)
                         : probeImage(path, &report.width, &report.height, &report.components);
  std::free(pixels);
  if (loaded != 1) return refusal(format);
  report.verdict = Verdict::kLoaded;
  report.format = format;
  report.variant = variantByContent(path, format, sink);
  return report;
}

// Where the probe and the load by content take a file from: its path, or the bytes of input
// that can be read only once, read whole beforehand.
struct ContentSource {
  const char* path = nullptr;  // for a file read by path
  const char* name = nullptr;  // the name in the readers' messages, for bytes
  const unsigned char* data = nullptr;
  std::size_t size = 0;

  int probe(ImageInfo* info) const {
    if (path) return probeImageContent(path, ImageOptions(), info);
    return probeImageContentFromMemory(data, size, name, ImageOptions(), info);
  }

  // Top row first, the order a PAM file and a viewer want.
  int load(unsigned char** pixels, int* width, int* height, int* components) const {
    ImageOptions options;
    options.topRowFirst = true;
    if (path) return loadImage(path, pixels, width, height, components, options);
    return loadImageFromMemory(data, size, name, pixels, width, height, components, options);
  }
};

Report describeContent(const char* argument, const ContentSource& source, bool decode,
                       bool keepPixels) {
  ImageInfo info;
  unsigned char* pixels = nullptr;
  Report report;
  const bool read =
      source.probe(&info) == 1 &&
      (!decode || source.load(&pixels, &report.width, &report.height, &report.components) == 1);
  if (!read) {
    std::free(pixels);
    report = refusal(info.format);
    if (report.verdict == Verdict::kRefused && info.format == ImageFormat::kNone) {
      report.verdict = Verdict::kNoFormat;
    }
  } else {
    report.verdict = Verdict::kLoaded;
    report.format = info.format;
    report.variant = info.variant;
    report.width = info.width;
    report.height = info.height;
    report.components = info.components;
    report.pixels.reset(keepPixels ? pixels : nullptr);
    if (!keepPixels) std::free(pixels);
  }
  const ImageFormat named = formatOfName(argument);
  if (report.format != ImageFormat::kNone && named != ImageFormat::kNone &&
      named != report.format) {
    report.nameSays = named;
  }
  return report;
}

// As the readers read a stream: the largest picture they decode plus the most any format stores
// beside its pixels (a TGA's header, ID field, largest colour map, extension area and footer).
constexpr std::size_t kMaxStreamBytes = 2147483647u + 18u + 255u + 65535u * 4u + 495u + 26u;

// Reads `file` to its end into `*bytes`; on failure returns the report that says why.
bool readWhole(std::FILE* file, std::vector<unsigned char>* bytes, Report* failure) {
  unsigned char block[1 << 16];
  for (std::size_t got = 0; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
    if (bytes->size() + got > kMaxStreamBytes) {
      *failure = verdictOnly(Verdict::kTooLong);
      return false;
    }
    bytes->insert(bytes->end(), block, block + got);
  }
  if (!std::ferror(file)) return true;
  *failure = verdictOnly(Verdict::kCannotOpen);
  failure->message = std::string("cannot be read: ") + std::strerror(errno);
  return false;
}

Report describeStream(const char* argument, bool decode, bool keepPixels) {
  const bool standardInput = std::strcmp(argument, "-") == 0;
  std::FILE* file = standardInput ? stdin : std::fopen(argument, "rb");
  if (!file) {
    Report failure = verdictOnly(Verdict::kCannotOpen);
    failure.message = std::string("cannot be opened: ") + std::strerror(errno);
    return failure;
  }
  std::vector<unsigned char> bytes;
  Report failure;
  const bool read = readWhole(file, &bytes, &failure);
  if (!standardInput) std::fclose(file);
  if (!read) return failure;
  // An empty input still has an address, which the memory calls require.
  static const unsigned char kNoBytes = 0;
  ContentSource source;
  source.name = standardInput ? kStandardInputName : argument;
  source.data = bytes.empty() ? &kNoBytes : bytes.data();
  source.size = bytes.size();
  return describeContent(argument, source, decode, keepPixels);
}

enum class Mode { kDecodeByName, kProbeByName, kProbeContent, kDecodeContent };

Mode chooseMode(const Options& options) {
  if (options.load || options.pamPath) return Mode::kDecodeContent;
  if (options.content) return Mode::kProbeContent;
  return options.header ? Mode::kProbeByName : Mode::kDecodeByName;
}

enum class InputKind { kFile, kStream, kDirectory };

InputKind classifyInput(const char* argument) {
  if (std::strcmp(argument, "-") == 0) return InputKind::kStream;
  struct stat status = {};
  // A name that cannot be looked up is left to the readers, whose reason says why.
  if (stat(argument, &status) != 0) return InputKind::kFile;
  if (S_ISDIR(status.st_mode)) return InputKind::kDirectory;
  if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISSOCK(status.st_mode)) {
    return InputKind::kStream;
  }
  return InputKind::kFile;
}

Report describe(const char* argument, Mode mode, bool keepPixels, MessageSink& sink) {
  const bool decode = mode == Mode::kDecodeByName || mode == Mode::kDecodeContent;
  switch (classifyInput(argument)) {
    case InputKind::kDirectory:
      return verdictOnly(Verdict::kDirectory);
    case InputKind::kStream:
      // A stream's name may claim anything, or nothing ("-"): only its bytes tell.
      return describeStream(argument, decode, keepPixels);
    case InputKind::kFile:
      break;
  }
  if (mode == Mode::kDecodeByName || mode == Mode::kProbeByName) {
    return describeByName(argument, decode, sink);
  }
  ContentSource source;
  source.path = argument;
  return describeContent(argument, source, decode, keepPixels);
}

// The length of the well-formed UTF-8 sequence that starts `text` (of `available` bytes, at
// least one), or 0 when none does: no overlong forms, surrogates or code points past U+10FFFF.
std::size_t utf8SequenceLength(const unsigned char* text, std::size_t available) {
  const unsigned char lead = text[0];
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (available < length || text[1] < low || text[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool isControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// Calls `ascii(byte)` for each ASCII byte of `text`, `other(byte)` for each byte of no
// well-formed UTF-8 sequence, and copies the sequences beyond ASCII into `*out` as they are.
template <typename Ascii, typename Other>
void escapeEach(const std::string& text, std::string* out, Ascii ascii, Other other) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8SequenceLength(bytes + i, text.size() - i);
    if (length == 1) {
      ascii(bytes[i]);
    } else if (length == 0) {
      other(bytes[i]);
    } else {
      out->append(text, i, length);
    }
    i += length == 0 ? 1 : length;
  }
}

// How a quoted text writes control characters and bytes that are not UTF-8.
enum class ByteEscape { kJsonUnicode, kOctal };

// `text` in double quotes: quotes and backslashes escaped, newlines and tabs as \n and \t, and
// other control characters and bytes that are not UTF-8 as `escape` says. Octal escapes take
// exactly three digits, so a digit after one is never read as part of it.
std::string quoted(const std::string& text, ByteEscape escape) {
  std::string out = "\"";
  const auto escapeByte = [&out, escape](unsigned char byte) {
    char escaped[8];
    if (escape == ByteEscape::kJsonUnicode) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
    } else {
      std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
    }
    out += escaped;
  };
  const auto ascii = [&](unsigned char byte) {
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (isControl(byte)) {
      escapeByte(byte);
    } else {
      out += static_cast<char>(byte);
    }
  };
  escapeEach(text, &out, ascii, escapeByte);
  return out + "\"";
}

std::string jsonString(const std::string& text) {
  return quoted(text, ByteEscape::kJsonUnicode);
}

bool needsQuoting(const std::string& name) {
  if (!name.empty() && name[0] == '"') return true;
  if (name.find(": ") != std::string::npos) return true;
  bool unsafe = false;
  std::string ignored;
  escapeEach(
      name, &ignored, [&unsafe](unsigned char byte) { unsafe |= isControl(byte); },
      [&unsafe](unsigned char) { unsafe = true; });
  return unsafe;
}

// The name as the text line shows it: as given, or quoted (see the top of this file).
std::string displayName(const std::string& name) {
  return needsQuoting(name) ? quoted(name, ByteEscape::kOctal) : name;
}

std::string shapeText(const Report& report) {
  return std::string(formatName(report.format)) + " " + std::to_string(report.width) + " x " +
         std::to_string(report.height) + ", " + std::to_string(report.components) +
         (report.components == 1 ? " component" : " components");
}

// What the text line says after the name, and --json's message for what the readers never saw.
std::string verdictText(const Report& report) {
  const std::string nameSays = report.nameSays == ImageFormat::kNone
                                   ? ""
                                   : std::string("; the name says ") + formatName(report.nameSays);
  switch (report.verdict) {
    case Verdict::kLoaded:
      return shapeText(report) + (report.variant.empty() ? "" : " (" + report.variant + ")") +
             nameSays;
    case Verdict::kRefused:
      return std::string("refused by the ") + formatName(report.format) + " reader" + nameSays;
    case Verdict::kCannotOpen:
      return "cannot be opened";
    case Verdict::kNoReader:
      return "no reader for this file name ending";
    case Verdict::kNoFormat:
      return "not a TGA, BMP or PCX file";
    case Verdict::kDirectory:
      return "is a directory";
    case Verdict::kTooLong:
      return "longer than any picture the readers read";
  }
  return "";
}

void printLine(const char* argument, const Report& report) {
  const std::string line = displayName(argument) + ": " + verdictText(report) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void printJson(const char* argument, const Report& report) {
  const bool ok = report.verdict == Verdict::kLoaded;
  const auto stringOrNull = [](bool present, const std::string& text) {
    return present ? jsonString(text) : std::string("null");
  };
  const auto intOrNull = [ok](int value) { return ok ? std::to_string(value) : "null"; };
  const std::string message = report.message.empty() ? verdictText(report) : report.message;
  const std::string line =
      "{\"file\": " + jsonString(argument) + ", \"ok\": " + (ok ? "true" : "false") +
      ", \"format\": " +
      stringOrNull(report.format != ImageFormat::kNone, formatName(report.format)) +
      ", \"variant\": " + stringOrNull(ok && !report.variant.empty(), report.variant) +
      ", \"width\": " + intOrNull(report.width) + ", \"height\": " + intOrNull(report.height) +
      ", \"components\": " + intOrNull(report.components) +
      ", \"message\": " + stringOrNull(!ok, message) + "}\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// netpbm's names for 1 to 4 components: grey, grey and alpha, red-green-blue, and with alpha.
constexpr const char* kTupleTypes[] = {nullptr, "GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};

bool writePamPixels(std::FILE* file, const Report& picture) {
  const std::size_t bytes = static_cast<std::size_t>(picture.width) *
                            static_cast<std::size_t>(picture.height) *
                            static_cast<std::size_t>(picture.components);
  return std::fprintf(file, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n",
                      picture.width, picture.height, picture.components,
                      kTupleTypes[picture.components]) > 0 &&
         std::fwrite(picture.pixels.get(), 1, bytes, file) == bytes;
}

// Removes what a failed write left at `path`, if that is a file: the path may name a device
// (/dev/full), which must stay.
void removeUnfinishedFile(const char* path) {
  struct stat status = {};
  if (stat(path, &status) == 0 && S_ISREG(status.st_mode)) std::remove(path);
}

// Writes the decoded picture to `path`; a file that could not be written whole is removed.
bool writePam(const char* path, const Report& picture) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, path, std::strerror(errno));
    return false;
  }
  errno = 0;
  const bool written = writePamPixels(file, picture);
  const int writeError = errno;
  if (std::fclose(file) == 0 && written) return true;
  const int error = writeError ? writeError : errno;
  std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, path,
               std::strerror(error ? error : EIO));
  removeUnfinishedFile(path);
  return false;
}

// A result that never reached its reader is no result: a full disk or a closed pipe fails the
// command, as it does for the standard tools.
int finishOutput(int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", kProgram,
               std::strerror(errno ? errno : EIO));
  return kSomeRefused;
}

int describeFiles(const Options& options) {
  MessageSink sink;
  setReaderMessageHandler(printReaderMessage, &sink);
  const Mode mode = chooseMode(options);
  bool allLoaded = true;
  for (const char* file : options.files) {
    const Report report = describe(file, mode, options.pamPath != nullptr, sink);
    options.json ? printJson(file, report) : printLine(file, report);
    allLoaded &= report.verdict == Verdict::kLoaded;
    if (options.pamPath && report.pixels) allLoaded &= writePam(options.pamPath, report);
  }
  setReaderMessageHandler(nullptr, nullptr);
  return allLoaded ? kAllLoaded : kSomeRefused;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::string problem = parseArguments(argc, argv, &options);
  if (!problem.empty()) return usageError(problem);
  if (options.help) {
    printHelp();
    return finishOutput(kAllLoaded);
  }
  if (options.version) {
    std::printf("%s %s\n", kProgram, GLIMMERPANE_VERSION_STRING);
    return finishOutput(kAllLoaded);
  }
  if (options.files.empty()) {
    printUsage(stderr);
    return kUsageError;
  }
  if (const char* misuse = checkCombinations(options)) return usageError(misuse);
  return finishOutput(describeFiles(options));
}
