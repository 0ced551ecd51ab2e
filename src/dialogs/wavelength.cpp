// SPDX-License-Identifier: MIT
#include <cstdint>
#include <optional>
#include <string>

#include "dialogs/dialogs.h"
#include "dialogs/internal/dialog_texts.h"
#include "optics/extended.h"
#include "platform/console/console.h"
#include "rules/entry_text.h"
#include "rules/session_protocol.h"

namespace grating {
namespace {

// Reads both entries before judging either, so a refusal asks for the order and the distance
// again. Every pass is recorded, a refused one with no result in place of the number.
constexpr std::size_t kEntryLength = 255;
constexpr std::uint8_t kLeaveKey = 'q';

void WriteLine(std::string_view text) {
  WriteText(text);
  WriteLineEnd();
}

}  // namespace

void MeasureWavelength() {
  for (;;) {
    WriteLine(dialog_texts::kCalculatorFormula);
    WriteLine(dialog_texts::kOrderPrompt);
    const std::string order_entry = ReadLine(kEntryLength);
    WriteLine(dialog_texts::kDistancePrompt);
    const std::string distance_entry = ReadLine(kEntryLength);
    const std::optional<Extended> y = CalculatorWavelength(order_entry, distance_entry);
    if (!y) {
      RecordCalculatorPass(order_entry, distance_entry, std::nullopt);
      WriteLine(dialog_texts::kCalculatorRefusal);
      // Goes on without waiting for a key: this loop does not clear the screen, so the next
      // prompts follow the refusal.
      continue;
    }
    const std::string result = CalculatorNumber(*y);
    RecordCalculatorPass(order_entry, distance_entry, result);
    WriteText(dialog_texts::kWavelengthResult);
    WriteText(result);
    // The number counts units of 1e-7 m, and this suffix completes it: 5.5 reads as 5.5E-7, which
    // is 550 nm.
    WriteLine(dialog_texts::kWavelengthUnit);
    WriteLine(dialog_texts::kCalculatorQuestion);
    if (ReadKey() == kLeaveKey) return;
  }
}

}  // namespace grating
