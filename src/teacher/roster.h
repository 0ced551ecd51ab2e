// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "teacher/spreadsheet.h"

namespace grating {

// A student of the roster and the focal length they are given, in metres to 3 decimals ("0.287").
struct RosterEntry {
  std::string name;
  std::string focal_length;
};

// The focal lengths to 3 decimals from 0.25 to 0.35: so many students at the most.
inline constexpr std::size_t kMostStudents = 101;

// The names of a roster file: one a line (LF or CR LF), UTF-8, blanks around a name and a
// byte order mark at the start left out, empty lines skipped. A failure (in Russian, UTF-8) for
// a text that is not UTF-8, a name with a control character, a name given twice, no name, or
// more than kMostStudents names.
std::variant<std::vector<std::string>, std::string> RosterNames(std::string_view text);

// The seed of --seed: a whole number from 0 to 2^64 - 1 in decimal digits.
std::optional<std::uint64_t> SeedOf(std::string_view text);

// Gives each of the names (at most kMostStudents, each once) a focal length of its own: the
// values 0.250 to 0.350 spread evenly (both ends among them), one a student, dealt out by the
// seed over the names in byte order, so that the same names and the same seed give each student
// the same value whatever the order of the file. The entries come in the order of `names`.
std::vector<RosterEntry> AssignFocalLengths(const std::vector<std::string>& names,
                                            std::uint64_t seed);

// The assignment for the terminal: a heading with the seed, then a line a student (UTF-8).
std::string RosterTable(const std::vector<RosterEntry>& entries, std::uint64_t seed);

// The CSV header line (without its line end), and the assignment under it, a line a student
// (a name with a comma or a quote in quotes, its quotes doubled; LF line ends).
extern const std::string_view kRosterCsvHeader;
std::string RosterCsv(const std::vector<RosterEntry>& entries);

// The assignment as one sheet: the names and their focal lengths as numbers.
Workbook RosterWorkbook(const std::vector<RosterEntry>& entries);

}  // namespace grating
