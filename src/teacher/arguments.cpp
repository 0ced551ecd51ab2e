// SPDX-License-Identifier: MIT
#include "teacher/arguments.h"

#include <cstdio>
#include <optional>
#include <string>

#include "optics/apparatus.h"
#include "platform/posix/error_text.h"
#include "rules/entry_text.h"

namespace grating {

bool TakeFocalLength(std::string_view text) {
  const std::optional<FocalLengthValue> value = ConvertFocalLength(text);
  if (!value || !value->accepted) return false;
  FocalLength = value->stored;
  return true;
}

int Refuse(std::string_view program, std::string_view message) {
  std::string line(program);
  line += ": ";
  line += message;
  line += "\n";
  std::fputs(line.c_str(), stderr);
  return kRefusedExitCode;
}

int RefuseFocalLength(std::string_view program, std::string_view text) {
  return Refuse(program, "Некорректно задано фокусное расстояние линзы: \"" + std::string(text) +
                             "\". Нужно число от 0.25 до 0.35 (метра), как в упражнении.");
}

std::string RussianReason(int error) { return RussianErrorText(error); }

}  // namespace grating
