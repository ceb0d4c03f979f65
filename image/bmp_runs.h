// SPDX-License-Identifier: MIT
// BMP run-length rows (RLE8 and RLE4) expanded one row at a time: a code pair of a count and an
// index repeats the index (RLE4: the two indices of the byte, in turn) that many times; a pair
// that starts with 0 is an escape, 0 ending the row, 1 the picture, 2 moving right and down by
// the two bytes that follow, and 3 or more counting the indices that follow (padded to a
// 16-bit boundary). Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_BMP_RUNS_H
#define GLIMMERPANE_IMAGE_BMP_RUNS_H

#include <cstddef>

#include "image/byte_cursor.h"
#include "image/pixel_conversion.h"
#include "image/row_placement.h"

namespace glimmerpane {

enum class RunResult { kComplete, kTruncated, kNoMemory };

// Expands the runs from `in` into `rows`, each row's indices (8 bits each, or 4 when
// `fourBitIndices`) through `conversion`, which takes byte indices. Pixels the stream leaves
// undefined, skipped by a delta or left by an end of row or of the picture, are index 0; indices
// that run past a row's end are dropped, and a delta past the last row ends the picture. Needs
// one row of indices beside the result; the input must end no earlier than the picture.
RunResult expandBmpRuns(ByteCursor& in, const RowPlacement& rows, PixelConversion& conversion,
                        bool fourBitIndices);

}  // namespace glimmerpane

#endif
