// SPDX-License-Identifier: MIT
#include "support/fake_display.h"

namespace grating {

// Records pictures instead of showing them: a successful Open sets the title that Present stores
// with each frame's copy, and Close keeps the frames.
bool FakeDisplay::Open(std::string_view title_utf8) {
  if (fail_open_) return false;
  ++open_count_;
  open_ = true;
  title_utf8_ = std::string(title_utf8);
  return true;
}

void FakeDisplay::Present(const Framebuffer& frame, const Palette& palette) {
  frames_.push_back(Frame{frame, palette, title_utf8_});
}

void FakeDisplay::Close() {
  ++close_count_;
  open_ = false;
}

}  // namespace grating
