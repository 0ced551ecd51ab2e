#include "exercise/stage_sequence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "optics/apparatus.h"
#include "optics/float_environment.h"
#include "optics/real6.h"
#include "platform/console.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_display.h"
#include "platform/graphics_adapter.h"
#include "platform/program_end.h"

namespace grating {
namespace {

const std::string kFormula = "lambda=d*sin(fi)/m , tg(fi)=l/L , sin(fi)=sin(arctg(l/L))";
const std::string kOrderPrompt = "Введите порядок максимума m:";
const std::string kDistancePrompt = "Введите расстояние до максимума l(в метрах!!!):";
const std::string kRefusal = "Некорректно заданы параметры.Введите заново.";
const std::string kExitQuestion = "Для выхода нажмите Q";
const std::string kOverviewTitle = "Все светофильтры";
constexpr int kGreen = 2;
constexpr int kBandRow = 150;

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\n" : "") + lines[i];
  return text;
}

// The program from its start on the fake console and a fake display: the screen holds leftovers
// of an earlier program, and FocalLength a stale value.
class StageSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    SetExerciseFloatingPointEnvironment();
    std::filesystem::current_path(GRATING_DRIVER_FOLDER);
    UseFakeConsole(console_);
    console_.Write("left over from before\r\n");
    auto display = std::make_unique<FakeDisplay>();
    display_ = display.get();
    PrepareGraphics(std::move(display));
    FocalLength = Real6{{0x7F, 0x33, 0x33, 0x33, 0x33, 0x33}};
  }
  void TearDown() override { PrepareGraphics(nullptr); }

  // What main does after setting up: clear the screen, run the stages, end with exit code 0.
  int RunProgram() {
    try {
      ClearScreen();
      RunExercise();
      EndProgram(0);
    } catch (const ProgramEnded& ended) {
      return ended.exit_code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }

  // The last frame that the display showed of each picture, in the order the pictures opened.
  std::vector<const FakeDisplay::Frame*> Pictures() const {
    std::vector<const FakeDisplay::Frame*> pictures;
    for (const FakeDisplay::Frame& frame : display_->frames()) {
      if (pictures.empty() || pictures.back()->title_utf8 != frame.title_utf8) {
        pictures.push_back(&frame);
      } else {
        pictures.back() = &frame;
      }
    }
    return pictures;
  }

  FakeConsole console_;
  FakeDisplay* display_ = nullptr;
};

// The run of the typical session: 0.3, the overview, filter 4, then 1 and 0.0329.
TEST_F(StageSequence, RunsTheFourStagesInOrderAndEndsWithExitCode0) {
  console_.TypeLine("0.3");
  console_.TypeLine("");  // ends the overview
  console_.TypeLine("4");
  console_.TypeLine("");  // ends the filter picture
  console_.Type("q");
  console_.TypeLine("1");
  console_.TypeLine("0.0329");
  console_.Type("q");

  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(console_.keys_left(), 0U);
  EXPECT_GE(console_.restore_count(), 1);

  // The overview, then the green filter, both drawn for the focal length entered first: the
  // order-1 band of 546..555 nm covers 417..419 right of the slit in the overview and 417..418
  // in the filter picture, whose outer edges are truncated.
  const auto pictures = Pictures();
  ASSERT_EQ(pictures.size(), 2U);
  EXPECT_EQ(display_->open_count(), 2);
  EXPECT_EQ(display_->close_count(), 2);
  const Framebuffer& overview = pictures[0]->framebuffer;
  const Framebuffer& green = pictures[1]->framebuffer;
  EXPECT_EQ(pictures[0]->title_utf8, kOverviewTitle);
  EXPECT_EQ(pictures[1]->title_utf8, "Светофильтр 4");
  for (int column : {231, 232, 233, 417, 418, 419}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(overview.At(column, kBandRow), kGreen);
  }
  for (int column : {231, 232, 233, 417, 418}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(green.At(column, kBandRow), kGreen);
  }
  EXPECT_EQ(green.At(419, kBandRow), 0);
  EXPECT_EQ(green.At(325, kBandRow), kGreen);  // the slit in the filter's colour

  // The calculator's lines stay, with the cursor below them; the filter loop cleared the screen.
  EXPECT_EQ(console_.screen().Utf8(),
            Join({kFormula, kOrderPrompt, "1", kDistancePrompt, "0.0329",
                  "Длина волны = 5.451E-7", kExitQuestion}));
  EXPECT_EQ(console_.screen().cursor_row(), 7);
  EXPECT_EQ(console_.screen().cursor_column(), 0);
}

// Every stage loops on its own: refusals and repeated pictures do not skip or repeat a stage.
TEST_F(StageSequence, EachStageLoopsUntilItsOwnExit) {
  console_.TypeLine("0.36");
  console_.Type("q");  // any key after the refusal
  console_.TypeLine("0.25");
  console_.TypeLine("");
  console_.TypeLine("9");
  console_.Type("q");
  console_.TypeLine("4");
  console_.TypeLine("");
  console_.Type("Q");
  console_.TypeLine("6");
  console_.TypeLine("");
  console_.Type("q");
  console_.TypeLine("x");
  console_.TypeLine("1");
  console_.TypeLine("2");
  console_.TypeLine("0.0658");
  console_.Type("Q");
  console_.TypeLine("1");
  console_.TypeLine("0.0329");
  console_.Type("q");

  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(console_.keys_left(), 0U);
  EXPECT_EQ(FocalLength, (Real6{{0x7F, 0x00, 0x00, 0x00, 0x00, 0x00}}));
  const auto pictures = Pictures();
  ASSERT_EQ(pictures.size(), 3U);
  EXPECT_EQ(pictures[0]->title_utf8, kOverviewTitle);
  EXPECT_EQ(pictures[1]->title_utf8, "Светофильтр 4");
  EXPECT_EQ(pictures[2]->title_utf8, "Светофильтр 6");
  EXPECT_EQ(console_.screen().Utf8(),
            Join({kFormula, kOrderPrompt, "x", kDistancePrompt, "1", kRefusal,
                  kFormula, kOrderPrompt, "2", kDistancePrompt, "0.0658",
                  "Длина волны = 6.363E-7", kExitQuestion,
                  kFormula, kOrderPrompt, "1", kDistancePrompt, "0.0329",
                  "Длина волны = 6.524E-7", kExitQuestion}));
}

// The screen is cleared before the first prompt and FocalLength starts at zero: a break at the
// first entry, after a refusal that stores nothing, finds both so.
TEST_F(StageSequence, StartsWithAClearedScreenAndFocalLengthZero) {
  console_.TypeLine(" 0.3");
  console_.Type("x");
  EXPECT_EQ(RunProgram(), 255);
  EXPECT_EQ(FocalLength, Real6{});
  EXPECT_EQ(console_.screen().Utf8(),
            Join({"Введите фокусное расстояние линзы (от 0.25 до 0.35 метра):", "^C"}));
  EXPECT_EQ(display_->open_count(), 0);
}

}  // namespace
}  // namespace grating
