// SPDX-License-Identifier: MIT
#include "program/session_record.h"

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/posix/program_end.h"
#include "platform/posix/user_files.h"
#include "rules/session_protocol.h"

namespace grating {
namespace {

constexpr std::string_view kStudentOption = "--student";
constexpr std::string_view kProtocolFolder = "grating/protocols";

// The session's protocol and the name of its file, from the session's start.
SessionProtocol protocol;
std::string file_stem;

std::string LocalTime(std::time_t when, const char* format) {
  std::tm local{};
  char text[64] = "";
  if (localtime_r(&when, &local) == nullptr || std::strftime(text, sizeof text, format, &local) == 0) {
    return "";
  }
  return text;
}

SessionEnd EndOf(ProgramEndCause cause) {
  switch (cause) {
    case ProgramEndCause::kFinished: return SessionEnd::kFinished;
    case ProgramEndCause::kBreak: return SessionEnd::kBreak;
    case ProgramEndCause::kEndOfInput: return SessionEnd::kEndOfInput;
    case ProgramEndCause::kDisplayLost: return SessionEnd::kDisplayLost;
    case ProgramEndCause::kFault: break;
  }
  return SessionEnd::kFault;
}

void Say(std::string_view line) {
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t now = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (now <= 0) return;
    written += static_cast<std::size_t>(now);
  }
}

void WriteProtocol(int exit_code, ProgramEndCause cause) {
  RecordInto(nullptr);
  protocol.ended = LocalTime(std::time(nullptr), "%Y-%m-%d %H:%M:%S %z");
  protocol.end = EndOf(cause);
  protocol.exit_code = exit_code;
  const std::string folder = UserDataFolder(kProtocolFolder);
  const NewFile file = CreateNewPrivateFile(folder, file_stem, ".txt", FormatProtocol(protocol));
  if (file.error == 0) return;
  Say("grating: протокол работы не сохранён в " + (folder.empty() ? "~/.local/share/" + std::string(kProtocolFolder) : folder) +
      ": " + std::strerror(file.error) + "\n");
}

}  // namespace

void KeepSessionProtocol(int argc, char** argv) {
  const std::time_t now = std::time(nullptr);
  protocol = SessionProtocol{};
  protocol.started = LocalTime(now, "%Y-%m-%d %H:%M:%S %z");
  file_stem = LocalTime(now, "%Y-%m-%d_%H-%M-%S");
  if (file_stem.empty()) file_stem = "protocol";
  const UserAccount account = CurrentAccount();
  protocol.login = account.login;
  protocol.student = account.full_name;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == kStudentOption && i + 1 < argc) {
      protocol.student = argv[++i];
    } else if (argument.starts_with(kStudentOption) && argument.size() > kStudentOption.size() &&
               argument[kStudentOption.size()] == '=') {
      protocol.student = std::string(argument.substr(kStudentOption.size() + 1));
    }
  }
  RecordInto(&protocol);
  SetProgramEpilogue(WriteProtocol);
}

}  // namespace grating
