// SPDX-License-Identifier: MIT
#include "teacher/internal/picture_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "teacher/refusal.h"

namespace grating {
namespace {

// Puts a set of files into a folder by way of temporary files. WriteFilesWhole has CreateFolder
// make the folder, then WriteTemporary write each file under a temporary name, and only when all
// are written does it rename them. Both helpers report through output parameters what they have
// made, also when they fail, and the cleanup after a failure works from those lists.
std::string Quoted(const std::filesystem::path& path) { return "«" + path.string() + "»"; }

// Why nothing new can be made in a folder that is there. A folder of the kernel's own (/proc)
// refuses new entries as if they could not be found, which would read as a missing folder.
std::string ReasonInFolder(int error) {
  return error == ENOENT ? "в эту папку нельзя ничего записать" : RussianReason(error);
}

// Creates the folder and its missing parents; gives the ones it created, innermost last.
std::optional<std::string> CreateFolder(const std::filesystem::path& folder,
                                        std::vector<std::filesystem::path>& created) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path p = folder; !p.empty(); p = p.parent_path()) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(p, error))) break;
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
      // The folder above it is there: only the last missing one's was looked at.
      const int error = errno;
      const std::string reason =
          error == ENOENT ? "в папку " + Quoted(it->parent_path()) + " нельзя ничего записать"
                          : RussianReason(error);
      return "не удаётся создать папку " + Quoted(folder) + ": " + reason;
    }
    created.push_back(*it);
  }
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return "не удаётся создать папку " + Quoted(folder) + ": это не папка";
  }
  return std::nullopt;
}

// Writes the bytes to a new temporary file in the folder and gives its path.
std::optional<std::string> WriteTemporary(const std::filesystem::path& folder,
                                          const NamedFile& file, std::filesystem::path& written) {
  std::string pattern = (folder / ("." + file.name + ".XXXXXX")).string();
  const int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) {
    return "не удаётся записать в папку " + Quoted(folder) + ": " + ReasonInFolder(errno);
  }
  written = pattern;
  // A temporary file is private; the picture gets the permissions of any new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  int error = ::fchmod(descriptor, 0666 & ~mask) != 0 ? errno : 0;
  std::size_t done = 0;
  while (error == 0 && done < file.bytes.size()) {
    const ssize_t n = ::write(descriptor, file.bytes.data() + done, file.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(descriptor) != 0) error = errno;
  if (::close(descriptor) != 0 && error == 0) error = errno;
  if (error != 0) {
    return "не удаётся записать файл " + Quoted(folder / file.name) + ": " + RussianReason(error);
  }
  return std::nullopt;
}

}  // namespace

// Every file is written whole to a temporary file in the folder first and only then renamed into
// place, so that no file is ever left cut short. On a failure no temporary file stays and the
// folders created here are removed again.
std::optional<std::string> WriteFilesWhole(const std::filesystem::path& folder,
                                           const std::vector<NamedFile>& files) {
  std::vector<std::filesystem::path> created;
  std::vector<std::filesystem::path> temporaries;
  std::optional<std::string> failure = CreateFolder(folder, created);
  for (std::size_t i = 0; !failure && i < files.size(); ++i) {
    std::filesystem::path written;
    failure = WriteTemporary(folder, files[i], written);
    if (!written.empty()) temporaries.push_back(written);
  }
  for (std::size_t i = 0; !failure && i < files.size(); ++i) {
    if (std::rename(temporaries[i].c_str(), (folder / files[i].name).c_str()) != 0) {
      failure = "не удаётся записать файл " + Quoted(folder / files[i].name) + ": " +
                RussianReason(errno);
    } else {
      // An empty path marks a file already renamed, which the cleanup must not look for.
      temporaries[i].clear();
    }
  }
  if (!failure) return std::nullopt;
  for (const std::filesystem::path& temporary : temporaries) {
    if (!temporary.empty()) ::unlink(temporary.c_str());
  }
  // Innermost first, since rmdir removes only an empty folder.
  for (auto it = created.rbegin(); it != created.rend(); ++it) ::rmdir(it->c_str());
  return failure;
}

}  // namespace grating
