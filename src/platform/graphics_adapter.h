#pragma once

#include <string_view>

#include "platform/framebuffer.h"
#include "platform/key_source.h"

namespace grating {

// Shows the graphics screen somewhere: a window, the terminal itself, or a recorder for tests.
class GraphicsAdapter {
 public:
  virtual ~GraphicsAdapter() = default;

  // Opens the picture (a window appears, the terminal switches to the image). False when it
  // cannot. `title_utf8` says what the picture is.
  virtual bool Open(std::string_view title_utf8) = 0;
  // Shows the framebuffer; called each time the program waits for a key with a picture open.
  virtual void Present(const Framebuffer& frame, const Palette& palette) = 0;
  // Removes the picture.
  virtual void Close() = 0;
  // Keys that reach the program through the picture while it is open, or nullptr.
  virtual KeySource* Keys() { return nullptr; }
};

}  // namespace grating
