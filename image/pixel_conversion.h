// SPDX-License-Identifier: MIT
// The one way stored pixels become delivered ones. A reader describes how its file stores them
// (StoredLayout) and the caller says what it wants (DeliveredLayout); the conversion is built
// from both once per picture, with the kernel table of that moment, and then applied to whole
// spans. Component changes happen on those spans, never through a second picture, and a palette
// is converted once instead of every pixel. Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_PIXEL_CONVERSION_H
#define GLIMMERPANE_IMAGE_PIXEL_CONVERSION_H

#include <cstddef>
#include <cstdint>

#include "image/byte_cursor.h"
#include "image/pixel_kernels.h"
#include "image/pixel_output.h"

namespace glimmerpane {

class RowPlacement;

// What the caller asks for.
struct DeliveredLayout {
  int components = 0;        // 0: as stored (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA); 1 to 4
  bool topRowFirst = false;  // by default the picture's bottom row comes first
};

// How the stored bytes of one pixel relate to its delivered components.
enum class StoredOrder {
  kDelivered,      // 1 to 4 bytes in delivered order
  kBgr,            // blue-green-red(-alpha): 3 or 4 bytes
  kIndexed,        // an index of 1 or 2 bytes into a palette (see StoredLayout::palette)
  kPlanes,         // one byte of each component, in plane lines of their own (PCX)
  kMasked,         // a little-endian word of 2, 3 or 4 bytes, each component under a bit mask
  kPackedIndices,  // indices of 1, 2 or 4 bits packed into lines (see StoredLayout::indexBits)
};

// kMasked: the bits of red, green, blue and alpha in a pixel's word. A component of w bits with
// value v becomes round(v * 255 / (2^w - 1)), so that both ends of every width stay 0 and 255;
// a colour mask of no bits gives 0, and an alpha mask of none means no alpha.
struct ComponentMasks {
  std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// The one rounding of a component kept in `bits` bits: round(value * 255 / (2^bits - 1)).
constexpr unsigned char widenToEightBits(std::uint32_t value, unsigned bits) {
  const std::uint64_t largest = (std::uint64_t{1} << bits) - 1;
  return static_cast<unsigned char>((std::uint64_t{value} * 510 + largest) / (2 * largest));
}

struct StoredLayout {
  StoredOrder order = StoredOrder::kDelivered;
  // Delivered components with components 0: of a pixel, of a palette entry, or the plane count.
  std::size_t components = 1;
  // kIndexed: `paletteEntries` entries of `components` bytes, `paletteStride` bytes apart, in
  // delivered order or, when `paletteBgr`, blue-green-red(-alpha); index firstIndex + k selects
  // entry k. Other indices are black when `missingAreBlack`, and refused otherwise. Read only
  // while the conversion is built. Indices take `indexBytes`: 1, or 2 for little-endian 16-bit
  // indices (TGA), which are always checked and have no black for missing entries.
  const unsigned char* palette = nullptr;
  std::size_t paletteEntries = 0;
  std::size_t paletteStride = 0;
  bool paletteBgr = false;
  std::size_t firstIndex = 0;
  bool missingAreBlack = false;
  std::size_t indexBytes = 1;
  // kMasked: bytes per pixel (2, 3 or 4) and the masks; `components` is 4 with an alpha mask,
  // 3 without.
  std::size_t maskedBytes = 0;
  ComponentMasks masks;
  // kPackedIndices: indices of `indexBits` bits (1, 2 or 4), the leftmost pixel in a byte's most
  // significant bits, taken through the palette as kIndexed's are (BMP, PCX). With `indexPlanes`
  // of 2 to 4 (1-bit indices only, PCX) each pixel's index is spread over that many plane lines,
  // plane p giving bit p.
  std::size_t indexBits = 8;
  std::size_t indexPlanes = 1;
};

// Converts `count` pixels of `from` components (1 to 4) into `to` components (1 to 4): grey is
// replicated into red, green and blue; a missing alpha is 255; alpha is dropped; red, green and
// blue become grey as (77 r + 150 g + 29 b) >> 8, weights that sum to 256 so that white stays
// 255. Two components are grey and alpha.
using ComponentStep = void (*)(const unsigned char* source, unsigned char* output,
                               std::size_t count);
ComponentStep componentStep(std::size_t from, std::size_t to);

// One component of a masked pixel: its mask, the mask's shift and width, and for widths up to 8
// the delivered value of every stored one.
struct MaskedComponent {
  std::uint32_t mask = 0;
  unsigned shift = 0;
  unsigned bits = 0;
  unsigned char scaled[256] = {};
};

// Masked pixels of 2 bytes whose components each fit 8 bits, on a little-endian host: for every
// value a component can take, its delivered byte already in place in a word, so that a pixel
// becomes its stored components' word with one lookup per component and no test. 4 KiB, filled
// once per picture.
struct MaskedWords {
  unsigned shift[4] = {};
  std::uint32_t values[4] = {};  // the component's mask shifted down
  std::uint32_t words[4][256] = {};
};

class PixelConversion {
 public:
  static constexpr std::size_t kIndexValues = 256;

  // False when `delivered` asks for components outside 0 to 4, or to convert more than 4 stored
  // components, or when the lookup of 16-bit indices cannot be allocated (see lacksMemory).
  bool build(const StoredLayout& stored, const DeliveredLayout& delivered);

  // Bytes of one stored pixel; for packed indices, of the byte that holds several.
  std::size_t storedBytes() const { return storedBytes_; }
  // Bytes that `count` stored pixels, starting on a byte, take up.
  std::size_t storedBytesFor(std::size_t count) const {
    return packed() ? (count * stored_.indexBits + 7) / 8 : count * storedBytes_;
  }
  // Stored pixels that `bytes` whole bytes hold.
  std::size_t pixelsIn(std::size_t bytes) const {
    return packed() ? bytes * (8 / stored_.indexBits) : bytes / storedBytes_;
  }
  std::size_t deliveredBytes() const { return deliveredBytes_; }
  bool indexed() const {
    return stored_.order == StoredOrder::kIndexed || stored_.order == StoredOrder::kPackedIndices;
  }
  // Whether several indices share a byte.
  bool packed() const { return stored_.order == StoredOrder::kPackedIndices; }
  bool masked() const { return stored_.order == StoredOrder::kMasked; }
  // Whether a stored pixel becomes a delivered one of the same size by itself, with no lookup
  // and no change of components: then rows can be converted in place.
  bool convertsInPlace() const { return !indexed() && !step_ && !masked(); }
  // Whether pixels need only the red/blue exchange or a copy: the packet loops' plain case.
  bool keepsComponents() const { return !step_ && !masked(); }
  // Whether stored bytes are delivered as they are: converting in place changes nothing.
  bool deliversAsStored() const { return stored_.order == StoredOrder::kDelivered && !step_; }
  // Whether the delivered components differ from the stored ones (not for lookups, whose
  // entries are converted once).
  bool changesComponents() const { return step_ != nullptr; }
  const ComponentMasks& masks() const { return stored_.masks; }
  // Whether 3 stored blue-green-red bytes become red-green-blue-alpha, alpha 255, in one pass
  // instead of the exchange into a span and the step out of it.
  bool addsAlphaToBgr() const { return addsAlphaToBgr_; }
  // Indexed only: whether every index has an entry, so that no index needs checking, and the
  // 256 entries, kLookupEntryBytes apart, as delivered.
  bool everyIndexValid() const { return everyIndexValid_; }
  const unsigned char* lookup() const { return lookup_; }
  const PixelKernels& kernels() const { return *kernels_; }
  // Whether any 4-byte blue-green-red-alpha pixel, or masked pixel with an alpha mask, converted
  // so far had a non-zero alpha.
  bool sawAlpha() const { return alphaSeen_ != 0; }
  bool sawBadIndex() const { return badIndex_; }
  bool lacksMemory() const { return lacksMemory_; }

  // Writes `count` delivered pixels for `count` stored ones (not kPlanes, nor packed indices in
  // plane lines), starting on a byte; false on an index without an entry. `output` may equal
  // `source` when convertsInPlace(). The two common kinds are dispatched here, inline, since
  // readers convert a row at a time.
  bool convert(const unsigned char* source, unsigned char* output, std::size_t count) {
    if (!step_ && !indexed()) {
      convertKeeping(source, output, count);
      return true;
    }
    if (indexed() && everyIndexValid_ && storedBytes_ == 1 && !packed()) {
      expandIndices(source, lookup_, output, count, deliveredBytes_);
      return true;
    }
    return convertOther(source, output, count);
  }

  // kPlanes: `count` pixels from plane lines `stride` bytes apart.
  void convertPlanes(const unsigned char* line, std::size_t stride, unsigned char* output,
                     std::size_t count) const;
  // kPackedIndices: the first `count` pixels of a line (its plane lines `stride` bytes apart);
  // false on an index without an entry.
  bool convertPacked(const unsigned char* line, std::size_t stride, unsigned char* output,
                     std::size_t count);

 private:
  // Unpacks the first `count` packed indices of a line, which starts on a byte, one byte each.
  using IndexUnpack = void (*)(const unsigned char* packed, std::size_t count,
                               unsigned char* indices);

  void convertKeeping(const unsigned char* source, unsigned char* output, std::size_t count);
  bool convertOther(const unsigned char* source, unsigned char* output, std::size_t count);
  bool convertIndices(const unsigned char* indices, unsigned char* output, std::size_t count);
  bool convertWideIndices(const unsigned char* indices, unsigned char* output, std::size_t count);
  bool wideIndices() const { return stored_.order == StoredOrder::kIndexed && storedBytes_ == 2; }
  bool buildWideLookup(const StoredLayout& stored);
  void interleave(const unsigned char* line, std::size_t stride, unsigned char* output,
                  std::size_t count) const;
  void buildLookup(const StoredLayout& stored);
  bool buildMaskTables(const ComponentMasks& masks);
  void buildMaskedWords();
  void unpackMasked(const unsigned char* source, unsigned char* output, std::size_t count);

  StoredLayout stored_;
  const PixelKernels* kernels_ = nullptr;
  ComponentStep step_ = nullptr;  // after the exchange or interleaving; none for lookups
  // In place of the exchange or interleaving and the step together.
  bool addsAlphaToBgr_ = false;
  bool addsAlphaToPlanes_ = false;
  std::size_t storedBytes_ = 0;
  std::size_t deliveredBytes_ = 0;
  unsigned alphaSeen_ = 0;
  bool badIndex_ = false;
  bool everyIndexValid_ = false;
  // Filled by buildLookup for indexed pixels only: true colour needs neither.
  unsigned char lookup_[kIndexValues * kLookupEntryBytes];
  bool valid_[kIndexValues];
  // 16-bit indices only: an entry for each stored one, kLookupEntryBytes apart, as delivered.
  PixelBuffer wideLookup_;
  bool lacksMemory_ = false;
  // Filled for kMasked only: red, green, blue and alpha.
  MaskedComponent masked_[4];
  MaskedWords maskedWords_;
  bool hasMaskedWords_ = false;
  // kPackedIndices in one plane: the unpacking of its width, into one byte an index.
  IndexUnpack unpackIndices_ = nullptr;
};

// The pieces of convertStoredPixels where the window does not hold every pixel asked for.
bool convertStoredPixelsInPieces(ByteCursor& in, PixelConversion& conversion, std::size_t count,
                                 unsigned char* output);

// Converts `count` stored pixels, back to back in the input, straight from the input's block
// buffer to `output`, in pieces no larger than that buffer. False when the input ends first or
// an index has no entry (see sawBadIndex). Inline, since it is mostly a row the window holds
// whole: one look.
inline bool convertStoredPixels(ByteCursor& in, PixelConversion& conversion, std::size_t count,
                                unsigned char* output) {
  const std::size_t bytes = conversion.storedBytesFor(count);
  if (bytes > in.available()) return convertStoredPixelsInPieces(in, conversion, count, output);
  const unsigned char* source = in.take(bytes);
  return source && conversion.convert(source, output, count);
}

// Reads every stored row, back to back in the input, into its place in `rows`, for a conversion
// that addsAlphaToBgr. From a file, past the rows the window holds, the rows are read a stretch
// at a time straight into the result and expanded there: rows that keep their order from the
// end of the room their delivered rows take, rows that land in reverse order from the room of
// the rows still to come. Reading through the block and converting out of it would cost a copy
// and more read calls. False when the input ends first.
bool readRowsAddingAlpha(ByteCursor& in, const RowPlacement& rows, PixelConversion& conversion);

}  // namespace glimmerpane

#endif
