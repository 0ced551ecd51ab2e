// SPDX-License-Identifier: MIT
// A build without the spreadsheet and PDF libraries (the cross build, whose programs are linked
// statically): workbooks and forms are refused with the reason.
#include "teacher/internal/forms.h"
#include "teacher/spreadsheet.h"

namespace grating {
namespace {

const char* const kAbsent = "эта сборка программы не записывает таблицы .xlsx и бланки .pdf";

}  // namespace

bool DocumentsBuiltIn() { return false; }

std::optional<std::string> WriteXlsx(const std::filesystem::path&, const Workbook&) {
  return std::string(kAbsent);
}

std::optional<std::string> WriteForms(const std::filesystem::path&,
                                      const std::vector<RosterEntry>&) {
  return std::string(kAbsent);
}

}  // namespace grating
