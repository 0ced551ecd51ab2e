// SPDX-License-Identifier: MIT
#include <xlsxwriter.h>

#include <algorithm>
#include <map>

#include "teacher/internal/whole_file.h"
#include "teacher/spreadsheet.h"

namespace grating {
namespace {

// Writes a workbook as an xlsx file through libxlsxwriter. WriteXlsx has WriteWholeFileThrough
// supply a temporary path, creates the library's workbook there, lets Fill put in the sheets, and
// closes it, which is when the file is written. Failures travel back as Russian text, and an empty
// optional means success. The width below caps the columns that Fill sizes to their content.
constexpr double kWidestColumn = 60;

// The library's error in Russian words (its own texts are English): the ones writing a file can
// meet by name, any other by its number.
std::string Reason(lxw_error error) {
  switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return "ошибка записи таблицы (не хватает памяти)";
    case LXW_ERROR_CREATING_XLSX_FILE: return "ошибка записи таблицы (файл не создаётся)";
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
      return "ошибка записи таблицы (не удаётся записать или прочесть временный файл)";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      return "ошибка записи таблицы (не удаётся записать файл: нет места или прав доступа)";
    default: break;
  }
  return "ошибка записи таблицы (номер " + std::to_string(static_cast<int>(error)) + ")";
}

// Fills the workbook; the reason why not when the library refuses a sheet or a cell.
std::optional<std::string> Fill(lxw_workbook* book, const Workbook& workbook) {
  lxw_format* heading = workbook_add_format(book);
  format_set_bold(heading);
  // The workbook owns the formats, so nothing here frees them; the map makes cells with the same
  // number of places share one.
  std::map<int, lxw_format*> number_formats;  // by places
  const auto number_format = [&](int places) -> lxw_format* {
    // A negative count of places means no format of its own, so the number shows in the default
    // one.
    if (places < 0) return nullptr;
    // The first lookup inserts a null pointer, and the reference lets the new format be stored in
    // the map directly.
    auto& format = number_formats[places];
    if (format == nullptr) {
      format = workbook_add_format(book);
      // 0 places give "0", 2 places give "0.00".
      const std::string pattern = places == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(places), '0');
      format_set_num_format(format, pattern.c_str());
    }
    return format;
  };
  const std::vector<std::string> names = SheetNames(workbook);
  for (std::size_t s = 0; s < workbook.size(); ++s) {
    const Sheet& sheet = workbook[s];
    lxw_worksheet* page = workbook_add_worksheet(book, names[s].c_str());
    if (page == nullptr) return "лист «" + names[s] + "» не создаётся";
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
      const auto row = static_cast<lxw_row_t>(r);
      for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
        const auto column = static_cast<lxw_col_t>(c);
        lxw_error error = LXW_NO_ERROR;
        if (const auto* text = std::get_if<std::string>(&sheet.rows[r][c])) {
          // An empty text leaves its cell unwritten, but the column still advances, so later cells
          // keep their places.
          if (text->empty()) continue;
          error = worksheet_write_string(page, row, column, text->c_str(), r == 0 ? heading : nullptr);
        } else {
          const NumberCell& number = std::get<NumberCell>(sheet.rows[r][c]);
          error = worksheet_write_number(page, row, column, number.value,
                                         number_format(number.decimals));
        }
        // Leaving early is fine for the workbook's memory, because the caller closes it whether or
        // not Fill succeeded.
        if (error != LXW_NO_ERROR) return Reason(error);
      }
    }
    const std::vector<std::size_t> widths = ColumnWidths(sheet);
    for (std::size_t c = 0; c < widths.size(); ++c) {
      // Two characters of padding, then the cap: a width of 10 becomes 12, and 70 becomes 60.
      const double width = std::min(kWidestColumn, static_cast<double>(widths[c]) + 2);
      worksheet_set_column(page, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
    }
    // Keeps the first row, the headings, in view while the rest scrolls.
    if (!sheet.rows.empty()) worksheet_freeze_panes(page, 1, 0);
  }
  return std::nullopt;
}

}  // namespace

bool DocumentsBuiltIn() { return true; }

std::optional<std::string> WriteXlsx(const std::filesystem::path& file, const Workbook& workbook) {
  return WriteWholeFileThrough(file, [&workbook](const std::string& temporary) -> std::optional<std::string> {
    lxw_workbook* book = workbook_new(temporary.c_str());
    if (book == nullptr) return std::string("таблица не создаётся");
    std::optional<std::string> failure = Fill(book, workbook);
    // Closing writes the file; it also frees the workbook after a failure.
    const lxw_error closed = workbook_close(book);
    // The reason from Fill comes first; an error on closing is reported only when filling went
    // well.
    if (!failure && closed != LXW_NO_ERROR) failure = Reason(closed);
    return failure;
  });
}

}  // namespace grating
