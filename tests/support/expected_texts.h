// SPDX-License-Identifier: MIT
#pragma once

// The program's texts as the tests and benchmarks expect to see them, in UTF-8, written out here
// once and on purpose not taken from the program's own constants: a copy of a constant could not
// catch a wrong one.

#include <string>
#include <string_view>

namespace grating::expected {

// The focal length.
inline constexpr std::string_view kFocalLengthPrompt =
    "Введите фокусное расстояние линзы (от 0.25 до 0.35 метра):";
inline constexpr std::string_view kFocalLengthRefusal =
    "Некорректно задано фокусное расстояние линзы. Введите заново.";

// The filter menu, its three lines, and what follows a picture.
inline constexpr std::string_view kFilterMenu = "Введите тип светофильтра:";
inline constexpr std::string_view kFilterMenuFirstRow = "1-фиолетовый 2-синий  3-сине-зеленый";
inline constexpr std::string_view kFilterMenuSecondRow = " 4-зеленый   5-желтый   6-красный";
inline constexpr std::string_view kFilterRefusal =
    "Некорректно задан номер светофильтра.Введите заново.";
inline constexpr std::string_view kPictureQuestion =
    "Для завершения работы со светофильтром нажмите Q";

// The wavelength calculator.
inline constexpr std::string_view kFormula =
    "lambda=d*sin(fi)/m , tg(fi)=l/L , sin(fi)=sin(arctg(l/L))";
inline constexpr std::string_view kOrderPrompt = "Введите порядок максимума m:";
inline constexpr std::string_view kDistancePrompt =
    "Введите расстояние до максимума l(в метрах!!!):";
inline constexpr std::string_view kCalculatorRefusal =
    "Некорректно заданы параметры.Введите заново.";
inline constexpr std::string_view kResultStart = "Длина волны = ";
inline constexpr std::string_view kExitQuestion = "Для выхода нажмите Q";

// The calculator's result line for a wavelength shown as `number` (times 1E-7 m).
inline std::string ResultLine(std::string_view number) {
  return std::string(kResultStart) + std::string(number) + "E-7";
}
// The result of the session that the end-to-end tests play: 0.3 m, the green filter, the first
// order at 0.0329 m.
inline constexpr std::string_view kGreenResultLine = "Длина волны = 5.451E-7";

// The graphics adapters' messages.
inline constexpr std::string_view kGraphicsNotInitialized =
    "BGI Error: Graphics not initialized (use InitGraph)";
inline constexpr std::string_view kLostDisplay = "Связь с дисплеем потеряна";
inline constexpr std::string_view kWindowProgramFault =
    "Окно с картинкой закрыто из-за сбоя в его программе";

}  // namespace grating::expected
