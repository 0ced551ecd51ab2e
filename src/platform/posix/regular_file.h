// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace grating {

// Files that the program reads from places it does not own (the driver file, the window program,
// the display's authority file) are taken only when they are regular files of a sane size, and
// are opened so that nothing can block: a FIFO, a terminal, a device or a folder under the name
// is never opened for reading, and one put there between the look and the opening is refused.

enum class FileLook : unsigned char {
  kRegular,     // a regular file of at most the largest size
  kMissing,     // nothing under the name (a dangling link included)
  kRefused,     // something else, too large, or not readable
};

// Opens `path` read-only when it is a regular file of at most `largest` bytes; `descriptor` is
// then open (close-on-exec) and the caller's to close, else -1. Not in the web page, which has
// no descriptors: there only ReadRegularFile reads the files the page carries.
FileLook OpenRegularFile(const std::string& path, std::size_t largest, int& descriptor);

// The contents of `path` when it is a regular file of at most `largest` bytes.
struct RegularFileText {
  FileLook look = FileLook::kMissing;
  std::string text;
};
RegularFileText ReadRegularFile(const std::string& path, std::size_t largest);

}  // namespace grating
