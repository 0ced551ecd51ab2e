// SPDX-License-Identifier: MIT
#include "teacher/arguments.h"

#include <optional>

#include "optics/apparatus.h"
#include "rules/entry_text.h"

namespace grating {

bool TakeFocalLength(std::string_view text) {
  const std::optional<FocalLengthValue> value = ConvertFocalLength(text);
  if (!value || !value->accepted) return false;
  FocalLength = value->stored;
  return true;
}

}  // namespace grating
