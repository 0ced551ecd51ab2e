// SPDX-License-Identifier: MIT
#include "teacher/arguments.h"

#include <optional>

#include "optics/apparatus.h"
#include "rules/entry_text.h"
#include "teacher/refusal.h"

namespace grating {

// Turns command-line text into settings. One function converts a focal length and commits it to
// the shared FocalLength only once it is accepted; the other matches one argument against a table
// of options.
bool TakeFocalLength(std::string_view text) {
  const std::optional<FocalLengthValue> value = ConvertFocalLength(text);
  if (!value || !value->accepted) return false;
  FocalLength = value->stored;
  return true;
}

std::optional<int> TakeValueOption(std::string_view program,
                                   std::initializer_list<ValueOption> options, int argc,
                                   char** argv, int& at) {
  const std::string_view argument = argv[at];
  for (const ValueOption& option : options) {
    const std::string_view name = option.name;
    // The '=' check keeps a longer name from matching: for an option "--out", "--output=x" fails
    // because 'p' follows the name.
    const bool joined = argument.size() > name.size() && argument.starts_with(name) &&
                        argument[name.size()] == '=';
    if (argument != name && !joined) continue;
    if (joined) {
      *option.value = std::string(argument.substr(name.size() + 1));
    } else if (at + 1 < argc && !std::string_view(argv[at + 1]).starts_with("--")) {
      *option.value = argv[++at];
    } else {
      return Refuse(program, "после " + std::string(name) + " нужно значение (см. --help)");
    }
    // Catches both "--name=" and a separate empty argument.
    if (option.value->value().empty()) {
      return Refuse(program, std::string(name) + ": пустое значение");
    }
    return 0;
  }
  return std::nullopt;
}

}  // namespace grating
