// SPDX-License-Identifier: MIT
#include "exercise/stage_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_test_support.h"
#include "optics/apparatus.h"
#include "optics/real6.h"
#include "platform/console/console.h"
#include "platform/graphics/framebuffer.h"
#include "platform/program_end/program_end.h"
#include "support/fake_display.h"

namespace grating::testing {
namespace {

const std::string kOverviewTitle = "Все светофильтры";
constexpr int kGreen = 2;
constexpr int kBandRow = 150;

// The program from its start on the fake console and a fake display: the screen holds leftovers
// of an earlier program, and FocalLength a stale value.
class StageSequence : public PictureDialogTest {
 protected:
  void SetUp() override {
    PictureDialogTest::SetUp();
    console().Write("left over from before\r\n");
    FocalLength = Bytes(0x7F, 0x33, 0x33, 0x33, 0x33, 0x33);
  }

  // What main does after setting up: clear the screen, run the stages, end with exit code 0.
  static void Program() {
    ClearScreen();
    RunExercise();
    EndProgram(0);
  }

  // The last frame that the display showed of each picture, in the order the pictures opened.
  std::vector<const FakeDisplay::Frame*> Pictures() const {
    std::vector<const FakeDisplay::Frame*> pictures;
    for (const FakeDisplay::Frame& frame : display().frames()) {
      if (pictures.empty() || pictures.back()->title_utf8 != frame.title_utf8) {
        pictures.push_back(&frame);
      } else {
        pictures.back() = &frame;
      }
    }
    return pictures;
  }
};

// The run of the typical session: 0.3, the overview, filter 4, then 1 and 0.0329.
TEST_F(StageSequence, RunsTheFourStagesInOrderAndEndsWithExitCode0) {
  console().TypeLine("0.3");
  console().TypeLine("");  // ends the overview
  console().TypeLine("4");
  console().TypeLine("");  // ends the filter picture
  console().Type("q");
  console().TypeLine("1");
  console().TypeLine("0.0329");
  console().Type("q");

  EXPECT_EQ(Run(Program), 0);
  EXPECT_EQ(console().keys_left(), 0U);
  EXPECT_GE(console().restore_count(), 1);

  // The overview, then the green filter, both drawn for the focal length entered first: the
  // order-1 band of 546..555 nm covers 417..419 right of the slit in the overview and 417..418
  // in the filter picture, whose outer edges are truncated.
  const auto pictures = Pictures();
  ASSERT_EQ(pictures.size(), 2U);
  EXPECT_EQ(display().open_count(), 2);
  EXPECT_EQ(display().close_count(), 2);
  const Framebuffer& overview = pictures[0]->framebuffer;
  const Framebuffer& green = pictures[1]->framebuffer;
  EXPECT_EQ(pictures[0]->title_utf8, kOverviewTitle);
  EXPECT_EQ(pictures[1]->title_utf8, PictureTitle(4));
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
  EXPECT_EQ(Screen(), Lines({kFormula, kOrderPrompt, "1", kDistancePrompt, "0.0329",
                             ResultLine("5.451"), kExitQuestion}));
  EXPECT_EQ(CursorRow(), 7);
  EXPECT_EQ(CursorColumn(), 0);
}

// Every stage loops on its own: refusals and repeated pictures do not skip or repeat a stage.
TEST_F(StageSequence, EachStageLoopsUntilItsOwnExit) {
  console().TypeLine("0.36");
  console().Type("q");  // any key after the refusal
  console().TypeLine("0.25");
  console().TypeLine("");
  console().TypeLine("9");
  console().Type("q");
  console().TypeLine("4");
  console().TypeLine("");
  console().Type("Q");
  console().TypeLine("6");
  console().TypeLine("");
  console().Type("q");
  console().TypeLine("x");
  console().TypeLine("1");
  console().TypeLine("2");
  console().TypeLine("0.0658");
  console().Type("Q");
  console().TypeLine("1");
  console().TypeLine("0.0329");
  console().Type("q");

  EXPECT_EQ(Run(Program), 0);
  EXPECT_EQ(console().keys_left(), 0U);
  EXPECT_EQ(FocalLength, Bytes(0x7F, 0x00, 0x00, 0x00, 0x00, 0x00));
  const auto pictures = Pictures();
  ASSERT_EQ(pictures.size(), 3U);
  EXPECT_EQ(pictures[0]->title_utf8, kOverviewTitle);
  EXPECT_EQ(pictures[1]->title_utf8, PictureTitle(4));
  EXPECT_EQ(pictures[2]->title_utf8, PictureTitle(6));
  EXPECT_EQ(Screen(),
            Lines({kFormula, kOrderPrompt, "x", kDistancePrompt, "1", kCalculatorRefusal,
                   kFormula, kOrderPrompt, "2", kDistancePrompt, "0.0658",
                   ResultLine("6.363"), kExitQuestion,
                   kFormula, kOrderPrompt, "1", kDistancePrompt, "0.0329",
                   ResultLine("6.524"), kExitQuestion}));
}

// The screen is cleared before the first prompt and FocalLength starts at zero: a break at the
// first entry, after a refusal that stores nothing, finds both so.
TEST_F(StageSequence, StartsWithAClearedScreenAndFocalLengthZero) {
  console().TypeLine(" 0.3");
  console().Type("x");
  EXPECT_EQ(Run(Program), 255);
  EXPECT_EQ(FocalLength, Real6{});
  EXPECT_EQ(Screen(), Lines({kFocalLengthPrompt, "^C"}));
  EXPECT_EQ(display().open_count(), 0);
}

}  // namespace
}  // namespace grating::testing
