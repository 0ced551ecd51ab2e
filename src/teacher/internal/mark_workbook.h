// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "teacher/marking.h"
#include "teacher/spreadsheet.h"

namespace grating {

// A table of the marking as a sheet: the Russian headings, then the rows; a cell with a number
// a number of the same value, shown with the places its text shows; any other cell its text.
Sheet TableSheet(std::string name, const Table& table);

// The marking as a workbook: the class's table on the first sheet, "Класс", and every
// calculator pass on the second, "Расчёты".
Workbook MarkingWorkbook(const Table& class_table, const Table& pass_table);

}  // namespace grating
