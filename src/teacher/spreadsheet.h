// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace grating {

// A number of a sheet, shown with `decimals` places (or as the spreadsheet likes when negative).
struct NumberCell {
  double value = 0;
  int decimals = -1;
};

// A cell of a sheet: a text (an empty one is an empty cell) or a number.
using Cell = std::variant<std::string, NumberCell>;
using SheetRow = std::vector<Cell>;

// A sheet: its name as the tab shows it, and its rows, the first of them the headings.
struct Sheet {
  std::string name;
  std::vector<SheetRow> rows;
};

// A workbook: its sheets in order.
using Workbook = std::vector<Sheet>;

// A text as the CSV files write numbers ("5.794", "12", "-0.5", " 5.778", "3e-2") as a number
// with as many decimals as the text shows; an empty text (or blanks) as an empty cell; any
// other text as that text.
Cell CellOfText(std::string_view text);

// The name a sheet gets: the name with the characters a tab cannot show ([]:*?/\) as '_', at
// most 31 characters, and, when an earlier sheet has it already (case aside), " (2)", " (3)" ...
// in place of its end. A sheet without a name is "Лист".
std::vector<std::string> SheetNames(const Workbook& workbook);

// The widest cell of each column of the sheet, in characters (a number as its places and a few).
std::vector<std::size_t> ColumnWidths(const Sheet& sheet);

// True when this build writes workbooks and forms (WriteXlsx, WriteForms).
bool DocumentsBuiltIn();

// Writes the workbook as an .xlsx file, whole or not at all (WriteWholeFileThrough): numbers as
// numbers, texts as texts, the headings bold and frozen above the rows, each column as wide as
// its widest cell. Nothing on success, otherwise what failed (Russian, UTF-8).
std::optional<std::string> WriteXlsx(const std::filesystem::path& file, const Workbook& workbook);

}  // namespace grating
