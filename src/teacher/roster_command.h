// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "teacher/roster.h"

namespace grating {

// What grating-key --roster is asked for: the roster file, the seed's text, and where the
// assignment goes besides standard output (a table, or CSV with `csv`).
struct RosterRequest {
  std::string roster_file;
  std::optional<std::string> seed;
  bool csv = false;
  std::optional<std::string> xlsx_file;
  std::optional<std::string> forms_file;
};

// Reads the roster file and gives every student their focal length (AssignFocalLengths) with
// the seed's text; otherwise what is wrong with the seed or the file (Russian, UTF-8).
std::variant<std::vector<RosterEntry>, std::string> RosterAssignment(const std::string& roster_file,
                                                                     const std::optional<std::string>& seed);

// Reads the roster, gives every student a focal length (AssignFocalLengths), writes the
// workbook and the forms asked for and then the assignment on standard output. The exit code:
// 0, or kRefusedExitCode with the message on standard error, and then nothing printed.
int RunRoster(std::string_view program, const RosterRequest& request);

}  // namespace grating
