// SPDX-License-Identifier: MIT
#include "platform/posix/user_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace grating {
namespace {

// Finds out who the user is and where their data belongs, and creates new files there that only
// they can read. UserDataFolder yields a path together with the ancestor that must already exist,
// and CreateNewPrivateFile relies on that pair to know which folders it may make. Environment
// variables come before the password database when the home is looked up. Failures travel as errno
// values, with 0 for success.
constexpr int kLargestSuffix = 999;

// The password database's entry of the real user, looked up into `buffer`.
const passwd* AccountEntry(passwd& entry, std::vector<char>& buffer) {
  // sysconf gives -1 when it has no figure to suggest, hence the fallback size.
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  buffer.resize(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  for (;;) {
    passwd* found = nullptr;
    const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // Only ERANGE, a buffer too small, is retried, doubling from 16384 up to 1 MiB at the default
    // start. An account without an entry gives error 0 and a null `found`. The strings of the
    // entry lie in `buffer`, so callers must keep it alive while they use them.
    if (error != ERANGE || buffer.size() >= (1u << 20)) return error == 0 ? found : nullptr;
    buffer.resize(buffer.size() * 2);
  }
}

int FolderThere(const std::string& path) {
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

// Makes each missing folder of `path` below `existing` (both absolute), mode 0700.
int MakeFolders(const std::string& path, const std::string& existing) {
  if (const int error = FolderThere(existing); error != 0) return error;
  if (!path.starts_with(existing)) return ENOENT;
  // With `existing` "/home/ann" and `path` "/home/ann/.local/share/x", the parts are
  // "/home/ann/.local", "/home/ann/.local/share" and, once no slash is left, the whole path.
  for (std::size_t slash = path.find('/', existing.size() + 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (part.size() > existing.size()) {
      // A new folder is the user's own whatever the umask, which could leave it unwritable.
      if (::mkdir(part.c_str(), 0700) == 0) {
        if (::chmod(part.c_str(), 0700) != 0) return errno;
      } else if (errno != EEXIST) {
        // EEXIST is no failure: a folder already there keeps its mode, and the check at the end
        // catches a last part that is not a folder.
        return errno;
      }
    }
    if (slash == std::string::npos) break;
  }
  return FolderThere(path);
}

int WriteAll(int descriptor, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(descriptor, contents.data(), contents.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so it is reported as EIO rather than looped on for
    // ever.
    if (written <= 0) return written < 0 ? errno : EIO;
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

UserAccount CurrentAccount() {
  passwd entry{};
  std::vector<char> buffer;
  const passwd* found = AccountEntry(entry, buffer);
  if (found == nullptr) return {};
  std::string full_name = found->pw_gecos != nullptr ? found->pw_gecos : "";
  // Without a comma find gives npos, which erase would reject by throwing; min turns it into the
  // length, and nothing is cut.
  full_name.erase(std::min(full_name.size(), full_name.find(',')));
  return {found->pw_name != nullptr ? found->pw_name : "", full_name};
}

DataFolder UserDataFolder(std::string_view relative) {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') {
    return {std::string(data_home) + "/" + std::string(relative), "/"};
  }
  std::string home;
  if (const char* named = std::getenv("HOME"); named != nullptr && named[0] == '/') {
    home = named;
  } else {
    passwd entry{};
    std::vector<char> buffer;
    const passwd* found = AccountEntry(entry, buffer);
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return {};
    home = found->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // The home itself is named as the folder that must exist, so a missing home is an error and is
  // not created.
  return {home + "/.local/share/" + std::string(relative), home};
}

NewFile CreateNewPrivateFile(const DataFolder& folder, std::string_view stem,
                             std::string_view extension, std::string_view contents) {
  if (folder.path.empty() || folder.path.front() != '/' || folder.existing.empty()) {
    return {"", ENOENT};
  }
  if (const int error = MakeFolders(folder.path, folder.existing); error != 0) return {"", error};
  for (int suffix = 1; suffix <= kLargestSuffix; ++suffix) {
    std::string path = folder.path + "/" + std::string(stem);
    if (suffix > 1) {
      path += '-';
      path += std::to_string(suffix);
    }
    path += extension;
    // O_EXCL makes the test for a free name and the creation one step, so a file that appears
    // meanwhile is not overwritten; a symbolic link under the name counts as taken too.
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno == EEXIST) continue;
    if (descriptor < 0) return {"", errno};
    // The mode is the file's whatever the umask is.
    int error = ::fchmod(descriptor, 0600) != 0 ? errno : WriteAll(descriptor, contents);
    // close can be the first to report a failed write, but it must not replace an earlier error.
    if (::close(descriptor) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) {
      ::unlink(path.c_str());
      return {"", error};
    }
    return {path, 0};
  }
  return {"", EEXIST};
}

}  // namespace grating
