// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace grating {

// Files read from places the program does not own: only regular files of a sane size, opened so
// that nothing can block.

// What was found under a file's name.
enum class FileOutcome : unsigned char {
  kRegular,     // a regular file of at most the largest size
  kMissing,     // nothing under the name (a dangling link included)
  kRefused,     // something else, too large, or not readable
};

// Opens `path` read-only when it is a regular file of at most `largest` bytes; `descriptor` is
// then open (close-on-exec) and the caller's to close, else -1. Not in the web page, which has
// no descriptors: there only ReadRegularFile reads the files the page carries.
FileOutcome OpenRegularFile(const std::string& path, std::size_t largest, int& descriptor);

// The contents of `path` when it is a regular file of at most `largest` bytes.
struct RegularFileText {
  FileOutcome outcome = FileOutcome::kMissing;
  std::string text;
};
RegularFileText ReadRegularFile(const std::string& path, std::size_t largest);

}  // namespace grating
