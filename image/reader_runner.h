// SPDX-License-Identifier: MIT
// What every reader has in common around its decoding core: the core reads from a ByteCursor
// and returns its refusal message, or none; the runner opens the input, writes the outputs and
// sends the message on. Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_READER_RUNNER_H
#define GLIMMERPANE_IMAGE_READER_RUNNER_H

#include <cstddef>
#include <utility>

#include "image/byte_cursor.h"
#include "image/image_readers.h"
#include "image/pixel_conversion.h"
#include "image/pixel_output.h"
#include "image/reader_messages.h"

namespace glimmerpane {

// The refusal a core returns for inputs refused without a printed message (a BMP without its
// signature): it only becomes the failure reason. One array, so that the runner can tell it by
// its address.
inline constexpr char kSilentRefusal[] =
    "[ERROR] The file %s does not start with the BMP signature BM\n";

constexpr const char* kCannotOpenMessage = "[ERROR] Cannot open the file %s: ";
constexpr const char* kNoDataMessage = "[ERROR] No bytes were given for %s\n";

// The longest input that cannot seek which is read: the largest decoded picture, plus the most
// any format stores beside its pixels, which a TGA reaches with its header (18 bytes), ID field
// (255), largest colour map (65535 entries of 4 bytes), extension area (495) and footer (26).
constexpr std::uint64_t kMaxOverheadBytes = 18 + 255 + 65535 * 4 + 495 + 26;
constexpr std::uint64_t kMaxStreamBytes = kMaxImageBytes + kMaxOverheadBytes;

// Room for a probe's one-line description of the stored variant, terminator included.
constexpr std::size_t kVariantBytes = sizeof(ImageInfo{}.variant);

// Decodes the whole image into the delivered layout, or returns the refusal message.
using DecodeCore = const char* (*)(ByteCursor& in, const DeliveredLayout& delivered,
                                   DecodedImage* image);
// Reads the header (and what the component count depends on) and makes every check a full load
// into the delivered layout makes before it allocates the image; allocates nothing of the
// image's size.
using ProbeCore = const char* (*)(ByteCursor& in, const DeliveredLayout& delivered,
                                  ImageShape* shape);
// A probe for the layout the readers by name deliver (components as stored, bottom row first).
using StoredProbe = const char* (*)(ByteCursor& in, ImageShape* shape);

// The readers by name: `core` with the default delivered layout.
int runFileReader(DecodeCore core, const char* path, unsigned char** pixels, int* width,
                  int* height, int* components);
int runMemoryReader(DecodeCore core, const void* data, std::size_t size, const char* name,
                    unsigned char** pixels, int* width, int* height, int* components);
// Runs `core` over `in` into `delivered` and writes the outputs as a reader does: 1, or 0 after
// the message, which names `name`.
int runDecode(DecodeCore core, ByteCursor& in, const DeliveredLayout& delivered, const char* name,
              unsigned char** pixels, int* width, int* height, int* components);

// A format's readers and probes, for the choosers by name and by content.
struct ReaderFormat {
  char suffix[4];
  ImageFormat format;
  ImageReader reader;
  MemoryImageReader memoryReader;
  StoredProbe probe;
  DecodeCore decode;
  ProbeCore probeAs;
  // A load by content: what it refuses and reads beyond the reader by name (PCX plane counts,
  // PCX stored raw or of fewer than 8 bits per plane, TGA grey and 5-5-5 colour, the BMP
  // variants of bmp_reader.cpp).
  ProbeCore contentProbe;
  DecodeCore contentDecode;
};
// The format the name's last three characters pick, in any case, or nullptr.
const ReaderFormat* chooseFormatByName(const char* name);
// The row of a format; nullptr for ImageFormat::kNone.
const ReaderFormat* readerFormat(ImageFormat format);

// Passes the refusal on: printed (or to the handler) and recorded, or only recorded when the
// core refused silently. Returns 0.
int refuse(const char* message, const char* name);

// Runs `probe` over `in` and writes the shape as a full load would: 1, or 0 after the message.
int runProbe(StoredProbe probe, ByteCursor& in, const char* name, int* width, int* height,
             int* components);

// Reads a stream's bytes whole (FileBlocks::readWhole, up to kMaxStreamBytes) into `*bytes`;
// false after the message (too large, no memory) or the recorded reason (a read error).
bool readStreamInput(FileBlocks& file, const char* path, PixelBuffer* bytes, std::size_t* size);

// Calls `use(cursor)` on the file at `path` and returns what it returns: a cursor over the file
// itself, or over its bytes in memory for input that cannot seek. Returns 0 when the file cannot
// be opened (recording why) or a stream cannot be read whole.
// `tailBytes`: the most of the file's end that `use` looks at, read as the file opens.
template <typename Use>
int withFileInput(const char* path, std::size_t tailBytes, Use&& use) {
  FileBlocks file(path, tailBytes);
  if (file.isOpen()) {
    ByteCursor in(file);
    return use(in);
  }
  if (!file.isStream()) {
    recordSystemFailure(kCannotOpenMessage, path, file.error());
    return 0;
  }
  PixelBuffer bytes;
  std::size_t size = 0;
  if (!readStreamInput(file, path, &bytes, &size)) return 0;
  ByteCursor in(bytes.get(), size);
  return use(in);
}

template <typename Use>
int withFileInput(const char* path, Use&& use) {
  return withFileInput(path, 0, std::forward<Use>(use));
}

const char* decodeTga(ByteCursor& in, const DeliveredLayout& delivered, DecodedImage* image);
const char* probeTga(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape);
const char* probeTgaContent(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape);
const char* decodeTgaContent(ByteCursor& in, const DeliveredLayout& delivered, DecodedImage* image);
const char* decodeBmp(ByteCursor& in, const DeliveredLayout& delivered, DecodedImage* image);
const char* probeBmp(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape);
const char* probeBmpContent(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape);
const char* decodeBmpContent(ByteCursor& in, const DeliveredLayout& delivered, DecodedImage* image);
const char* decodePcx(ByteCursor& in, const DeliveredLayout& delivered, DecodedImage* image);
const char* probePcx(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape);
const char* probePcxContent(ByteCursor& in, const DeliveredLayout& delivered, ImageShape* shape);
const char* decodePcxContent(ByteCursor& in, const DeliveredLayout& delivered, DecodedImage* image);

}  // namespace glimmerpane

#endif
