// SPDX-License-Identifier: MIT
#include "platform/graphics/raster.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/graphics/graph.h"

namespace grating {
namespace {

// Each drawing goes into the framebuffer it is given, counted there once, and nowhere else.
TEST(Raster, DrawsIntoTheFramebufferItIsGiven) {
  const auto drawn = std::make_unique<Framebuffer>();
  const auto untouched = std::make_unique<Framebuffer>();
  const Framebuffer screen_before = GraphicsScreen();
  struct Step {
    const char* name;
    void (*draw)(Framebuffer&);
    int x, y;  // a pixel the step colours 5
  };
  constexpr Step kSteps[] = {
      {"bar", [](Framebuffer& f) { FillRectangle(f, 10, 10, 3, 4, 5); }, 3, 10},
      {"line", [](Framebuffer& f) { DrawLine(f, 100, 0, 100, 479, 5); }, 100, 479},
      {"text", [](Framebuffer& f) { DrawText(f, 600, 200, "|", 5); }, 603, 200},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    const std::uint64_t changes = drawn->changes;
    step.draw(*drawn);
    EXPECT_EQ(drawn->At(step.x, step.y), 5);
    EXPECT_GT(drawn->changes, changes);
    const std::uint64_t after = drawn->changes;
    step.draw(*drawn);  // drawn again: nothing changes, nothing is counted
    EXPECT_EQ(drawn->changes, after);
  }
  BlackenScreen(*drawn);
  EXPECT_EQ(*drawn, *untouched);
  EXPECT_EQ(untouched->changes, 0u);
  EXPECT_EQ(GraphicsScreen(), screen_before);
}

}  // namespace
}  // namespace grating
