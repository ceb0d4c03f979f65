// SPDX-License-Identifier: MIT
// glimmerpane-info [OPTION]... [--] FILE...
//
// Tells what the image readers make of each file, one line per file, in the order given:
//
//   FILE: TGA 256 x 256, 4 components        decoded by the reader its name chose
//   FILE: refused by the TGA reader          after the reader's own "[ERROR] ..." line, if any
//   FILE: cannot be opened
//   FILE: no reader for this file name ending
//
// With --header the files are probed instead of decoded: the header alone (and a palette the
// component count depends on) gives the same line, and only the pixel data goes unchecked.
//
// With --content the format is chosen by what each file holds, whatever its name, and the line
// also says how the picture is stored, and whether the name's ending claims another format:
//
//   FILE: TGA 5 x 3, 3 components (type 2, 24-bit, bottom-left, 0 alpha bits)
//   FILE: TGA 5 x 3, 3 components (type 2, 24-bit, bottom-left, 0 alpha bits); the name says BMP
//   FILE: refused by the PCX reader           after the "[ERROR] ..." line
//   FILE: not a TGA, BMP or PCX file          after the "[ERROR] ..." line
//   FILE: cannot be opened
//
// In that mode each file is probed, not decoded. With --load it is also decoded, through
// loadImage, and the line is printed only when that succeeds: a fault in the pixel data shows as
// a refusal. Input that cannot seek (a pipe) is read once, into memory, and both calls take it
// from there.
//
// Options may stand anywhere before "--"; every argument after it is a file name. Exit status: 0
// when every file loads (or after --help, --version), 1 when any does not, 2 on a usage error (no
// file named, an unknown option).
#include <glimmerpane/image/image_readers.h>
#include <glimmerpane/version.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kAllLoaded = 0;
constexpr int kSomeRefused = 1;
constexpr int kUsageError = 2;
constexpr const char* kProgram = "glimmerpane-info";

struct Options {
  bool header = false;
  bool content = false;
  bool load = false;
  bool help = false;
  bool version = false;
  std::vector<const char*> files;
};

// Every option sets one flag of Options, so a new one is a row here and a field there.
struct OptionRow {
  const char* shortName;  // nullptr when there is none
  const char* longName;
  const char* description;
  bool Options::*flag;
  // The usage line keeps to the options it has always shown, which scripts and their error
  // checks already expect; --help lists every option.
  bool inUsageLine;
};

constexpr OptionRow kOptionRows[] = {
    {nullptr, "--header", "probe each file's header instead of decoding it", &Options::header,
     true},
    {nullptr, "--content",
     "choose each file's format by its content, and describe how it is stored", &Options::content,
     false},
    {nullptr, "--load", "as --content, and decode each file through loadImage", &Options::load,
     false},
    {"-h", "--help", "print this help and exit", &Options::help, true},
    {nullptr, "--version", "print the version and exit", &Options::version, true},
};

const OptionRow* findOption(const char* argument) {
  for (const OptionRow& row : kOptionRows) {
    if ((row.shortName && std::strcmp(argument, row.shortName) == 0) ||
        std::strcmp(argument, row.longName) == 0) {
      return &row;
    }
  }
  return nullptr;
}

// A lone "-" is a file name, as it is to most tools. Returns the first argument that looks like
// an option but is none, or nullptr.
const char* parseArguments(int argc, char** argv, Options* options) {
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (onlyFiles || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
      options->files.push_back(argument);
    } else if (std::strcmp(argument, "--") == 0) {
      onlyFiles = true;
    } else if (const OptionRow* row = findOption(argument)) {
      options->*(row->flag) = true;
    } else {
      return argument;
    }
  }
  return nullptr;
}

void printUsage(std::FILE* out) {
  std::fprintf(out, "usage: %s", kProgram);
  for (const OptionRow& row : kOptionRows) {
    if (row.inUsageLine) std::fprintf(out, " [%s]", row.longName);
  }
  std::fprintf(out, " [--] FILE...\n");
}

void printHelp() {
  printUsage(stdout);
  std::printf("Tells what Glimmerpane's image readers make of each FILE, one line per file.\n\n");
  for (const OptionRow& row : kOptionRows) {
    const std::string names = std::string(row.shortName ? row.shortName : "  ") +
                              (row.shortName ? ", " : "  ") + row.longName;
    std::printf("  %-16s%s\n", names.c_str(), row.description);
  }
  std::printf("  %-16s%s\n", "--", "take every later argument as a file name");
  std::printf("\nExit status: 0 when every file loads, 1 when any does not, 2 on a usage error.\n");
}

// The readers are chosen by the last three characters of the name, so those characters, in
// capitals, name the reader that was chosen.
std::string readerName(const char* path) {
  std::string ending(path + std::strlen(path) - 3);
  for (char& c : ending) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return ending;
}

// Readers fail silently on a file they cannot open; saying so here tells that apart from a
// refusal of the contents.
bool canOpen(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// Decodes the whole file, or only probes its header.
bool readShape(const char* path, ImageReader reader, bool headerOnly, int* width, int* height,
               int* components) {
  if (headerOnly) return probeImage(path, width, height, components) == 1;
  unsigned char* pixels = nullptr;
  if (!reader(path, &pixels, width, height, components)) return false;
  std::free(pixels);
  return true;
}

bool describeFile(const char* path, bool headerOnly) {
  const ImageReader reader = chooseImageReader(path);
  if (!reader) {
    std::printf("%s: no reader for this file name ending\n", path);
    return false;
  }
  const std::string name = readerName(path);
  if (!canOpen(path)) {
    std::printf("%s: cannot be opened\n", path);
    return false;
  }
  int width = 0;
  int height = 0;
  int components = 0;
  if (!readShape(path, reader, headerOnly, &width, &height, &components)) {
    std::printf("%s: refused by the %s reader\n", path, name.c_str());
    return false;
  }
  std::printf("%s: %s %d x %d, %d component%s\n", path, name.c_str(), width, height, components,
              components == 1 ? "" : "s");
  return true;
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

// "; the name says BMP" when the name's ending picks a reader of another format than the content
// did; nothing for an ending that picks no reader, since such a name claims no format.
std::string nameDisagreement(const char* path, ImageFormat format) {
  if (!chooseImageReader(path)) return "";
  const std::string named = readerName(path);
  return named == formatName(format) ? "" : "; the name says " + named;
}

// The probe reports a file it cannot open only through the failure reason. Opening the file
// here first, as the readers by name are checked, would consume a pipe's bytes.
bool couldNotOpen() {
  static constexpr char kCannotOpen[] = "[ERROR] Cannot open the file ";
  return std::strncmp(imageFailureReason(), kCannotOpen, sizeof kCannotOpen - 1) == 0;
}

// Where the probe and the load by content take the file from: its path, or for input that can
// be read only once its bytes, read here.
class ContentInput {
 public:
  explicit ContentInput(const char* path) : path_(path) {
    struct stat status = {};
    if (stat(path, &status) != 0 || S_ISREG(status.st_mode)) return;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return;
    unsigned char block[1 << 16];
    for (std::size_t got = 0; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
      bytes_.insert(bytes_.end(), block, block + got);
    }
    std::fclose(file);
    inMemory_ = true;
  }

  int probe(ImageInfo* info) const {
    if (!inMemory_) return probeImageContent(path_, ImageOptions(), info);
    return probeImageContentFromMemory(data(), bytes_.size(), path_, ImageOptions(), info);
  }

  int load() const {
    unsigned char* pixels = nullptr;
    const int status = inMemory_ ? loadImageFromMemory(data(), bytes_.size(), path_, &pixels,
                                                       nullptr, nullptr, nullptr)
                                 : loadImage(path_, &pixels, nullptr, nullptr, nullptr);
    std::free(pixels);
    return status;
  }

 private:
  // An empty input still has an address, which the memory calls require.
  const unsigned char* data() const { return bytes_.empty() ? &kNoBytes : bytes_.data(); }

  static constexpr unsigned char kNoBytes = 0;
  const char* path_;
  std::vector<unsigned char> bytes_;
  bool inMemory_ = false;
};

bool describeContent(const char* path, bool decode) {
  const ContentInput input(path);
  ImageInfo info;
  if (input.probe(&info) == 1 && (!decode || input.load() == 1)) {
    std::printf("%s: %s %d x %d, %d component%s (%s)%s\n", path, formatName(info.format),
                info.width, info.height, info.components, info.components == 1 ? "" : "s",
                info.variant, nameDisagreement(path, info.format).c_str());
    return true;
  }
  if (info.format != ImageFormat::kNone) {
    std::printf("%s: refused by the %s reader%s\n", path, formatName(info.format),
                nameDisagreement(path, info.format).c_str());
  } else if (couldNotOpen()) {
    std::printf("%s: cannot be opened\n", path);
  } else {
    std::printf("%s: not a TGA, BMP or PCX file\n", path);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const char* unknown = parseArguments(argc, argv, &options)) {
    std::fprintf(stderr, "%s: unknown option '%s'\n", kProgram, unknown);
    printUsage(stderr);
    return kUsageError;
  }
  if (options.help) {
    printHelp();
    return kAllLoaded;
  }
  if (options.version) {
    std::printf("%s %s\n", kProgram, GLIMMERPANE_VERSION_STRING);
    return kAllLoaded;
  }
  if (options.files.empty()) {
    printUsage(stderr);
    return kUsageError;
  }
  bool allLoaded = true;
  for (const char* file : options.files) {
    allLoaded &= options.content || options.load ? describeContent(file, options.load)
                                                 : describeFile(file, options.header);
  }
  return allLoaded ? kAllLoaded : kSomeRefused;
}
