// SPDX-License-Identifier: MIT
#include <emscripten.h>

#include <string>
#include <string_view>

#include "platform/posix/regular_file.h"

// In the web page the program's current folder is the page's own: the files the page carries,
// Module.folderFiles (a file's name to its text), in place of a file system of the runtime's.

namespace grating {
namespace {

constexpr int kNoSuchFile = -1;
constexpr int kNotAFile = -2;

// clang-format off
// The file `name` of the page's folder, its text as UTF-8 copied into `buffer` up to `capacity`
// bytes; its size in bytes, else kNoSuchFile, or kNotAFile for anything but text under the name.
EM_JS(int, ReadPageFolderFile, (const char* name, char* buffer, int capacity), {
  const files = Module.folderFiles || {};
  const file_name = UTF8ToString(name);
  if (!Object.prototype.hasOwnProperty.call(files, file_name)) return -1;
  if (typeof files[file_name] !== 'string') return -2;
  const bytes = new TextEncoder().encode(files[file_name]);
  HEAPU8.set(bytes.subarray(0, capacity), buffer);
  return bytes.length;
});
// clang-format on

// The name of `path` in the page's folder, which is the current folder and the root alike;
// empty for a path into any other folder.
std::string_view NameInPageFolder(std::string_view path) {
  for (;;) {
    if (path.starts_with("./")) {
      path.remove_prefix(2);
    } else if (path.starts_with('/')) {
      path.remove_prefix(1);
    } else {
      break;
    }
  }
  return path.find('/') == std::string_view::npos ? path : std::string_view();
}

}  // namespace

RegularFileText ReadRegularFile(const std::string& path, std::size_t largest) {
  RegularFileText result;
  const std::string name(NameInPageFolder(path));
  if (name.empty()) return result;
  // One byte more than the largest size tells a file that is too large.
  result.text.resize(largest + 1);
  const int size = ReadPageFolderFile(name.c_str(), result.text.data(),
                                      static_cast<int>(result.text.size()));
  if (size == kNoSuchFile) {
    result.outcome = FileOutcome::kMissing;
  } else if (size == kNotAFile || static_cast<std::size_t>(size) > largest) {
    result.outcome = FileOutcome::kRefused;
  } else {
    result.outcome = FileOutcome::kRegular;
  }
  result.text.resize(result.outcome == FileOutcome::kRegular ? static_cast<std::size_t>(size) : 0);
  return result;
}

}  // namespace grating
