// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace grating {

// Writes `file` whole or not at all through `write`, which writes the temporary path it is given or
// says why not; nothing on success, otherwise what failed (Russian, UTF-8). The folder must exist.
std::optional<std::string> WriteWholeFileThrough(
    const std::filesystem::path& file,
    const std::function<std::optional<std::string>(const std::string& temporary)>& write);

}  // namespace grating
