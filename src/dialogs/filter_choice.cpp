// SPDX-License-Identifier: MIT
#include <cstdint>
#include <optional>
#include <string>

#include "dialogs/dialogs.h"
#include "dialogs/internal/dialog_texts.h"
#include "platform/console/console.h"
#include "rules/entry_text.h"
#include "rules/session_protocol.h"
#include "screens/pictures.h"

namespace grating {
namespace {

// Keeps showing the menu until a picture has been drawn and the key read after it is q. An entry
// that ChosenFilter turns down is neither recorded nor drawn.
constexpr std::size_t kEntryLength = 7;
constexpr std::uint8_t kLeaveKey = 'q';

}  // namespace

void ObserveFilters() {
  for (;;) {
    ClearScreen();
    for (const std::string_view line : dialog_texts::kFilterMenu) {
      WriteText(line);
      WriteLineEnd();
    }
    const std::string entry = ReadLine(kEntryLength);
    const std::optional<std::uint16_t> filter = ChosenFilter(entry);
    if (!filter) {
      WriteText(dialog_texts::kFilterRefusal);  // the cursor stays right behind it
      // Holds the refusal until a key press, since the next pass starts by clearing the screen.
      // The key is dropped, so q does not leave from here.
      ReadKey();
      continue;
    }
    RecordFilter(*filter);
    ShowFilterSpectrum(*filter);
    WriteText(dialog_texts::kFilterQuestion);
    WriteLineEnd();
    if (ReadKey() == kLeaveKey) {
      ClearScreen();
      return;
    }
  }
}

}  // namespace grating
