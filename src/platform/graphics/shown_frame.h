// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "platform/graphics/framebuffer.h"

namespace grating {

// What a picture shows: the frame it was last given, at that frame's count of changes, in its
// palette; nothing after a new picture opens. No copy of the pixels is kept.
class ShownFrame {
 public:
  // Whether `frame` in `palette` is not what is shown: always when nothing is.
  bool Differs(const Framebuffer& frame, const Palette& palette) const {
    return frame_ != &frame || changes_ != frame.changes || !(palette_ == palette);
  }
  // `frame` in `palette` is shown now.
  void Remember(const Framebuffer& frame, const Palette& palette) {
    frame_ = &frame;
    changes_ = frame.changes;
    palette_ = palette;
  }
  // Nothing is shown.
  void Forget() { frame_ = nullptr; }

  // The frame shown (the caller's, valid as GraphicsAdapter::Present says), or nullptr.
  const Framebuffer* frame() const { return frame_; }
  const Palette& palette() const { return palette_; }

 private:
  const Framebuffer* frame_ = nullptr;
  std::uint64_t changes_ = 0;
  Palette palette_{};
};

}  // namespace grating
