// SPDX-License-Identifier: MIT
#include "platform/posix/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// The files that the program reads from places it does not own (the driver file, the window
// program, the display's authority file) are taken only when they are regular files of a sane
// size, and are opened so that nothing can block: a FIFO, a terminal, a device or a folder under
// the name is never opened for reading, and one put there between the look and the opening is
// refused.

namespace grating {
namespace {

bool SaneRegularFile(const struct stat& status, std::size_t largest) {
  return S_ISREG(status.st_mode) && status.st_size >= 0 &&
         static_cast<unsigned long long>(status.st_size) <= largest;
}

}  // namespace

FileOutcome OpenRegularFile(const std::string& path, std::size_t largest, int& descriptor) {
  descriptor = -1;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? FileOutcome::kMissing : FileOutcome::kRefused;
  }
  if (!SaneRegularFile(status, largest)) return FileOutcome::kRefused;
  // Without waiting: should a FIFO have taken the file's place meanwhile, the opening does not
  // wait for its writer, and the second look refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileOutcome::kMissing : FileOutcome::kRefused;
  if (::fstat(fd, &status) != 0 || !SaneRegularFile(status, largest)) {
    ::close(fd);
    return FileOutcome::kRefused;
  }
  descriptor = fd;
  return FileOutcome::kRegular;
}

RegularFileText ReadRegularFile(const std::string& path, std::size_t largest) {
  RegularFileText result;
  int fd = -1;
  result.outcome = OpenRegularFile(path, largest, fd);
  if (result.outcome != FileOutcome::kRegular) return result;
  // One byte more than the largest size tells a file that has grown since the look.
  result.text.resize(largest + 1);
  std::size_t size = 0;
  while (size < result.text.size()) {
    const ssize_t got = ::read(fd, result.text.data() + size, result.text.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.outcome = FileOutcome::kRefused;
      break;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (size > largest) result.outcome = FileOutcome::kRefused;
  result.text.resize(result.outcome == FileOutcome::kRegular ? size : 0);
  return result;
}

}  // namespace grating
