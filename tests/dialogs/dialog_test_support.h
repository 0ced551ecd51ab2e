// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "optics/apparatus.h"
#include "optics/real6.h"
#include "support/expected_texts.h"
#include "support/fake_console.h"
#include "support/fake_display.h"
#include "platform/graphics/graph.h"
#include "platform_test_support.h"
#include "support/program_state.h"

namespace grating::testing {

// The Real6 with these bytes in memory order.
constexpr Real6 Bytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                      std::uint8_t b4, std::uint8_t b5) {
  return Real6{{b0, b1, b2, b3, b4, b5}};
}

inline constexpr Real6 kNearest0_3 = Bytes(0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19);

// Texts of the dialogues that the tests of more than one stage look for.
inline const std::string kFocalLengthPrompt{expected::kFocalLengthPrompt};
inline const std::string kFormula{expected::kFormula};
inline const std::string kOrderPrompt{expected::kOrderPrompt};
inline const std::string kDistancePrompt{expected::kDistancePrompt};
inline const std::string kCalculatorRefusal{expected::kCalculatorRefusal};
inline const std::string kExitQuestion{expected::kExitQuestion};

inline std::string ResultLine(const std::string& number) { return expected::ResultLine(number); }
inline std::string PictureTitle(int filter) { return "Светофильтр " + std::to_string(filter); }

// A dialogue on the fake console with FocalLength zero, as at the start of the program.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { Restart(); }

  void TearDown() override { ResetProgramState(); }

  // A fresh console and the program's state as at its start, for each row of a table. A fixture
  // that prepares more overrides it.
  virtual void Restart() {
    ResetProgramState();
    console_holder_ = std::make_unique<FakeConsole>();
    UseFakeConsole(*console_holder_);
  }

  // Runs the dialogue: empty when it returned, otherwise the exit code it ended the program with
  // (255 when the scripted keys ran out at a wait).
  static std::optional<int> Run(void (*dialogue)()) { return test::ExitCodeOf(dialogue); }

  FakeConsole& console() { return *console_holder_; }
  std::string Screen() const { return console_holder_->screen().Utf8(); }
  int CursorRow() const { return console_holder_->screen().cursor_row(); }
  int CursorColumn() const { return console_holder_->screen().cursor_column(); }

 private:
  std::unique_ptr<FakeConsole> console_holder_;
};

// A dialogue whose pictures open on a fake display, from the folder that holds the driver file.
class PictureDialogTest : public DialogTest {
 protected:
  void Restart() override {
    DialogTest::Restart();
    std::filesystem::current_path(GRATING_DRIVER_FOLDER);
    auto display = std::make_unique<FakeDisplay>();
    display_ = display.get();
    PrepareGraphics(std::move(display));
  }

  const FakeDisplay& display() const { return *display_; }

 private:
  FakeDisplay* display_ = nullptr;
};

// Joins the lines as TextScreen::Utf8 shows them.
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  bool first = true;
  for (const std::string& line : lines) {
    if (!first) text += '\n';
    text += line;
    first = false;
  }
  return text;
}

// An entry as its line stands on the screen: the screen model drops trailing blanks.
inline std::string Shown(std::string entry) {
  entry.erase(entry.find_last_not_of(' ') + 1);
  return entry;
}

}  // namespace grating::testing
