#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "teacher/answer_key.h"
#include "teacher/arguments.h"

namespace {

constexpr std::string_view kProgram = "grating-key";

constexpr std::string_view kHelp = R"(Использование: grating-key ФОКУС [--csv]

Ответы к работе для фокусного расстояния линзы ФОКУС, в метрах. ФОКУС принимается так же, как
его принимает первый диалог упражнения: то же преобразование, те же границы 0.25 и 0.35 и то же
хранимое значение; что диалог отверг бы, отвергается и здесь.

Таблица для печати: строка на каждый светофильтр (1-6, с названием), порядок (1-3) и
спектральную линию светофильтра (одну или две). В строке:
  длина волны, нм;
  расстояние максимума от центра, м, 10 знаков после точки (число MaximumPosition упражнения);
  отсчёт по линейке картинки, см, 2 знака (пусто, если этой полосы на картинке нет);
  что напечатает калькулятор упражнения для этого порядка и этого расстояния.
Где максимума нет (синус 1 или больше), эти столбцы пусты.

  --csv    те же строки в CSV с заголовком
           filter,name,order,line_nm,distance_m,ruler_cm,calculated_1e-7m
           (calculated_1e-7m без ведущих пробелов)
  --help   эта справка

Код выхода 0, а при отказе (неверный ФОКУС или аргументы) 2 и сообщение.

Usage: grating-key FOCAL [--csv]

The answer key for the lens focal length FOCAL, in metres. FOCAL is taken exactly as the
exercise's first dialogue takes it: the same conversion, the same bounds 0.25 and 0.35 and the
same stored value; what the dialogue would refuse is refused here too.

A table for printing: one row per filter (1-6, with its name), order (1-3) and spectral line of
the filter (one or two). Each row shows:
  the wavelength, nm;
  the distance of the maximum from the centre, m, to 10 decimals (the exercise's MaximumPosition);
  the reading on the picture's ruler, cm, to 2 decimals (empty where the picture has no band);
  what the exercise's calculator prints for that order and that distance.
Where the maximum does not exist (the sine is 1 or more) those columns are empty.

  --csv    the same rows as CSV with the header
           filter,name,order,line_nm,distance_m,ruler_cm,calculated_1e-7m
           (calculated_1e-7m without leading blanks)
  --help   this help

Exit code 0, or 2 with a message on a refusal (a FOCAL or arguments refused).
)";

}  // namespace

int main(int argc, char** argv) {
  using namespace grating;
  bool csv = false;
  std::vector<std::string_view> operands;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kHelp.data(), stdout);
      return 0;
    }
    if (argument == "--csv") {
      csv = true;
    } else if (argument.starts_with("--")) {
      return Refuse(kProgram, "неизвестный ключ " + std::string(argument) + " (см. --help)");
    } else {
      operands.push_back(argument);
    }
  }
  if (operands.size() != 1) {
    return Refuse(kProgram, "нужен один аргумент, фокусное расстояние линзы (см. --help)");
  }
  if (!TakeFocalLength(operands[0])) return RefuseFocalLength(kProgram, operands[0]);

  const std::vector<KeyRow> rows = AnswerKey();
  const std::string text = csv ? KeyCsv(rows) : KeyTable(rows);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return Refuse(kProgram, "не удаётся вывести ответы");
  }
  return 0;
}
