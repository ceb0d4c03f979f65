// SPDX-License-Identifier: MIT
#include "image/bmp_runs.h"

#include <algorithm>
#include <cstring>

#include "image/pixel_output.h"

namespace glimmerpane {
namespace {

constexpr unsigned char kEscape = 0;
constexpr unsigned char kEndOfRow = 0;
constexpr unsigned char kEndOfPicture = 1;
constexpr unsigned char kDelta = 2;

// The row being expanded: its indices, where the next one goes, and which stored row it is.
class RunRow {
 public:
  RunRow(unsigned char* indices, const RowPlacement& rows, PixelConversion& conversion)
      : indices_(indices), rows_(rows), conversion_(conversion) {
    std::memset(indices_, 0, rows_.width());
  }

  bool done() const { return row_ == rows_.rows(); }
  std::size_t room() const { return rows_.width() - x_; }
  unsigned char* next() { return indices_ + x_; }
  void advance(std::size_t pixels) { x_ += pixels; }

  // Converts the row into its place and starts the next one, undefined throughout.
  void finish() {
    conversion_.convert(indices_, rows_.fileRow(row_), rows_.width());
    std::memset(indices_, 0, rows_.width());
    ++row_;
    x_ = 0;
  }

  void moveBy(std::size_t right, std::size_t down) {
    const std::size_t x = x_;
    for (std::size_t k = 0; k < down && !done(); ++k) finish();
    x_ = std::min(rows_.width(), x + right);
  }

  void finishPicture() {
    while (!done()) finish();
  }

 private:
  unsigned char* indices_;
  const RowPlacement& rows_;
  PixelConversion& conversion_;
  std::size_t row_ = 0;
  std::size_t x_ = 0;
};

// A run: `count` pixels of `value`, or with 4-bit indices its two halves in turn.
void fillRun(RunRow& row, std::size_t count, unsigned char value, bool fourBit) {
  const std::size_t pixels = std::min(count, row.room());
  unsigned char* out = row.next();
  if (!fourBit) {
    std::memset(out, value, pixels);
  } else {
    const unsigned char halves[2] = {static_cast<unsigned char>(value >> 4),
                                     static_cast<unsigned char>(value & 0x0F)};
    for (std::size_t i = 0; i < pixels; ++i) out[i] = halves[i & 1];
  }
  row.advance(pixels);
}

// Indices given one by one: `count` of them, their bytes padded to an even count.
bool copyLiteral(ByteCursor& in, RunRow& row, std::size_t count, bool fourBit) {
  const std::size_t bytes = fourBit ? (count + 1) / 2 : count;
  const unsigned char* source = in.take((bytes + 1) & ~std::size_t{1});
  if (!source) return false;
  const std::size_t pixels = std::min(count, row.room());
  unsigned char* out = row.next();
  if (!fourBit) {
    std::memcpy(out, source, pixels);
  } else {
    for (std::size_t i = 0; i < pixels; ++i) {
      out[i] = static_cast<unsigned char>((i & 1) ? source[i / 2] & 0x0F : source[i / 2] >> 4);
    }
  }
  row.advance(pixels);
  return true;
}

// One escape's work; false when the input ends inside it.
bool followEscape(ByteCursor& in, RunRow& row, unsigned char code, bool fourBit) {
  switch (code) {
    case kEndOfRow:
      row.finish();
      return true;
    case kEndOfPicture:
      row.finishPicture();
      return true;
    case kDelta: {
      const unsigned char* step = in.take(2);
      if (!step) return false;
      row.moveBy(step[0], step[1]);
      return true;
    }
    default:
      return copyLiteral(in, row, code, fourBit);
  }
}

}  // namespace

RunResult expandBmpRuns(ByteCursor& in, const RowPlacement& rows, PixelConversion& conversion,
                        bool fourBitIndices) {
  PixelBuffer indices = allocatePixels(rows.width());
  if (!indices) return RunResult::kNoMemory;
  RunRow row(indices.get(), rows, conversion);
  while (!row.done()) {
    const unsigned char* pair = in.take(2);
    if (!pair) return RunResult::kTruncated;
    if (pair[0] != kEscape) {
      fillRun(row, pair[0], pair[1], fourBitIndices);
    } else if (!followEscape(in, row, pair[1], fourBitIndices)) {
      return RunResult::kTruncated;
    }
  }
  return RunResult::kComplete;
}

}  // namespace glimmerpane
