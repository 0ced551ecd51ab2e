// SPDX-License-Identifier: MIT
#include "teacher/roster_command.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <utility>
#include <variant>
#include <vector>

#include "teacher/internal/forms.h"
#include "teacher/refusal.h"
#include "teacher/roster.h"
#include "teacher/spreadsheet.h"

namespace grating {
namespace {

// A roster is a few kilobytes; a file far larger is not one.
constexpr std::streamsize kLargestRoster = 1 << 20;

// Reads the roster file into `text`; what failed otherwise.
std::optional<std::string> ReadRoster(const std::string& path, std::string& text) {
  // Cleared so that an older error is not reported as this one's. The stream need not set errno
  // when it fails, hence the fallbacks ENOENT here and EIO after reading.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return "не удаётся прочитать список «" + path + "»: " + RussianReason(errno != 0 ? errno : ENOENT);
  }
  char buffer[4096];
  // The last, short read fails but still delivers bytes, which gcount shows. A file of 5000 bytes
  // comes as 4096, then as 904 with a failed read, and the next pass gets 0 and ends the loop.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
    // Checked after each block, so a huge file is given up at most one buffer past the limit;
    // exactly 1048576 bytes still pass.
    if (static_cast<std::streamsize>(text.size()) > kLargestRoster) {
      return "список «" + path + "» больше мегабайта: это не список имён";
    }
  }
  if (file.bad()) {
    return "не удаётся прочитать список «" + path + "»: " + RussianReason(errno != 0 ? errno : EIO);
  }
  return std::nullopt;
}

}  // namespace

std::variant<std::vector<RosterEntry>, std::string> RosterAssignment(
    const std::string& roster_file, const std::optional<std::string>& seed_text) {
  // The seed is checked before the file is opened, so a wrong seed is reported even when the
  // roster cannot be read.
  if (!seed_text) return std::string("к --roster нужен --seed N (см. --help)");
  const std::optional<std::uint64_t> seed = SeedOf(*seed_text);
  if (!seed) {
    return "--seed " + *seed_text + ": нужно целое число от 0 до " + "18446744073709551615";
  }
  std::string text;
  if (auto failure = ReadRoster(roster_file, text)) return std::move(*failure);
  const auto names = RosterNames(text);
  if (const auto* failure = std::get_if<std::string>(&names)) {
    return "«" + roster_file + "», " + *failure;
  }
  return AssignFocalLengths(std::get<std::vector<std::string>>(names), *seed);
}

int RunRoster(std::string_view program, const RosterRequest& request) {
  const auto assignment = RosterAssignment(request.roster_file, request.seed);
  if (const auto* failure = std::get_if<std::string>(&assignment)) return Refuse(program, *failure);
  const std::vector<RosterEntry>& entries = std::get<std::vector<RosterEntry>>(assignment);
  // Both dereferences hold because RosterAssignment succeeds only with a seed that is present and
  // that SeedOf accepts.
  const std::uint64_t seed = *SeedOf(*request.seed);

  // The files come before standard output, so a failure in either returns while nothing has been
  // printed yet.
  if (request.xlsx_file) {
    if (const auto failure = WriteXlsx(*request.xlsx_file, RosterWorkbook(entries))) {
      return Refuse(program, *failure);
    }
  }
  if (request.forms_file) {
    if (const auto failure = WriteForms(*request.forms_file, entries)) {
      return Refuse(program, *failure);
    }
  }
  const std::string out = request.csv ? RosterCsv(entries) : RosterTable(entries, seed);
  errno = 0;
  // Output to stdout may sit in a buffer, so an error such as a full disk may show only at the
  // flush.
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    return Refuse(program, "не удаётся вывести список: " + RussianReason(errno));
  }
  return 0;
}

}  // namespace grating
