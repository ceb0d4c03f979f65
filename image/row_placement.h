// SPDX-License-Identifier: MIT
// Where each stored row lands in a reader's result. Every reader delivers each row's left pixel
// first, and the picture's bottom row first unless the caller asks for the top row first; a file
// may store its rows either way up, and a TGA its pixels right to left. That is decided once per
// image, here. Internal to the image library;
// not installed.
#ifndef GLIMMERPANE_IMAGE_ROW_PLACEMENT_H
#define GLIMMERPANE_IMAGE_ROW_PLACEMENT_H

#include <cstddef>
#include <functional>

#include "image/byte_cursor.h"

namespace glimmerpane {

class RowPlacement {
 public:
  // `rows` delivered rows of `width` pixels of `pixelBytes` bytes at `pixels`; the file stores
  // the picture's top row first when `topFirst`, and each row's right pixel first when
  // `rightToLeft`; the result holds the top row first when `deliveredTopFirst`.
  RowPlacement(unsigned char* pixels, std::size_t width, std::size_t pixelBytes, std::size_t rows,
               bool topFirst, bool rightToLeft = false, bool deliveredTopFirst = false)
      : pixels_(pixels),
        width_(width),
        pixelBytes_(pixelBytes),
        rows_(rows),
        reversed_(topFirst != deliveredTopFirst),
        rightToLeft_(rightToLeft) {}

  // The delivered row that stored row k (counted in file order) becomes.
  unsigned char* fileRow(std::size_t k) const {
    return pixels_ + (reversed_ ? rows_ - 1 - k : k) * rowBytes();
  }
  // To be called once a stored row has been written, in stored pixel order, to fileRow(k).
  void finishRow(unsigned char* row) const {
    if (rightToLeft_) mirrorRow(row);
  }

  unsigned char* pixels() const { return pixels_; }
  std::size_t width() const { return width_; }
  std::size_t pixelBytes() const { return pixelBytes_; }
  std::size_t rowBytes() const { return width_ * pixelBytes_; }
  std::size_t rows() const { return rows_; }
  // Whether the stored rows land in the result in reverse order.
  bool reversesRows() const { return reversed_; }
  // Whether stored rows land in the result in their stored order, each as stored: then rows
  // back to back in the input are back to back in the result.
  bool keepsStoredOrder() const { return !reversed_ && !rightToLeft_; }

 private:
  void mirrorRow(unsigned char* row) const;

  unsigned char* pixels_;
  std::size_t width_;
  std::size_t pixelBytes_;
  std::size_t rows_;
  bool reversed_;
  bool rightToLeft_;
};

// Turns `bytes` stored bytes at `source` into delivered ones at `destination`, which is `source`
// itself or a separate buffer.
using ConvertBytes =
    std::function<void(const unsigned char* source, unsigned char* destination, std::size_t bytes)>;

// Reads every stored row, back to back in the input and each as long as a delivered row, into
// its place, converting it on the way. From memory each row is converted straight out of the
// caller's bytes. From a file, the rows the block already holds are converted out of it; the
// kernel fills fresh pages faster than a copy out of the block does, so the rest are read
// straight into the result a few hundred kilobytes at a time, then converted (and put in order)
// in place while they are still in the cache. Rows delivered as stored (`asStored`: `convert`
// leaves bytes in place as they are) that keep their order have nothing to convert, so the rest
// of them is read in one call. Nothing but the result is allocated.
bool readStoredRows(ByteCursor& in, const RowPlacement& placement, const ConvertBytes& convert,
                    bool asStored = false);

}  // namespace glimmerpane

#endif
