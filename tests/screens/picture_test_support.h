// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "optics/apparatus.h"
#include "optics/real6.h"
#include "support/fake_console.h"
#include "support/fake_display.h"
#include "platform/graphics/framebuffer.h"
#include "platform/graphics/graph.h"
#include "platform_test_support.h"
#include "support/program_state.h"

namespace grating::picture_test {

// Focal lengths as the focal length entry stores them: the Real6 nearest to 0.25, 0.3 and 0.35.
inline constexpr Real6 kFocalLength025{{0x7F, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr Real6 kFocalLength030{{0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19}};
inline constexpr Real6 kFocalLength035{{0x7F, 0x33, 0x33, 0x33, 0x33, 0x33}};

inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kBrown = 6;
inline constexpr std::uint8_t kWhite = 15;
inline constexpr int kBandRow = 150;  // any row between 53 and 277

using Row = std::array<std::uint8_t, kScreenWidth>;

inline Row RowOf(const Framebuffer& frame, int y) {
  Row row{};
  for (int x = 0; x < kScreenWidth; ++x) row[static_cast<std::size_t>(x)] = frame.At(x, y);
  return row;
}

// The runs of columns of one colour in a row, as (first, last) from left to right.
inline std::vector<std::pair<int, int>> Runs(const Row& row, std::uint8_t colour) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < kScreenWidth; ++x) {
    if (row[static_cast<std::size_t>(x)] != colour) continue;
    if (!runs.empty() && runs.back().second == x - 1) {
      runs.back().second = x;
    } else {
      runs.emplace_back(x, x);
    }
  }
  return runs;
}

// A bar over the band rows as the picture passes it to Bar: either column may be the larger.
struct BandBar {
  int first;
  int second;
  std::uint8_t colour;
};

// What a band row must show: the frame's sides, the slit, and the bars painted in their order.
inline Row BandRow(std::uint8_t slit_colour, const std::vector<BandBar>& bars) {
  Row row{};
  row[45] = kBrown;
  row[605] = kBrown;
  for (int x = 324; x <= 326; ++x) row[static_cast<std::size_t>(x)] = slit_colour;
  for (const BandBar& bar : bars) {
    for (int x = std::min(bar.first, bar.second); x <= std::max(bar.first, bar.second); ++x) {
      row[static_cast<std::size_t>(x)] = bar.colour;
    }
  }
  return row;
}

// Checks the rows 50 to 280: the frame, two empty rows inside it above and below, and every band
// row equal to `band_row`.
inline void ExpectField(const Framebuffer& frame, const Row& band_row) {
  Row frame_line{};
  for (int x = 45; x <= 605; ++x) frame_line[static_cast<std::size_t>(x)] = kBrown;
  Row inside{};
  inside[45] = kBrown;
  inside[605] = kBrown;
  EXPECT_EQ(RowOf(frame, 50), frame_line);
  EXPECT_EQ(RowOf(frame, 280), frame_line);
  for (int y : {51, 52, 278, 279}) EXPECT_EQ(RowOf(frame, y), inside) << "row " << y;
  for (int y = 53; y <= 277; ++y) {
    if (RowOf(frame, y) != band_row) {
      ADD_FAILURE() << "band row " << y << " differs";
      break;
    }
  }
  EXPECT_EQ(RowOf(frame, kBandRow), band_row);
}

// The pictures on the fake console and a fake display, in the build folder where EGAVGA.BGI is.
class PictureTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(GRATING_DRIVER_FOLDER);
    UseFakeConsole(console_);
    auto display = std::make_unique<FakeDisplay>();
    display_ = display.get();
    PrepareGraphics(std::move(display));
  }
  void TearDown() override {
    ResetProgramState();
    std::filesystem::current_path(previous_directory_);
  }

  // Shows one picture, the student pressing Enter at once, and gives what it showed while it
  // waited. The picture must end in text mode with an empty screen.
  const FakeDisplay::Frame& Show(const std::function<void()>& picture) {
    const int closed_before = display_->close_count();
    console_.Type("\r");
    picture();
    EXPECT_FALSE(GraphicsModeOpen());
    EXPECT_EQ(display_->close_count(), closed_before + 1);
    EXPECT_EQ(console_.screen().Utf8(), "");
    EXPECT_EQ(console_.keys_left(), 0u);
    if (display_->frames().empty()) {
      ADD_FAILURE() << "nothing was shown";
      static const FakeDisplay::Frame kNothing{};
      return kNothing;
    }
    return display_->frames().back();
  }

  FakeConsole console_;
  FakeDisplay* display_ = nullptr;

 private:
  std::filesystem::path previous_directory_;
};

}  // namespace grating::picture_test
