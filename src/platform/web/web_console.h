// SPDX-License-Identifier: MIT
#pragma once

#include "platform/console/console_device.h"
#include "platform/console/text_screen.h"

namespace grating {

// The text console of the web page: an 80x25 screen shown in the page's #console, one line per
// row, shown when the program waits for a key or ends, and the keys that the page's keyboard
// handler collects. A key read waits without blocking the browser: the program's stack is put
// aside until the page has a key (Asyncify).
class WebConsole final : public ConsoleDevice {
 public:
  Key NextKey() override;
  void WillWaitFor(KeyWait wait) override { wait_ = wait; }
  bool BreakPending() override;
  void DiscardInput() override;
  void Write(std::string_view cp866) override;
  void EraseBack(int count) override;
  void Clear() override;
  // The page has one keyboard: keys typed over a picture already reach NextKey.
  void AttachKeySource(KeySource*) override {}
  // The program's end: the console's last text is shown.
  void Restore() override;

 private:
  // Shows the screen in the page when it has changed since it was last shown.
  void ShowChanges();

  TextScreen screen_;
  bool changed_ = true;
  KeyWait wait_ = KeyWait::kLine;
};

}  // namespace grating
