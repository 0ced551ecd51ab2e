// SPDX-License-Identifier: MIT
#include "teacher/internal/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "teacher/refusal.h"

namespace grating {

// For a library that only writes to a path of its own: `write` is given the path of a new
// temporary file beside `file`, and only once it has written it whole is it renamed to `file`,
// with the permissions of any new file. The file therefore appears whole or not at all, and a
// failure leaves no temporary file.
std::optional<std::string> WriteWholeFileThrough(
    const std::filesystem::path& file,
    const std::function<std::optional<std::string>(const std::string& temporary)>& write) {
  const std::string quoted = "«" + file.string() + "»";
  if (file.filename().empty()) return "не удаётся записать файл " + quoted + ": это папка";
  const std::filesystem::path folder =
      file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  std::string name = ".";
  name += file.filename().string();
  name += ".XXXXXX";
  std::string temporary = (folder / name).string();
  const int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) return "не удаётся записать файл " + quoted + ": " + RussianReason(errno);
  ::close(descriptor);
  std::optional<std::string> failure;
  if (const std::optional<std::string> reason = write(temporary)) {
    failure = "не удаётся записать файл " + quoted + ": " + *reason;
  } else {
    // The temporary file is private; the file gets the permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(temporary.c_str(), 0666 & ~mask) != 0 ||
        std::rename(temporary.c_str(), file.c_str()) != 0) {
      failure = "не удаётся записать файл " + quoted + ": " + RussianReason(errno);
    }
  }
  if (failure) ::unlink(temporary.c_str());
  return failure;
}

}  // namespace grating
