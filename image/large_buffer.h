// SPDX-License-Identifier: MIT
// Memory for large decoded images. A program's first touch of fresh memory costs the kernel a
// page fault per 4 KiB page, which for a picture of tens of MiB takes longer than decoding it;
// memory that starts on a huge-page boundary and is marked for transparent huge pages faults in
// 2 MiB at a time, several times faster. The kernel may still hand out small pages: that only
// changes the speed, never the contents.
// Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_LARGE_BUFFER_H
#define GLIMMERPANE_IMAGE_LARGE_BUFFER_H

#include <cstddef>

namespace glimmerpane {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// From this size on an aligned buffer holds at least one whole huge page, which faults in at once
// where small pages would fault 512 times (a 1024 x 1024 picture of 3-byte pixels decodes more
// than twice as fast on fresh pages); smaller ones come from malloc as they are.
constexpr std::size_t kLargeBufferBytes = std::size_t{2} << 20;

// From this size on (glibc's default threshold for giving a block a mapping of its own) a buffer
// below kLargeBufferBytes whose pages are all new is faulted in by one call before it is
// returned.
constexpr std::size_t kPrefaultBytes = std::size_t{128} << 10;

// Returns a buffer of `bytes` bytes (one byte when `bytes` is 0) that the caller releases with
// std::free, or nullptr when there is not enough memory. Where the platform supports it, a buffer
// of kLargeBufferBytes or more starts on a kHugePageBytes boundary and is marked for transparent
// huge pages, and one of kPrefaultBytes or more whose pages are new is faulted in at once;
// elsewhere it is allocatePortableBuffer's.
void* allocateLargeBuffer(std::size_t bytes);

// The same contract with the standard library alone: plain malloc.
void* allocatePortableBuffer(std::size_t bytes);

// Whether allocateLargeBuffer aligns and marks large buffers in this build.
bool largeBuffersUseHugePages();

// Faults in the whole pages of [block, block + bytes) at once when they are all new, which a
// block of its own mapping has; leaves a block of reused memory alone. Advice: nothing else
// changes.
void prefaultIfFresh(void* block, std::size_t bytes);

// Whether allocateLargeBuffer faults in the pages of new mid-sized buffers in this build.
bool freshBuffersArePrefaulted();

}  // namespace glimmerpane

#endif
