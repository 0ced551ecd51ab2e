// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "optics/apparatus.h"
#include "teacher/answer_key.h"
#include "teacher/arguments.h"
#include "teacher/key_workbook.h"
#include "teacher/mark_command.h"
#include "teacher/refusal.h"
#include "teacher/roster_command.h"
#include "teacher/spreadsheet.h"

namespace {

// Prints the answer key for lens focal lengths given on the command line, as tables or CSV, and
// optionally writes the same rows to a workbook. The arguments choose one of three paths: marking
// goes to MarkCommand, a roster goes to RunRoster, and otherwise the key is built here. The key
// path first checks every focal length, then collects the whole output in memory, writes the
// workbook and prints last, so a refusal before that point leaves standard output empty. The lens
// is shared state: TakeFocalLength sets it, and AnswerKey, which takes no argument, computes for
// the lens set last.
constexpr std::string_view kProgram = "grating-key";

// Russian first, then the same content in English, so a change to one half belongs in the other as
// well. The text also covers --mark, because the refusals in MarkCommand send the user to --help.
// The CSV header, the bounds and the option names are typed out here rather than taken from the
// code, so they have to be kept in step by hand. The text starts right after the opening
// parenthesis, which avoids an empty first line.
constexpr std::string_view kHelp = R"(Использование: grating-key ФОКУС... [--csv] [--xlsx ФАЙЛ]
       grating-key --roster СПИСОК --seed N [--csv] [--xlsx ФАЙЛ] [--forms ФАЙЛ.pdf]

Ответы к работе для каждого фокусного расстояния линзы ФОКУС, в метрах (можно назвать
несколько: по одному на студента или стенд). ФОКУС принимается так же, как его принимает
первый диалог упражнения: те же границы 0.25 и 0.35; что диалог отверг бы, отвергается и
здесь, и тогда не печатается ничего.

На каждый ФОКУС - таблица для печати под заголовком, где стоят ФОКУС, как он задан, решётка
упражнения (штрихов на мм и период) и дата; таблицы отделены переводом страницы. Строка на
каждый светофильтр (1-6, с названием), порядок (1-3) и спектральную линию светофильтра (одну
или две). В строке:
  длина волны, нм;
  расстояние максимума от центра щели, м, 10 знаков после точки, как его считает упражнение;
  то же по линейке картинки, см, 2 знака (пусто, если этой полосы на картинке нет);
  что напечатает калькулятор упражнения для этого порядка и этого расстояния;
  отсчёты: какие отсчёты по линейке можно честно взять для полосы этого порядка, как её
    рисует картинка: от штриха у края полосы со стороны щели (или чуть ближе к щели) до
    штриха у её дальнего края (или чуть дальше), штрихи через 0.25 см, по обе стороны щели
    вместе (левая и правая полосы могут отличаться на столбец), и всегда сами расстояния
    линий полосы и их значения по линейке (тогда край может не лежать на штрихе);
  принять: что калькулятор напечатает для этих двух крайних отсчётов; результат студента
    засчитывается, если лежит между ними.
Где максимума нет (синус 1 или больше), эти столбцы пусты.

  --csv    те же строки всех ФОКУСОВ в одном CSV с заголовком
           focal_m,filter,name,order,line_nm,distance_m,ruler_cm,calculated_1e-7m,
           reading_from_cm,reading_to_cm,result_from_1e-7m,result_to_1e-7m,focal_stored_m
           (focal_m - ФОКУС, как задан; focal_stored_m - значение, которое упражнение
           хранит после преобразования; числа без ведущих пробелов)
  --xlsx ФАЙЛ  те же строки ещё и в таблицу ФАЙЛ (.xlsx): лист на каждый ФОКУС, заголовки
           по-русски, числа - числами (в любой локали электронной таблицы)
  --help   эта справка
  --version  версия программы

С --roster СПИСОК каждый студент списка получает своё фокусное расстояние. СПИСОК - текст
UTF-8, одно имя на строку (пустые строки пропускаются, имя не повторяется, не больше 101 имени).
Значения - разные, с тремя знаками, равномерно от 0.250 до 0.350 (оба края среди них); их
раздаёт --seed N (целое число от 0 до 18446744073709551615): те же имена и то же N дают каждому
студенту то же значение при любом порядке строк. Печатается таблица "студент - фокусное
расстояние" (с --csv - CSV с заголовком name,focal_m), с --xlsx ФАЙЛ она же пишется в таблицу,
с --forms ФАЙЛ.pdf - бланки: по странице A4 на студента с его именем, его фокусным расстоянием,
формулой и таблицей для измерений (светофильтр, порядок, расстояние, длина волны).
Файлы появляются только целыми.

grating-key --mark ПРОТОКОЛ... [--csv ФАЙЛ] [--xlsx ФАЙЛ] [--roster СПИСОК --seed N]

Проверка протоколов студентов, которые упражнение оставляет в
~/.local/share/grating/protocols/ (ПРОТОКОЛ - файл или папка с файлами *.txt). Каждый
результат калькулятора пересчитывается по введённым порядку и расстоянию при хранимом
фокусном расстоянии (не тот - "изменён"); строка с результатом "принят", если расстояние
лежит в отсчётах полосы своего порядка в ответах для этого фокусного расстояния, "порядок
неверен", если только в полосе другого порядка, и "вне диапазонов", если ни в одной. Печатает
таблицу всех расчётов и таблицу класса: на каждый протокол принято строк из строк с
результатом, светофильтров в диапазоне (из 6), отказов, изменённых строк.
  --csv ФАЙЛ  таблица класса ещё и в ФАЙЛ, CSV с заголовком
              protocol,file,student,login,focal_m,focal_stored_m,focal_follows,
              rows_accepted,rows_given,filters_within_range,refusals,changed,ended
              (с --roster ещё roster_focal_m,roster_own)
  --xlsx ФАЙЛ  обе таблицы ещё и в таблицу ФАЙЛ (.xlsx): лист "Класс" - таблица класса, лист
              "Расчёты" - все расчёты; заголовки по-русски, числа - числами, те же, что в CSV
              (введённые порядок, расстояние и фокусное расстояние - текстом, как введены)
  --roster СПИСОК --seed N  проверить, что каждый студент работал со своим фокусным
              расстоянием: тот же СПИСОК и то же N, что дали его --roster. Студент протокола
              найден в списке, если его имя без пробелов и табуляций по краям в точности
              (буква в букву, с регистром, "ё" и пробелами внутри) имя строки списка. Два
              столбца таблицы класса: "По списку, м" - значение, данное студенту, и "Свой
              фокус": "да" - хранимое в протоколе значение то же, что упражнение хранит для
              значения списка (те же 6 байт), "нет" - другое (или его нет), "не из списка" -
              студента нет в списке


Код выхода 0, а при отказе (неверный ФОКУС, СПИСОК или аргументы, файл не записать) 2 и
сообщение, и тогда не печатается ничего.

Usage: grating-key FOCAL... [--csv] [--xlsx FILE]
       grating-key --roster NAMES --seed N [--csv] [--xlsx FILE] [--forms FILE.pdf]

The answer key for each lens focal length FOCAL, in metres (several may be named: one per
student or bench). FOCAL is taken exactly as the exercise's first dialogue takes it: the same
bounds 0.25 and 0.35; what the dialogue would refuse is refused here too, and then nothing is
printed.

For each FOCAL a table for printing under a heading that gives FOCAL as typed, the exercise's
grating (lines per mm and period) and the date; the tables are separated by a form feed. One
row per filter (1-6, with its name), order (1-3) and spectral line of the filter (one or two).
Each row shows:
  the wavelength, nm;
  the distance of the maximum from the centre of the slit, m, to 10 decimals, as the exercise
    computes it;
  the same on the picture's ruler, cm, to 2 decimals (empty where the picture has no band);
  what the exercise's calculator prints for that order and that distance;
  the readings: which ruler readings a student may honestly take of that order's band as the
    picture draws it: from the mark at (or just nearer the slit than) the band's edge next to
    the slit to the mark at (or just beyond) its far edge, marks 0.25 cm apart, both sides of
    the slit together (the left and right bands can differ by a column), and always the
    distances of the band's own lines and their ruler values (an end then need not lie on a
    mark);
  accept: what the calculator prints for those two end readings; a student's result is
    accepted when it lies between them.
Where the maximum does not exist (the sine is 1 or more) those columns are empty.

  --csv    the rows of every FOCAL as one CSV with the header
           focal_m,filter,name,order,line_nm,distance_m,ruler_cm,calculated_1e-7m,
           reading_from_cm,reading_to_cm,result_from_1e-7m,result_to_1e-7m,focal_stored_m
           (focal_m is FOCAL as typed; focal_stored_m the value the exercise holds after
           converting it; numbers without leading blanks)
  --xlsx FILE  the same rows also as the workbook FILE (.xlsx): a sheet for each FOCAL,
           Russian headings, numbers as numbers (in a spreadsheet of any locale)
  --help   this help
  --version  the program's version

With --roster NAMES each student of the list gets a focal length of their own. NAMES is UTF-8
text, one name a line (empty lines are skipped, no name twice, at most 101 names). The values are
distinct, with three decimals, spread evenly from 0.250 to 0.350 (both ends among them), dealt
out by --seed N (a whole number from 0 to 18446744073709551615): the same names and the same N
give each student the same value whatever the order of the lines. The table "student - focal
length" is printed (with --csv as CSV with the header name,focal_m), with --xlsx FILE it is also
written as a workbook, with --forms FILE.pdf as forms: an A4 page a student with their name,
their focal length, the formula and a table for the measurements (filter, order, distance,
wavelength). Files only appear whole.

grating-key --mark PROTOCOL... [--csv FILE] [--xlsx FILE] [--roster NAMES --seed N]

Marks the students' protocols that the exercise leaves in ~/.local/share/grating/protocols/
(PROTOCOL is a file, or a folder of *.txt files). Each calculator result is computed again from
the order and the distance typed with the stored focal length (one that differs is "изменён",
changed); a row with a result is "принят" (accepted) when its distance lies in the readings of a
band of its own order in the key for that focal length, "порядок неверен" (wrong order) when
only in a band of another order, and "вне диапазонов" (outside the ranges) when in none. Prints
the table of every pass and the class's table: for each protocol the rows accepted of the rows
with a result, the filters within range (of 6), the refusals and the changed rows.
  --csv FILE  the class's table also into FILE, as CSV with the header
              protocol,file,student,login,focal_m,focal_stored_m,focal_follows,
              rows_accepted,rows_given,filters_within_range,refusals,changed,ended
              (with --roster also roster_focal_m,roster_own)
  --xlsx FILE  both tables also as the workbook FILE (.xlsx): the sheet "Класс" the class's
              table, the sheet "Расчёты" every pass; Russian headings, numbers as numbers, the
              CSV's own (the order, distance and focal length typed stay texts, as typed)
  --roster NAMES --seed N  checks that each student worked with their own focal length: the
              same NAMES and N as gave it with --roster. A protocol's student is found in the
              roster when their name without the blanks and tabs around it is exactly (letter
              for letter, case, "ё" and inner blanks included) the name of a line of the roster.
              Two columns of the class's table: "По списку, м", the value the student was
              given, and "Свой фокус": "да" (yes) when the protocol's stored value is the one
              the exercise stores for the roster's value (the same 6 bytes), "нет" (no) when it
              is another (or none), "не из списка" (not on the roster) for a student not in it

Exit code 0, or 2 with a message on a refusal (a FOCAL, NAMES or arguments refused, a file that
cannot be written), and then nothing is printed.
)";

// Today's date in the local time zone, as YYYY-MM-DD.
std::string Today() {
  // Gives an empty string when the time can't be converted or formatted; the key is then still
  // printed, with an empty date handed to KeyTable.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // A date such as 2024-05-31 takes 10 characters and the terminating zero, 11 bytes of the 16.
  // strftime returns 0 when its result doesn't fit and leaves the buffer unspecified, so the
  // buffer is used only after a nonzero return.
  char text[16] = "";
  if (localtime_r(&now, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d", &local) == 0) {
    return "";
  }
  return text;
}

}  // namespace

// Returns 0 on success and otherwise the exit code that Refuse or the called command gives. The
// steps run from the cheapest to the least reversible: sort the arguments, check them, compute,
// write the file, print.
int main(int argc, char** argv) {
  using namespace grating;
  // Looks ahead for --mark before anything is parsed, because marking reads the same words
  // differently: there --csv takes a file name, here it is a bare flag. With "--csv out.csv --mark
  // p.txt" the loop further down would take out.csv for a focal length.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Help asked for before --mark wins: the scan stops and the loop below prints the help.
    if (argument == "--help" || argument == "-h") break;
    // The arguments go over whole, --mark included, and MarkCommand skips that word itself.
    if (argument == "--mark") return MarkCommand(argc, argv);
  }
  bool csv = false;
  // Optional rather than an empty string, so that an option left out can be told from one that was
  // given; the checks after the loop rest on this.
  std::optional<std::string> xlsx_file;
  std::optional<std::string> roster_file;
  std::optional<std::string> seed;
  std::optional<std::string> forms_file;
  // Views into argv, which lasts as long as the program, so the text stays exactly as typed for
  // headings, CSV fields and sheet names.
  std::vector<std::string_view> operands;
  // Arguments are handled from left to right and the first one that ends the run decides. "--help
  // --bogus" prints the help, while "--bogus --help" is refused before the help is reached.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      // fputs needs a terminating zero, which a string_view doesn't promise in general; here
      // data() points at a string literal, which has one.
      std::fputs(kHelp.data(), stdout);
      return 0;
    }
    if (argument == "--version") {
      // The pieces are joined by the compiler, so GRATING_VERSION has to be a macro that expands
      // to a string literal.
      std::fputs("grating-key " GRATING_VERSION "\n", stdout);
      return 0;
    }
    // The options with a value: "--xlsx FILE" or "--xlsx=FILE", the value never an option.
    if (const std::optional<int> taken =
            TakeValueOption(kProgram,
                            {{"--xlsx", &xlsx_file},
                             {"--roster", &roster_file},
                             {"--seed", &seed},
                             {"--forms", &forms_file}},
                            argc, argv, i)) {
      // An empty result means that the argument is none of these options, and the chain goes on. A
      // value of 0 means that the option was taken; any other value is the exit code of a refusal
      // and ends the run.
      if (*taken != 0) return *taken;
    } else if (argument == "--csv") {
      csv = true;
    } else if (argument.starts_with("--")) {
      // Two dashes make an option. An argument with a single dash, such as -0.3 or -x, falls
      // through to the operands and is judged by TakeFocalLength like any other text.
      return Refuse(kProgram, "неизвестный ключ " + std::string(argument) + " (см. --help)");
    } else {
      operands.push_back(argument);
    }
  }
  // The roster path comes before the check for missing operands, since here the focal lengths come
  // from the list and having no operands is the normal case.
  if (roster_file) {
    if (!operands.empty()) {
      return Refuse(kProgram, "с --roster фокусные расстояния даёт список, а не командная строка "
                              "(см. --help)");
    }
    // The seed is passed on as an optional, so a roster without --seed gets past this function and
    // is left to RunRoster to deal with.
    return RunRoster(kProgram, {*roster_file, seed, csv, xlsx_file, forms_file});
  }
  // Reached only without --roster. Both options would otherwise be ignored silently; when both are
  // given, the message names --seed.
  if (seed || forms_file) {
    return Refuse(kProgram, std::string(seed ? "--seed" : "--forms") + " - только вместе с --roster");
  }
  if (operands.empty()) {
    return Refuse(kProgram, "нужно фокусное расстояние линзы, одно или несколько (см. --help)");
  }
  // Every focal length is checked before anything is printed, so that a key is never half done.
  for (const std::string_view focal_length : operands) {
    // Besides checking, this call sets the lens, so after the loop the lens is that of the last
    // operand.
    if (!TakeFocalLength(focal_length)) return RefuseFocalLength(kProgram, focal_length);
  }

  // Read once, so that all tables carry the same date even if midnight passes while they are
  // built.
  const std::string date = Today();
  // The CSV header is put in once, before the loop, so the rows of several focal lengths form one
  // table under it. In table mode the text starts empty.
  std::string text = csv ? std::string(kKeyCsvHeader) + "\n" : std::string();
  Workbook workbook;
  for (std::size_t k = 0; k < operands.size(); ++k) {
    // Sets the lens again for this operand; the result is ignored because the same text passed the
    // check above. With operands 0.25 and 0.30 the checking loop ends with 0.30 set, so without
    // this call the table headed 0.25 would hold the rows for 0.30.
    TakeFocalLength(operands[k]);
    const std::vector<KeyRow> rows = AnswerKey();
    // The sheet is made in the same pass as the rows because KeySheet builds it from KeyCsvRows,
    // which belongs to the lens currently set. Sheets follow the order of the operands.
    if (xlsx_file) workbook.push_back(KeySheet(operands[k], rows));
    if (csv) {
      text += KeyCsvRows(operands[k], rows);
    } else {
      // The form feed goes between tables, not after each one: three focal lengths give two of
      // them, and a printer gets no blank page at either end.
      if (k > 0) text += "\f\n";
      text += KeyTable({operands[k], date}, rows);
    }
  }
  if (xlsx_file) {
    // The workbook is written before anything is printed, so when the file fails the user gets the
    // message alone and no key.
    if (const std::optional<std::string> failure = WriteXlsx(*xlsx_file, workbook)) {
      return Refuse(kProgram, *failure);
    }
  }
  // Cleared so that the reason reported below can't be left over from an earlier call.
  errno = 0;
  // fwrite may leave the text in the stream's buffer, so an error such as a full disk can first
  // show at the flush; without it the program could return 0 for lost output. When fwrite already
  // falls short, the flush is skipped and can't replace its errno.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return Refuse(kProgram, "не удаётся вывести ответы: " + RussianReason(errno));
  }
  return 0;
}
