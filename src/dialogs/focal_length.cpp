// SPDX-License-Identifier: MIT
#include <optional>
#include <string>

#include "dialogs/dialogs.h"
#include "dialogs/internal/dialog_texts.h"
#include "optics/apparatus.h"
#include "platform/console/console.h"
#include "rules/entry_text.h"
#include "rules/session_protocol.h"

namespace grating {
namespace {

constexpr std::size_t kEntryLength = 255;

}  // namespace

void EnterFocalLength() {
  for (;;) {
    ClearScreen();
    WriteText(dialog_texts::kFocalLengthPrompt);
    WriteLineEnd();
    const std::string entry = ReadLine(kEntryLength);
    // The number is stored before the range test, so a refused one stays until it is replaced.
    // Nothing is stored for an entry that does not begin with a digit or is too large to hold.
    if (const std::optional<FocalLengthValue> value = ConvertFocalLength(entry)) {
      FocalLength = value->stored;
      if (value->accepted) {
        RecordFocalLength(entry, value->stored);
        return;
      }
    }
    WriteText(dialog_texts::kFocalLengthRefusal);
    WriteLineEnd();
    ReadKey();
  }
}

}  // namespace grating
