// SPDX-License-Identifier: MIT
#include "teacher/internal/mark_workbook.h"

#include <utility>
#include <variant>

namespace grating {

// Turns the marking's table values into workbook sheets: a row of headings first, then a row of
// cells for each table row, in the table's order. Text cells pass through as they are, while
// number cells are rebuilt from the stored value and the decimals of the shown text.
Sheet TableSheet(std::string name, const Table& table) {
  Sheet sheet{std::move(name), {}};
  SheetRow headings;
  for (const TableColumn& column : table.columns) headings.emplace_back(column.heading);
  sheet.rows.push_back(std::move(headings));
  for (const auto& row : table.rows) {
    SheetRow cells;
    for (const TableCell& cell : row) {
      if (!cell.number) {
        cells.emplace_back(cell.text);
        continue;
      }
      // The places come from the text as shown; the value is the table's own.
      Cell number = CellOfText(cell.text);
      NumberCell* shown = std::get_if<NumberCell>(&number);
      // A text shown as "5.46" that reads as a number lends its decimals to the cell; where it
      // does not, decimals is -1 and the value stays.
      cells.emplace_back(NumberCell{*cell.number, shown != nullptr ? shown->decimals : -1});
    }
    sheet.rows.push_back(std::move(cells));
  }
  return sheet;
}

Workbook MarkingWorkbook(const Table& class_table, const Table& pass_table) {
  return {TableSheet("Класс", class_table), TableSheet("Расчёты", pass_table)};
}

}  // namespace grating
