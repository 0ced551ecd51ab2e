// SPDX-License-Identifier: MIT
#include "platform/graphics/graph.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/graphics/driver_file.h"
#include "support/expected_texts.h"
#include "support/fake_console.h"
#include "support/fake_display.h"
#include "platform/graphics/font8x8.h"
#include "platform_test_support.h"

namespace grating {
namespace {

using test::TemporaryFolder;

// Drives the drawing operations against a fake display and a fake console, and checks the pixels,
// palette, result codes and text screen they leave. The fixture hands the display to the graphics
// code, InitGraph reads a driver file and opens the display, drawing changes the shared
// framebuffer, and the tests read it back through GraphicsScreen or from the frames the display
// recorded. Graphics state lives outside the fixture, so tests that open several pictures close
// each one before the next. The installed driver file must be in the working directory, or most
// openings fail.
constexpr std::string_view kMessage = expected::kGraphicsNotInitialized;

// The driver file installed beside the program in the build folder, the tests' working directory.
std::string InstalledDriverText() {
  // A file that cannot be opened gives an empty string here, not an error; the tests that rely on
  // the contents check them before going on.
  std::ifstream file(std::string(kDriverFileName), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A key source that never delivers anything and has no descriptor to wait on. The tests need it
// for its address, to see whether the console was given the display's source.
class NoKeys : public KeySource {
 public:
  int WaitDescriptor() override { return -1; }
  void TakeKeys(std::deque<Key>&) override {}
};

// Walks the framebuffer by its flat index, so a stray pixel anywhere on the screen changes the
// count.
int CountPixels(const Framebuffer& frame, std::uint8_t colour) {
  int count = 0;
  for (std::size_t i = 0; i < Framebuffer::kPixelCount; ++i) {
    count += frame.Pixel(i) == colour ? 1 : 0;
  }
  return count;
}

// The graphics code owns the display once SetUp has run, and display_ is a plain pointer into it.
// After another PrepareGraphics call the old pointer must not be used.
class GraphTest : public testing::Test {
 protected:
  void SetUp() override {
    UseFakeConsole(console_);
    auto display = std::make_unique<FakeDisplay>();
    // Taken before the move, which leaves the unique_ptr empty.
    display_ = display.get();
    PrepareGraphics(std::move(display));
    // A title outlasts the picture it was set for, as the first test shows by reopening, so each
    // test sets it anew.
    SetPictureTitle("");
  }
  void TearDown() override { PrepareGraphics(nullptr); }

  // InitGraph as the pictures call it, in the current directory.
  void Open() {
    // The ASSERT checks below return from this helper alone; the test that called it still runs
    // on.
    int driver = 0;
    int mode = 0;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), grOk);
    ASSERT_TRUE(GraphicsModeOpen());
  }

  // The program's end with its exit code and the text screen then.
  void ExpectGraphicsError(const std::function<void()>& operation) {
    // The whole text screen is compared, so callers need it empty beforehand. The cursor at row 1,
    // column 0 shows that the message fills row 0 and ends its line.
    EXPECT_EQ(test::ExitCodeOf(operation), 1);
    EXPECT_EQ(console_.screen().Utf8(), kMessage);
    EXPECT_EQ(console_.screen().cursor_row(), 1);
    EXPECT_EQ(console_.screen().cursor_column(), 0);
  }

  FakeConsole console_;
  FakeDisplay* display_ = nullptr;
};

// The first picture is filled with colour 4 and closed so that the second one has something to
// reset: both the pixels and the fill style must be back at their defaults.
TEST_F(GraphTest, InitGraphOpensABlackScreenWithTheDefaultState) {
  NoKeys keys;
  display_->SetKeys(&keys);
  SetPictureTitle("Картинка");
  Open();
  SetFillStyle(1, 4);
  Bar(0, 0, 639, 479);
  CloseGraph();

  // Both arguments are written back: InitGraph must replace the 0 and the -1 with the driver and
  // mode it chose.
  int driver = 0;
  int mode = -1;
  InitGraph(driver, mode, "");
  EXPECT_EQ(GraphResult(), grOk);
  EXPECT_EQ(driver, 9);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(display_->open_count(), 2);
  EXPECT_TRUE(display_->is_open());
  // While a picture is open the console takes its keys from the display's source.
  EXPECT_EQ(console_.key_source(), &keys);
  EXPECT_EQ(CountPixels(GraphicsScreen(), 0), kScreenWidth * kScreenHeight);
  const auto installed = ParseDriverFile(InstalledDriverText());
  ASSERT_TRUE(installed);
  EXPECT_EQ(GraphicsPalette(), installed->palette);

  // Lines and bars start in colour 15.
  Line(10, 10, 12, 10);
  Bar(20, 20, 21, 21);
  // The line covers x 10 to 12, both ends included, which is three pixels; the bar is two by two,
  // which is four.
  EXPECT_EQ(CountPixels(GraphicsScreen(), 15), 3 + 4);
  PresentGraphics();
  // One frame after two openings and several drawings: neither opening nor drawing shows anything
  // until the picture is presented.
  ASSERT_EQ(display_->frames().size(), 1u);
  EXPECT_EQ(display_->frames()[0].framebuffer, GraphicsScreen());
  EXPECT_EQ(display_->frames()[0].palette, GraphicsPalette());
  EXPECT_EQ(display_->frames()[0].title_utf8, "Картинка");
}

// Text written before the picture and text written during it are both gone after CloseGraph, and
// the display's key source is withdrawn.
TEST_F(GraphTest, CloseGraphReturnsToAnEmptyTextScreen) {
  NoKeys keys;
  display_->SetKeys(&keys);
  WriteText("before");
  Open();
  WriteText("during");
  CloseGraph();
  EXPECT_FALSE(GraphicsModeOpen());
  EXPECT_FALSE(display_->is_open());
  EXPECT_EQ(display_->close_count(), 1);
  EXPECT_EQ(console_.key_source(), nullptr);
  EXPECT_EQ(console_.screen().Utf8(), "");

  // Without graphics mode CloseGraph does nothing at all.
  WriteText("after");
  CloseGraph();
  EXPECT_EQ(display_->close_count(), 1);
  EXPECT_EQ(console_.screen().Utf8(), "after");
}

// Unlike CloseGraph, which clears the text screen, this way of closing must keep the text written
// while the picture was open.
TEST_F(GraphTest, ReleaseGraphicsClosesThePictureAndLeavesTheConsoleAlone) {
  Open();
  WriteText("text");
  ReleaseGraphics();
  EXPECT_FALSE(GraphicsModeOpen());
  EXPECT_EQ(display_->close_count(), 1);
  EXPECT_EQ(console_.screen().Utf8(), "text");
}

TEST_F(GraphTest, TheConsolePresentsThePictureWhileItWaitsForAKey) {
  Open();
  Bar(0, 0, 9, 9);
  // The x does not end the wait, so the console waits a second time and presents again before it
  // gets Enter.
  console_.Type("x\r");
  WaitForEnter();
  ASSERT_EQ(display_->frames().size(), 2u);  // one for each key
  EXPECT_EQ(display_->frames()[1].framebuffer.At(9, 9), 15);
}

TEST_F(GraphTest, TheDriverFileIsReadFromTheGivenFolderEachTimeAPictureOpens) {
  TemporaryFolder folder("grating-graph");
  std::string text = InstalledDriverText();
  const std::size_t colour_one = text.find("palette 1 0000AA");
  ASSERT_NE(colour_one, std::string::npos);
  // The new entry has the same 16 characters as the old one, so the rest of the file is untouched.
  // Its hex digits 123456 must come out as the bytes 0x12, 0x34 and 0x56.
  folder.Write(std::string(kDriverFileName), text.replace(colour_one, 16, "palette 1 123456"));
  int driver = 0;
  int mode = 0;
  InitGraph(driver, mode, folder.path().string());
  ASSERT_EQ(GraphResult(), grOk);
  EXPECT_EQ(GraphicsPalette()[1], (Rgb{0x12, 0x34, 0x56}));
  CloseGraph();

  // With the file gone the same call must fail; a profile remembered from the first opening would
  // let it succeed.
  std::filesystem::remove(folder.path() / kDriverFileName);
  InitGraph(driver, mode, folder.path().string());
  EXPECT_EQ(GraphResult(), grFileNotFound);
  EXPECT_FALSE(GraphicsModeOpen());
}

// A program with its driver built in opens pictures in a folder without the file; without the
// built-in driver the same folder has none.
TEST_F(GraphTest, ABuiltInDriverTakesThePlaceOfTheDriverFile) {
  TemporaryFolder folder("grating-graph");
  std::optional<DriverProfile> profile = ParseDriverFile(InstalledDriverText());
  ASSERT_TRUE(profile);
  // One changed colour marks the built-in profile, so the palette check below can tell it from the
  // installed file's.
  profile->palette[1] = Rgb{0x12, 0x34, 0x56};
  UseBuiltInDriver(profile);
  int driver = 0;
  int mode = 0;
  InitGraph(driver, mode, folder.path().string());
  EXPECT_EQ(GraphResult(), grOk);
  EXPECT_EQ(GraphicsPalette()[1], (Rgb{0x12, 0x34, 0x56}));
  CloseGraph();

  // The built-in driver is state shared by the whole program. Taking it away checks the fallback
  // to the file and also keeps it out of later tests.
  UseBuiltInDriver(std::nullopt);
  InitGraph(driver, mode, folder.path().string());
  EXPECT_EQ(GraphResult(), grFileNotFound);
  EXPECT_FALSE(GraphicsModeOpen());
}

// The next picture starts black wherever the one before drew, however little it drew.
TEST_F(GraphTest, InitGraphBlackensEveryPixelDrawnBefore) {
  // One pixel for each picture, so that clearing a region that is too small shows up: opposite
  // corners, a point in the middle, and two points that share row 6.
  const std::pair<int, int> kPixels[] = {{0, 0}, {639, 479}, {320, 240}, {95, 6}, {639, 6}};
  for (const auto& [x, y] : kPixels) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    Open();
    Bar(x, y, x, y);
    CloseGraph();
    // The second opening is the one under test; the pixel from the first picture must be gone from
    // it.
    Open();
    EXPECT_EQ(CountPixels(GraphicsScreen(), 0), kScreenWidth * kScreenHeight);
    CloseGraph();
  }
}

// A shown frame is told from a changed one by its change count: drawing that changes a pixel
// counts up, drawing that leaves every pixel as it was does not.
TEST_F(GraphTest, TheScreenCountsOnlyTheDrawingThatChangesIt) {
  struct Case {
    const char* what;
    std::function<void()> draw;
    bool changes;
  };
  // The cases run in order on one picture and build on each other. The bar and the line over it
  // are both colour 4, so that line changes nothing; the line beside the bar still uses colour 4
  // from the case before and lands on black.
  const Case kCases[] = {
      {"a bar in a new colour", [] { Bar(10, 10, 20, 20); }, true},
      {"the same bar again", [] { Bar(10, 10, 20, 20); }, false},
      {"a line over the bar in its colour", [] { SetColor(4); Line(12, 15, 18, 15); }, false},
      {"a line beside it", [] { Line(30, 15, 40, 15); }, true},
      {"black text on black", [] { SetColor(0); OutTextXY(100, 100, "A"); }, false},
      {"a bar in black over part of it", [] { SetFillStyle(1, 0); Bar(10, 10, 11, 11); }, true},
      {"a bar that is off the screen", [] { Bar(700, 500, 800, 600); }, false},
  };
  Open();
  SetFillStyle(1, 4);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Before and after are compared for being different, not for a distance, so an operation may
    // raise the count by any amount.
    const std::uint64_t before = GraphicsScreen().changes;
    c.draw();
    EXPECT_EQ(GraphicsScreen().changes != before, c.changes);
  }
  CloseGraph();

  // Opening blackens the drawn screen, which counts; a screen already black stays as it was.
  const std::uint64_t drawn = GraphicsScreen().changes;
  Open();
  const std::uint64_t blackened = GraphicsScreen().changes;
  EXPECT_NE(blackened, drawn);
  CloseGraph();
  Open();
  EXPECT_EQ(GraphicsScreen().changes, blackened);
  CloseGraph();
}

// Getting ready is handed to the prepared adapter, and opens no picture.
TEST_F(GraphTest, GettingReadyIsTheAdaptersAndOpensNothing) {
  GetGraphicsReady();
  EXPECT_EQ(display_->ready_count(), 1);
  EXPECT_EQ(display_->open_count(), 0);
  EXPECT_FALSE(GraphicsModeOpen());
  // From here on display_ may point at a display that is gone, so it is not used again in this
  // test.
  PrepareGraphics(nullptr);
  GetGraphicsReady();  // without an adapter, nothing to do
  EXPECT_FALSE(GraphicsModeOpen());
}

// Every case starts from a working display and a valid driver file and then spoils what its name
// says, so the result code can be traced to that cause. After the failure a drawing operation must
// end the program with the message, as if InitGraph had never been called.
TEST_F(GraphTest, InitGraphFailuresLeaveGraphicsClosedAndTheNextOperationEndsTheProgram) {
  enum class Setup { kNoAdapter, kNoDriverFile, kInvalidDriverFile, kDriverFileIsAFolder,
                     kDriverFileIsAFifo, kOpenRefused, kNothingDetectedNoDriverFile };
  struct Case {
    const char* name;
    Setup setup;
    int result;
  };
  constexpr Case kCases[] = {
      {"no adapter", Setup::kNoAdapter, grNotDetected},
      {"no driver file", Setup::kNoDriverFile, grFileNotFound},
      {"invalid driver file", Setup::kInvalidDriverFile, grInvalidDriver},
      {"unreadable driver file", Setup::kDriverFileIsAFolder, grInvalidDriver},
      {"driver file a FIFO (never opened to wait for a writer)", Setup::kDriverFileIsAFifo,
       grInvalidDriver},
      {"adapter refuses to open", Setup::kOpenRefused, grNotDetected},
      // The adapter is asked before the driver file is looked for.
      {"adapter detects nothing, no driver file", Setup::kNothingDetectedNoDriverFile,
       grNotDetected},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Called by hand so that each case gets a fresh display without the refusals set by an earlier
    // one. The test framework calls it once more around the whole test, so SetUp and TearDown must
    // stand being repeated.
    SetUp();
    TemporaryFolder folder("grating-graph");
    folder.Write(std::string(kDriverFileName), InstalledDriverText());
    switch (c.setup) {
      case Setup::kNoAdapter:
        PrepareGraphics(nullptr);
        break;
      case Setup::kNoDriverFile:
        std::filesystem::remove(folder.path() / kDriverFileName);
        break;
      case Setup::kInvalidDriverFile:
        folder.Write(std::string(kDriverFileName), "not a driver\n");
        break;
      case Setup::kDriverFileIsAFolder:
        std::filesystem::remove(folder.path() / kDriverFileName);
        std::filesystem::create_directory(folder.path() / kDriverFileName);
        break;
      case Setup::kDriverFileIsAFifo:
        // The regular file written above has to go first, since mkfifo fails on a path that
        // exists. Opening a FIFO for reading normally blocks until a writer comes, so a reader
        // that simply opened this path would hang the test.
        std::filesystem::remove(folder.path() / kDriverFileName);
        ASSERT_EQ(mkfifo((folder.path() / kDriverFileName).c_str(), 0600), 0);
        break;
      case Setup::kOpenRefused:
        display_->FailOpen(true);
        break;
      case Setup::kNothingDetectedNoDriverFile:
        display_->FailDetect(true);
        // Both the adapter and the file fail here. The expected grNotDetected, not grFileNotFound,
        // is what shows which is asked first.
        std::filesystem::remove(folder.path() / kDriverFileName);
        break;
    }
    // Removes the message left by the previous case, because ExpectGraphicsError compares the
    // whole screen.
    ClearScreen();
    int driver = 0;
    int mode = 0;
    InitGraph(driver, mode, folder.path().string());
    EXPECT_EQ(GraphResult(), c.result);
    EXPECT_FALSE(GraphicsModeOpen());
    // Without an adapter the display has been given up, so display_ must not be read. In the other
    // cases the count of 0 shows that a refused opening is not counted as one.
    if (c.setup != Setup::kNoAdapter) {
      EXPECT_EQ(display_->open_count(), 0);
    }
    ExpectGraphicsError([] { SetColor(6); });
    TearDown();
  }
}

TEST_F(GraphTest, EveryDrawingOperationNeedsGraphicsMode) {
  struct Case {
    const char* name;
    void (*operation)();
  };
  const Case kCases[] = {
      {"SetColor", [] { SetColor(1); }},
      {"Rectangle", [] { Rectangle(1, 1, 5, 5); }},
      {"SetFillStyle", [] { SetFillStyle(1, 2); }},
      {"Bar", [] { Bar(1, 1, 5, 5); }},
      {"Line", [] { Line(1, 1, 5, 5); }},
      {"OutTextXY", [] { OutTextXY(1, 1, "A"); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each round ends the program as far as the console can tell and leaves the message on row 0,
    // so the next one starts with the console installed again and an empty screen.
    UseFakeConsole(console_);
    ClearScreen();
    ExpectGraphicsError(c.operation);
  }
  // No drawing operation may open graphics mode on its own account.
  EXPECT_EQ(display_->open_count(), 0);
}

// The pixels of one colour as a set of (x, y), for comparing shapes.
std::vector<std::pair<int, int>> PixelsOf(const Framebuffer& frame, std::uint8_t colour) {
  // Collected row by row, left to right. The expected lists are built in the same order, so two
  // shapes can be compared as plain vectors without sorting.
  std::vector<std::pair<int, int>> pixels;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (frame.At(x, y) == colour) pixels.emplace_back(x, y);
    }
  }
  return pixels;
}

// Gives the pixels in the order PixelsOf uses, both edges included; when right is less than left
// the list is empty.
std::vector<std::pair<int, int>> RectanglePixels(int left, int top, int right, int bottom) {
  std::vector<std::pair<int, int>> pixels;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) pixels.emplace_back(x, y);
  }
  return pixels;
}

TEST_F(GraphTest, BarFillsBetweenItsCornersInEitherOrderClippedAtTheEdges) {
  struct Case {
    int x1, y1, x2, y2;
    int left, top, right, bottom;  // what is filled; right < left for nothing
  };
  // The first four rows name the same rectangle from each pair of corners. Clipping comes after
  // ordering: 700,500 to 630,470 becomes 630,470 to 639,479. The row from INT_MIN to INT_MAX has a
  // width that does not fit an int, so the code may not compute it before clipping.
  constexpr Case kCases[] = {
      {10, 20, 30, 40, 10, 20, 30, 40},
      {30, 40, 10, 20, 10, 20, 30, 40},
      {30, 20, 10, 40, 10, 20, 30, 40},
      {10, 40, 30, 20, 10, 20, 30, 40},
      {326, 53, 324, 277, 324, 53, 326, 277},
      {7, 7, 7, 7, 7, 7, 7, 7},
      {-5, -5, 3, 2, 0, 0, 3, 2},
      {700, 500, 630, 470, 630, 470, 639, 479},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 639, 479},
      {640, 0, 700, 479, 1, 0, 0, 0},
      {700, 0, 800, 479, 1, 0, 0, 0},
      {-10, 5, -5, 9, 1, 0, 0, 0},
      {0, -1, 639, -9, 1, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    Open();
    SetFillStyle(1, 9);
    Bar(c.x1, c.y1, c.x2, c.y2);
    const auto expected = c.right < c.left ? std::vector<std::pair<int, int>>{}
                                           : RectanglePixels(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(PixelsOf(GraphicsScreen(), 9), expected);
    CloseGraph();
  }
}

TEST_F(GraphTest, FillStylesAndColourNumbers) {
  Open();
  SetFillStyle(1, 12);
  Bar(0, 0, 1, 0);
  SetColor(3);  // the fill stays
  Bar(2, 0, 3, 0);
  SetFillStyle(0, 12);  // the empty fill is the background colour
  Bar(1, 0, 2, 0);
  SetFillStyle(5, 12);  // any other pattern fills solid
  Bar(4, 0, 4, 0);
  SetFillStyle(1, 16 + 13);  // a colour keeps its low four bits
  Bar(5, 0, 5, 0);
  // All bits of -1 are set, so its low four give colour 15.
  SetColor(-1);
  Line(6, 0, 6, 0);
  const Framebuffer& screen = GraphicsScreen();
  // Columns 1 and 2 were drawn in 12 and then emptied to 0, while 3 kept 12 because SetColor does
  // not touch the fill. Column 5 has 29, whose low four bits are 13. Column 7 was never drawn.
  const int expected[] = {12, 0, 0, 12, 12, 13, 15, 0};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(screen.At(x, 0), expected[x]) << "column " << x;
}

TEST_F(GraphTest, StraightLinesIncludeBothEnds) {
  struct Case {
    int x1, y1, x2, y2;
    int left, top, right, bottom;
  };
  // Each line is given in both directions or crosses an edge. The column from -3 to 3 keeps rows 0
  // to 3, and the row from INT_MIN to INT_MAX has a length that overflows an int unless it is
  // clipped first.
  constexpr Case kCases[] = {
      {45, 300, 605, 300, 45, 300, 605, 300},
      {605, 300, 45, 300, 45, 300, 605, 300},
      {325, 295, 325, 305, 325, 295, 325, 305},
      {325, 305, 325, 295, 325, 295, 325, 305},
      {8, 8, 8, 8, 8, 8, 8, 8},
      {-20, 479, 20, 479, 0, 479, 20, 479},
      {639, -3, 639, 3, 639, 0, 639, 3},
      {INT_MIN, 240, INT_MAX, 240, 0, 240, 639, 240},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    Open();
    SetColor(14);
    Line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(PixelsOf(GraphicsScreen(), 14), RectanglePixels(c.left, c.top, c.right, c.bottom));
    CloseGraph();
  }
}

TEST_F(GraphTest, SlantedLinesStepAlongTheLongerAxisNextToTheIdealLine) {
  struct Case {
    int x1, y1, x2, y2;
  };
  // The set holds flat, steep and exactly diagonal lines, some drawn backwards and two that cross
  // an edge. None is a single point, which the division by the length below relies on.
  constexpr Case kCases[] = {
      {0, 0, 4, 2}, {4, 2, 0, 0}, {10, 10, 13, 30}, {100, 50, 20, 60},
      {5, 5, 25, 25}, {300, 200, 299, 100}, {-30, -10, 50, 30}, {600, 470, 700, 400},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    Open();
    SetColor(11);
    Line(c.x1, c.y1, c.x2, c.y2);
    const auto pixels = PixelsOf(GraphicsScreen(), 11);
    // A diagonal counts as not steep and is stepped along x.
    const bool steep = std::abs(c.y2 - c.y1) > std::abs(c.x2 - c.x1);
    const int length = steep ? std::abs(c.y2 - c.y1) : std::abs(c.x2 - c.x1);
    int expected_count = 0;
    for (int t = 0; t <= length; ++t) {
      // The ideal point at this step, and the pixel that must be there when it is on the screen.
      const double fraction = static_cast<double>(t) / length;
      const double ideal_x = c.x1 + fraction * (c.x2 - c.x1);
      const double ideal_y = c.y1 + fraction * (c.y2 - c.y1);
      std::vector<std::pair<int, int>> at_step;
      for (const auto& [x, y] : pixels) {
        // The coordinate along the longer axis is a whole number at each step, but computed in
        // floating point, hence the small tolerance.
        if ((steep ? std::abs(y - ideal_y) : std::abs(x - ideal_x)) < 1e-9) at_step.emplace_back(x, y);
      }
      const double major = steep ? ideal_y : ideal_x;
      const double limit = steep ? kScreenHeight : kScreenWidth;
      // Steps off the screen are not counted. The line from -30,-10 to 50,30 enters at step 30, at
      // 0,5, and so has 51 visible pixels.
      if (major < 0 || major >= limit) continue;
      const double minor = steep ? ideal_x : ideal_y;
      const double minor_limit = steep ? kScreenWidth : kScreenHeight;
      if (std::round(minor) < 0 || std::round(minor) >= minor_limit) continue;
      ASSERT_EQ(at_step.size(), 1u) << "step " << t;
      const int drawn_minor = steep ? at_step[0].first : at_step[0].second;
      // Halfway between two pixels either one passes: for 0,0 to 4,2 the ideal y at step 1 is 0.5,
      // and both 0 and 1 are accepted.
      EXPECT_LE(std::abs(drawn_minor - minor), 0.5) << "step " << t;
      ++expected_count;
    }
    // Each visible step had exactly one pixel, so an equal total means that nothing was drawn off
    // the line.
    EXPECT_EQ(static_cast<int>(pixels.size()), expected_count);
    if (c.x1 >= 0 && c.y1 >= 0 && c.x1 < kScreenWidth && c.y1 < kScreenHeight) {
      EXPECT_EQ(GraphicsScreen().At(c.x1, c.y1), 11);
    }
    if (c.x2 >= 0 && c.y2 >= 0 && c.x2 < kScreenWidth && c.y2 < kScreenHeight) {
      EXPECT_EQ(GraphicsScreen().At(c.x2, c.y2), 11);
    }
    CloseGraph();
  }
}

TEST_F(GraphTest, RectangleDrawsOnlyTheOutline) {
  Open();
  SetColor(6);
  // The corners are given bottom right first; the outline must be the same as from 45,50 to
  // 605,280.
  Rectangle(605, 280, 45, 50);
  std::vector<std::pair<int, int>> expected;
  for (int y = 50; y <= 280; ++y) {
    for (int x = 45; x <= 605; ++x) {
      if (y == 50 || y == 280 || x == 45 || x == 605) expected.emplace_back(x, y);
    }
  }
  EXPECT_EQ(PixelsOf(GraphicsScreen(), 6), expected);
}

TEST_F(GraphTest, OutTextXYPlacesEachCharacterByItsTopLeftCorner) {
  struct Case {
    int x, y;
    const char* text;
  };
  // The third and fourth rows cut glyphs at the edges. With glyphs 8 pixels wide, text at x -5
  // shows the last three columns of its first character, and at x 636 the second character starts
  // at 644 and is lost entirely.
  constexpr Case kCases[] = {
      {50, 400, "|-| - 2.5 mm"},
      {602, 310, "10"},
      {-5, -3, "Ab"},
      {636, 476, "Wq"},
      {0, 0, "\x01\xA0"},  // no glyph: nothing drawn
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Open();
    // A background that is neither black nor the text colour shows whether the clear pixels of a
    // glyph are left alone or painted over.
    SetFillStyle(1, 1);
    Bar(0, 0, 639, 479);
    SetColor(6);
    OutTextXY(c.x, c.y, c.text);
    const Framebuffer& screen = GraphicsScreen();
    const std::string text = c.text;
    int set_pixels = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The cast keeps bytes from 0x80 up from turning negative where char is signed, which would
      // index the wrong glyph.
      const Glyph& glyph = GlyphOf(static_cast<std::uint8_t>(text[i]));
      for (int row = 0; row < kGlyphHeight; ++row) {
        for (int column = 0; column < kGlyphWidth; ++column) {
          const int x = c.x + static_cast<int>(i) * kGlyphWidth + column;
          const int y = c.y + row;
          if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) continue;
          // The highest bit of a row is its leftmost pixel.
          const bool set = (glyph[row] & (0x80 >> column)) != 0;
          set_pixels += set ? 1 : 0;
          // Only the glyph's pixels are drawn; the others keep what was there.
          EXPECT_EQ(screen.At(x, y), set ? 6 : 1) << "at " << x << "," << y;
        }
      }
    }
    // The loop above looks only inside the character cells; the total over the whole screen
    // catches pixels drawn outside them.
    EXPECT_EQ(CountPixels(screen, 6), set_pixels);
    CloseGraph();
  }
}

}  // namespace
}  // namespace grating
