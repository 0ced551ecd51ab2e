// SPDX-License-Identifier: MIT
#include "teacher/refusal.h"

#include <cstdio>
#include <string>

#include "platform/posix/error_text.h"
#include "teacher/internal/teacher_texts.h"

namespace grating {

// Refuse builds the whole line first and writes it with one fputs, then returns the exit code so
// that a caller can end with it; RefuseFocalLength puts the refused text between two fixed parts
// and goes through Refuse.
int Refuse(std::string_view program, std::string_view message) {
  std::string line(program);
  line += ": ";
  line += message;
  line += "\n";
  std::fputs(line.c_str(), stderr);
  return kRefusedExitCode;
}

int RefuseFocalLength(std::string_view program, std::string_view text) {
  std::string message(teacher_texts::kFocalLengthRefused);
  message += text;
  message += teacher_texts::kFocalLengthRefusedWhy;
  return Refuse(program, message);
}

std::string RussianReason(int error) { return RussianErrorText(error); }

}  // namespace grating
