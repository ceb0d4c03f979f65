// SPDX-License-Identifier: MIT
#include "image/row_placement.h"

#include <algorithm>
#include <cstring>

#include "image/pixel_kernels.h"

namespace glimmerpane {
namespace {

// Exchanges two rows and converts both, a piece at a time through a buffer that stays in the
// fastest cache. The piece size is a multiple of every pixel size up to 4 bytes.
void exchangeRowsConverting(unsigned char* a, unsigned char* b, std::size_t rowBytes,
                            const ConvertBytes& convert) {
  constexpr std::size_t kPieceBytes = 4080;
  unsigned char held[kPieceBytes];
  for (std::size_t offset = 0; offset < rowBytes; offset += kPieceBytes) {
    const std::size_t bytes = std::min(kPieceBytes, rowBytes - offset);
    std::memcpy(held, a + offset, bytes);
    convert(b + offset, a + offset, bytes);
    convert(held, b + offset, bytes);
  }
}

// Converts `count` rows in place, reversing their order when they land in the reverse order.
void convertStretch(unsigned char* start, std::size_t count, std::size_t rowBytes, bool reverse,
                    const ConvertBytes& convert) {
  if (!reverse) {
    convert(start, start, count * rowBytes);
    return;
  }
  std::size_t i = 0, j = count - 1;
  for (; i < j; ++i, --j) {
    exchangeRowsConverting(start + i * rowBytes, start + j * rowBytes, rowBytes, convert);
  }
  if (i == j) convert(start + i * rowBytes, start + i * rowBytes, rowBytes);
}

// Converts rows straight out of the window while it holds them whole; returns the next row.
// From memory that is every row. From a file it saves copying out the block that the header was
// read with: a copy between two buffers of like alignment runs several times slower than usual
// on some processors, which shows on small pictures. Rows that keep their order and pixel order
// lie back to back in the result as in the window, so they go in one conversion: one call per
// row would cost a small picture more than its conversion does.
std::size_t convertRowsInWindow(ByteCursor& in, const RowPlacement& placement,
                                const ConvertBytes& convert, std::size_t k) {
  const std::size_t rowBytes = placement.rowBytes();
  if (placement.keepsStoredOrder()) {
    const std::size_t count = std::min(placement.rows() - k, in.available() / rowBytes);
    if (count > 0) convert(in.take(count * rowBytes), placement.fileRow(k), count * rowBytes);
    return k + count;
  }
  for (; k < placement.rows() && in.available() >= rowBytes; ++k) {
    unsigned char* row = placement.fileRow(k);
    convert(in.take(rowBytes), row, rowBytes);
    placement.finishRow(row);
  }
  return k;
}

// Larger than the block buffer, so that ByteCursor::bytes reads straight into the destination,
// and small enough that a stretch is mostly still in the cache when it is converted.
constexpr std::size_t kStretchBytes = std::size_t{1} << 19;

// Reads the rows a stretch at a time straight into the part of the result they fill, and
// converts them there; rows that land in reverse order are exchanged pairwise as they are
// converted. No buffer beyond the result is needed.
bool readRowsFromFile(ByteCursor& in, const RowPlacement& placement, const ConvertBytes& convert,
                      std::size_t firstStored, bool asStored) {
  const std::size_t rowBytes = placement.rowBytes();
  const std::size_t rowCount = placement.rows();
  const bool reversed = placement.reversesRows();
  const std::size_t rowsPerStretch =
      asStored && !reversed ? rowCount : std::max<std::size_t>(1, kStretchBytes / rowBytes);
  for (std::size_t k = firstStored; k < rowCount; k += rowsPerStretch) {
    const std::size_t count = std::min(rowsPerStretch, rowCount - k);
    // File rows k to k + count - 1 fill one contiguous stretch of the result.
    const std::size_t firstRow = reversed ? rowCount - k - count : k;
    unsigned char* start = placement.pixels() + firstRow * rowBytes;
    if (!in.bytes(start, count * rowBytes)) return false;
    convertStretch(start, count, rowBytes, reversed, convert);
    for (std::size_t r = 0; r < count; ++r) placement.finishRow(start + r * rowBytes);
  }
  return true;
}

}  // namespace

void RowPlacement::mirrorRow(unsigned char* row) const {
  mirrorPixels(row, width_, pixelBytes_);
}

bool readStoredRows(ByteCursor& in, const RowPlacement& placement, const ConvertBytes& convert,
                    bool asStored) {
  const std::size_t firstStored = convertRowsInWindow(in, placement, convert, 0);
  if (firstStored == placement.rows()) return true;
  if (in.isMemory()) return in.take(placement.rowBytes()) != nullptr;
  return readRowsFromFile(in, placement, convert, firstStored, asStored);
}

}  // namespace glimmerpane
