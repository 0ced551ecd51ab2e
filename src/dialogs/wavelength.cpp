#include <cstdint>
#include <optional>
#include <string>

#include "dialogs/dialogs.h"
#include "optics/extended.h"
#include "platform/console/console.h"
#include "platform/text/cp866.h"
#include "rules/entry_text.h"

namespace grating {
namespace {

constexpr std::string_view kFormula = "lambda=d*sin(fi)/m , tg(fi)=l/L , sin(fi)=sin(arctg(l/L))";
constexpr std::string_view kOrderPrompt = "Введите порядок максимума m:"_cp866;
constexpr std::string_view kDistancePrompt = "Введите расстояние до максимума l(в метрах!!!):"_cp866;
constexpr std::string_view kRefusal = "Некорректно заданы параметры.Введите заново."_cp866;
constexpr std::string_view kResult = "Длина волны = "_cp866;
constexpr std::string_view kResultUnit = "E-7";
constexpr std::string_view kExitQuestion = "Для выхода нажмите Q"_cp866;
static_assert(kRefusal.size() == 44 && kResult.size() == 14);

constexpr std::size_t kEntryLength = 255;
constexpr std::uint8_t kLeaveKey = 'q';

void WriteLine(std::string_view text) {
  WriteText(text);
  WriteLineEnd();
}

}  // namespace

void MeasureWavelength() {
  for (;;) {
    WriteLine(kFormula);
    WriteLine(kOrderPrompt);
    const std::string order_entry = ReadLine(kEntryLength);
    WriteLine(kDistancePrompt);
    const std::string distance_entry = ReadLine(kEntryLength);
    const std::optional<Extended> y = CalculatorWavelength(order_entry, distance_entry);
    if (!y) {
      WriteLine(kRefusal);
      continue;
    }
    WriteText(kResult);
    WriteText(CalculatorNumber(*y));
    WriteLine(kResultUnit);
    WriteLine(kExitQuestion);
    if (ReadKey() == kLeaveKey) return;
  }
}

}  // namespace grating
