// SPDX-License-Identifier: MIT
#include "platform/sdl_window/surface_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace grating {

// The page that `end` falls in is kept: it may still hold rows that are drawn next, or memory that
// follows the surface. So is a first page that the surface shares with memory before it. In shared
// memory (the display's image of the window) the pages are freed outright, for every process that
// has them; in memory of the process's own they are dropped.
void ReleaseSurfacePages(std::uint8_t* begin, std::uint8_t* end, std::uint8_t* surface_begin) {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto down = [](const std::uint8_t* at) {
    return reinterpret_cast<std::uintptr_t>(at) & ~(page - 1);
  };
  const std::uintptr_t first = std::max(down(begin), down(surface_begin + page - 1));
  const std::uintptr_t last = down(end);
  if (last <= first) return;
  void* const start = reinterpret_cast<void*>(first);
  // MADV_REMOVE frees shared memory; a private mapping refuses it and takes MADV_DONTNEED.
  if (madvise(start, last - first, MADV_REMOVE) != 0) madvise(start, last - first, MADV_DONTNEED);
}

}  // namespace grating
