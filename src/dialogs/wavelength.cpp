#include <cstdint>
#include <optional>
#include <string>

#include "dialogs/dialogs.h"
#include "dialogs/entry_text.h"
#include "optics/apparatus.h"
#include "optics/extended.h"
#include "optics/extended_functions.h"
#include "optics/real6.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/number_text.h"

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
constexpr int kResultWidth = 5;
constexpr int kResultDecimals = 3;
constexpr std::uint8_t kLeaveKey = 'q';
constexpr std::int32_t kLargestOrder = 65535;  // the order is held in 16 bits
constexpr Extended kTenToTheSeventh = ExtendedFromInteger(10'000'000);

void WriteLine(std::string_view text) {
  WriteText(text);
  WriteLineEnd();
}

// The wavelength in units of 1e-7 m for the two entries, both beginning with a digit; nothing
// when the order is 0 or needs more than 16 bits, when the distance is too large for a Real6, or
// when the arithmetic meets a fault.
std::optional<Extended> Wavelength(const std::string& order_entry,
                                   const std::string& distance_entry) {
  const std::int32_t order = TextToInteger(order_entry).value;
  if (order < 1 || order > kLargestOrder) return std::nullopt;
  const auto m = static_cast<std::uint16_t>(order);
  const std::optional<Real6> l = Narrow(TextToReal(distance_entry).value);
  if (!l) return std::nullopt;
  ExtendedFlags flags;
  const Extended t = Divide(Widen(*l), Widen(FocalLength), flags);
  const Extended a = Arctangent(t, flags);
  const Extended u = Sine(a, flags);
  const Extended v = Multiply(u, GratingPeriod, flags);
  const Extended w = Divide(v, ExtendedFromInteger(m), flags);
  const Extended y = Multiply(w, kTenToTheSeventh, flags);
  if (flags.Any()) return std::nullopt;
  return y;
}

}  // namespace

void MeasureWavelength() {
  for (;;) {
    WriteLine(kFormula);
    WriteLine(kOrderPrompt);
    const std::string order_entry = ReadLine(kEntryLength);
    WriteLine(kDistancePrompt);
    const std::string distance_entry = ReadLine(kEntryLength);
    std::optional<Extended> y;
    if (BeginsWithDigit(order_entry) && BeginsWithDigit(distance_entry)) {
      y = Wavelength(order_entry, distance_entry);
    }
    if (!y) {
      WriteLine(kRefusal);
      continue;
    }
    WriteText(kResult);
    WriteText(RealToText(*y, kResultWidth, kResultDecimals));
    WriteLine(kResultUnit);
    WriteLine(kExitQuestion);
    if (ReadKey() == kLeaveKey) return;
  }
}

}  // namespace grating
