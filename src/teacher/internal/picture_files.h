// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace grating {

struct NamedFile {
  std::string name;
  std::vector<unsigned char> bytes;
};

// Writes the files into `folder`, creating it and its missing parents. Every file is written
// whole to a temporary file in the folder first and only then renamed into place, so that no file
// is ever left cut short. On a failure no temporary file stays, the folders created here are
// removed again, and the result says what failed (in Russian, UTF-8); nothing on success.
std::optional<std::string> WriteFilesWhole(const std::filesystem::path& folder,
                                           const std::vector<NamedFile>& files);

}  // namespace grating
