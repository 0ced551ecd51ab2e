// SPDX-License-Identifier: MIT
#include "teacher/mark_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/posix/regular_file.h"
#include "rules/session_protocol.h"
#include "teacher/arguments.h"
#include "teacher/internal/mark_workbook.h"
#include "teacher/internal/whole_file.h"
#include "teacher/marking.h"
#include "teacher/refusal.h"
#include "teacher/roster_command.h"
#include "teacher/spreadsheet.h"

namespace grating {
namespace {

// Marks students' protocols against the answer key and reports them as text, with an optional
// workbook and CSV. MarkCommand turns each name into files, then reads, parses and marks them one
// by one, adding a roster check when a roster is given. The marks become two tables, one of passes
// and one of the class, and every output is made from these. Input is dealt with in full before
// any output, and printing comes after the files, so a refusal on the way prints no marks.
constexpr std::string_view kProgram = "grating-key";
// 1 << 20 is 1,048,576. It is the limit given to ReadRegularFile, and the refusal for an
// unsuitable file names excessive size among its reasons.
constexpr std::size_t kLargestProtocol = 1u << 20;
// Compared with path::extension(), which includes the dot, and with regard to case: a.txt in a
// folder is taken, a.TXT is passed over. A file named directly isn't held to it.
constexpr std::string_view kProtocolExtension = ".txt";

// Starts with a line break to leave an empty line after the class table; kRosterNotes has none
// because it continues these notes.
constexpr std::string_view kNotes =
    "\nИтог: принят - расстояние лежит в отсчётах полосы того порядка, что назван (светофильтр\n"
    "и отсчёты - этой полосы); порядок неверен - только в отсчётах полосы другого порядка\n"
    "(названа она); вне диапазонов - ни в одной полосе; изменён - результат в протоколе не тот,\n"
    "что калькулятор даёт для этих порядка и расстояния при хранимом фокусном расстоянии;\n"
    "отказ - калькулятор отказал. Отсчёты - ответы к работе для фокусного расстояния протокола.\n"
    "Принято из строк: строки с результатом; светофильтров - разных светофильтров среди\n"
    "принятых строк. Фокус верен: хранимое значение следует из введённого.\n";

constexpr std::string_view kRosterNotes =
    "По списку: фокусное расстояние, которое список дал студенту протокола (имя в протоколе без\n"
    "пробелов по краям - точно имя списка). Свой фокус: да - хранимое значение то же, что\n"
    "упражнение хранит для значения списка; нет - другое; не из списка - студента нет в списке.\n";

// The protocol files a name stands for: the file itself, or a folder's *.txt files by name.
std::optional<std::vector<std::string>> ProtocolFiles(const std::string& name, int& error) {
  std::error_code code;
  // Whatever isn't a folder, a missing path included, comes back as it is, and the reading step
  // then refuses it by name.
  if (!std::filesystem::is_directory(name, code)) return std::vector<std::string>{name};
  std::vector<std::string> files;
  // Looks at the folder itself, not at its subfolders. The order of entries is unspecified, hence
  // the sort below.
  for (const auto& entry : std::filesystem::directory_iterator(name, code)) {
    if (entry.path().extension() == kProtocolExtension && entry.is_regular_file(code)) {
      files.push_back(entry.path().string());
    }
  }
  // A folder that can't be opened gives an iterator already at its end, so the loop is skipped and
  // the code tells this from an empty folder.
  if (code) {
    error = code.value();
    return std::nullopt;
  }
  // By name without the extension, so that a session's file comes before one of the same second
  // named after it (stem-2).
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    // In whole names '-' sorts before '.', which would put s-2.txt ahead of s.txt. With the
    // extension removed, s is a prefix of s-2 and comes first.
    return std::filesystem::path(a).replace_extension() < std::filesystem::path(b).replace_extension();
  });
  return files;
}

// Opening with "wb" empties an existing file at once, which is why the caller passes a temporary
// path and not the user's file.
bool WriteFile(const std::string& path, const std::string& text, int& error) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = errno;
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  error = errno;
  // Buffered text may reach the file only at fclose, so its failure counts too. After a failed
  // write the earlier reason is kept.
  if (std::fclose(file) != 0 && written) error = errno;
  return written && error == 0;
}

}  // namespace

// Returns 0, or the exit code of the refusal that ended the run.
int MarkCommand(int argc, char** argv) {
  std::vector<std::string> names;
  std::optional<std::string> csv_file;
  std::optional<std::string> xlsx_file;
  std::optional<std::string> roster_file;
  std::optional<std::string> seed;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--mark") continue;
    // The options with a value: "--xlsx FILE" or "--xlsx=FILE", the value never an option.
    if (const std::optional<int> taken =
            TakeValueOption(kProgram,
                            {{"--csv", &csv_file},
                             {"--xlsx", &xlsx_file},
                             {"--roster", &roster_file},
                             {"--seed", &seed}},
                            argc, argv, i)) {
      // Zero means that the option and its value were taken; another value is the exit code of a
      // refusal.
      if (*taken != 0) return *taken;
    } else if (argument.starts_with("--")) {
      return Refuse(kProgram, "неизвестный ключ " + std::string(argument) + " (см. --help)");
    } else {
      names.emplace_back(argument);
    }
  }
  if (names.empty()) return Refuse(kProgram, "нужны протоколы: файлы или папки (см. --help)");
  if (seed && !roster_file) return Refuse(kProgram, "--seed - только вместе с --roster");
  std::optional<std::vector<RosterEntry>> roster;
  if (roster_file) {
    // Holds either the list of students with their focal lengths or the text of a failure. It is
    // settled before any protocol is opened.
    auto assignment = RosterAssignment(*roster_file, seed);
    if (const auto* failure = std::get_if<std::string>(&assignment)) return Refuse(kProgram, *failure);
    roster = std::move(std::get<std::vector<RosterEntry>>(assignment));
  }

  // Every protocol is read before anything is printed, so that a class is never half marked.
  std::vector<MarkedProtocol> marked;
  // Marks keep the order in which the names were given, with a folder's files in sorted order; a
  // file named twice is marked twice.
  for (const std::string& name : names) {
    int error = 0;
    const std::optional<std::vector<std::string>> files = ProtocolFiles(name, error);
    if (!files) return Refuse(kProgram, name + ": " + RussianReason(error));
    for (const std::string& file : *files) {
      const RegularFileText read = ReadRegularFile(file, kLargestProtocol);
      if (read.outcome == FileOutcome::kMissing) {
        return Refuse(kProgram, file + ": " + RussianReason(ENOENT));
      }
      if (read.outcome != FileOutcome::kRegular) {
        return Refuse(kProgram, file + ": не обычный файл, не читается или слишком велик");
      }
      const ProtocolReading reading = ReadProtocol(read.text);
      // One unreadable protocol refuses the whole run, and the message gives the file and the line
      // where reading stopped.
      if (!reading.protocol) {
        return Refuse(kProgram, file + ": не протокол работы (строка " +
                                    std::to_string(reading.bad_line) + ")");
      }
      marked.push_back(MarkProtocol(*reading.protocol, file));
      if (roster) marked.back().roster = CheckRoster(marked.back().protocol, *roster);
    }
  }
  // Reached when every name was a folder without matching files, since a name of any other kind
  // gives one file that is either marked or refused.
  if (marked.empty()) return Refuse(kProgram, "в названных папках нет протоколов (*.txt)");

  // Built once and shared by the text, the workbook and the CSV, so the three agree.
  const Table class_table = ClassTable(marked);
  const Table pass_table = PassTable(marked);
  std::string text = "Проверка протоколов: " + std::to_string(marked.size()) + "\n\n";
  text += TableText(pass_table) + "\n" + TableText(class_table) + std::string(kNotes);
  if (roster) text += std::string(kRosterNotes);
  if (xlsx_file) {
    if (const std::optional<std::string> failure =
            WriteXlsx(*xlsx_file, MarkingWorkbook(class_table, pass_table))) {
      return Refuse(kProgram, *failure);
    }
  }
  if (csv_file) {
    const std::string csv = TableCsv(class_table);
    // The lambda fills the temporary path it is handed and returns nothing on success or the
    // reason as text, as WriteWholeFileThrough expects.
    const std::optional<std::string> failure =
        WriteWholeFileThrough(*csv_file, [&csv](const std::string& temporary) {
          int error = 0;
          return WriteFile(temporary, csv, error) ? std::nullopt
                                                  : std::optional<std::string>(RussianReason(error));
        });
    if (failure) return Refuse(kProgram, *failure);
  }
  errno = 0;
  // The flush brings out errors that buffering would hide until after the return of 0.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return Refuse(kProgram, "не удаётся вывести отметки: " + RussianReason(errno));
  }
  return 0;
}

}  // namespace grating
