// SPDX-License-Identifier: MIT
// The Debian package built from this build folder (the test package_build makes it): what it
// holds, its control fields, its desktop entry and manual pages, lintian's verdict, and its
// programs started from where the package puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/expected_texts.h"
#include "support/pty_session.h"

namespace grating::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPackage = GRATING_PACKAGE;

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A command's output, with a failure when it does not end with exit code 0.
std::string Output(const std::vector<std::string>& command) {
  const ProcessResult result = RunWithoutTerminal(command, std::nullopt, "/", milliseconds(120'000));
  EXPECT_EQ(result.exit_code, 0) << command[0] << ":\n" << result.output;
  return result.output;
}

// The package unpacked once into a folder of its own, removed after the last test.
class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/grating-package-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = new fs::path(pattern);
    ASSERT_TRUE(fs::exists(kPackage)) << kPackage << " is missing: the test package_build makes it";
    Output({"dpkg-deb", "-x", kPackage, Root().string()});
  }
  static void TearDownTestSuite() {
    fs::remove_all(*folder_);
    delete folder_;
    folder_ = nullptr;
  }
  static fs::path Root() { return *folder_ / "root"; }
  // A new empty folder beside the unpacked package.
  static fs::path NewFolder(const std::string& name) {
    const fs::path folder = *folder_ / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
  }

  static fs::path* folder_;
};
fs::path* PackageTest::folder_ = nullptr;

TEST_F(PackageTest, HoldsTheExerciseTheTeachersProgramsAndTheirDesktopFiles) {
  // Every file but the folders, with its permissions, as dpkg-deb lists the package.
  std::vector<std::string> expected = {
      "-rwxr-xr-x ./usr/bin/grating",
      "-rwxr-xr-x ./usr/bin/grating-key",
      "-rwxr-xr-x ./usr/bin/grating-pictures",
      "-rw-r--r-- ./usr/lib/grating/EGAVGA.BGI",
      "-rwxr-xr-x ./usr/lib/grating/grating",
      "-rwxr-xr-x ./usr/lib/grating/grating-window",
      "-rw-r--r-- ./usr/share/applications/grating.desktop",
      "-rw-r--r-- ./usr/share/doc/grating/changelog.gz",
      "-rw-r--r-- ./usr/share/doc/grating/copyright",
      "-rw-r--r-- ./usr/share/man/man1/grating-key.1.gz",
      "-rw-r--r-- ./usr/share/man/man1/grating-pictures.1.gz",
      "-rw-r--r-- ./usr/share/man/man1/grating.1.gz",
      "-rw-r--r-- ./usr/share/man/ru/man1/grating-key.1.gz",
      "-rw-r--r-- ./usr/share/man/ru/man1/grating-pictures.1.gz",
      "-rw-r--r-- ./usr/share/man/ru/man1/grating.1.gz",
  };
  for (const char* size : {"16", "22", "24", "32", "48", "64", "128", "256"})
    expected.push_back(std::string("-rw-r--r-- ./usr/share/icons/hicolor/") + size + "x" + size +
                       "/apps/grating.png");
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> listed;
  for (const std::string& line : Lines(Output({"dpkg-deb", "-c", kPackage}))) {
    std::istringstream words(line);
    std::string mode, owner, size, date, time, path;
    words >> mode >> owner >> size >> date >> time >> path;
    EXPECT_EQ(owner, "root/root") << path;
    if (mode[0] != 'd') listed.push_back(mode + " " + path);
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
  // The driver file is the project's own, unchanged.
  EXPECT_EQ(ReadFile(Root() / "usr/lib/grating/EGAVGA.BGI"), ReadFile(GRATING_DRIVER_SOURCE));
}

TEST_F(PackageTest, ControlFieldsNameTheProjectsVersionAndTheLibrariesItLinks) {
  std::map<std::string, std::string> fields;
  for (const std::string& line : Lines(Output({"dpkg-deb", "-f", kPackage}))) {
    const auto colon = line.find(": ");
    if (!line.empty() && line[0] != ' ' && colon != std::string::npos)
      fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  struct Field {
    const char* name;
    std::string value;
  };
  const Field kFields[] = {
      {"Package", "grating"},
      {"Version", GRATING_VERSION},
      {"Architecture", GRATING_ARCHITECTURE},
      {"Section", "science"},
      {"Priority", "optional"},
      {"Description", "laboratory exercise: the wavelength of light with a diffraction grating"},
  };
  for (const Field& field : kFields) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ(fields[field.name], field.value);
  }
  EXPECT_NE(fields["Maintainer"].find('@'), std::string::npos) << fields["Maintainer"];
  // The libraries the programs and the window program link, each at the least version that their
  // symbols need.
  for (const char* library : {"libc6", "libstdc++6", "libsdl2-2.0-0", "libpng16-16", "zlib1g",
                              "libxlsxwriter4", "libcairo2", "libpango-1.0-0", "libpangocairo-1.0-0"}) {
    SCOPED_TRACE(library);
    EXPECT_NE((", " + fields["Depends"]).find(std::string(", ") + library + " (>= "),
              std::string::npos)
        << fields["Depends"];
  }
  // The forms' font, and a terminal for the menu entry with a way to say that there is none.
  EXPECT_NE((fields["Depends"] + ",").find(", fonts-dejavu-core,"), std::string::npos)
      << fields["Depends"];
  EXPECT_EQ(fields["Recommends"], "xterm | x-terminal-emulator, libnotify-bin");
}

TEST_F(PackageTest, DesktopEntryOpensTheExerciseInATerminalInTheScienceMenus) {
  const fs::path entry = Root() / "usr/share/applications/grating.desktop";
  Output({"desktop-file-validate", entry.string()});
  std::map<std::string, std::string> keys;
  for (const std::string& line : Lines(ReadFile(entry))) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  struct Key {
    const char* name;
    const char* value;
  };
  constexpr Key kKeys[] = {
      {"Type", "Application"},
      {"Exec", "grating --from-menu"},
      {"Icon", "grating"},
      {"Terminal", "false"},  // the start script opens the terminal, or says there is none
      {"Categories", "Education;Science;Physics;"},
      {"Name", "Diffraction Grating"},
      {"Name[ru]", "Дифракционная решётка"},
      {"Comment", "Measure the wavelength of light with a diffraction grating"},
      {"Comment[ru]", "Определение длины волны света с помощью дифракционной решётки"},
  };
  for (const Key& key : kKeys) {
    SCOPED_TRACE(key.name);
    EXPECT_EQ(keys[key.name], key.value);
  }
  // The icon it names, in each size of the theme, drawn that size.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const std::string side = std::to_string(size);
    const std::string png =
        ReadFile(Root() / ("usr/share/icons/hicolor/" + side + "x" + side + "/apps/grating.png"));
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const auto big_endian = [&](std::size_t at) {
      return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
             (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(big_endian(16), size);  // IHDR: width, then height
    EXPECT_EQ(big_endian(20), size);
  }
}

TEST_F(PackageTest, ManualPagesFormatWithoutAWarning) {
  for (const char* page : {"man1/grating.1.gz", "man1/grating-key.1.gz", "man1/grating-pictures.1.gz",
                           "ru/man1/grating.1.gz", "ru/man1/grating-key.1.gz",
                           "ru/man1/grating-pictures.1.gz"}) {
    SCOPED_TRACE(page);
    const fs::path path = Root() / "usr/share/man" / page;
    const ProcessResult result = RunWithoutTerminal(
        {"env", "LC_ALL=C.UTF-8", "MANWIDTH=80", "man", "--warnings", "-E", "UTF-8", "-l", path.string()},
        std::nullopt, "/");
    ASSERT_EQ(result.exit_code, 0) << result.output;
    // The page's own name heads it; anything groff warns about would stand in the output too.
    const std::string name = fs::path(page).stem().stem().string();
    EXPECT_NE(result.output.find(name), std::string::npos);
    EXPECT_EQ(result.output.find("warning"), std::string::npos) << result.output;
    // Every file of the package that a page names is in the package, as named.
    const std::regex named("/usr/(bin|lib|share)/[A-Za-z0-9_./-]*[A-Za-z0-9_]");
    for (auto it = std::sregex_iterator(result.output.begin(), result.output.end(), named);
         it != std::sregex_iterator(); ++it) {
      EXPECT_TRUE(fs::exists(Root() / it->str().substr(1))) << it->str();
    }
    if (name == "grating") {
      EXPECT_NE(result.output.find("/usr/lib/grating/grating-window"), std::string::npos);
    }
  }
}

TEST_F(PackageTest, LintianFindsNoError) {
  const ProcessResult result = RunWithoutTerminal(
      {"lintian", "--fail-on", "error", "--display-info", "--pedantic", kPackage}, std::nullopt,
      "/", milliseconds(240'000));
  RecordProperty("lintian", result.output);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  for (const std::string& line : Lines(result.output)) EXPECT_FALSE(line.starts_with("E: ")) << line;
}

// The start script runs the exercise in its own folder: started from a folder whose EGAVGA.BGI
// is no driver file, the picture opens all the same, from the driver file beside the program.
TEST_F(PackageTest, StartScriptRunsTheExerciseBesideItsDriverFileFromAnyFolder) {
  const fs::path student = NewFolder("student");
  std::ofstream(student / "EGAVGA.BGI") << "not a driver file\n";
  PtyOptions options;
  options.command = WithSettingsReport(ShellQuote((Root() / "usr/bin/grating").string()));
  options.working_directory = student.string();
  UseSixelTerminal(options);
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(grating::expected::kFocalLengthPrompt)) << session.screen().Text();
  session.Type("0.3\r");
  EXPECT_TRUE(session.WaitForOutput("\x1bP9;1;0q")) << "no sixel picture:\n" << session.screen().Text();
  EXPECT_EQ(session.output().find("BGI Error"), std::string::npos);
  session.Type("\x03");
  ASSERT_TRUE(session.WaitForExit());
  const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
  ASSERT_TRUE(report) << session.output();
  EXPECT_EQ(report->exit_code, 255);
}

// The desktop entry's own command, started as the menu starts it in a terminal, from a copy of
// the package whose driver file is missing: the failure's message stays on the screen, with the
// line that asks for Enter, until Enter is pressed; after the break key it closes at once.
TEST_F(PackageTest, TheMenusCommandKeepsTheTerminalOpenAfterAFailureUntilEnter) {
  const fs::path copy = NewFolder("without-driver");
  fs::copy(Root(), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove(copy / "usr/lib/grating/EGAVGA.BGI");
  std::string exec;
  for (const std::string& line : Lines(ReadFile(copy / "usr/share/applications/grating.desktop"))) {
    if (line.starts_with("Exec=")) exec = line.substr(5);
  }
  std::vector<std::string> words;
  std::istringstream split(exec);
  for (std::string word; split >> word;) words.push_back(word);
  ASSERT_FALSE(words.empty()) << exec;
  // The menu finds the command on PATH, in the package's /usr/bin.
  words[0] = (copy / "usr/bin" / words[0]).string();
  const std::string kAskForEnter = "Нажмите Enter, чтобы закрыть окно.";
  struct Case {
    const char* name;
    const char* keys;
    bool stays_open;
  };
  constexpr Case kCases[] = {
      {"a failure", "0.3\r", true},
      {"the break key", "\x03", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.command = words;
    options.working_directory = NewFolder("home").string();
    UseSixelTerminal(options);
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(grating::expected::kFocalLengthPrompt)) << session.screen().Text();
    session.Type(c.keys);
    if (!c.stays_open) {
      EXPECT_EQ(session.WaitForExit(), 255);
      EXPECT_EQ(session.screen().Text().find(kAskForEnter), std::string::npos);
      continue;
    }
    ASSERT_TRUE(session.WaitForText(kAskForEnter)) << session.screen().Text();
    // Nothing but Enter closes it: the message is still there a while later.
    session.ReadFor(milliseconds(500));
    EXPECT_TRUE(session.running());
    EXPECT_NE(session.screen().Text().find("BGI Error"), std::string::npos) << session.screen().Text();
    EXPECT_NE(session.screen().Text().find(kAskForEnter), std::string::npos);
    session.Type("\r");
    const std::optional<int> exit_code = session.WaitForExit();
    ASSERT_TRUE(exit_code);
    EXPECT_NE(*exit_code, 0);
  }
}

TEST_F(PackageTest, TeachersProgramsRunFromThePackage) {
  const ProcessResult key = RunWithoutTerminal(
      {(Root() / "usr/bin/grating-key").string(), "0.3", "--csv"}, std::nullopt, "/");
  ASSERT_EQ(key.exit_code, 0) << key.output;
  EXPECT_EQ(Lines(key.output).at(0).find("focal_m,filter,name,order,line_nm,distance_m,ruler_cm,"), 0U);
  const fs::path pictures = NewFolder("pictures");
  const ProcessResult written = RunWithoutTerminal(
      {(Root() / "usr/bin/grating-pictures").string(), "0.3", pictures.string()}, std::nullopt, "/");
  ASSERT_EQ(written.exit_code, 0) << written.output;
  for (const char* name : {"overview.png", "filter-1.png", "filter-6.png"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(pictures / name).substr(1, 3), "PNG");
  }
}

// The faults that the tests make the window program's twin take (a crash, a hang) are not in the
// window program itself.
TEST_F(PackageTest, TheWindowProgramHasNoFaultsForTests) {
  const std::string program = ReadFile(Root() / "usr/lib/grating/grating-window");
  ASSERT_NE(program.find("x11"), std::string::npos) << "the window program was not read";
  EXPECT_EQ(program.find("GRATING_WINDOW_FAULT"), std::string::npos);
}

}  // namespace
}  // namespace grating::e2e
