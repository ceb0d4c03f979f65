// Small utilities over decoded pixel buffers: host byte order, 16-bit byte swap, red/blue
// exchange and row reversal. Standard library only; no GL.
#ifndef GLIMMERPANE_IMAGE_PIXEL_BUFFER_H
#define GLIMMERPANE_IMAGE_PIXEL_BUFFER_H

#include <cstddef>
#include <cstdint>

// True when the host stores multi-byte integers most significant byte first.
bool isBigEndianHost();

// Exchanges the two bytes of the 16-bit value at `value`.
void swapBytes16(std::uint16_t* value);

// For `pixelCount` pixels starting at `pixels`, `stride` bytes apart, exchanges byte 0 and byte 2
// of each pixel (blue-green-red becomes red-green-blue and back; byte 1 and any fourth byte stay).
// `stride` must be at least 3 so that byte 2 of every pixel lies inside the buffer; a smaller
// stride leaves the buffer untouched.
void swapRedBlue(unsigned char* pixels, std::size_t pixelCount, std::size_t stride);

// Reverses the order of `rowCount` rows of `rowBytes` bytes each, in place. The middle row of an
// odd count stays where it is. Returns false, leaving the rows untouched, only when the scratch
// row cannot be allocated.
bool flipRows(unsigned char* pixels, std::size_t rowBytes, std::size_t rowCount);

#endif
