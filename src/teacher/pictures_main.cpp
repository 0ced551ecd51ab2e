// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/entry_text.h"
#include "platform/program_end.h"
#include "teacher/arguments.h"
#include "teacher/exercise_pictures.h"
#include "teacher/png_file.h"

namespace {

constexpr std::string_view kProgram = "grating-pictures";

constexpr std::string_view kHelp = R"(Использование: grating-pictures ФОКУС ПАПКА [--scale N]

Записывает картинки упражнения для фокусного расстояния линзы ФОКУС (в метрах) в ПАПКУ:
overview.png - все светофильтры, filter-1.png ... filter-6.png - один светофильтр с линейкой.
ФОКУС принимается так же, как его принимает первый диалог упражнения (от 0.25 до 0.35).
Каждая картинка 640x480, 16 цветов (палитра драйвера), и каждый её пиксель - ровно тот пиксель,
который показывает упражнение. ПАПКА создаётся, если её нет. Файл появляется только целым:
он пишется во временный файл рядом и потом переименовывается.

  --scale N   каждый пиксель увеличить до N x N (N от 1 до 8, по умолчанию 1), для печати
  --help      эта справка

Код выхода 0, а при отказе (неверный ФОКУС или аргументы, ПАПКУ не создать или в неё не
записать) 2 и сообщение; недописанных файлов не остаётся.

Usage: grating-pictures FOCAL DIR [--scale N]

Writes the exercise's pictures for the lens focal length FOCAL (in metres) into DIR:
overview.png - all filters, filter-1.png ... filter-6.png - one filter with the ruler.
FOCAL is taken exactly as the exercise's first dialogue takes it (0.25 to 0.35).
Each picture is 640x480 with 16 colours (the driver's palette), and each pixel is exactly the
pixel that the exercise shows. DIR is created when missing. A file only appears whole: it is
written to a temporary file beside it and then renamed.

  --scale N   enlarge each pixel to N x N (N from 1 to 8, default 1), for printing
  --help      this help

Exit code 0, or 2 with a message on a refusal (a FOCAL or arguments refused, DIR cannot be
created or written); no partial file is left behind.
)";

// N of --scale: the digits of a whole number from 1 to 8.
std::optional<int> ScaleOf(std::string_view text) {
  if (text.size() != 1 || !grating::BeginsWithDigit(text)) return std::nullopt;
  const int scale = text[0] - '0';
  if (scale < grating::kSmallestScale || scale > grating::kLargestScale) return std::nullopt;
  return scale;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace grating;
  int scale = kSmallestScale;
  std::vector<std::string_view> operands;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kHelp.data(), stdout);
      return 0;
    }
    if (argument == "--scale" || argument.starts_with("--scale=")) {
      std::string_view value;
      if (argument == "--scale") {
        if (i + 1 == argc) return Refuse(kProgram, "после --scale нужно число от 1 до 8");
        value = argv[++i];
      } else {
        value = argument.substr(std::string_view("--scale=").size());
      }
      const std::optional<int> n = ScaleOf(value);
      if (!n) {
        return Refuse(kProgram, "--scale " + std::string(value) + ": нужно число от 1 до 8");
      }
      scale = *n;
    } else if (argument.starts_with("--")) {
      return Refuse(kProgram, "неизвестный ключ " + std::string(argument) + " (см. --help)");
    } else {
      operands.push_back(argument);
    }
  }
  if (operands.size() != 2) {
    return Refuse(kProgram,
                  "нужны два аргумента: фокусное расстояние линзы и папка (см. --help)");
  }
  if (!TakeFocalLength(operands[0])) return RefuseFocalLength(kProgram, operands[0]);
  if (operands[1].empty()) return Refuse(kProgram, "имя папки пусто");

  // Drawing cannot fail with the built-in driver; should it end the program all the same, that
  // is a refusal too, and nothing has been written yet.
  SetProgramEndHandler([](int exit_code) {
    std::fprintf(stderr, "%s: картинку нарисовать не удалось (код %d)\n", kProgram.data(),
                 exit_code);
    std::_Exit(kRefusedExitCode);
  });
  if (const std::optional<std::string> failure = WriteExercisePictures(operands[1], scale)) {
    return Refuse(kProgram, *failure);
  }
  return 0;
}
