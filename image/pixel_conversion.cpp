// SPDX-License-Identifier: MIT
#include "image/pixel_conversion.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "image/host_byte_order.h"

namespace glimmerpane {
namespace {

// Pixels converted at a time where a component step follows the exchange or interleaving: the
// intermediate span stays in the fastest cache.
constexpr std::size_t kSpanPixels = 512;
constexpr std::size_t kMaxComponents = 4;

constexpr unsigned kRedWeight = 77, kGreenWeight = 150, kBlueWeight = 29;
static_assert(kRedWeight + kGreenWeight + kBlueWeight == 256, "white must stay white");

// Pixels lie kSourceStride and kOutputStride bytes apart: packed in spans, in slots of
// kLookupEntryBytes in a lookup, which is converted in place (each pixel is read whole before it
// is written).
template <std::size_t kFrom, std::size_t kTo, std::size_t kSourceStride = kFrom,
          std::size_t kOutputStride = kTo>
void convertComponents(const unsigned char* source, unsigned char* output, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, source += kSourceStride, output += kOutputStride) {
    unsigned red = source[0], green = source[0], blue = source[0], grey = source[0], alpha = 255;
    if (kFrom == 2) alpha = source[1];
    if (kFrom >= 3) {
      green = source[1];
      blue = source[2];
      grey = (red * kRedWeight + green * kGreenWeight + blue * kBlueWeight) >> 8;
    }
    if (kFrom == 4) alpha = source[3];
    if (kTo <= 2) {
      output[0] = static_cast<unsigned char>(grey);
      if (kTo == 2) output[1] = static_cast<unsigned char>(alpha);
      continue;
    }
    output[0] = static_cast<unsigned char>(red);
    output[1] = static_cast<unsigned char>(green);
    output[2] = static_cast<unsigned char>(blue);
    if (kTo == 4) output[3] = static_cast<unsigned char>(alpha);
  }
}

template <std::size_t kFrom>
constexpr ComponentStep kStepsFrom[kMaxComponents] = {
    &convertComponents<kFrom, 1>, &convertComponents<kFrom, 2>, &convertComponents<kFrom, 3>,
    &convertComponents<kFrom, 4>};

constexpr const ComponentStep* kSteps[kMaxComponents] = {kStepsFrom<1>, kStepsFrom<2>,
                                                         kStepsFrom<3>, kStepsFrom<4>};

template <std::size_t kFrom>
constexpr ComponentStep kSlotStepsFrom[kMaxComponents] = {
    &convertComponents<kFrom, 1, kLookupEntryBytes, kLookupEntryBytes>,
    &convertComponents<kFrom, 2, kLookupEntryBytes, kLookupEntryBytes>,
    &convertComponents<kFrom, 3, kLookupEntryBytes, kLookupEntryBytes>,
    &convertComponents<kFrom, 4, kLookupEntryBytes, kLookupEntryBytes>};

constexpr const ComponentStep* kSlotSteps[kMaxComponents] = {kSlotStepsFrom<1>, kSlotStepsFrom<2>,
                                                             kSlotStepsFrom<3>, kSlotStepsFrom<4>};

// Copies `count` palette entries of kComponents bytes, `stride` apart, into lookup slots in
// delivered order, the padding zeroed (whole-slot copies read it). One loop per entry size and
// order, with no call or test per entry: building the lookup is a fixed cost of every indexed
// picture, which small pictures feel.
template <std::size_t kComponents, bool kBlueFirst>
void copyEntries(const unsigned char* entry, std::size_t stride, std::size_t count,
                 unsigned char* slot) {
  constexpr bool kExchange = kBlueFirst && kComponents >= 3;
  for (std::size_t k = 0; k < count; ++k, entry += stride, slot += kLookupEntryBytes) {
    unsigned char delivered[kLookupEntryBytes] = {};
    for (std::size_t c = 0; c < kComponents; ++c) delivered[c] = entry[c];
    if constexpr (kExchange) {
      delivered[0] = entry[2];
      delivered[2] = entry[0];
    }
    std::memcpy(slot, delivered, kLookupEntryBytes);
  }
}

using EntryCopy = void (*)(const unsigned char* entry, std::size_t stride, std::size_t count,
                           unsigned char* slot);
constexpr EntryCopy kEntryCopies[2][kMaxComponents] = {
    {&copyEntries<1, false>, &copyEntries<2, false>, &copyEntries<3, false>,
     &copyEntries<4, false>},
    {&copyEntries<1, true>, &copyEntries<2, true>, &copyEntries<3, true>, &copyEntries<4, true>}};

// The layout of the plane lines is copied into locals so that the compiler need not reload it
// after every byte stored through `output`.
template <std::size_t kPlanes>
void interleaveFixed(const unsigned char* line, std::size_t stride, unsigned char* output,
                     std::size_t count) {
  for (std::size_t x = 0; x < count; ++x, output += kPlanes) {
    for (std::size_t j = 0; j < kPlanes; ++j) output[j] = line[j * stride + x];
  }
}

void interleaveAny(const unsigned char* line, std::size_t stride, std::size_t planes,
                   unsigned char* output, std::size_t count) {
  for (std::size_t j = 0; j < planes; ++j) {
    const unsigned char* plane = line + j * stride;
    for (std::size_t x = 0; x < count; ++x) output[x * planes + j] = plane[x];
  }
}

// Blue-green-red straight to red-green-blue with an opaque alpha, one word per pixel, in one pass
// instead of the exchange into a span and the step out of it: asking a 3-component file for 4
// components then costs little more than the exchange alone. Each word read but the last takes
// the next pixel's first byte, which the shift drops.
void convertBgrToRgba(const unsigned char* source, unsigned char* output, std::size_t count) {
  std::size_t i = 0;
  if constexpr (kLittleEndianHost) {
    for (; i + 1 < count; ++i) {
      std::uint32_t word = 0;
      std::memcpy(&word, source + i * 3, 4);
      const std::uint32_t rgba =
          ((word & 0xFFu) << 16) | (word & 0xFF00u) | ((word >> 16) & 0xFFu) | 0xFF000000u;
      std::memcpy(output + i * 4, &rgba, 4);
    }
  }
  for (; i < count; ++i) {
    output[i * 4] = source[i * 3 + 2];
    output[i * 4 + 1] = source[i * 3 + 1];
    output[i * 4 + 2] = source[i * 3];
    output[i * 4 + 3] = 255;
  }
}

// A mask must be one run of bits, so that shifting it down gives the component's value.
bool isOneRunOfBits(std::uint32_t mask) {
  if (mask == 0) return true;
  while ((mask & 1u) == 0) mask >>= 1;
  return (mask & (mask + 1)) == 0;
}

unsigned lowestBit(std::uint32_t mask) {
  unsigned shift = 0;
  while (mask != 0 && (mask & 1u) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

unsigned bitCount(std::uint32_t mask) {
  unsigned count = 0;
  for (; mask != 0; mask &= mask - 1) ++count;
  return count;
}

// round(value * 255 / (2^bits - 1)), in integers.
unsigned char scaleToEightBits(std::uint32_t value, unsigned bits) {
  const std::uint64_t largest = (std::uint64_t{1} << bits) - 1;
  return static_cast<unsigned char>((std::uint64_t{value} * 510 + largest) / (2 * largest));
}

template <std::size_t kBytes>
std::uint32_t littleEndianWord(const unsigned char* bytes) {
  std::uint32_t word = 0;
  for (std::size_t k = 0; k < kBytes; ++k) word |= std::uint32_t{bytes[k]} << (8 * k);
  return word;
}

// Widths up to 8 bits, the usual ones, take the table; wider ones the arithmetic. A colour
// without bits takes entry 0 of its table, which is 0.
template <std::size_t kBytes, std::size_t kComponents>
void unpackMaskedPixels(const unsigned char* source, unsigned char* output, std::size_t count,
                        const MaskedComponent* components) {
  for (std::size_t i = 0; i < count; ++i, source += kBytes, output += kComponents) {
    const std::uint32_t word = littleEndianWord<kBytes>(source);
    for (std::size_t c = 0; c < kComponents; ++c) {
      const MaskedComponent& component = components[c];
      const std::uint32_t value = (word & component.mask) >> component.shift;
      output[c] =
          component.bits <= 8 ? component.scaled[value] : scaleToEightBits(value, component.bits);
    }
  }
}

using MaskedUnpack = void (*)(const unsigned char* source, unsigned char* output, std::size_t count,
                              const MaskedComponent* components);
// By bytes per pixel (2 to 4) and whether there is alpha.
constexpr MaskedUnpack kMaskedUnpacks[3][2] = {
    {&unpackMaskedPixels<2, 3>, &unpackMaskedPixels<2, 4>},
    {&unpackMaskedPixels<3, 3>, &unpackMaskedPixels<3, 4>},
    {&unpackMaskedPixels<4, 3>, &unpackMaskedPixels<4, 4>}};

// Each byte's eight bits as eight bytes of 0 or 1, in memory order the leftmost (most
// significant) first, so that one store unpacks a byte of 1-bit indices.
constexpr std::array<std::uint64_t, 256> kBitSpread = [] {
  std::array<std::uint64_t, 256> spread{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::uint64_t word = 0;
    for (unsigned k = 0; k < 8; ++k) {
      const std::uint64_t bit = (byte >> (7 - k)) & 1u;
      word |= bit << (8 * (kLittleEndianHost ? k : 7 - k));
    }
    spread[byte] = word;
  }
  return spread;
}();

// Pixel x of a line of `bits`-bit indices: for the pixels past a line's last whole byte.
unsigned packedIndexAt(const unsigned char* packed, std::size_t bits, std::size_t x) {
  const std::size_t bit = x * bits;
  const unsigned shift = static_cast<unsigned>(8 - bits - bit % 8);
  return (packed[bit / 8] >> shift) & ((1u << bits) - 1u);
}

void unpackTwoBitIndices(const unsigned char* packed, std::size_t bytes, unsigned char* indices) {
  for (std::size_t i = 0; i < bytes; ++i, indices += 4) {
    const unsigned byte = packed[i];
    indices[0] = static_cast<unsigned char>(byte >> 6);
    indices[1] = static_cast<unsigned char>((byte >> 4) & 3u);
    indices[2] = static_cast<unsigned char>((byte >> 2) & 3u);
    indices[3] = static_cast<unsigned char>(byte & 3u);
  }
}

void unpackFourBitIndices(const unsigned char* packed, std::size_t bytes, unsigned char* indices) {
  for (std::size_t i = 0; i < bytes; ++i, indices += 2) {
    indices[0] = static_cast<unsigned char>(packed[i] >> 4);
    indices[1] = static_cast<unsigned char>(packed[i] & 15u);
  }
}

}  // namespace

void unpackIndices(const unsigned char* packed, std::size_t bits, std::size_t count,
                   unsigned char* indices) {
  const std::size_t perByte = 8 / bits;
  const std::size_t bytes = count / perByte;
  if (bits == 1) {
    for (std::size_t i = 0; i < bytes; ++i) std::memcpy(indices + i * 8, &kBitSpread[packed[i]], 8);
  } else if (bits == 2) {
    unpackTwoBitIndices(packed, bytes, indices);
  } else {
    unpackFourBitIndices(packed, bytes, indices);
  }
  for (std::size_t x = bytes * perByte; x < count; ++x) {
    indices[x] = static_cast<unsigned char>(packedIndexAt(packed, bits, x));
  }
}

void gatherBitPlanes(const unsigned char* line, std::size_t stride, std::size_t planes,
                     std::size_t count, unsigned char* indices) {
  const std::size_t bytes = count / 8;
  for (std::size_t i = 0; i < bytes; ++i) {
    std::uint64_t word = 0;
    for (std::size_t p = 0; p < planes; ++p) word |= kBitSpread[line[p * stride + i]] << p;
    std::memcpy(indices + i * 8, &word, 8);
  }
  for (std::size_t x = bytes * 8; x < count; ++x) {
    unsigned index = 0;
    for (std::size_t p = 0; p < planes; ++p) index |= packedIndexAt(line + p * stride, 1, x) << p;
    indices[x] = static_cast<unsigned char>(index);
  }
}

ComponentStep componentStep(std::size_t from, std::size_t to) {
  return kSteps[from - 1][to - 1];
}

bool PixelConversion::build(const StoredLayout& stored, const DeliveredLayout& delivered) {
  const bool masked = stored.order == StoredOrder::kMasked;
  if (masked && (stored.maskedBytes < 2 || stored.maskedBytes > 4 ||
                 stored.components != (stored.masks.alpha != 0 ? 4u : 3u))) {
    return false;
  }
  const bool packed = stored.order == StoredOrder::kPackedIndices;
  const bool knownPacking = stored.indexBits == 1 || stored.indexBits == 2 || stored.indexBits == 4;
  if (packed && (!knownPacking || stored.indexPlanes < 1 || stored.indexPlanes > 4 ||
                 (stored.indexPlanes > 1 && stored.indexBits != 1))) {
    return false;
  }
  const std::size_t components = stored.components;
  const std::size_t wanted =
      delivered.components == 0 ? components : static_cast<std::size_t>(delivered.components);
  if (delivered.components < 0 || delivered.components > static_cast<int>(kMaxComponents)) {
    return false;
  }
  if (wanted != components && components > kMaxComponents) return false;
  stored_ = stored;
  kernels_ = &pixelKernels();
  storedBytes_ = stored.order == StoredOrder::kIndexed || packed ? 1 : components;
  if (stored.order == StoredOrder::kMasked) {
    if (!buildMaskTables(stored.masks)) return false;
    storedBytes_ = stored.maskedBytes;
  }
  deliveredBytes_ = wanted;
  step_ = wanted != components && !indexed() ? componentStep(components, wanted) : nullptr;
  direct_ = stored.order == StoredOrder::kBgr && components == 3 && wanted == 4 ? &convertBgrToRgba
                                                                                : nullptr;
  if (indexed()) buildLookup(stored);
  return true;
}

// The palette is converted to the delivered components once, in its slots. Where indices
// without a stored entry are black, the step makes them opaque along with the rest.
void PixelConversion::buildLookup(const StoredLayout& stored) {
  const std::size_t components = stored.components;
  const std::size_t first = std::min(stored.firstIndex, kIndexValues);
  const std::size_t count = std::min(stored.paletteEntries, kIndexValues - first);
  const bool everyIndexStored = first == 0 && count == kIndexValues;
  everyIndexValid_ = stored.missingAreBlack || everyIndexStored;
  if (!everyIndexStored) {
    std::fill(valid_, valid_ + kIndexValues, false);
    if (stored.missingAreBlack) std::memset(lookup_, 0, sizeof lookup_);
  }
  kEntryCopies[stored.paletteBgr][components - 1](stored.palette, stored.paletteStride, count,
                                                  lookup_ + first * kLookupEntryBytes);
  std::fill(valid_ + first, valid_ + first + count, true);
  if (deliveredBytes_ != components) {
    const bool convertAll = stored.missingAreBlack && !everyIndexStored;
    unsigned char* slots = lookup_ + (convertAll ? 0 : first * kLookupEntryBytes);
    kSlotSteps[components - 1][deliveredBytes_ - 1](slots, slots,
                                                    convertAll ? kIndexValues : count);
  }
  stored_.palette = nullptr;
}

bool PixelConversion::buildMaskTables(const ComponentMasks& masks) {
  const std::uint32_t each[4] = {masks.red, masks.green, masks.blue, masks.alpha};
  for (std::size_t c = 0; c < 4; ++c) {
    if (!isOneRunOfBits(each[c])) return false;
    MaskedComponent& component = masked_[c];
    component = MaskedComponent();
    component.mask = each[c];
    component.shift = lowestBit(each[c]);
    component.bits = bitCount(each[c]);
    if (component.bits == 0 || component.bits > 8) continue;
    const std::uint32_t values = std::uint32_t{1} << component.bits;
    for (std::uint32_t v = 0; v < values; ++v)
      component.scaled[v] = scaleToEightBits(v, component.bits);
  }
  return true;
}

void PixelConversion::unpackMasked(const unsigned char* source, unsigned char* output,
                                   std::size_t count) const {
  kMaskedUnpacks[storedBytes_ - 2][stored_.components == 4](source, output, count, masked_);
}

void PixelConversion::convertKeeping(const unsigned char* source, unsigned char* output,
                                     std::size_t count) {
  if (stored_.order == StoredOrder::kMasked) {
    unpackMasked(source, output, count);
  } else if (stored_.order == StoredOrder::kDelivered) {
    if (source != output) std::memcpy(output, source, count * storedBytes_);
  } else if (storedBytes_ == 3) {
    kernels_->swapRedBlue24(source, output, count);
  } else {
    alphaSeen_ |= kernels_->swapRedBlue32(source, output, count);
  }
}

bool PixelConversion::convertOther(const unsigned char* source, unsigned char* output,
                                   std::size_t count) {
  if (indexed()) {
    bool allValid = true;
    for (std::size_t i = 0; i < count; ++i) allValid &= valid_[source[i]];
    if (!allValid) {
      badIndex_ = true;
      return false;
    }
    expandIndices(source, lookup_, output, count, deliveredBytes_);
    return true;
  }
  if (stored_.order == StoredOrder::kDelivered || direct_) {
    (direct_ ? direct_ : step_)(source, output, count);
    return true;
  }
  unsigned char span[kSpanPixels * kMaxComponents];
  for (std::size_t done = 0; done < count; done += kSpanPixels) {
    const std::size_t pixels = std::min(kSpanPixels, count - done);
    convertKeeping(source + done * storedBytes_, span, pixels);
    step_(span, output + done * deliveredBytes_, pixels);
  }
  return true;
}

void PixelConversion::interleave(const unsigned char* line, std::size_t stride,
                                 unsigned char* output, std::size_t count) const {
  switch (stored_.components) {
    case 3:
      kernels_->interleavePlanes3(line, line + stride, line + 2 * stride, output, count);
      break;
    case 4:
      interleaveFixed<4>(line, stride, output, count);
      break;
    default:
      interleaveAny(line, stride, stored_.components, output, count);
      break;
  }
}

void PixelConversion::convertPlanes(const unsigned char* line, std::size_t stride,
                                    unsigned char* output, std::size_t count) const {
  if (!step_) {
    interleave(line, stride, output, count);
    return;
  }
  unsigned char span[kSpanPixels * kMaxComponents];
  for (std::size_t done = 0; done < count; done += kSpanPixels) {
    const std::size_t pixels = std::min(kSpanPixels, count - done);
    interleave(line + done, stride, span, pixels);
    step_(span, output + done * deliveredBytes_, pixels);
  }
}

bool PixelConversion::convertPacked(const unsigned char* line, std::size_t stride,
                                    unsigned char* output, std::size_t count) {
  const std::size_t bits = stored_.indexBits;
  static_assert(kSpanPixels % 8 == 0, "spans must start on whole bytes of every packing");
  unsigned char indices[kSpanPixels];
  for (std::size_t done = 0; done < count; done += kSpanPixels) {
    const std::size_t pixels = std::min(kSpanPixels, count - done);
    const unsigned char* start = line + done * bits / 8;
    if (stored_.indexPlanes > 1) {
      gatherBitPlanes(start, stride, stored_.indexPlanes, pixels, indices);
    } else {
      unpackIndices(start, bits, pixels, indices);
    }
    unsigned char* const out = output + done * deliveredBytes_;
    if (everyIndexValid_) {
      expandIndices(indices, lookup_, out, pixels, deliveredBytes_);
    } else if (!convertOther(indices, out, pixels)) {
      return false;
    }
  }
  return true;
}

bool convertStoredPixelsInPieces(ByteCursor& in, PixelConversion& conversion, std::size_t count,
                                 unsigned char* output) {
  const std::size_t storedBytes = conversion.storedBytes();
  const std::size_t piecePixels = ByteCursor::kBlockBytes / storedBytes;
  while (count > 0) {
    // What the window holds is converted straight out of it; only a pixel that straddles the
    // window's end makes the cursor gather a piece.
    const std::size_t held = in.available() / storedBytes;
    const std::size_t pixels = std::min(count, held > 0 ? held : piecePixels);
    const unsigned char* source = in.take(pixels * storedBytes);
    if (!source || !conversion.convert(source, output, pixels)) return false;
    output += pixels * conversion.deliveredBytes();
    count -= pixels;
  }
  return true;
}

}  // namespace glimmerpane
