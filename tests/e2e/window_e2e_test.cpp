// SPDX-License-Identifier: MIT
// The built program in a pseudo-terminal with its picture window on a virtual X server: a whole
// session typed in, each picture read back from the server and checked column by column.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_texts.h"
#include "support/process_probe.h"
#include "support/pty_session.h"
#include "support/window_x11.h"

namespace grating::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Texts of the dialogues, as the terminal shows them.
constexpr const char* kFocalLengthPrompt = expected::kFocalLengthPrompt.data();
constexpr const char* kFilterMenu = expected::kFilterMenu.data();
constexpr const char* kPictureQuestion = expected::kPictureQuestion.data();
constexpr const char* kOrderPrompt = expected::kOrderPrompt.data();
constexpr const char* kDistancePrompt = expected::kDistancePrompt.data();
constexpr const char* kResultLine = expected::kGreenResultLine.data();
constexpr const char* kExitQuestion = expected::kExitQuestion.data();
constexpr const char* kGraphicsError = expected::kGraphicsNotInitialized.data();
constexpr const char* kLostDisplayMessage = expected::kLostDisplay.data();

// The standard 16-colour palette; a screen pixel is read as the nearest of these.
constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr int kBlack = 0;
constexpr int kGreen = 2;
constexpr int kCyan = 3;
constexpr int kRed = 4;
constexpr int kMagenta = 5;
constexpr int kBrown = 6;
constexpr int kLightBlue = 9;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

std::string ProgramPath() { return GRATING_PROGRAM; }
std::string BinaryDirectory() { return GRATING_BUILD_FOLDER; }

// The program in an 80x25 pseudo-terminal that answers no image queries, with `display` as
// DISPLAY (none when empty), reporting the terminal settings around it.
PtyOptions ProgramOptions(const std::string& display) {
  PtyOptions options;
  options.command = WithSettingsReport(ShellQuote(ProgramPath()));
  options.working_directory = BinaryDirectory();
  if (!display.empty()) options.environment.emplace_back("DISPLAY", display);
  return options;
}

std::optional<int> NearestColour(std::uint32_t rgb) {
  for (int index = 0; index < 16; ++index) {
    bool close = true;
    for (int shift : {16, 8, 0}) {
      const int got = static_cast<int>((rgb >> shift) & 0xFF);
      const int want = static_cast<int>((kPalette[index] >> shift) & 0xFF);
      close = close && got - want <= 12 && want - got <= 12;
    }
    if (close) return index;
  }
  return std::nullopt;
}

// The 640x480 picture read back from a window: the scale and offset the window must use, each
// picture pixel one solid block of scale x scale screen pixels in a palette colour, black around.
struct Picture {
  int scale = 0;
  int left = 0;
  int top = 0;
  std::vector<int> colours = std::vector<int>(kWidth * kHeight, -1);
  std::string fault;  // empty when the window holds a well-formed picture
  int At(int x, int y) const { return colours[y * kWidth + x]; }
  friend bool operator==(const Picture& a, const Picture& b) { return a.colours == b.colours; }
};

Picture ReadPicture(const XClient::Image& shot) {
  Picture picture;
  picture.scale = std::max(1, std::min(shot.width / kWidth, shot.height / kHeight));
  picture.left = (shot.width - kWidth * picture.scale) / 2;
  picture.top = (shot.height - kHeight * picture.scale) / 2;
  std::ostringstream fault;
  for (int y = 0; y < shot.height && fault.tellp() == 0; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const bool inside = x >= picture.left && x < picture.left + kWidth * picture.scale &&
                          y >= picture.top && y < picture.top + kHeight * picture.scale;
      if (!inside && shot.At(x, y) != 0) {
        fault << "not black around the picture at window pixel " << x << "," << y;
        break;
      }
    }
  }
  for (int py = 0; py < kHeight && fault.tellp() == 0; ++py) {
    for (int px = 0; px < kWidth && fault.tellp() == 0; ++px) {
      const int x0 = picture.left + px * picture.scale;
      const int y0 = picture.top + py * picture.scale;
      const std::uint32_t rgb = shot.At(x0, y0);
      for (int dy = 0; dy < picture.scale; ++dy) {
        for (int dx = 0; dx < picture.scale; ++dx) {
          if (shot.At(x0 + dx, y0 + dy) != rgb) {
            fault << "picture pixel " << px << "," << py << " is not one solid block";
          }
        }
      }
      const auto colour = NearestColour(rgb);
      if (!colour) fault << "picture pixel " << px << "," << py << " has no palette colour";
      picture.colours[py * kWidth + px] = colour.value_or(-1);
    }
  }
  picture.fault = fault.str();
  return picture;
}

// Waits until the window shows a drawn picture (its frame) that stays the same on a second look
// and, where given, is the one wanted.
std::optional<Picture> WaitForPicture(
    XClient& display, XWindowId window, std::chrono::milliseconds timeout,
    const std::function<bool(const Picture&)>& wanted = [](const Picture&) { return true; }) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::optional<Picture> last;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto shot = display.Screenshot(window)) {
      Picture picture = ReadPicture(*shot);
      if (picture.fault.empty() && picture.At(45, 50) == kBrown && wanted(picture)) {
        if (last && *last == picture) return picture;
        last = std::move(picture);
        std::this_thread::sleep_for(100ms);
        continue;
      }
      last.reset();
    }
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

struct Bar {
  int colour;
  int from;
  int to;
};

// Compares the rows `first` to `last` of the picture with the expected colour of every column.
void ExpectRows(const Picture& picture, int first, int last,
                const std::array<int, kWidth>& expected) {
  int mismatches = 0;
  std::ostringstream examples;
  for (int y = first; y <= last; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (picture.At(x, y) != expected[x] && ++mismatches <= 8) {
        examples << "\n  column " << x << " row " << y << ": colour " << picture.At(x, y)
                 << ", expected " << expected[x];
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "in rows " << first << " to " << last << ":" << examples.str();
}

void ExpectRow(const Picture& picture, int y, const std::array<int, kWidth>& expected) {
  ExpectRows(picture, y, y, expected);
}

std::array<int, kWidth> BlackRow() {
  std::array<int, kWidth> row{};
  row.fill(kBlack);
  return row;
}

// The observation field with its slit and bars (drawn in this order), and everything below the
// field but the rows from `ruler_from` on, which are the ruler's and the legend's.
void ExpectObservationField(const Picture& picture, int slit_colour,
                            const std::vector<Bar>& bars, int ruler_from) {
  std::array<int, kWidth> band_row = BlackRow();
  band_row[45] = band_row[605] = kBrown;
  for (int x = 324; x <= 326; ++x) band_row[x] = slit_colour;
  for (const Bar& bar : bars) {
    for (int x = bar.from; x <= bar.to; ++x) band_row[x] = bar.colour;
  }
  std::array<int, kWidth> frame_line = BlackRow();
  for (int x = 45; x <= 605; ++x) frame_line[x] = kBrown;
  std::array<int, kWidth> frame_sides = BlackRow();
  frame_sides[45] = frame_sides[605] = kBrown;

  ExpectRows(picture, 0, 49, BlackRow());
  ExpectRow(picture, 50, frame_line);
  for (int y : {51, 52, 278, 279}) ExpectRow(picture, y, frame_sides);
  ExpectRows(picture, 53, 277, band_row);
  ExpectRow(picture, 280, frame_line);
  ExpectRows(picture, 281, ruler_from - 1, BlackRow());
}

// The ruler in white below the field, its labels 0..10 on both sides and the brown legend.
void ExpectRulerAndLegend(const Picture& picture) {
  for (int y = 295; y <= 305; ++y) {
    std::array<int, kWidth> row = BlackRow();
    if (y == 300) {
      for (int x = 45; x <= 605; ++x) row[x] = kWhite;
    }
    row[325] = kWhite;  // centre tick, rows 295..305
    for (int k = 1; k <= 40; ++k) {
      const bool long_tick = k % 4 == 0;
      if (long_tick || (y >= 297 && y <= 303)) row[325 + 7 * k] = row[325 - 7 * k] = kWhite;
    }
    ExpectRow(picture, y, row);
  }
  ExpectRows(picture, 306, 309, BlackRow());

  // Label boxes: "0" at 322 and k/4 at 322 +- 7k, each 8 columns a character, rows 310..317.
  struct Box {
    int left;
    int width;
  };
  std::vector<Box> boxes = {{322, 8}};
  for (int k = 4; k <= 40; k += 4) {
    const int width = k / 4 < 10 ? 8 : 16;
    boxes.push_back({322 + 7 * k, width});
    boxes.push_back({322 - 7 * k, width});
  }
  for (const Box& box : boxes) {
    int white = 0;
    for (int y = 310; y <= 317; ++y) {
      for (int x = box.left; x < box.left + box.width; ++x) white += picture.At(x, y) == kWhite;
    }
    EXPECT_GT(white, 0) << "label at column " << box.left << " is empty";
  }
  for (int y = 310; y <= 317; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      bool in_box = false;
      for (const Box& box : boxes) in_box = in_box || (x >= box.left && x < box.left + box.width);
      const int colour = picture.At(x, y);
      if (!(colour == kBlack || (colour == kWhite && in_box))) {
        ADD_FAILURE() << "label row " << y << " column " << x << ": colour " << colour;
        return;
      }
    }
  }
  ExpectRows(picture, 318, 399, BlackRow());

  // "|-| - 2.5 mm": twelve characters at (50, 400), brown.
  int brown = 0;
  for (int y = 400; y <= 407; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int colour = picture.At(x, y);
      const bool in_legend = x >= 50 && x < 50 + 12 * 8;
      brown += colour == kBrown;
      if (!(colour == kBlack || (colour == kBrown && in_legend))) {
        ADD_FAILURE() << "legend row " << y << " column " << x << ": colour " << colour;
        return;
      }
    }
  }
  EXPECT_GT(brown, 0) << "the legend is missing";
  ExpectRows(picture, 408, kHeight - 1, BlackRow());
}

// The overview at a focal length of 0.3: every drawn pair, right bar then left bar.
const std::vector<Bar> kOverviewBars = {
    {kMagenta, 393, 396},   {kMagenta, 254, 257},   {kLightBlue, 398, 398},
    {kLightBlue, 252, 252}, {kCyan, 409, 409},      {kCyan, 241, 241},
    {kGreen, 417, 419},     {kGreen, 231, 233},     {kYellow, 423, 423},
    {kYellow, 227, 227},    {kRed, 428, 440},       {kRed, 210, 222},
    {kMagenta, 463, 469},   {kMagenta, 181, 187},   {kLightBlue, 473, 473},
    {kLightBlue, 177, 177}, {kCyan, 496, 496},      {kCyan, 154, 154},
    {kGreen, 513, 516},     {kGreen, 134, 137},     {kYellow, 524, 525},
    {kYellow, 125, 126},    {kRed, 535, 562},       {kRed, 88, 115},
    {kMagenta, 535, 545},   {kMagenta, 105, 115},   {kLightBlue, 552, 552},
    {kLightBlue, 98, 98},   {kCyan, 589, 589},      {kCyan, 61, 61},
};
// Filter 4 (green) at 0.3: outer edges truncated; order 3 lies outside the field.
const std::vector<Bar> kGreenFilterBars = {
    {kGreen, 417, 418}, {kGreen, 231, 233}, {kGreen, 513, 516}, {kGreen, 133, 137}};
// Filter 2 (blue, one line) at 0.3.
const std::vector<Bar> kBlueFilterBars = {{kLightBlue, 398, 398}, {kLightBlue, 251, 252},
                                          {kLightBlue, 473, 473}, {kLightBlue, 176, 177},
                                          {kLightBlue, 551, 552}, {kLightBlue, 98, 98}};

bool UsesGl(pid_t pid) {
  for (const std::string& file : MappedFiles(pid)) {
    if (file.find("libGL") != std::string::npos || file.find("libEGL") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Ends the program's session and checks its exit code and the terminal settings around it.
void ExpectEnd(PtySession& session, int exit_code) {
  ASSERT_TRUE(session.WaitForExit(milliseconds(20'000)).has_value()) << "the program did not end";
  const auto report = ParseSettingsReport(session.output());
  ASSERT_TRUE(report.has_value()) << session.output();
  EXPECT_EQ(report->exit_code, exit_code);
  EXPECT_FALSE(report->before.empty());
  EXPECT_EQ(report->after, report->before) << "the terminal's settings were not restored";
}

// The program's end after its display has gone.
void ExpectLostDisplayEnd(PtySession& session) {
  ExpectEnd(session, 3);
  EXPECT_TRUE(session.screen().Contains(kLostDisplayMessage)) << session.screen().Text();
}

// A virtual X server of the test's own with this test's connection to it, and the program in a
// pseudo-terminal.
class ProgramBesideXServer : public ::testing::Test {
 protected:
  void StartServer() {
    auto started = XvfbServer::Start(milliseconds(20'000));
    ASSERT_TRUE(started.has_value()) << "Xvfb did not start";
    server_.emplace(std::move(*started));
    x_.emplace(server_->display());
    ASSERT_TRUE(x_->connected());
  }

  // Starts the program and waits for its first prompt.
  void StartProgram(const PtyOptions& options) {
    session_.emplace(options);
    ASSERT_TRUE(session_->WaitForText(kFocalLengthPrompt, 20s)) << session_->screen().Text();
  }

  // Ends the program, showing its screen when the test has failed.
  void EndProgram() {
    if (session_ && HasFailure()) std::cerr << "screen:\n" << session_->screen().Text() << "\n";
    session_.reset();
  }

  // The X server goes away, this test's own connection first.
  void LoseDisplay() {
    x_.reset();
    server_.reset();
  }

  void TearDown() override {
    EndProgram();
    LoseDisplay();
  }

  std::optional<XvfbServer> server_;
  std::optional<XClient> x_;
  std::optional<PtySession> session_;
  std::string data_folder_;
};

class PictureWindowSession : public ProgramBesideXServer {
 protected:
  // The program keeps the student's protocol in a data folder of the test's own.
  void SetUp() override {
    char pattern[] = "/tmp/grating-window-data-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    data_folder_ = pattern;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    PtyOptions options = ProgramOptions(server_->display());
    options.environment.emplace_back("XDG_DATA_HOME", data_folder_);
    StartProgram(options);
  }
  void TearDown() override {
    ProgramBesideXServer::TearDown();
    std::error_code ignored;
    if (!data_folder_.empty()) std::filesystem::remove_all(data_folder_, ignored);
  }

  // The last line of the one protocol the program left.
  std::string LastProtocolLine() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(data_folder_) / "grating" / "protocols", error)) {
      files.push_back(entry.path());
    }
    if (files.size() != 1) return "files: " + std::to_string(files.size());
    std::ifstream in(files[0]);
    std::string line;
    std::string last;
    while (std::getline(in, line)) last = line;
    return last;
  }
  void ExpectProtocolEnd(const std::string& tail) const {
    const std::string last = LastProtocolLine();
    EXPECT_TRUE(last.starts_with("Конец: ") && last.ends_with(tail)) << last;
  }

  // Waits for the picture window that follows `previous` and for its picture.
  std::pair<XWindowId, Picture> NextPicture(XWindowId previous) {
    const auto window = x_->WaitForWindow(20s, previous);
    if (!window) {
      ADD_FAILURE() << "no picture window";
      return {};
    }
    const auto picture = WaitForPicture(*x_, *window, 20s);
    if (!picture) {
      ADD_FAILURE() << "no well-formed picture in the window";
      return {*window, Picture{}};
    }
    return {*window, *picture};
  }
};

TEST_F(PictureWindowSession, WholeExerciseWithEveryPictureInTheWindow) {
  session_->Type("0.3\r");

  // The overview: a window of twice the picture's size on a 1280x1024 screen.
  auto [overview_window, overview] = NextPicture(0);
  ASSERT_NE(overview_window, 0u);
  const auto geometry = x_->WindowGeometry(overview_window);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->width, 1280);
  EXPECT_EQ(geometry->height, 960);
  EXPECT_EQ(overview.scale, 2);
  EXPECT_FALSE(x_->WindowTitle(overview_window).empty());
  const auto pid = x_->WindowProcess(overview_window);
  ASSERT_TRUE(pid);
  EXPECT_FALSE(UsesGl(*pid)) << "the window must be drawn without GL";
  {
    SCOPED_TRACE("overview");
    ExpectObservationField(overview, kWhite, kOverviewBars, kHeight);
  }

  // Made smaller, the window draws the same picture at its own size, centred.
  x_->Resize(overview_window, 800, 600);
  std::optional<Picture> resized;
  for (int attempt = 0; attempt < 100 && !(resized && resized->scale == 1); ++attempt) {
    std::this_thread::sleep_for(50ms);
    if (const auto shot = x_->Screenshot(overview_window)) {
      if (shot->width == 800) resized = ReadPicture(*shot);
    }
  }
  ASSERT_TRUE(resized);
  EXPECT_EQ(resized->fault, "");
  EXPECT_EQ(resized->left, 80);
  EXPECT_EQ(resized->top, 60);
  EXPECT_TRUE(*resized == overview) << "the resized window shows another picture";

  // Enter typed into the window ends the overview.
  x_->PressKeys(overview_window, {"Return"});
  EXPECT_TRUE(x_->WaitUntilGone(overview_window, 10s));
  ASSERT_TRUE(session_->WaitForText(kFilterMenu));

  // Filter 4, ended by Enter in the terminal.
  session_->Type("4\r");
  auto [green_window, green] = NextPicture(overview_window);
  ASSERT_NE(green_window, 0u);
  {
    SCOPED_TRACE("filter 4");
    ExpectObservationField(green, kGreen, kGreenFilterBars, 295);
    ExpectRulerAndLegend(green);
  }
  session_->Type("\r");
  EXPECT_TRUE(x_->WaitUntilGone(green_window, 10s));
  ASSERT_TRUE(session_->WaitForText(kPictureQuestion));
  session_->Type("Q");  // only the lower-case q leaves the menu

  // Filter 2, ended by the window manager's close request.
  ASSERT_TRUE(session_->WaitForText(kFilterMenu));
  session_->Type("2\r");
  auto [blue_window, blue] = NextPicture(green_window);
  ASSERT_NE(blue_window, 0u);
  {
    SCOPED_TRACE("filter 2");
    ExpectObservationField(blue, kLightBlue, kBlueFilterBars, 295);
    ExpectRulerAndLegend(blue);
  }
  x_->RequestClose(blue_window);
  EXPECT_TRUE(x_->WaitUntilGone(blue_window, 10s));
  ASSERT_TRUE(session_->WaitForText(kPictureQuestion));
  session_->Type("q");

  // One pass of the calculator.
  ASSERT_TRUE(session_->WaitForText(kOrderPrompt));
  session_->Type("1\r");
  ASSERT_TRUE(session_->WaitForText(kDistancePrompt));
  session_->Type("0.0329\r");
  ASSERT_TRUE(session_->WaitForText(kExitQuestion));
  EXPECT_TRUE(session_->screen().Contains(kResultLine)) << session_->screen().Text();
  session_->Type("q");
  ExpectEnd(*session_, 0);
}

TEST_F(PictureWindowSession, CtrlCInTheWindowIsTheBreakKey) {
  session_->Type("0.3\r");
  auto [window, picture] = NextPicture(0);
  ASSERT_NE(window, 0u);
  x_->PressKeys(window, {"Control_L", "c"});
  ExpectEnd(*session_, 255);
  ExpectProtocolEnd(", код выхода 255, прервана клавишей Ctrl-C");
  EXPECT_TRUE(session_->screen().Contains("^C")) << session_->screen().Text();
}

TEST_F(PictureWindowSession, LostDisplayEndsTheProgramCleanly) {
  session_->Type("0.3\r");
  auto [window, picture] = NextPicture(0);
  ASSERT_NE(window, 0u);
  LoseDisplay();
  ExpectLostDisplayEnd(*session_);
  ExpectProtocolEnd(", код выхода 3, потеряна связь с экраном");
}

// The display goes while no picture is open: the next picture ends the program as above, and a
// program that needs no further picture still ends with 0.
TEST_F(PictureWindowSession, LostDisplayBetweenPictures) {
  session_->Type("0.3\r");
  auto [window, picture] = NextPicture(0);
  ASSERT_NE(window, 0u);
  x_->PressKeys(window, {"Return"});
  ASSERT_TRUE(session_->WaitForText(kFilterMenu));
  LoseDisplay();
  session_->Type("4\r");
  ExpectLostDisplayEnd(*session_);
  ExpectProtocolEnd(", код выхода 3, потеряна связь с экраном");
}

TEST_F(PictureWindowSession, LostDisplayAfterTheLastPicture) {
  session_->Type("0.3\r");
  auto [overview_window, overview] = NextPicture(0);
  ASSERT_NE(overview_window, 0u);
  x_->PressKeys(overview_window, {"Return"});
  ASSERT_TRUE(session_->WaitForText(kFilterMenu));
  session_->Type("6\r");
  auto [red_window, red] = NextPicture(overview_window);
  ASSERT_NE(red_window, 0u);
  x_->PressKeys(red_window, {"Return"});
  ASSERT_TRUE(session_->WaitForText(kPictureQuestion));
  LoseDisplay();
  session_->Type("q");
  ASSERT_TRUE(session_->WaitForText(kOrderPrompt));
  session_->Type("1\r0.0329\r");
  ASSERT_TRUE(session_->WaitForText(kExitQuestion));
  session_->Type("q");
  ExpectEnd(*session_, 0);
  ExpectProtocolEnd(", код выхода 0, работа завершена");
}

// With only a Wayland desktop (a compositor nested in the virtual X server, in kiosk mode so that
// the picture's window fills its output, and without input devices so that it draws no pointer),
// the pictures are drawn the same; losing the compositor ends the program as losing an X server
// does.
class WaylandPictureSession : public ProgramBesideXServer {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    compositor_.emplace(server_->display(), 1280, 1000);
    ASSERT_TRUE(compositor_->running()) << "weston did not start";
    output_ = x_->WaitForWindowTitled("Weston Compositor", 20s);
    ASSERT_TRUE(output_) << "no window of the compositor";
    PtyOptions options = ProgramOptions("");
    options.environment.emplace_back("WAYLAND_DISPLAY", compositor_->socket());
    options.environment.emplace_back("XDG_RUNTIME_DIR", compositor_->runtime_directory());
    StartProgram(options);
  }

  void TearDown() override {
    EndProgram();
    compositor_.reset();
    LoseDisplay();
  }

  std::optional<NestedWayland> compositor_;
  std::optional<XWindowId> output_;
};

TEST_F(WaylandPictureSession, PicturesAndALostCompositor) {
  session_->Type("0.3\r");
  const auto overview = WaitForPicture(*x_, *output_, 20s);
  ASSERT_TRUE(overview) << "no well-formed picture on the compositor's output";
  EXPECT_EQ(overview->scale, 2);
  {
    SCOPED_TRACE("overview");
    ExpectObservationField(*overview, kWhite, kOverviewBars, kHeight);
  }
  session_->Type("\r");
  ASSERT_TRUE(session_->WaitForText(kFilterMenu));

  session_->Type("4\r");
  const auto green_slit = [](const Picture& picture) { return picture.At(325, 53) == kGreen; };
  const auto green = WaitForPicture(*x_, *output_, 20s, green_slit);
  ASSERT_TRUE(green) << "no picture of filter 4";
  {
    SCOPED_TRACE("filter 4");
    ExpectObservationField(*green, kGreen, kGreenFilterBars, 295);
    ExpectRulerAndLegend(*green);
  }
  compositor_->Stop();
  ExpectLostDisplayEnd(*session_);
}

TEST(NoDisplaySession, FirstPictureEndsWithTheGraphicsError) {
  struct Case {
    const char* name;
    const char* display;
  };
  constexpr Case kCases[] = {
      {"no DISPLAY at all", ""},
      {"a DISPLAY that no server answers", ":64999"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtySession session(ProgramOptions(c.display));
    ASSERT_TRUE(session.WaitForText(kFocalLengthPrompt, 20s)) << session.screen().Text();
    session.Type("0.3\r");
    ExpectEnd(session, 1);
    EXPECT_TRUE(session.screen().Contains(kGraphicsError)) << session.screen().Text();
  }
}

}  // namespace
}  // namespace grating::e2e
