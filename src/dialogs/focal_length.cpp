#include <optional>
#include <string>

#include "dialogs/dialogs.h"
#include "dialogs/entry_text.h"
#include "optics/apparatus.h"
#include "optics/extended.h"
#include "optics/real6.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/number_text.h"

namespace grating {
namespace {

constexpr std::string_view kPrompt = "Введите фокусное расстояние линзы (от 0.25 до 0.35 метра):"_cp866;
constexpr std::string_view kRefusal =
    "Некорректно задано фокусное расстояние линзы. Введите заново."_cp866;
static_assert(kPrompt.size() == 58);
static_assert(kRefusal.size() == 61);

constexpr std::size_t kEntryLength = 255;

// 0.25 exactly; 0.35 must be the extended value nearest to it (0xB333333333333333 x 2^-65), since
// a float nearest to 0.35 would lie below the stored form of 0.35 and refuse it.
constexpr Extended kShortest = ExtendedFromBits(0x3FFD, 0x8000000000000000);
constexpr Extended kLongest = ExtendedFromBits(0x3FFD, 0xB333333333333333);

// Stores the converted entry in FocalLength and tests the stored value. A number too large for a
// Real6 is not stored and is refused like any other value out of range.
bool StoreAndAccept(const std::string& entry) {
  const std::optional<Real6> stored = Narrow(TextToReal(entry).value);
  if (!stored) return false;
  FocalLength = *stored;
  const Extended length = Widen(FocalLength);
  return GreaterOrEqual(length, kShortest) && LessOrEqual(length, kLongest);
}

}  // namespace

void EnterFocalLength() {
  for (;;) {
    ClearScreen();
    WriteText(kPrompt);
    WriteLineEnd();
    const std::string entry = ReadLine(kEntryLength);
    if (BeginsWithDigit(entry) && StoreAndAccept(entry)) return;
    WriteText(kRefusal);
    WriteLineEnd();
    ReadKey();
  }
}

}  // namespace grating
