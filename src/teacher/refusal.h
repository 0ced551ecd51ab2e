// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace grating {

// The exit code of every refusal of the teacher's programs.
inline constexpr int kRefusedExitCode = 2;

// Writes "program: message" and a line end on standard error; gives kRefusedExitCode.
int Refuse(std::string_view program, std::string_view message);

// The refusal of a focal length that the entry would refuse (UTF-8).
int RefuseFocalLength(std::string_view program, std::string_view text);

// A system error (an errno value) in Russian words (UTF-8), as the exercise words it.
std::string RussianReason(int error);

}  // namespace grating
