// SPDX-License-Identifier: MIT
#include "image/pixel_conversion.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "image/host_byte_order.h"
#include "image/row_placement.h"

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

unsigned char scaleToEightBits(std::uint32_t value, unsigned bits) {
  return widenToEightBits(value, bits);
}

template <std::size_t kBytes>
std::uint32_t littleEndianWord(const unsigned char* bytes) {
  std::uint32_t word = 0;
  for (std::size_t k = 0; k < kBytes; ++k) word |= std::uint32_t{bytes[k]} << (8 * k);
  return word;
}

// Widths up to 8 bits, the usual ones, take the table; wider ones the arithmetic. A colour
// without bits takes entry 0 of its table, which is 0.
// Returns whether any pixel had a stored alpha other than 0 (false without an alpha mask).
template <std::size_t kBytes, std::size_t kComponents>
bool unpackMaskedPixels(const unsigned char* source, unsigned char* output, std::size_t count,
                        const MaskedComponent* components) {
  std::uint32_t alphaBits = 0;
  for (std::size_t i = 0; i < count; ++i, source += kBytes, output += kComponents) {
    const std::uint32_t word = littleEndianWord<kBytes>(source);
    for (std::size_t c = 0; c < kComponents; ++c) {
      const MaskedComponent& component = components[c];
      const std::uint32_t value = (word & component.mask) >> component.shift;
      output[c] =
          component.bits <= 8 ? component.scaled[value] : scaleToEightBits(value, component.bits);
    }
    if (kComponents == 4) alphaBits |= word & components[3].mask;
  }
  return alphaBits != 0;
}

// The delivered word of one 2-byte pixel: the components written out, since plain -O2 builds
// keep a loop over them, with its variable shifts, a loop.
template <std::size_t kComponents>
std::uint32_t maskedWord(const MaskedWords& table, const unsigned* shift,
                         const std::uint32_t* values, std::uint32_t stored) {
  std::uint32_t word = table.words[0][(stored >> shift[0]) & values[0]] |
                       table.words[1][(stored >> shift[1]) & values[1]] |
                       table.words[2][(stored >> shift[2]) & values[2]];
  if (kComponents == 4) word |= table.words[3][(stored >> shift[3]) & values[3]];
  return word;
}

// 2-byte pixels through the word table: every pixel but the last stored as a whole word (with 3
// components its fourth byte is the next pixel's first, which that pixel overwrites).
// Returns the bitwise OR of every stored word, for the caller to test against the alpha mask.
template <std::size_t kComponents>
std::uint32_t unpackMaskedWords(const unsigned char* source, unsigned char* output,
                                std::size_t count, const MaskedWords& table) {
  std::uint32_t storedBits = 0;
  const std::size_t whole = count > 0 ? count - 1 : 0;
  // A copy of the shifts and masks, which stores through `output` might otherwise make the
  // compiler load again for every pixel.
  unsigned shift[4];
  std::uint32_t values[4];
  std::copy(table.shift, table.shift + 4, shift);
  std::copy(table.values, table.values + 4, values);
  for (std::size_t i = 0; i < whole; ++i, source += 2, output += kComponents) {
    const std::uint32_t stored = source[0] | std::uint32_t{source[1]} << 8;
    const std::uint32_t word = maskedWord<kComponents>(table, shift, values, stored);
    std::memcpy(output, &word, 4);
    storedBits |= stored;
  }
  if (count > 0) {
    const std::uint32_t stored = source[0] | std::uint32_t{source[1]} << 8;
    const std::uint32_t word = maskedWord<kComponents>(table, shift, values, stored);
    for (std::size_t c = 0; c < kComponents; ++c) {
      output[c] = static_cast<unsigned char>(word >> (8 * c));
    }
    storedBits |= stored;
  }
  return storedBits;
}

using MaskedUnpack = bool (*)(const unsigned char* source, unsigned char* output, std::size_t count,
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

// The first `pixels` indices of kBits bits in one byte, the leftmost in its most significant bits.
template <unsigned kBits>
void unpackByte(unsigned byte, std::size_t pixels, unsigned char* indices) {
  constexpr unsigned kMask = (1u << kBits) - 1;
  for (std::size_t k = 0; k < pixels; ++k) {
    indices[k] = static_cast<unsigned char>((byte >> (8 - kBits * (k + 1))) & kMask);
  }
}

// Indices of kBits bits, one byte each. Whole bytes are taken with shifts the compiler knows, or
// for 1 bit with one store of the byte's spread; only the last byte may hold fewer pixels.
template <unsigned kBits>
void unpackIndices(const unsigned char* packed, std::size_t count, unsigned char* indices) {
  constexpr std::size_t kPerByte = 8 / kBits;
  const std::size_t bytes = count / kPerByte;
  for (std::size_t i = 0; i < bytes; ++i, indices += kPerByte) {
    if constexpr (kBits == 1) {
      std::memcpy(indices, &kBitSpread[packed[i]], 8);
    } else {
      unpackByte<kBits>(packed[i], kPerByte, indices);
    }
  }
  if (count % kPerByte != 0) unpackByte<kBits>(packed[bytes], count % kPerByte, indices);
}

// Indices spread bit by bit over `planes` plane lines `stride` bytes apart, plane p giving bit p:
// each byte of the planes' spreads, shifted into place, makes eight indices at once.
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
    for (std::size_t p = 0; p < planes; ++p) {
      index |= ((unsigned{line[p * stride + x / 8]} >> (7 - x % 8)) & 1u) << p;
    }
    indices[x] = static_cast<unsigned char>(index);
  }
}

// 16-bit indices through their lookup, kTo bytes each. The map may be shorter than the index
// range, so every index is checked, without a branch: one outside it takes entry 0 and marks
// the span refused.
template <std::size_t kTo>
bool expandWideIndices(const unsigned char* indices, const unsigned char* lookup, std::size_t first,
                       std::size_t entries, unsigned char* output, std::size_t count) {
  bool outside = false;
  for (std::size_t i = 0; i < count; ++i, indices += 2, output += kTo) {
    const std::size_t k = (std::size_t{indices[0]} | std::size_t{indices[1]} << 8) - first;
    outside |= k >= entries;
    std::memcpy(output, lookup + (k < entries ? k : 0) * kLookupEntryBytes, kTo);
  }
  return !outside;
}

using WideIndexExpansion = bool (*)(const unsigned char* indices, const unsigned char* lookup,
                                    std::size_t first, std::size_t entries, unsigned char* output,
                                    std::size_t count);
constexpr WideIndexExpansion kWideIndexExpansions[kMaxComponents] = {
    &expandWideIndices<1>, &expandWideIndices<2>, &expandWideIndices<3>, &expandWideIndices<4>};

}  // namespace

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
  const bool wide = stored.order == StoredOrder::kIndexed && stored.indexBytes == 2;
  if (stored.order == StoredOrder::kIndexed && !wide && stored.indexBytes != 1) return false;
  if (wide && stored.missingAreBlack) return false;
  stored_ = stored;
  kernels_ = &pixelKernels();
  hasMaskedWords_ = false;
  storedBytes_ = stored.order == StoredOrder::kIndexed ? stored.indexBytes
                 : packed                              ? 1
                                                       : components;
  if (stored.order == StoredOrder::kMasked) {
    if (!buildMaskTables(stored.masks)) return false;
    storedBytes_ = stored.maskedBytes;
    buildMaskedWords();
  }
  deliveredBytes_ = wanted;
  step_ = wanted != components && !indexed() ? componentStep(components, wanted) : nullptr;
  addsAlphaToBgr_ = stored.order == StoredOrder::kBgr && components == 3 && wanted == 4;
  addsAlphaToPlanes_ = stored.order == StoredOrder::kPlanes && components == 3 && wanted == 4;
  if (wide) return buildWideLookup(stored);
  if (indexed()) buildLookup(stored);
  if (packed) {
    unpackIndices_ = stored.indexBits == 1   ? &unpackIndices<1>
                     : stored.indexBits == 2 ? &unpackIndices<2>
                                             : &unpackIndices<4>;
  }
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

// Like the byte indices' lookup, but of the map's own length, which may reach 65535 entries: one
// slot past the map stays zero for indices outside it.
bool PixelConversion::buildWideLookup(const StoredLayout& stored) {
  const std::size_t components = stored.components;
  const std::size_t entries = stored.paletteEntries;
  everyIndexValid_ = false;
  wideLookup_ = allocatePixels((entries + 1) * kLookupEntryBytes);
  if (!wideLookup_) {
    lacksMemory_ = true;
    return false;
  }
  unsigned char* slots = wideLookup_.get();
  std::memset(slots + entries * kLookupEntryBytes, 0, kLookupEntryBytes);
  kEntryCopies[stored.paletteBgr][components - 1](stored.palette, stored.paletteStride, entries,
                                                  slots);
  if (deliveredBytes_ != components) {
    kSlotSteps[components - 1][deliveredBytes_ - 1](slots, slots, entries);
  }
  stored_.palette = nullptr;
  return true;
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

void PixelConversion::buildMaskedWords() {
  hasMaskedWords_ = false;
  if (!kLittleEndianHost || storedBytes_ != 2) return;
  for (std::size_t c = 0; c < stored_.components; ++c) {
    const MaskedComponent& component = masked_[c];
    if (component.bits > 8) return;
    maskedWords_.shift[c] = component.shift;
    maskedWords_.values[c] = component.bits == 0 ? 0 : (1u << component.bits) - 1;
    for (std::uint32_t v = 0; v <= maskedWords_.values[c]; ++v) {
      maskedWords_.words[c][v] = std::uint32_t{component.scaled[v]} << (8 * c);
    }
  }
  hasMaskedWords_ = true;
}

void PixelConversion::unpackMasked(const unsigned char* source, unsigned char* output,
                                   std::size_t count) {
  if (hasMaskedWords_) {
    const std::uint32_t storedBits =
        stored_.components == 4 ? unpackMaskedWords<4>(source, output, count, maskedWords_)
                                : unpackMaskedWords<3>(source, output, count, maskedWords_);
    alphaSeen_ |= (storedBits & masked_[3].mask) != 0;
    return;
  }
  alphaSeen_ |=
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

bool PixelConversion::convertIndices(const unsigned char* indices, unsigned char* output,
                                     std::size_t count) {
  if (!everyIndexValid_) {
    bool allValid = true;
    for (std::size_t i = 0; i < count; ++i) allValid &= valid_[indices[i]];
    if (!allValid) {
      badIndex_ = true;
      return false;
    }
  }
  expandIndices(indices, lookup_, output, count, deliveredBytes_);
  return true;
}

bool PixelConversion::convertWideIndices(const unsigned char* indices, unsigned char* output,
                                         std::size_t count) {
  if (kWideIndexExpansions[deliveredBytes_ - 1](indices, wideLookup_.get(), stored_.firstIndex,
                                                stored_.paletteEntries, output, count)) {
    return true;
  }
  badIndex_ = true;
  return false;
}

bool PixelConversion::convertOther(const unsigned char* source, unsigned char* output,
                                   std::size_t count) {
  if (packed()) return convertPacked(source, 0, output, count);
  if (wideIndices()) return convertWideIndices(source, output, count);
  if (indexed()) return convertIndices(source, output, count);
  if (addsAlphaToBgr_) {
    kernels_->addAlphaToBgr24(source, output, count);
    return true;
  }
  if (stored_.order == StoredOrder::kDelivered) {
    step_(source, output, count);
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
  if (addsAlphaToPlanes_) {
    kernels_->interleavePlanes3Opaque(line, line + stride, line + 2 * stride, output, count);
    return;
  }
  unsigned char span[kSpanPixels * kMaxComponents];
  for (std::size_t done = 0; done < count; done += kSpanPixels) {
    const std::size_t pixels = std::min(kSpanPixels, count - done);
    interleave(line + done, stride, span, pixels);
    step_(span, output + done * deliveredBytes_, pixels);
  }
}

// Packed indices become one byte each in a span, gathered from the plane lines first where there
// are several, and the span then takes the byte indices' lookup. kSpanPixels is a whole number of
// bytes at every width, so each span starts on a byte.
bool PixelConversion::convertPacked(const unsigned char* line, std::size_t stride,
                                    unsigned char* output, std::size_t count) {
  static_assert(kSpanPixels % 8 == 0, "spans must start on whole bytes of every packing");
  const std::size_t bits = stored_.indexBits;
  unsigned char indices[kSpanPixels];
  for (std::size_t done = 0; done < count; done += kSpanPixels) {
    const std::size_t pixels = std::min(kSpanPixels, count - done);
    const unsigned char* start = line + done * bits / 8;
    if (stored_.indexPlanes > 1) {
      gatherBitPlanes(start, stride, stored_.indexPlanes, pixels, indices);
    } else {
      unpackIndices_(start, pixels, indices);
    }
    if (!convertIndices(indices, output + done * deliveredBytes_, pixels)) return false;
  }
  return true;
}

bool convertStoredPixelsInPieces(ByteCursor& in, PixelConversion& conversion, std::size_t count,
                                 unsigned char* output) {
  while (count > 0) {
    // What the window holds is converted straight out of it; only a pixel that straddles the
    // window's end makes the cursor gather a piece. Packed pixels are taken in whole bytes
    // until the last piece, so that every piece starts on a byte.
    std::size_t pixels = std::min(conversion.pixelsIn(in.available()), count);
    if (pixels == 0) pixels = std::min(count, conversion.pixelsIn(ByteCursor::kBlockBytes));
    const unsigned char* source = in.take(conversion.storedBytesFor(pixels));
    if (!source || !conversion.convert(source, output, pixels)) return false;
    output += pixels * conversion.deliveredBytes();
    count -= pixels;
  }
  return true;
}

namespace {

// Rows from file row k on that the window holds whole are converted straight out of it and
// finished, in one span where they keep their order; rows that land in reverse order are taken
// last first, so that the result is written in rising addresses, which the processor's
// prefetching follows. Returns the next row.
std::size_t convertHeldRows(ByteCursor& in, const RowPlacement& rows, std::size_t k,
                            PixelConversion& conversion) {
  const std::size_t storedRowBytes = rows.width() * conversion.storedBytes();
  const std::size_t held = std::min(rows.rows() - k, in.available() / storedRowBytes);
  if (held == 0) return k;
  const unsigned char* first = in.take(held * storedRowBytes);
  if (!rows.reversesRows()) {
    conversion.convert(first, rows.fileRow(k), held * rows.width());
  } else {
    for (std::size_t i = held; i-- > 0;) {
      conversion.convert(first + i * storedRowBytes, rows.fileRow(k + i), rows.width());
    }
  }
  for (std::size_t i = 0; i < held; ++i) rows.finishRow(rows.fileRow(k + i));
  return k + held;
}

// Larger than the block buffer, so that ByteCursor::bytes reads straight into the result, and
// small enough that a stretch is mostly still in the cache when it is expanded.
constexpr std::size_t kStretchBytes = std::size_t{1} << 19;

// Rows through the block, from file row k on: a row across the window's end refills it with the
// rows that follow.
bool readRowsThroughBlock(ByteCursor& in, const RowPlacement& rows, std::size_t k,
                          PixelConversion& conversion) {
  for (k = convertHeldRows(in, rows, k, conversion); k < rows.rows();) {
    unsigned char* row = rows.fileRow(k);
    if (!convertStoredPixels(in, conversion, rows.width(), row)) return false;
    rows.finishRow(row);
    k = convertHeldRows(in, rows, k + 1, conversion);
  }
  return true;
}

// Rows that land in reverse order fill the result downwards, so a stretch's stored rows are read
// straight into the room of the rows still to come, just below its own delivered rows, and
// expanded up into place from there, the last stored row first so that the result is written in
// rising addresses. The next stretch's rows then land on lines the read has just brought into
// the cache. The last rows, with too little room below them, go through the block.
bool readReversedRows(ByteCursor& in, const RowPlacement& rows, PixelConversion& conversion) {
  const std::size_t storedRowBytes = rows.width() * conversion.storedBytes();
  const std::size_t rowsPerStretch = std::max<std::size_t>(1, kStretchBytes / storedRowBytes);
  std::size_t k = convertHeldRows(in, rows, 0, conversion);
  while (k < rows.rows()) {
    const std::size_t count = std::min(rowsPerStretch, rows.rows() - k);
    unsigned char* lowest = rows.fileRow(k + count - 1);
    if (static_cast<std::size_t>(lowest - rows.pixels()) < count * storedRowBytes) break;
    unsigned char* waiting = lowest - count * storedRowBytes;
    if (!in.bytes(waiting, count * storedRowBytes)) return false;
    for (std::size_t i = count; i-- > 0;) {
      unsigned char* row = rows.fileRow(k + i);
      conversion.convert(waiting + i * storedRowBytes, row, rows.width());
      rows.finishRow(row);
    }
    k += count;
  }
  return readRowsThroughBlock(in, rows, k, conversion);
}

}  // namespace

// The stored rows of a stretch wait at the end of the room their delivered rows take: stored
// pixel p of the stretch at `waiting` + p * storedBytes, at or past delivered pixel p's end. A
// forward expansion of pixels [0, n) then writes up to delivered pixel n while the first byte
// still unread sits at stored pixel n.
bool readRowsAddingAlpha(ByteCursor& in, const RowPlacement& rows, PixelConversion& conversion) {
  if (rows.reversesRows()) return readReversedRows(in, rows, conversion);
  const std::size_t storedRowBytes = rows.width() * conversion.storedBytes();
  const std::size_t extraRowBytes = rows.rowBytes() - storedRowBytes;
  const std::size_t rowsPerStretch = std::max<std::size_t>(1, kStretchBytes / storedRowBytes);
  // From memory the window holds every row, or the input ends before the last.
  for (std::size_t k = convertHeldRows(in, rows, 0, conversion); k < rows.rows();
       k += rowsPerStretch) {
    const std::size_t count = std::min(rowsPerStretch, rows.rows() - k);
    unsigned char* first = rows.fileRow(k);
    unsigned char* waiting = first + count * extraRowBytes;
    if (!in.bytes(waiting, count * storedRowBytes)) return false;
    conversion.convert(waiting, first, count * rows.width());
    for (std::size_t r = 0; r < count; ++r) rows.finishRow(first + r * rows.rowBytes());
  }
  return true;
}

}  // namespace glimmerpane
