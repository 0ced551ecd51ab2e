// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/graphics/framebuffer.h"

// What the program and the window program (grating-window, a process of its own beside the
// program) say to each other. They talk over a connected sequenced-packet socket, one message a
// packet, and share the frame through a memory file of one frame slot. The window reads the slot
// only between a kPresent and its kShown, while the program waits for that answer; the program
// writes the slot only before a kPresent and gives its memory back after the kShown, so that no
// copy of the picture stays beside the program's own. When the window has lost its picture (it
// was covered, resized, exposed anew) it asks for the frame again with kFrameWanted.
//
// The window program is started with the socket as descriptor 3 and the memory file as 4; its
// first argument names the window system ("x11" or "wayland"). It connects to the display only at
// the first kOpen, and ends when the socket closes; after a lost display it ends with
// kLostDisplayExitCode.

namespace grating {

enum class WindowSystem : std::uint8_t { kX11, kWayland };

// The exit code of the window program, and of the program, when the display is lost.
inline constexpr int kLostDisplayExitCode = 3;

}  // namespace grating

namespace grating::window_protocol {

inline constexpr int kSocketDescriptor = 3;
inline constexpr int kFramesDescriptor = 4;
inline constexpr int kFrameSlots = 1;
inline constexpr std::size_t kFramesSize = sizeof(Framebuffer) * kFrameSlots;

enum class Kind : std::uint8_t {
  // program -> window
  kOpen = 1,     // text: the window's title in UTF-8
  kPresent = 2,  // slot, palette: show the frame in that slot
  kClose = 3,    // remove the window; no answer
  // window -> program
  kOpened = 10,  // slot 1 when the window is open, 0 when it could not be
  kShown = 11,   // the frame of kPresent is on the display
  kKeys = 12,    // keys typed into the window (closing it counts as Enter)
  kLost = 13,    // the display connection is lost; the window program ends
  kFrameWanted = 14,  // the window has lost its picture: a kPresent of the frame is wanted
};

inline constexpr std::size_t kMostKeys = 128;
inline constexpr std::size_t kMostText = 256;

// A key as two bytes: its kind and its code.
struct KeyBytes {
  std::uint8_t kind;
  std::uint8_t code;
};

struct Message {
  Kind kind;
  std::uint8_t slot;   // kPresent: the frame's slot; kOpened: whether it opened
  std::uint16_t count; // kOpen: bytes of text; kKeys: keys
  std::uint8_t palette[kColourCount][3];
  union {
    char text[kMostText];
    KeyBytes keys[kMostKeys];
  };
};

// The bytes of a message that are sent: everything up to the end of its text or keys.
inline std::size_t MessageSize(const Message& message) {
  const std::size_t head = offsetof(Message, text);
  switch (message.kind) {
    case Kind::kOpen: return head + message.count;
    case Kind::kKeys: return head + message.count * sizeof(KeyBytes);
    default: return head;
  }
}

}  // namespace grating::window_protocol
