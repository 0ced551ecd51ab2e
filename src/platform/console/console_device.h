// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string_view>

#include "platform/console/key.h"
#include "platform/console/key_source.h"

namespace grating {

// What a key read is for: a key of an edited line, or one key on its own (a refusal's "any key",
// a question's answer).
enum class KeyWait { kLine, kOneKey };

// What the console services need of a text screen and a keyboard: the terminal, or a fake for
// tests. The console services own the line editing, the echo and Ctrl-Break; a device only moves
// keys in and code page 866 text out.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // Waits for the next key, without echo; also takes keys from the attached key source. A
  // terminal that has been resized meanwhile gives kResized once, and is waited for again after.
  virtual Key NextKey() = 0;
  // Told before each NextKey what the key is for, so that a device can offer the keys that suit
  // it (the web page's buttons); most devices need not know.
  virtual void WillWaitFor(KeyWait) {}
  // True when a break key has been typed ahead (checked before output), without blocking.
  virtual bool BreakPending() = 0;
  // True when NextKey has a key at hand and would not wait; a device that cannot tell says false.
  virtual bool KeyReady() { return false; }
  // Drops every key typed ahead.
  virtual void DiscardInput() = 0;

  // Waits until `descriptor` is readable or `limit` has passed, reading the keyboard meanwhile so
  // that a break key is seen at once (BreakPending); keys typed meanwhile stay for later. True
  // when the descriptor is readable; false at the limit, at a break key, or when the device
  // gives up early (the caller looks at its own clock and waits again). Output held so far is
  // written first.
  virtual bool WaitBeside(int descriptor, std::chrono::milliseconds limit);

  // Code page 866 text at the cursor; CR and LF move the cursor, wrap and scroll as a console does.
  virtual void Write(std::string_view cp866) = 0;
  // Moves the cursor back over the last `count` echoed characters and blanks them.
  virtual void EraseBack(int count) = 0;
  // Blanks the screen and puts the cursor at the top left.
  virtual void Clear() = 0;

  // Keys from a picture window while it is open; nullptr detaches.
  virtual void AttachKeySource(KeySource* source) = 0;

  // Gives the screen and keyboard back as they were found (terminal settings, cursor).
  virtual void Restore() = 0;
};

}  // namespace grating
