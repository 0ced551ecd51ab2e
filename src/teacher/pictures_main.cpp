// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_end/program_end.h"
#include "rules/entry_text.h"
#include "teacher/arguments.h"
#include "teacher/exercise_pictures.h"
#include "teacher/png_file.h"
#include "teacher/print_picture.h"
#include "teacher/refusal.h"

namespace {

// Turns the command line into folders of PNG pictures. The arguments are read in one pass that
// sets the options and gathers the operands, of which the last is the folder and the rest are
// focal lengths. Every operand is checked before the first picture is drawn, and only then does a
// second loop take each focal length again and hand it to WriteExercisePictures. Whatever goes
// wrong on the way ends in a message and a refusal's exit code.
constexpr std::string_view kProgram = "grating-pictures";

// The limits and defaults of --scale are spelled out here in both languages and again in the
// messages of main, while the code goes by kSmallestScale, kLargestScale and kPrintScale. A change
// to those constants has to be carried into these texts by hand.
constexpr std::string_view kHelp = R"(Использование: grating-pictures ФОКУС... ПАПКА [--scale N] [--print | --print-fit]

Записывает картинки упражнения для фокусного расстояния линзы ФОКУС (в метрах) в ПАПКУ:
overview.png - все светофильтры, filter-1.png ... filter-6.png - один светофильтр с линейкой.
ФОКУС принимается так же, как его принимает первый диалог упражнения (от 0.25 до 0.35). Если
названо несколько ФОКУСОВ, картинки каждого пишутся в свою папку внутри ПАПКИ, названную ФОКУСОМ,
как он задан (ПАПКА/0.3/, ПАПКА/0.25/ ...); если хоть один ФОКУС неверен, не пишется ничего.
Каждая картинка 640x480, 16 цветов (палитра драйвера), и каждый её пиксель - ровно тот пиксель,
который показывает упражнение. ПАПКА создаётся, если её нет. Файл появляется только целым:
он пишется во временный файл рядом и потом переименовывается. В каждом файле записаны (в
текстовых полях PNG) название картинки, ФОКУС и версия программы.

  --print     картинки для печати в натуральную величину: фон белый, светлые цвета темнее,
              чтобы их было видно на бумаге, под картинкой подпись (фокусное расстояние,
              светофильтр, порядки 1-3), и размер для печати такой, что сантиметр линейки
              (28 пикселей картинки) на бумаге - ровно сантиметр: картинка 22.9 x 20.3 см,
              ей нужен лист A4 в альбомной ориентации (печатать в фактическом размере, без
              масштабирования; поля сверху и снизу не больше 3.5 мм); каждый пиксель 3 x 3
              точки, если не задан --scale
  --print-fit то же, но по ширине листа A4 в книжной ориентации: 300 точек на дюйм, каждый
              пиксель 3 x 3 точки (1920 точек, 16.3 см в ширину), если не задан --scale;
              линейка тогда мельче настоящей
  --scale N   каждый пиксель увеличить до N x N (N от 1 до 8, по умолчанию 1, с --print и
              --print-fit 3)
  --help      эта справка
  --version   версия программы

ПАПКА не может быть фокусным расстоянием (например 0.35): так чаще всего забывают назвать папку.
Папку с таким именем можно назвать как ./0.35.

Код выхода 0, а при отказе (неверный ФОКУС или аргументы, ПАПКУ не создать или в неё не
записать) 2 и сообщение; недописанных файлов не остаётся.

Usage: grating-pictures FOCAL... DIR [--scale N] [--print | --print-fit]

Writes the exercise's pictures for the lens focal length FOCAL (in metres) into DIR:
overview.png - all filters, filter-1.png ... filter-6.png - one filter with the ruler.
FOCAL is taken exactly as the exercise's first dialogue takes it (0.25 to 0.35). With several
FOCALs the pictures of each go into a folder of their own inside DIR, named by FOCAL as typed
(DIR/0.3/, DIR/0.25/ ...); if any FOCAL is refused, nothing is written.
Each picture is 640x480 with 16 colours (the driver's palette), and each pixel is exactly the
pixel that the exercise shows. DIR is created when missing. A file only appears whole: it is
written to a temporary file beside it and then renamed. Each file names, in its PNG text
fields, the picture, FOCAL and the program's version.

  --print     pictures for paper at true size: a white background, light colours darkened so
              that they show on paper, a caption under the picture (focal length, filter,
              orders 1-3), and a printing size at which a centimetre of the ruler (28 picture
              pixels) is exactly a centimetre on paper: the picture is 22.9 x 20.3 cm and needs
              A4 landscape (print at actual size, not scaled, with top and bottom margins of at
              most 3.5 mm); each pixel 3 x 3 dots unless --scale is given
  --print-fit the same, fitted to the width of A4 portrait: 300 dots per inch, each pixel 3 x 3
              dots (1920 dots, 16.3 cm wide) unless --scale is given; the ruler is then smaller
              than a true one
  --scale N   enlarge each pixel to N x N (N from 1 to 8, default 1, with --print and
              --print-fit 3)
  --help      this help
  --version   the program's version

DIR cannot be a focal length (such as 0.35): that is how a forgotten folder usually looks. A
folder of that name can be given as ./0.35.

Exit code 0, or 2 with a message on a refusal (a FOCAL or arguments refused, DIR cannot be
created or written); no partial file is left behind.
)";

// N of --scale: the digits of a whole number from 1 to 8.
std::optional<int> ScaleOf(std::string_view text) {
  // One character exactly, so "08", "+2" and "10" are refused, and so is the empty value of a bare
  // "--scale=".
  if (text.size() != 1 || !grating::BeginsWithDigit(text)) return std::nullopt;
  const int scale = text[0] - '0';
  // Of the ten digits, this leaves out 0 and 9.
  if (scale < grating::kSmallestScale || scale > grating::kLargestScale) return std::nullopt;
  return scale;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace grating;
  // Stays empty until --scale is given, because the default depends on the medium, and --print may
  // come after it.
  std::optional<int> scale;
  PictureMedium medium = PictureMedium::kScreen;
  // The views point into argv, which lasts as long as main does.
  std::vector<std::string_view> operands;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Acts as soon as it is met, so what stands before it still counts: "--help --scale 9" prints
    // the help, while "--scale 9 --help" is refused.
    if (argument == "--help" || argument == "-h") {
      // fputs needs a terminating zero, which data() has here because the view covers a whole
      // string literal.
      std::fputs(kHelp.data(), stdout);
      return 0;
    }
    if (argument == "--version") {
      // The literals are joined at compile time, so GRATING_VERSION must be defined as a quoted
      // string.
      std::fputs("grating-pictures " GRATING_VERSION "\n", stdout);
      return 0;
    }
    if (argument == "--print" || argument == "--print-fit") {
      const PictureMedium asked =
          argument == "--print" ? PictureMedium::kPaperTrueSize : PictureMedium::kPaperFitted;
      // The two keys exclude each other in either order; the same key given twice does no harm.
      if (medium != PictureMedium::kScreen && medium != asked) {
        return Refuse(kProgram, "--print и --print-fit вместе не задаются (см. --help)");
      }
      medium = asked;
    } else if (argument == "--scale" || argument.starts_with("--scale=")) {
      std::string_view value;
      if (argument == "--scale") {
        if (i + 1 == argc) return Refuse(kProgram, "после --scale нужно число от 1 до 8");
        // Takes the next argument whatever it looks like and steps over it: in "--scale --print"
        // the value is "--print", which ScaleOf refuses.
        value = argv[++i];
      } else {
        value = argument.substr(std::string_view("--scale=").size());
      }
      const std::optional<int> n = ScaleOf(value);
      if (!n) {
        return Refuse(kProgram, "--scale " + std::string(value) + ": нужно число от 1 до 8");
      }
      // Of several --scale keys the last one counts.
      scale = *n;
    } else if (argument.starts_with("--")) {
      // Only two dashes make a key. An argument such as "-x" falls through to the operands, and a
      // folder whose name begins with two dashes has to be given as ./--name.
      return Refuse(kProgram, "неизвестный ключ " + std::string(argument) + " (см. --help)");
    } else {
      operands.push_back(argument);
    }
  }
  // At least one focal length and the folder, which also guarantees that back() below has
  // something to give.
  if (operands.size() < 2) {
    return Refuse(kProgram,
                  "нужны фокусное расстояние линзы (одно или несколько) и папка (см. --help)");
  }
  const std::string_view folder = operands.back();
  operands.pop_back();
  // Goes through all focal lengths before anything is written, so one bad value after several good
  // ones leaves no pictures behind.
  for (const std::string_view focal_length : operands) {
    if (!TakeFocalLength(focal_length)) return RefuseFocalLength(kProgram, focal_length);
  }
  if (folder.empty()) return Refuse(kProgram, "имя папки пусто");
  // A focal length last means the folder was forgotten: its pictures would go to a folder named
  // like a focal length.
  if (const std::optional<FocalLengthValue> value = ConvertFocalLength(folder);
      value && value->accepted) {
    return Refuse(kProgram, "«" + std::string(folder) + "» - это фокусное расстояние, а последней "
                            "нужно назвать папку для картинок (папку с таким именем назовите ./" +
                            std::string(folder) + ")");
  }
  // A given --scale wins for each medium: --print --scale 1 draws at 1, --print alone at
  // kPrintScale.
  const int pixel_scale =
      scale.value_or(medium == PictureMedium::kScreen ? 1 : kPrintScale);

  // Drawing cannot fail with the built-in driver; should it end the program all the same, that
  // is a refusal too.
  SetProgramEndHandler([](int exit_code) {
    std::fprintf(stderr, "%s: картинку нарисовать не удалось (код %d)\n", kProgram.data(),
                 exit_code);
    // Ends the process at once, without running exit handlers or the destructors of main's
    // objects.
    std::_Exit(kRefusedExitCode);
  });
  for (const std::string_view focal_length : operands) {
    // The checking loop ended with the last focal length, so each is taken again just before its
    // own pictures are drawn. The result needs no check, as the same text passed above.
    TakeFocalLength(focal_length);
    // One focal length writes into the folder itself, several each into a folder of its own.
    std::filesystem::path target(folder);
    // The folder is named by the text as typed: 0.3 and 0.30 get a folder each, and the same text
    // given twice writes into one folder twice.
    if (operands.size() > 1) target /= std::string(focal_length);
    if (const std::optional<std::string> failure =
            WriteExercisePictures(target, pixel_scale, medium, focal_length)) {
      // Stops at the first failure; pictures already written for earlier focal lengths stay where
      // they are.
      return Refuse(kProgram, *failure);
    }
  }
  return 0;
}
