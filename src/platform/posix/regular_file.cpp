// SPDX-License-Identifier: MIT
#include "platform/posix/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace grating {
namespace {

bool SaneRegularFile(const struct stat& status, std::size_t largest) {
  return S_ISREG(status.st_mode) && status.st_size >= 0 &&
         static_cast<unsigned long long>(status.st_size) <= largest;
}

}  // namespace

FileLook OpenRegularFile(const std::string& path, std::size_t largest, int& descriptor) {
  descriptor = -1;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? FileLook::kMissing : FileLook::kRefused;
  }
  if (!SaneRegularFile(status, largest)) return FileLook::kRefused;
  // Without waiting: should a FIFO have taken the file's place meanwhile, the opening does not
  // wait for its writer, and the second look refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileLook::kMissing : FileLook::kRefused;
  if (::fstat(fd, &status) != 0 || !SaneRegularFile(status, largest)) {
    ::close(fd);
    return FileLook::kRefused;
  }
  descriptor = fd;
  return FileLook::kRegular;
}

RegularFileText ReadRegularFile(const std::string& path, std::size_t largest) {
  RegularFileText result;
  int fd = -1;
  result.look = OpenRegularFile(path, largest, fd);
  if (result.look != FileLook::kRegular) return result;
  // One byte more than the largest size tells a file that has grown since the look.
  result.text.resize(largest + 1);
  std::size_t size = 0;
  while (size < result.text.size()) {
    const ssize_t got = ::read(fd, result.text.data() + size, result.text.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.look = FileLook::kRefused;
      break;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (size > largest) result.look = FileLook::kRefused;
  result.text.resize(result.look == FileLook::kRegular ? size : 0);
  return result;
}

}  // namespace grating
