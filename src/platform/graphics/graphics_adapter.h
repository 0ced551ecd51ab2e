// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "platform/graphics/framebuffer.h"
#include "platform/console/key_source.h"

namespace grating {

// Shows the graphics screen somewhere: a window, the terminal itself, or a recorder for tests.
class GraphicsAdapter {
 public:
  virtual ~GraphicsAdapter() = default;

  // Whether there is anything to show pictures on; InitGraph asks before it reads the driver file.
  // An adapter that has to ask the terminal first does so here, at the first picture.
  virtual bool Detect() { return true; }
  // The program waits for the student before its first picture: the adapter may get ready for
  // it now (load what it needs), showing nothing and leaving nothing running.
  virtual void GetReady() {}
  // Opens the picture (a window appears, the terminal switches to the image). False when it
  // cannot. `title_utf8` says what the picture is.
  virtual bool Open(std::string_view title_utf8) = 0;
  // Shows the framebuffer; called each time the program waits for a key with a picture open.
  // The frame stays where it is until the next Present or Close, and its pixels change only with
  // its `changes` counting up: the adapter may read it again meanwhile, to draw it again.
  virtual void Present(const Framebuffer& frame, const Palette& palette) = 0;
  // Removes the picture.
  virtual void Close() = 0;
  // Keys that reach the program through the picture while it is open, or nullptr.
  virtual KeySource* Keys() { return nullptr; }
};

}  // namespace grating
