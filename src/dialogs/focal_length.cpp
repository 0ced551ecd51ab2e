#include <optional>
#include <string>

#include "dialogs/dialogs.h"
#include "optics/apparatus.h"
#include "platform/console/console.h"
#include "platform/text/cp866.h"
#include "rules/entry_text.h"

namespace grating {
namespace {

constexpr std::string_view kPrompt = "Введите фокусное расстояние линзы (от 0.25 до 0.35 метра):"_cp866;
constexpr std::string_view kRefusal =
    "Некорректно задано фокусное расстояние линзы. Введите заново."_cp866;
static_assert(kPrompt.size() == 58);
static_assert(kRefusal.size() == 61);

constexpr std::size_t kEntryLength = 255;

}  // namespace

void EnterFocalLength() {
  for (;;) {
    ClearScreen();
    WriteText(kPrompt);
    WriteLineEnd();
    const std::string entry = ReadLine(kEntryLength);
    // The number is stored before the range test, so a refused one stays until it is replaced.
    // Nothing is stored for an entry that does not begin with a digit or is too large to hold.
    if (const std::optional<FocalLengthValue> value = ConvertFocalLength(entry)) {
      FocalLength = value->stored;
      if (value->accepted) return;
    }
    WriteText(kRefusal);
    WriteLineEnd();
    ReadKey();
  }
}

}  // namespace grating
