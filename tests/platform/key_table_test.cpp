// SPDX-License-Identifier: MIT
#include "platform/console/key_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/console/key.h"
#include "platform/web/page_key.h"
#include "platform/web/page_key_table.h"

namespace grating {
namespace {

struct Row {
  std::string name;
  int scan_code;
  std::string page_name;
  friend bool operator==(const Row&, const Row&) = default;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name << " " << row.scan_code << " '" << row.page_name << "'";
}

// The program's table, each key with the name the page takes it by ("" for none).
std::vector<Row> TableRows() {
  std::vector<Row> rows;
#define GRATING_ROW(name, code) rows.push_back({#name, code, ""});
  GRATING_EXTENDED_KEYS(GRATING_ROW)
#undef GRATING_ROW
#define GRATING_PAGE_NAME(key, event_key) \
  for (Row& row : rows) {                 \
    if (row.name == #key) row.page_name = event_key; \
  }
  GRATING_PAGE_KEY_NAMES(GRATING_PAGE_NAME)
#undef GRATING_PAGE_NAME
  return rows;
}

// The scan codes of the PC keyboard, written out here apart from the table: F1-F10 59-68, F11 133,
// F12 134, Home 71, Up 72, PgUp 73, Left 75, Right 77, End 79, Down 80, PgDn 81, Ins 82, Del 83;
// the page takes the cursor keys by the names the browser gives them and leaves the function keys.
TEST(KeyTable, EveryRowHasThePcScanCodeAndThePagesName) {
  const std::vector<Row> expected = {
      {"kF1", 59, ""},          {"kF2", 60, ""},           {"kF3", 61, ""},
      {"kF4", 62, ""},          {"kF5", 63, ""},           {"kF6", 64, ""},
      {"kF7", 65, ""},          {"kF8", 66, ""},           {"kF9", 67, ""},
      {"kF10", 68, ""},         {"kF11", 133, ""},         {"kF12", 134, ""},
      {"kHome", 71, "Home"},    {"kUp", 72, "ArrowUp"},    {"kPageUp", 73, "PageUp"},
      {"kLeft", 75, "ArrowLeft"}, {"kRight", 77, "ArrowRight"}, {"kEnd", 79, "End"},
      {"kDown", 80, "ArrowDown"}, {"kPageDown", 81, "PageDown"}, {"kInsert", 82, "Insert"},
      {"kDelete", 83, "Delete"},
  };
  EXPECT_EQ(TableRows(), expected);
  EXPECT_EQ(scan_code::kF1, 59);
  EXPECT_EQ(scan_code::kDelete, 83);
}

// What the page hands over, over the whole table and for the other kinds of key.
TEST(KeyTable, ThePagesKeysAreTheProgramsKeys) {
  for (const Row& row : TableRows()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(KeyFromPage(kPageFirstExtendedKey - row.scan_code),
              ExtendedKey(static_cast<std::uint8_t>(row.scan_code)));
  }
  struct Case {
    int value;
    Key key;
  };
  const Case cases[] = {
      {kPageBreakKey, kBreakKey},
      {13, kEnterKey},
      {8, CharacterKey(8)},
      {'q', CharacterKey('q')},
      {0x0436, CharacterKey(0xA6)},  // ж in code page 866
      {0x4E00, kUnmappedKey},        // a letter code page 866 lacks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(KeyFromPage(c.value), c.key);
  }
}

}  // namespace
}  // namespace grating
