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

// Writes the files whole into `folder`, creating it and its missing parents; on a failure leaves
// nothing behind and says what failed (Russian, UTF-8); nothing on success.
std::optional<std::string> WriteFilesWhole(const std::filesystem::path& folder,
                                           const std::vector<NamedFile>& files);

}  // namespace grating
