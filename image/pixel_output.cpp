// SPDX-License-Identifier: MIT
#include "image/pixel_output.h"

#include "image/large_buffer.h"

namespace glimmerpane {

PixelBuffer allocatePixels(std::size_t bytes) {
  return PixelBuffer(static_cast<unsigned char*>(allocateLargeBuffer(bytes)));
}

bool checkedImageSize(std::int64_t width, std::int64_t height, std::int64_t components,
                      std::size_t* bytes) {
  if (width <= 0 || height <= 0 || components <= 0) return false;
  // Each factor is below 2^32 for every header field the readers decode, so the checks below
  // cannot overflow 64 bits before they reject.
  const std::uint64_t limit = kMaxImageBytes;
  const auto w = static_cast<std::uint64_t>(width);
  const auto h = static_cast<std::uint64_t>(height);
  const auto c = static_cast<std::uint64_t>(components);
  if (w > limit || h > limit || c > limit) return false;
  if (w * h > limit) return false;
  if (w * h * c > limit) return false;
  *bytes = static_cast<std::size_t>(w * h * c);
  return true;
}

}  // namespace glimmerpane
