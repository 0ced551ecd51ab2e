// SPDX-License-Identifier: MIT
// The student's protocol that each session of the built exercise leaves in the data folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/expected_texts.h"
#include "support/programs.h"
#include "support/pty_session.h"

namespace grating::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrompt = expected::kFocalLengthPrompt.data();
constexpr const char* kTitle = "Протокол работы: длина волны света по дифракционной решётке";

// A data folder of the test's own, removed at its end.
class DataFolder {
 public:
  DataFolder() {
    char pattern[] = "/tmp/grating-protocols-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~DataFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  const std::string& path() const { return path_; }
  fs::path protocols() const { return fs::path(path_) / "grating" / "protocols"; }

  // The protocol files, by name.
  std::vector<fs::path> Files() const {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(protocols(), error)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }

 private:
  std::string path_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The one protocol in the folder, checked for what every protocol has: its mode, the title, the
// version, the start, the student and the end line with the exit code and how it ended; the
// lines between (the focal length to the last pass) are returned.
std::vector<std::string> TheProtocol(const DataFolder& folder, const std::string& student,
                                     int exit_code, const std::string& how_it_ended) {
  const std::vector<fs::path> files = folder.Files();
  EXPECT_EQ(files.size(), 1U);
  if (files.size() != 1) return {};
  struct stat status{};
  EXPECT_EQ(stat(files[0].c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600U);
  // Named by the date and the time of the start.
  const std::string name = files[0].filename().string();
  EXPECT_EQ(name.size(), std::string("2027-01-05_10-15-02.txt").size()) << name;
  const std::vector<std::string> lines = Lines(ReadFile(files[0]));
  EXPECT_GE(lines.size(), 6U);
  if (lines.size() < 6) return {};
  EXPECT_EQ(lines[0], kTitle);
  EXPECT_EQ(lines[1], "Версия: 1");
  EXPECT_EQ(lines[2].substr(0, std::string("Начало: ").size()), "Начало: ");
  EXPECT_EQ(lines[2].substr(std::string("Начало: ").size(), 10), name.substr(0, 10));
  EXPECT_EQ(lines[3], "Студент: \"" + student + "\"");
  EXPECT_EQ(lines[4].substr(0, std::string("Учётная запись: ").size()), "Учётная запись: ");
  const std::string end_tail =
      ", код выхода " + std::to_string(exit_code) + ", " + how_it_ended;
  EXPECT_TRUE(lines.back().starts_with("Конец: ") && lines.back().ends_with(end_tail))
      << lines.back();
  return {lines.begin() + 5, lines.end() - 1};
}

const std::vector<std::string> kFullSessionLines = {
    "Фокусное расстояние, введено: \"0.3\"",
    "Фокусное расстояние, хранится: 0.300000000000 м (7F 9A 99 99 99 19)",
    "Светофильтр: 5",
    "Светофильтр: 3",
    "Расчёт 1: порядок \"1\", расстояние \"0.0349\", длина волны \"5.778\"",
    "Расчёт 2: порядок \"0\", расстояние \"0.03\", отказ",
    "Расчёт 3: порядок \"1\", расстояние \"0.0301\", длина волны \"4.992\"",
};

// The keys of that session: 0.3, the overview, filters 5 and 3, three passes of which the second
// is refused (order 0), then q; in a pipe, line feeds are Enter.
constexpr const char* kFullSessionKeys = "0.3\n\n5\n\nx3\n\nq1\n0.0349\nx0\n0.03\n1\n0.0301\nq";

PtyOptions PipedSession(const DataFolder& folder, const std::string& keys,
                        const std::string& display, const std::string& after = "") {
  PtyOptions options;
  options.command = WithSettingsReport("printf '%s' " + ShellQuote(keys) + " | " +
                                       ShellQuote(kGratingProgram) + " --student 'Петров Пётр'" +
                                       after);
  options.working_directory = kBuildFolder;
  options.environment = {{"XDG_DATA_HOME", folder.path()}, {"DISPLAY", display}};
  return options;
}

// A whole session with its keys in a pipe and its pictures in a window: every pass is in the
// protocol, which says the work was finished; the end of the input in the calculator keeps the
// passes before it.
TEST(ProtocolTest, APipedSessionLeavesOneProtocolWithEveryPass) {
  std::optional<XvfbServer> display = XvfbServer::Start();
  ASSERT_TRUE(display) << "Xvfb does not start";
  struct Case {
    std::string keys;
    int exit_code;
    std::string how_it_ended;
    std::size_t lines;
  };
  const std::string keys = kFullSessionKeys;
  const Case kCases[] = {
      {keys, 0, "работа завершена", kFullSessionLines.size()},
      // The input ends in the fourth pass, after its order.
      {keys.substr(0, keys.size() - 1) + "x2\n", 255, "ввод закончился",
       kFullSessionLines.size()},
      // It ends after the second pass's refusal.
      {keys.substr(0, keys.find("1\n0.0301")), 255, "ввод закончился",
       kFullSessionLines.size() - 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.how_it_ended + " " + std::to_string(c.lines));
    DataFolder folder;
    ASSERT_FALSE(folder.path().empty());
    PtySession session(PipedSession(folder, c.keys, display->display()));
    ASSERT_TRUE(session.WaitForExit()) << session.screen().Text();
    const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
    ASSERT_TRUE(report) << session.output();
    EXPECT_EQ(report->exit_code, c.exit_code) << session.screen().Text();
    const std::vector<std::string> lines = TheProtocol(folder, "Петров Пётр", c.exit_code, c.how_it_ended);
    EXPECT_EQ(lines, std::vector<std::string>(kFullSessionLines.begin(),
                                              kFullSessionLines.begin() + static_cast<long>(c.lines)));
  }
}

// A session typed at a terminal that shows the pictures itself: the protocol is the same, and
// Ctrl-C in the calculator leaves it with the passes so far, ended by the break key.
TEST(ProtocolTest, ATerminalSessionLeavesItsProtocolAlsoAfterCtrlC) {
  for (const bool broken_off : {false, true}) {
    SCOPED_TRACE(broken_off ? "Ctrl-C" : "to the end");
    DataFolder folder;
    ASSERT_FALSE(folder.path().empty());
    PtyOptions options;
    options.command = {kGratingProgram, "--student=Сидорова Анна"};
    options.working_directory = kBuildFolder;
    options.environment = {{"XDG_DATA_HOME", folder.path()}};
    UseSixelTerminal(options);
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt)) << session.screen().Text();
    session.Type("0.3\r");
    ASSERT_TRUE(session.WaitForOutput("\x1bP9;1;0q")) << "no sixel picture";
    session.Type("\r");
    for (const char* filter : {"5", "3"}) {
      ASSERT_TRUE(session.WaitForText(expected::kFilterMenu)) << session.screen().Text();
      // Enter typed ahead ends the picture once it is shown.
      session.Type(std::string(filter) + "\r\r");
      ASSERT_TRUE(session.WaitForText(expected::kPictureQuestion)) << session.screen().Text();
      session.Type(filter == std::string("5") ? "x" : "q");
    }
    const struct {
      const char* order;
      const char* distance;
      const char* shown;
      const char* key;
    } kPasses[] = {{"1", "0.0349", "Длина волны = 5.778E-7", "x"},
                   {"0", "0.03", expected::kCalculatorRefusal.data(), nullptr},
                   {"1", "0.0301", "Длина волны = 4.992E-7", "q"}};
    for (const auto& pass : kPasses) {
      ASSERT_TRUE(session.WaitForText(expected::kOrderPrompt)) << session.screen().Text();
      session.Type(std::string(pass.order) + "\r");
      ASSERT_TRUE(session.WaitForText(expected::kDistancePrompt));
      session.Type(std::string(pass.distance) + "\r");
      ASSERT_TRUE(session.WaitForText(pass.shown)) << session.screen().Text();
      if (pass.key == nullptr) continue;
      if (broken_off && pass.key == std::string("q")) {
        // Before the last key, in the middle of nothing.
        ASSERT_TRUE(session.WaitForText(expected::kExitQuestion));
        session.Type("\x03");
      } else {
        ASSERT_TRUE(session.WaitForText(expected::kExitQuestion));
        session.Type(pass.key);
      }
    }
    const std::optional<int> exit_code = session.WaitForExit();
    ASSERT_TRUE(exit_code) << session.screen().Text();
    EXPECT_EQ(*exit_code, broken_off ? 255 : 0);
    EXPECT_EQ(TheProtocol(folder, "Сидорова Анна", broken_off ? 255 : 0,
                          broken_off ? "прервана клавишей Ctrl-C" : "работа завершена"),
              kFullSessionLines);
  }
}

// Sessions that start together each leave a file of their own; a name that is taken (here every
// name of the next minute, made beforehand) is never written over: the protocol takes the name
// with -2.
TEST(ProtocolTest, SessionsInTheSameSecondLeaveAFileEach) {
  DataFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::vector<std::string> command = {"env", "XDG_DATA_HOME=" + folder.path(), kGratingProgram};
  {
    // Two at once, then a third and a fourth: at least two of them start in the same second
    // whenever the machine is quick, and the count holds however slow it is.
    std::vector<ProcessResult> results(4);
    std::vector<std::thread> runs;
    for (ProcessResult& result : results) {
      runs.emplace_back([&result, &command] {
        result = RunWithoutTerminal(command, std::string("0.5\nx"), kBuildFolder);
      });
    }
    for (std::thread& run : runs) run.join();
    for (const ProcessResult& result : results) EXPECT_EQ(result.exit_code, 255) << result.output;
  }
  EXPECT_EQ(folder.Files().size(), 4U);

  DataFolder taken;
  ASSERT_FALSE(taken.path().empty());
  fs::create_directories(taken.protocols());
  const std::time_t now = std::time(nullptr);
  for (int second = 0; second < 60; ++second) {
    const std::time_t when = now + second;
    std::tm local{};
    localtime_r(&when, &local);
    char name[32];
    std::strftime(name, sizeof name, "%Y-%m-%d_%H-%M-%S.txt", &local);
    std::ofstream(taken.protocols() / name) << "taken\n";
  }
  const ProcessResult result = RunWithoutTerminal(
      {"env", "XDG_DATA_HOME=" + taken.path(), kGratingProgram}, std::string("0.5\nx"), kBuildFolder);
  EXPECT_EQ(result.exit_code, 255);
  std::vector<fs::path> suffixed;
  for (const fs::path& file : taken.Files()) {
    const std::string text = ReadFile(file);
    if (file.stem().string().ends_with("-2")) {
      suffixed.push_back(file);
      EXPECT_TRUE(text.starts_with(kTitle)) << text;
    } else {
      EXPECT_EQ(text, "taken\n") << file;
    }
  }
  EXPECT_EQ(suffixed.size(), 1U);
  EXPECT_EQ(taken.Files().size(), 61U);
}

// Where the protocol cannot be written (its folder's place is taken by a file), the session's
// output and exit code are those of a session that wrote it, with one line on standard error
// after them.
TEST(ProtocolTest, AnUnwritableFolderAddsOneLineOnStandardErrorAndNothingElse) {
  DataFolder writable;
  DataFolder blocked;
  ASSERT_FALSE(writable.path().empty());
  ASSERT_FALSE(blocked.path().empty());
  std::ofstream(fs::path(blocked.path()) / "grating") << "not a folder\n";
  for (const char* keys : {"0.5\nx", "0.5\nx0.3"}) {
    SCOPED_TRACE(keys);
    const ProcessResult written = RunWithoutTerminal(
        {"env", "XDG_DATA_HOME=" + writable.path(), kGratingProgram}, std::string(keys), kBuildFolder);
    const ProcessResult refused = RunWithoutTerminal(
        {"env", "XDG_DATA_HOME=" + blocked.path(), kGratingProgram}, std::string(keys), kBuildFolder);
    ASSERT_TRUE(written.exit_code);
    EXPECT_EQ(refused.exit_code, written.exit_code);
    ASSERT_TRUE(refused.output.starts_with(written.output)) << refused.output;
    const std::string added = refused.output.substr(written.output.size());
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
    EXPECT_TRUE(added.ends_with("\n"));
    EXPECT_TRUE(added.starts_with("grating: протокол работы не сохранён в " + blocked.path() +
                                  "/grating/protocols: "))
        << added;
  }
  EXPECT_EQ(writable.Files().size(), 2U);
}

// A whole session in a terminal whose protocol folder cannot be made: it ends with 0 as ever, the
// terminal as it was found, and standard error holds the one line.
TEST(ProtocolTest, AnUnwritableFolderLeavesAWholeSessionsExitCode) {
  std::optional<XvfbServer> display = XvfbServer::Start();
  ASSERT_TRUE(display) << "Xvfb does not start";
  DataFolder blocked;
  ASSERT_FALSE(blocked.path().empty());
  std::ofstream(fs::path(blocked.path()) / "grating") << "not a folder\n";
  const std::string error_file = blocked.path() + "/stderr.txt";
  PtySession session(PipedSession(blocked, kFullSessionKeys, display->display(),
                                  " 2>" + ShellQuote(error_file)));
  ASSERT_TRUE(session.WaitForExit()) << session.screen().Text();
  const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
  ASSERT_TRUE(report) << session.output();
  EXPECT_EQ(report->exit_code, 0);
  EXPECT_EQ(report->after, report->before);
  const std::string error = ReadFile(error_file);
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_TRUE(error.starts_with("grating: протокол работы не сохранён")) << error;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The cells of a row of an aligned table: the texts between runs of two or more blanks.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t k = 0;
  while (k < line.size()) {
    const std::size_t gap = line.find("  ", k);
    cells.push_back(line.substr(k, gap - k));
    if (gap == std::string::npos) break;
    k = line.find_first_not_of(' ', gap);
  }
  return cells;
}

// The ruler value of a filter's first line in order 1 at a focal length, as the key gives it,
// typed in metres: "3.49" cm is "0.0349".
std::string RulerMetres(const std::string& focal_length, int filter) {
  const ProcessResult key =
      RunWithoutTerminal({kKeyProgram, focal_length, "--csv"}, std::nullopt, kBuildFolder);
  EXPECT_EQ(key.exit_code, 0) << key.output;
  for (const std::string& line : Lines(key.output)) {
    const std::vector<std::string> fields = Split(line, ',');
    if (fields.size() < 7 || fields[1] != std::to_string(filter) || fields[3] != "1") continue;
    const std::string& cm = fields[6];
    const std::size_t point = cm.find('.');
    const int hundredths = std::stoi(cm.substr(0, point)) * 100 + std::stoi(cm.substr(point + 1));
    char metres[16];
    std::snprintf(metres, sizeof metres, "%d.%04d", hundredths / 10000, hundredths % 10000);
    return metres;
  }
  ADD_FAILURE() << "no ruler value for filter " << filter << " at " << focal_length;
  return "";
}

// Students' sessions at three focal lengths, each with a right reading of the yellow line, the
// same distance given as order 2, a distance far off every band, a refusal, and at 0.35 a right
// reading of a second filter; then one result edited by hand in the protocol of 0.3. The marking
// of the folder gives each pass its verdict and each student the counts.
TEST(MarkProtocolsTest, ProtocolsOfRealSessionsAreMarkedRowByRow) {
  std::optional<XvfbServer> display = XvfbServer::Start();
  ASSERT_TRUE(display) << "Xvfb does not start";
  DataFolder folder;
  ASSERT_FALSE(folder.path().empty());
  struct Pass {
    std::string order;
    std::string distance;
    bool refused;
    std::string verdict;
    std::string filter;
  };
  struct Student {
    std::string name;
    std::string focal_length;
    std::vector<Pass> passes;
    std::string counts;  // rows_accepted .. changed in the CSV
  };
  std::vector<Student> students;
  for (const auto& [name, focal_length] :
       {std::pair{"Антонов Антон", "0.25"}, std::pair{"Борисова Вера", "0.3"},
        std::pair{"Васильев Глеб", "0.35"}}) {
    const std::string yellow = RulerMetres(focal_length, 5);
    Student student{name, focal_length, {}, ""};
    student.passes = {{"1", yellow, false, "принят", "5 желтый"},
                      {"2", yellow, false, "порядок неверен", ""},
                      {"0", "0.03", true, "отказ", ""}};
    if (student.focal_length == "0.35") {
      student.passes.push_back({"1", RulerMetres(focal_length, 3), false, "принят", "3 сине-зеленый"});
    }
    student.passes.push_back({"1", "0.001", false, "вне диапазонов", ""});
    students.push_back(student);
  }
  students[0].counts = "1,3,1,1,0";
  students[1].counts = "0,3,0,1,1";  // the right reading's result edited
  students[1].passes[0].verdict = "изменён";
  students[1].passes[0].filter = "";
  students[2].counts = "2,4,2,1,0";

  for (const Student& student : students) {
    SCOPED_TRACE(student.name);
    // The yellow filter, then the blue-green one.
    std::string keys = student.focal_length + "\n\n5\n\nx3\n\nq";
    for (std::size_t k = 0; k < student.passes.size(); ++k) {
      const Pass& pass = student.passes[k];
      keys += pass.order + "\n" + pass.distance + "\n";
      if (!pass.refused) keys += k + 1 == student.passes.size() ? "q" : "x";
    }
    PtyOptions options;
    options.command = WithSettingsReport("printf '%s' " + ShellQuote(keys) + " | " +
                                         ShellQuote(kGratingProgram) + " --student " +
                                         ShellQuote(student.name));
    options.working_directory = kBuildFolder;
    options.environment = {{"XDG_DATA_HOME", folder.path()}, {"DISPLAY", display->display()}};
    PtySession session(options);
    ASSERT_TRUE(session.WaitForExit()) << session.screen().Text();
    const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
    ASSERT_TRUE(report) << session.output();
    ASSERT_EQ(report->exit_code, 0) << session.screen().Text();
  }
  const std::vector<fs::path> files = folder.Files();
  ASSERT_EQ(files.size(), 3U);
  // Borisova's first result, 0.3's yellow line, made a little larger.
  bool edited = false;
  for (const fs::path& file : files) {
    std::string text = ReadFile(file);
    if (text.find("\"Борисова Вера\"") == std::string::npos) continue;
    const std::string first = "Расчёт 1: порядок \"1\", расстояние \"0.0349\", длина волны \"5.778\"";
    const std::size_t at = text.find(first);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at + first.size() - 2, 1, "9");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    edited = true;
  }
  ASSERT_TRUE(edited);

  const std::string csv = folder.path() + "/class.csv";
  const ProcessResult marking = RunWithoutTerminal(
      {kKeyProgram, "--mark", folder.protocols().string(), "--csv", csv}, std::nullopt, kBuildFolder);
  ASSERT_EQ(marking.exit_code, 0) << marking.output;
  const std::vector<std::string> csv_lines = Lines(ReadFile(csv));
  ASSERT_EQ(csv_lines.size(), 4U) << ReadFile(csv);
  EXPECT_EQ(csv_lines[0],
            "protocol,file,student,login,focal_m,focal_stored_m,focal_follows,rows_accepted,"
            "rows_given,filters_within_range,refusals,changed,ended");
  for (const Student& student : students) {
    SCOPED_TRACE(student.name);
    int rows_seen = 0;
    for (const std::string& line : csv_lines) {
      const std::vector<std::string> fields = Split(line, ',');
      if (fields.size() != 13 || fields[2] != student.name) continue;
      ++rows_seen;
      EXPECT_EQ(fields[4], student.focal_length);
      EXPECT_EQ(fields[6], "да");
      EXPECT_EQ(fields[7] + "," + fields[8] + "," + fields[9] + "," + fields[10] + "," + fields[11],
                student.counts);
      EXPECT_EQ(fields[12], "работа завершена");
    }
    EXPECT_EQ(rows_seen, 1);
    // The passes' table on the terminal: the student's passes in order, each with its verdict
    // and, where accepted, its filter.
    std::vector<std::pair<std::string, std::string>> verdicts;
    for (const std::string& line : Lines(marking.output)) {
      const std::vector<std::string> cells = Cells(line);
      if (cells.size() < 8 || cells[1] != student.name) continue;
      EXPECT_EQ(cells[2], std::to_string(verdicts.size() + 1)) << line;
      verdicts.push_back({cells[7], cells[7] == "принят" && cells.size() > 8 ? cells[8] : ""});
    }
    ASSERT_EQ(verdicts.size(), student.passes.size()) << marking.output;
    for (std::size_t k = 0; k < verdicts.size(); ++k) {
      SCOPED_TRACE(k + 1);
      EXPECT_EQ(verdicts[k].first, student.passes[k].verdict) << marking.output;
      EXPECT_EQ(verdicts[k].second, student.passes[k].filter) << marking.output;
    }
  }
}

// Sessions of a class given its focal lengths by a roster: one student at their own value, one at
// the value of another student of the roster, one not on the roster. Marked with the same roster
// and seed, the class's table gives each the roster's value for them and the verdict, in the CSV
// and on the terminal alike; the roster's names may stand between blanks.
TEST(MarkProtocolsTest, EachStudentsFocalLengthIsCheckedAgainstTheRoster) {
  std::optional<XvfbServer> display = XvfbServer::Start();
  if (!display) GTEST_SKIP() << "Xvfb is not available";
  DataFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string roster = folder.path() + "/names.txt";
  std::ofstream(roster) << "  Антонов Антон\nБорисова Вера\t\n\nВасильев Глеб\n";
  const ProcessResult assignment = RunWithoutTerminal(
      {kKeyProgram, "--roster", roster, "--seed", "30", "--csv"}, std::nullopt, kBuildFolder);
  ASSERT_EQ(assignment.exit_code, 0) << assignment.output;
  std::map<std::string, std::string> given;  // by name
  for (const std::string& line : Lines(assignment.output)) {
    const std::vector<std::string> fields = Split(line, ',');
    if (fields.size() == 2 && fields[0] != "name") given[fields[0]] = fields[1];
  }
  ASSERT_EQ(given.size(), 3U) << assignment.output;
  ASSERT_NE(given["Борисова Вера"], given["Васильев Глеб"]);

  struct Student {
    std::string name;
    std::string focal_length;  // as typed
    std::string roster_value;  // the class table's
    std::string verdict;
  };
  const Student students[] = {
      {"Антонов Антон", given["Антонов Антон"], given["Антонов Антон"], "да"},
      {"Борисова Вера", given["Васильев Глеб"], given["Борисова Вера"], "нет"},
      {"Дмитриев Иван", "0.3", "", "не из списка"},
  };
  for (const Student& student : students) {
    SCOPED_TRACE(student.name);
    const std::string keys = student.focal_length + "\n\n5\n\nq1\n" +
                             RulerMetres(student.focal_length, 5) + "\nq";
    PtyOptions options;
    options.command = WithSettingsReport("printf '%s' " + ShellQuote(keys) + " | " +
                                         ShellQuote(kGratingProgram) + " --student " +
                                         ShellQuote(student.name));
    options.working_directory = kBuildFolder;
    options.environment = {{"XDG_DATA_HOME", folder.path()}, {"DISPLAY", display->display()}};
    PtySession session(options);
    ASSERT_TRUE(session.WaitForExit()) << session.screen().Text();
    const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
    ASSERT_TRUE(report) << session.output();
    ASSERT_EQ(report->exit_code, 0) << session.screen().Text();
  }
  ASSERT_EQ(folder.Files().size(), 3U);

  const std::string csv = folder.path() + "/class.csv";
  const ProcessResult marking = RunWithoutTerminal(
      {kKeyProgram, "--mark", folder.protocols().string(), "--roster", roster, "--seed", "30",
       "--csv", csv},
      std::nullopt, kBuildFolder);
  ASSERT_EQ(marking.exit_code, 0) << marking.output;
  const std::vector<std::string> csv_lines = Lines(ReadFile(csv));
  ASSERT_EQ(csv_lines.size(), 4U) << ReadFile(csv);
  EXPECT_TRUE(csv_lines[0].ends_with(",changed,ended,roster_focal_m,roster_own")) << csv_lines[0];
  for (const Student& student : students) {
    SCOPED_TRACE(student.name);
    int rows_seen = 0;
    for (const std::string& line : csv_lines) {
      const std::vector<std::string> fields = Split(line, ',');
      if (fields.size() != 15 || fields[2] != student.name) continue;
      ++rows_seen;
      EXPECT_EQ(fields[4], student.focal_length);
      EXPECT_EQ(fields[7] + "," + fields[8], "1,1") << "the yellow line accepted";
      EXPECT_EQ(fields[13], student.roster_value);
      EXPECT_EQ(fields[14], student.verdict);
    }
    EXPECT_EQ(rows_seen, 1);
    // The class's table on the terminal: the student's row ends with the same two cells.
    int lines_seen = 0;
    for (const std::string& line : Lines(marking.output)) {
      const std::vector<std::string> cells = Cells(line);
      if (cells.size() < 13 || cells[2] != student.name || !cells[1].ends_with(".txt")) continue;
      ++lines_seen;
      const std::vector<std::string> expected =
          student.roster_value.empty()
              ? std::vector<std::string>{"работа завершена", student.verdict}
              : std::vector<std::string>{"работа завершена", student.roster_value, student.verdict};
      EXPECT_EQ(std::vector<std::string>(cells.end() - static_cast<long>(expected.size()), cells.end()),
                expected)
          << line;
    }
    EXPECT_EQ(lines_seen, 1) << marking.output;
  }
}

// What is not a protocol is refused, naming the file and its first line not as the exercise
// writes it, and nothing is marked; so is a folder without protocols.
TEST(MarkProtocolsTest, WhatIsNotAProtocolIsRefused) {
  DataFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string good = folder.path() + "/good.txt";
  const std::string bad = folder.path() + "/bad.txt";
  std::ofstream(good) << kTitle << "\nВерсия: 1\nСветофильтр: 4\n";
  std::ofstream(bad) << kTitle << "\nВерсия: 1\nСветофильтр: 4\nСветофильтр: 9\n";
  const ProcessResult refused =
      RunWithoutTerminal({kKeyProgram, "--mark", good, bad}, std::nullopt, kBuildFolder);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.output, "grating-key: " + bad + ": не протокол работы (строка 4)\n");
  const ProcessResult marked =
      RunWithoutTerminal({kKeyProgram, "--mark", good}, std::nullopt, kBuildFolder);
  EXPECT_EQ(marked.exit_code, 0) << marked.output;
  fs::create_directories(folder.protocols());
  const ProcessResult empty = RunWithoutTerminal(
      {kKeyProgram, "--mark", folder.protocols().string()}, std::nullopt, kBuildFolder);
  EXPECT_EQ(empty.exit_code, 2);
  EXPECT_EQ(std::count(empty.output.begin(), empty.output.end(), '\n'), 1) << empty.output;
}

}  // namespace
}  // namespace grating::e2e
