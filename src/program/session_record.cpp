// SPDX-License-Identifier: MIT
#include "program/session_record.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/posix/error_text.h"
#include "platform/posix/user_files.h"
#include "platform/program_end/program_end.h"
#include "rules/session_protocol.h"

namespace grating {
namespace {

constexpr std::string_view kStudentOption = "--student";
constexpr std::string_view kProtocolFolder = "grating/protocols";

// The session's protocol and the name of its file, from the session's start.
SessionProtocol protocol;
// Fixed in KeepSessionProtocol and read again in WriteProtocol, so the file carries the time of
// the start, not of the end.
std::string file_stem;
bool student_named = false;  // by --student, else the account's full name is the student's

// Gives an empty string when the time cannot be converted or when strftime returns 0, as it does
// for a result that does not fit in 64 bytes with its terminator.
std::string LocalTime(std::time_t when, const char* format) {
  std::tm local{};
  char text[64] = "";
  if (localtime_r(&when, &local) == nullptr || std::strftime(text, sizeof text, format, &local) == 0) {
    return "";
  }
  return text;
}

// write may take only part of the line, so the loop goes on from the first unwritten byte; an
// error or a count of 0 drops the rest silently.
void Say(std::string_view line) {
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t now = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (now <= 0) return;
    written += static_cast<std::size_t>(now);
  }
}

// Why a file could not be written, in Russian words.
std::string Reason(int error) {
  switch (error) {
    case ENOENT: return "нет такой папки";
    case EACCES:
    case EPERM: return "нет прав доступа";
    case ENOSPC:
    case EDQUOT: return "на диске нет места";
    case EROFS: return "файловая система только для чтения";
    case ENOTDIR: return "на месте папки лежит файл";
    case EEXIST: return "все имена этой секунды заняты";
    default: break;
  }
  return RussianErrorText(error);
}

// Runs as the program's epilogue, set by KeepSessionProtocol, and completes the fields that are
// known only at the end.
void WriteProtocol(int exit_code, ProgramEndCause cause) {
  RecordInto(nullptr);
  // The account is looked up only now, so that the start does not wait for the user database.
  const UserAccount account = CurrentAccount();
  protocol.login = account.login;
  // The flag decides, not the text: `--student=` leaves an empty name that the account's name does
  // not replace.
  if (!student_named) protocol.student = account.full_name;
  protocol.ended = LocalTime(std::time(nullptr), "%Y-%m-%d %H:%M:%S %z");
  protocol.end = SessionEndOf(cause);
  protocol.exit_code = exit_code;
  const DataFolder folder = UserDataFolder(kProtocolFolder);
  const NewFile file = CreateNewPrivateFile(folder, file_stem, ".txt", FormatProtocol(protocol));
  if (file.error == 0) return;
  // Only for the message: without a folder path, the usual place is named instead.
  const std::string place =
      folder.path.empty() ? "~/.local/share/" + std::string(kProtocolFolder) : folder.path;
  Say("grating: протокол работы не сохранён в " + place + ": " + Reason(file.error) + "\n");
}

}  // namespace

void KeepSessionProtocol(int argc, char** argv) {
  const std::time_t now = std::time(nullptr);
  protocol = SessionProtocol{};
  protocol.started = LocalTime(now, "%Y-%m-%d %H:%M:%S %z");
  file_stem = LocalTime(now, "%Y-%m-%d_%H-%M-%S");
  // LocalTime may have failed, and the file still needs a name.
  if (file_stem.empty()) file_stem = "protocol";
  student_named = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // The next argument is taken as the name whatever it looks like, and skipped; a last
    // `--student` with nothing after it is ignored. When the option is repeated, the last one
    // counts.
    if (argument == kStudentOption && i + 1 < argc) {
      protocol.student = argv[++i];
      student_named = true;
    } else if (argument.starts_with(kStudentOption) && argument.size() > kStudentOption.size() &&
               argument[kStudentOption.size()] == '=') {
      // Skips the 9 characters of the option and the '=': `--student=Ann` gives "Ann", while
      // `--students=Ann` does not get here.
      protocol.student = std::string(argument.substr(kStudentOption.size() + 1));
      student_named = true;
    }
  }
  RecordInto(&protocol);
  SetProgramEpilogue(WriteProtocol);
}

}  // namespace grating
