// SPDX-License-Identifier: MIT
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace grating {

// Takes the focal length from the command line as the focal length entry takes its text, and
// stores it in FocalLength. False, with FocalLength unchanged, for a text the entry refuses.
bool TakeFocalLength(std::string_view text);

// An option of the command line with a value: "--name VALUE" or "--name=VALUE".
struct ValueOption {
  std::string_view name;
  std::optional<std::string>* value;
};

// Takes argv[at] when it names one of `options`, with its value (the next argument, which is
// never an option, moving `at` on). Nothing when it names none; else 0, or the refusal's exit
// code (written on standard error as `program`'s) for a missing or empty value.
std::optional<int> TakeValueOption(std::string_view program,
                                   std::initializer_list<ValueOption> options, int argc,
                                   char** argv, int& at);

}  // namespace grating
