// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace grating {

// Writes a file through a library that only writes to a path of its own: `write` is given the
// path of a new temporary file beside `file` and writes it whole, or gives the reason why not
// (Russian, UTF-8); only then is it renamed to `file`, with the permissions of any new file. The file
// therefore appears whole or not at all, and a failure leaves no temporary file. The folder must
// exist. Nothing on success, otherwise what failed (Russian, UTF-8).
std::optional<std::string> WriteWholeFileThrough(
    const std::filesystem::path& file,
    const std::function<std::optional<std::string>(const std::string& temporary)>& write);

}  // namespace grating
