// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/framebuffer.h"
#include "platform/graphics/graphics_adapter.h"

namespace grating {

// A graphics adapter for tests: records what each Present shows and counts the pictures opened
// and closed. It can be told to detect nothing, or to refuse to open.
class FakeDisplay : public GraphicsAdapter {
 public:
  // What one Present showed, with the title of the picture it belongs to.
  struct Frame {
    Framebuffer framebuffer;
    Palette palette;
    std::string title_utf8;
  };

  bool Detect() override { return !fail_detect_; }
  void GetReady() override { ++ready_count_; }
  bool Open(std::string_view title_utf8) override;
  void Present(const Framebuffer& frame, const Palette& palette) override;
  void Close() override;
  KeySource* Keys() override { return keys_; }

  void FailDetect(bool fail) { fail_detect_ = fail; }
  void FailOpen(bool fail) { fail_open_ = fail; }
  // Keys that the open picture delivers; nullptr for none.
  void SetKeys(KeySource* keys) { keys_ = keys; }

  const std::vector<Frame>& frames() const { return frames_; }
  int open_count() const { return open_count_; }
  int ready_count() const { return ready_count_; }
  int close_count() const { return close_count_; }
  bool is_open() const { return open_; }

 private:
  std::vector<Frame> frames_;
  std::string title_utf8_;
  KeySource* keys_ = nullptr;
  int open_count_ = 0;
  int ready_count_ = 0;
  int close_count_ = 0;
  bool open_ = false;
  bool fail_open_ = false;
  bool fail_detect_ = false;
};

}  // namespace grating
