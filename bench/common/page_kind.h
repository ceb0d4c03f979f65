// SPDX-License-Identifier: MIT
// Which pages the kernel gave a buffer: small (4 KiB) ones, transparent huge pages, or a mix. The
// kernel decides this for itself on every fault, even for memory marked for huge pages, and the
// kind makes a large difference to the time of a program's first touch, so the benchmark reports
// it beside each time.
#ifndef GLIMMERPANE_BENCH_PAGE_KIND_H
#define GLIMMERPANE_BENCH_PAGE_KIND_H

#include <cstdint>
#include <string>

namespace glimmerpane::bench {

struct PageKind {
  std::uint64_t mappingKiB = 0;  // the mapping that held the buffer; 0 when none was looked at
  std::uint64_t hugeKiB = 0;     // how much of it was backed by huge pages
};

// Looks up the mapping that holds `address` in the kernel's account of this process's memory
// (/proc/self/smaps). Uses no heap, so that the allocation functions may call it.
PageKind pagesHolding(const void* address);

// "huge", "4K", "37% huge", or "" when nothing was looked at.
std::string describePages(const PageKind& pages);

}  // namespace glimmerpane::bench

#endif
