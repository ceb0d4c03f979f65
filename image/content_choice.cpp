// SPDX-License-Identifier: MIT
#include "image/content_choice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/byte_cursor.h"
#include "image/pixel_output.h"
#include "image/reader_messages.h"
#include "image/reader_runner.h"

namespace glimmerpane {
namespace {

// Recognises a TGA, BMP or PCX image by its bytes and hands it to the matching reader, either to
// probe it or to decode it. The public entry points check the component count first, then put a
// file or a memory block behind a ByteCursor, so both sources share one path from there on. On
// that path the start and end of the input are sampled, a format is chosen and the cursor is
// rewound, because the chosen reader expects to begin at offset 0. A failed read and an
// unrecognised input both give ImageFormat::kNone, and the cursor's failed state tells them apart.
constexpr char kTgaSignature[kTgaSignatureBytes] = "TRUEVISION-XFILE.";  // and its zero
constexpr std::size_t kTgaHeaderBytes = 18;
constexpr std::size_t kBmpHeadersStart = 18;  // file header and the information header's size
static_assert(kTgaSignatureBytes <= FileBlocks::kMaxTailBytes,
              "the signature is kept as files open");

// With no TGA footer, a "BM" file with another size here ends as kNone: 'B' is not the 10 PCX
// starts with, and 'M' is above the 1 TGA allows at offset 1.
constexpr std::uint32_t kBmpHeaderSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
constexpr std::uint8_t kPcxVersions[] = {0, 2, 3, 4, 5};
constexpr std::uint8_t kPcxBitsPerPlane[] = {1, 2, 4, 8};
// Every type the TGA reader knows, refused ones included, so that those get their own messages.
constexpr std::uint8_t kTgaTypes[] = {0, 1, 2, 3, 9, 10, 11, 32, 33};

constexpr const char* kNotImageMessage = "[ERROR] The file %s is not a TGA, BMP or PCX file\n";
constexpr const char* kBadComponentsMessage =
    "[ERROR] The component count asked for the file %s is outside 0 to 4\n";

template <typename T, std::size_t kCount, typename V>
bool isOneOf(const T (&values)[kCount], V value) {
  return std::find(values, values + kCount, value) != values + kCount;
}

// A tail length of 0 fails the first test, so the tail is not compared at all for inputs too short
// for a footer.
bool hasTgaFooter(const unsigned char* tail, std::size_t tailBytes) {
  return tailBytes == kTgaSignatureBytes && std::memcmp(tail, kTgaSignature, tailBytes) == 0;
}

bool looksLikeBmp(const unsigned char* head, std::size_t headBytes) {
  // The length test must stay first: the size field takes offsets 14 to 17, the last of the 18
  // bytes required.
  return headBytes >= kBmpHeadersStart && head[0] == 'B' && head[1] == 'M' &&
         isOneOf(kBmpHeaderSizes, decodeLe32(head + 14));
}

// The encoding byte (offset 2) is no part of the test: 0 is stored raw, any other value
// run-length.
bool looksLikePcx(const unsigned char* head, std::size_t headBytes) {
  return headBytes >= kContentHeadBytes && head[0] == 10 && isOneOf(kPcxVersions, head[1]) &&
         isOneOf(kPcxBitsPerPlane, head[3]) && head[65] >= 1;
}

// Width and height are little-endian at offsets 12 and 14, and a zero in either rejects the input:
// bytes 128, 2 give 640 and 224, 1 give 480.
bool looksLikeTga(const unsigned char* head, std::size_t headBytes) {
  return headBytes >= kTgaHeaderBytes && head[1] <= 1 && isOneOf(kTgaTypes, head[2]) &&
         decodeLe16(head + 12) > 0 && decodeLe16(head + 14) > 0;
}

// Reads what the choice looks at and returns the cursor to the input's start.
ImageFormat chooseFormatOf(ByteCursor& in) {
  unsigned char head[kContentHeadBytes] = {};
  unsigned char tail[kTgaSignatureBytes] = {};
  // The minimum is taken in 64 bits before the cast, so the cast sees at most 66. Where
  // std::size_t has 32 bits, narrowing a size of 4 GiB + 10 first would leave 10.
  const auto headBytes =
      static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), kContentHeadBytes));
  // An input of 18 to 25 bytes could hold the signature but not the footer, so it gets no tail;
  // from 26 bytes on, the subtraction below cannot wrap.
  const std::size_t tailBytes = in.size() >= kTgaFooterBytes ? kTgaSignatureBytes : 0;
  in.bytes(head, headBytes);
  // Peeked rather than sought: the start, which the reader reads next, stays in the window.
  if (tailBytes != 0) in.peekAt(in.size() - tailBytes, tail, tailBytes);
  in.seek(0);
  if (in.failed()) return ImageFormat::kNone;
  return chooseFormatByContent(head, headBytes, tail, tailBytes);
}

DeliveredLayout deliveredLayoutOf(const ImageOptions& options) {
  return DeliveredLayout{options.components, options.topRowFirst};
}

// Fills `info` in stages, so a refusal leaves what was learnt before it: the format first, then
// the size, and the components and variant only on success.
int probeContent(ByteCursor& in, const char* name, const ImageOptions& options, ImageInfo* info) {
  info->format = chooseFormatOf(in);
  const ReaderFormat* format = readerFormat(info->format);
  if (!format) return refuse(in.failed() ? kTruncatedMessage : kNotImageMessage, name);
  ImageShape shape;
  char variant[kVariantBytes] = {};
  // The probe writes the variant through this pointer into the local buffer, which is copied to
  // `info` only once no message came back.
  shape.variant = variant;
  // Probed into the layout asked for, so that the size limit counts the components delivered.
  const char* message = format->contentProbe(in, deliveredLayoutOf(options), &shape);
  // Done before the message is looked at, so that an image refused after its size was read still
  // reports that size.
  if (shape.sized) {
    info->width = shape.width;
    info->height = shape.height;
  }
  if (message) return refuse(message, name);
  info->components = shape.components;
  std::memcpy(info->variant, variant, kVariantBytes);
  clearFailureReason();
  return 1;
}

// Outputs a caller left null point at places of their own.
struct LoadOutputs {
  // The pointers may lead into this object's own `ignored`, so it is passed by reference: a copy's
  // pointers would still lead into the original.
  LoadOutputs(int* widthOut, int* heightOut, int* componentsOut)
      : width(widthOut ? widthOut : &ignored[0]),
        height(heightOut ? heightOut : &ignored[1]),
        components(componentsOut ? componentsOut : &ignored[2]) {}

  int ignored[3] = {};
  int* width;
  int* height;
  int* components;
};

int loadContent(ByteCursor& in, const char* name, const ImageOptions& options,
                unsigned char** pixels, LoadOutputs& out) {
  const ReaderFormat* format = readerFormat(chooseFormatOf(in));
  if (!format) return refuse(in.failed() ? kTruncatedMessage : kNotImageMessage, name);
  return runDecode(format->contentDecode, in, deliveredLayoutOf(options), name, pixels, out.width,
                   out.height, out.components);
}

bool componentsAllowed(const ImageOptions& options) {
  return options.components >= 0 && options.components <= 4;
}

// Every outcome goes to a local first, so that a null `info` needs no test at each field.
int probeContentInto(ByteCursor& in, const char* name, const ImageOptions& options,
                     ImageInfo* info) {
  ImageInfo found;
  const int result = probeContent(in, name, options, &found);
  // Copied on failure too, which passes on the partial findings of a refused probe.
  if (info) *info = found;
  return result;
}

}  // namespace

// The order settles inputs that pass several tests. A start of 10, 0, 1, 8 with nonzero bytes at
// offsets 12, 14 and 65 fits both PCX and TGA, and PCX wins unless the TGA footer is there.
ImageFormat chooseFormatByContent(const unsigned char* head, std::size_t headBytes,
                                  const unsigned char* tail, std::size_t tailBytes) {
  if (hasTgaFooter(tail, tailBytes)) return ImageFormat::kTga;
  if (looksLikeBmp(head, headBytes)) return ImageFormat::kBmp;
  if (looksLikePcx(head, headBytes)) return ImageFormat::kPcx;
  if (looksLikeTga(head, headBytes)) return ImageFormat::kTga;
  return ImageFormat::kNone;
}

}  // namespace glimmerpane

int probeImageContent(const char* path, const ImageOptions& options, ImageInfo* info) {
  // Reset before any check, so that a refused component count or a file that never reaches the
  // probe leaves defaults rather than a previous call's values.
  if (info) *info = ImageInfo();
  if (!glimmerpane::componentsAllowed(options)) {
    return glimmerpane::refuse(glimmerpane::kBadComponentsMessage, path);
  }
  return glimmerpane::withFileInput(path, glimmerpane::kTgaSignatureBytes,
                                    [&](glimmerpane::ByteCursor& in) {
                                      return glimmerpane::probeContentInto(in, path, options, info);
                                    });
}

int probeImageContentFromMemory(const void* data, std::size_t size, const char* name,
                                const ImageOptions& options, ImageInfo* info) {
  if (info) *info = ImageInfo();
  if (!glimmerpane::componentsAllowed(options)) {
    return glimmerpane::refuse(glimmerpane::kBadComponentsMessage, name);
  }
  // Only a null pointer stops here; a size of 0 with a valid pointer goes on to the format choice,
  // where every test fails on length.
  if (!data) {
    glimmerpane::recordFailureReason(glimmerpane::kNoDataMessage, name);
    return 0;
  }
  glimmerpane::ByteCursor in(data, size);
  return glimmerpane::probeContentInto(in, name, options, info);
}

int loadImage(const char* path, unsigned char** pixels, int* width, int* height, int* components,
              const ImageOptions& options) {
  glimmerpane::LoadOutputs out(width, height, components);
  // Tested before the file is opened, so a bad count is what gets reported even when the path is
  // wrong as well.
  if (!glimmerpane::componentsAllowed(options)) {
    return glimmerpane::refuse(glimmerpane::kBadComponentsMessage, path);
  }
  return glimmerpane::withFileInput(
      path, glimmerpane::kTgaSignatureBytes, [&](glimmerpane::ByteCursor& in) {
        return glimmerpane::loadContent(in, path, options, pixels, out);
      });
}

int loadImageFromMemory(const void* data, std::size_t size, const char* name,
                        unsigned char** pixels, int* width, int* height, int* components,
                        const ImageOptions& options) {
  glimmerpane::LoadOutputs out(width, height, components);
  if (!glimmerpane::componentsAllowed(options)) {
    return glimmerpane::refuse(glimmerpane::kBadComponentsMessage, name);
  }
  if (!data) {
    glimmerpane::recordFailureReason(glimmerpane::kNoDataMessage, name);
    return 0;
  }
  glimmerpane::ByteCursor in(data, size);
  return glimmerpane::loadContent(in, name, options, pixels, out);
}
