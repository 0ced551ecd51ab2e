// SPDX-License-Identifier: MIT
#include <cstdint>
#include <string>

#include "dialogs/dialogs.h"
#include "dialogs/dialog_texts.h"
#include "platform/console/console.h"
#include "rules/entry_text.h"
#include "rules/session_protocol.h"
#include "platform/text/number_text.h"
#include "screens/pictures.h"

namespace grating {
namespace {

constexpr std::size_t kEntryLength = 7;
constexpr std::int32_t kFirstFilter = 1;
constexpr std::int32_t kLastFilter = 6;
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
    // Tested at the full width of the conversion, before it is passed on as 16 bits.
    const std::int32_t filter = BeginsWithDigit(entry) ? TextToInteger(entry).value : 0;
    if (filter < kFirstFilter || filter > kLastFilter) {
      WriteText(dialog_texts::kFilterRefusal);  // the cursor stays right behind it
      ReadKey();
      continue;
    }
    RecordFilter(static_cast<std::uint16_t>(filter));
    ShowFilterSpectrum(static_cast<std::uint16_t>(filter));
    WriteText(dialog_texts::kFilterQuestion);
    WriteLineEnd();
    if (ReadKey() == kLeaveKey) {
      ClearScreen();
      return;
    }
  }
}

}  // namespace grating
