#include <cstdint>
#include <string>

#include "dialogs/dialogs.h"
#include "platform/console/console.h"
#include "platform/text/cp866.h"
#include "rules/entry_text.h"
#include "platform/text/number_text.h"
#include "screens/pictures.h"

namespace grating {
namespace {

constexpr std::string_view kMenu[] = {
    "Введите тип светофильтра:"_cp866,
    "1-фиолетовый 2-синий  3-сине-зеленый"_cp866,
    " 4-зеленый   5-желтый   6-красный"_cp866,
};
constexpr std::string_view kRefusal = "Некорректно задан номер светофильтра.Введите заново."_cp866;
constexpr std::string_view kQuestion = "Для завершения работы со светофильтром нажмите Q"_cp866;
static_assert(kMenu[0].size() == 25 && kMenu[1].size() == 36 && kMenu[2].size() == 33);
static_assert(kRefusal.size() == 52 && kQuestion.size() == 48);

constexpr std::size_t kEntryLength = 7;
constexpr std::int32_t kFirstFilter = 1;
constexpr std::int32_t kLastFilter = 6;
constexpr std::uint8_t kLeaveKey = 'q';

}  // namespace

void ObserveFilters() {
  for (;;) {
    ClearScreen();
    for (const std::string_view line : kMenu) {
      WriteText(line);
      WriteLineEnd();
    }
    const std::string entry = ReadLine(kEntryLength);
    // Tested at the full width of the conversion, before it is passed on as 16 bits.
    const std::int32_t filter = BeginsWithDigit(entry) ? TextToInteger(entry).value : 0;
    if (filter < kFirstFilter || filter > kLastFilter) {
      WriteText(kRefusal);  // the cursor stays right behind it
      ReadKey();
      continue;
    }
    ShowFilterSpectrum(static_cast<std::uint16_t>(filter));
    WriteText(kQuestion);
    WriteLineEnd();
    if (ReadKey() == kLeaveKey) {
      ClearScreen();
      return;
    }
  }
}

}  // namespace grating
