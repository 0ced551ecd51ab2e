// SPDX-License-Identifier: MIT
#include "teacher/key_workbook.h"

#include <string>

namespace grating {
namespace {

// In the order of the CSV's columns (kKeyCsvHeader).
const char* const kHeadings[] = {
    "Фокусное расстояние, м",
    "Светофильтр",
    "Название",
    "Порядок",
    "Линия, нм",
    "Расстояние, м",
    "Линейка, см",
    "Калькулятор, 1E-7 м",
    "Отсчёт от, см",
    "Отсчёт до, см",
    "Принять от, 1E-7 м",
    "Принять до, 1E-7 м",
    "Фокусное расстояние в упражнении, м",
};

}  // namespace

Sheet KeySheet(std::string_view focal_length, const std::vector<KeyRow>& rows) {
  Sheet sheet{std::string(focal_length), {}};
  SheetRow headings;
  for (const char* heading : kHeadings) headings.emplace_back(std::string(heading));
  sheet.rows.push_back(std::move(headings));
  // The CSV's fields hold no comma: no focal length that the entry accepts has one, nor has a
  // filter's name.
  const std::string csv = KeyCsvRows(focal_length, rows);
  std::size_t start = 0;
  while (start < csv.size()) {
    const std::size_t end = csv.find('\n', start);
    const std::string_view line = std::string_view(csv).substr(start, end - start);
    SheetRow row;
    std::size_t field = 0;
    for (;;) {
      const std::size_t comma = line.find(',', field);
      const std::string_view text = line.substr(field, comma - field);
      // The filter's name stays a text whatever it reads like; the rest are numbers or empty.
      row.push_back(row.size() == 2 ? Cell(std::string(text)) : CellOfText(text));
      if (comma == std::string_view::npos) break;
      field = comma + 1;
    }
    sheet.rows.push_back(std::move(row));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return sheet;
}

}  // namespace grating
