// SPDX-License-Identifier: MIT
#pragma once

// Every text of the dialogues, in code page 866, converted at compile time; a letter the code
// page lacks is a build error, and the lengths are checked against the screen's.

#include <array>
#include <cstdint>
#include <cstddef>
#include <string_view>

#include "optics/apparatus.h"
#include "platform/text/cp866.h"

namespace grating::dialog_texts {

// The focal length.
inline constexpr std::string_view kFocalLengthPrompt =
    "Введите фокусное расстояние линзы (от 0.25 до 0.35 метра):"_cp866;
inline constexpr std::string_view kFocalLengthRefusal =
    "Некорректно задано фокусное расстояние линзы. Введите заново."_cp866;
static_assert(kFocalLengthPrompt.size() == 58);
static_assert(kFocalLengthRefusal.size() == 61);

// The filter menu. A row of it: three filters from `first` on, each its number, a dash and its
// name after the blanks before it.
consteval Cp866Text<64> MenuRow(std::uint16_t first, std::array<std::string_view, 3> blanks) {
  std::array<char, 64> row{};
  std::size_t size = 0;
  const auto append = [&](std::string_view piece) {
    for (const char c : piece) row.at(size++) = c;
  };
  for (std::uint16_t i = 0; i < 3; ++i) {
    append(blanks[i]);
    append(std::string_view("123456").substr(first + i - 1U, 1));
    append("-");
    append(FilterNames[first + i]);
  }
  return Cp866Text<64>(std::string_view(row.data(), size));
}
inline constexpr Cp866Text<64> kFirstRow = MenuRow(1, {"", " ", "  "});
inline constexpr Cp866Text<64> kSecondRow = MenuRow(4, {" ", "   ", "   "});
inline constexpr std::string_view kFilterMenu[] = {
    "Введите тип светофильтра:"_cp866,
    kFirstRow.view(),
    kSecondRow.view(),
};
inline constexpr std::string_view kFilterRefusal =
    "Некорректно задан номер светофильтра.Введите заново."_cp866;
inline constexpr std::string_view kFilterQuestion =
    "Для завершения работы со светофильтром нажмите Q"_cp866;
static_assert(kFilterMenu[0].size() == 25 && kFilterMenu[1].size() == 36 &&
              kFilterMenu[2].size() == 33);
static_assert(kFilterRefusal.size() == 52 && kFilterQuestion.size() == 48);

// The wavelength calculator.
inline constexpr std::string_view kCalculatorFormula =
    "lambda=d*sin(fi)/m , tg(fi)=l/L , sin(fi)=sin(arctg(l/L))";
inline constexpr std::string_view kOrderPrompt = "Введите порядок максимума m:"_cp866;
inline constexpr std::string_view kDistancePrompt =
    "Введите расстояние до максимума l(в метрах!!!):"_cp866;
inline constexpr std::string_view kCalculatorRefusal =
    "Некорректно заданы параметры.Введите заново."_cp866;
inline constexpr std::string_view kWavelengthResult = "Длина волны = "_cp866;
inline constexpr std::string_view kWavelengthUnit = "E-7";
inline constexpr std::string_view kCalculatorQuestion = "Для выхода нажмите Q"_cp866;
static_assert(kCalculatorRefusal.size() == 44 && kWavelengthResult.size() == 14);

}  // namespace grating::dialog_texts
