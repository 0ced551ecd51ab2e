// SPDX-License-Identifier: MIT
#include "platform/console/console.h"

#include <poll.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/console/line_editor.h"
#include "platform/program_end/program_end.h"

namespace grating {
namespace {

// The console's own state: the device, the open picture, the template line and a scan code
// waiting for ReadKey.
struct ConsoleState {
  ConsoleDevice* device = nullptr;
  PictureAttachment* picture = nullptr;
  std::string previous_line;
  std::optional<std::uint8_t> waiting_scan_code;
};
ConsoleState console;

ConsoleDevice& Device() { return *console.device; }

// Removes the open picture, the console's text untouched.
void ReleasePicture() {
  PictureAttachment* picture = std::exchange(console.picture, nullptr);
  if (picture == nullptr) return;
  if (console.device != nullptr) console.device->AttachKeySource(nullptr);
  picture->Release();
}

void CleanUpBeforeEnd() {
  ReleasePicture();
  RestoreConsole();
}

[[noreturn]] void Break(ProgramEndCause cause) {
  Device().DiscardInput();
  // An open picture goes first: one shown inside the terminal hides the console's text.
  ReleasePicture();
  Device().Write("^C\r\n");
  EndProgram(255, cause);
}

void CheckBreak() {
  if (Device().BreakPending()) Break(ProgramEndCause::kBreak);
}

// The next key; a break key or the end of the input end the program.
Key NextKey(KeyWait wait) {
  CheckBreak();
  Device().WillWaitFor(wait);
  // The picture is shown when the program is about to wait, not for each key typed ahead.
  if (console.picture != nullptr && !Device().KeyReady()) console.picture->Present();
  for (;;) {
    const Key key = Device().NextKey();
    if (key.kind == Key::Kind::kBreak) Break(ProgramEndCause::kBreak);
    if (key.kind == Key::Kind::kEndOfInput) Break(ProgramEndCause::kEndOfInput);
    // A picture in a resized terminal is fitted again at once, not at the next key.
    if (key.kind != Key::Kind::kResized) return key;
    if (console.picture != nullptr) console.picture->Present();
  }
}

}  // namespace

void StartConsole(ConsoleDevice& device) {
  console = ConsoleState{};
  console.device = &device;
  SetProgramCleanup(CleanUpBeforeEnd);
}

ConsoleDevice& CurrentConsole() { return Device(); }

void RestoreConsole() {
  if (console.device != nullptr) console.device->Restore();
}

void AttachPicture(PictureAttachment* picture) {
  console.picture = picture;
  if (console.device != nullptr) {
    console.device->AttachKeySource(picture != nullptr ? picture->Keys() : nullptr);
  }
}

bool WaitBesideKeyboard(int descriptor, std::chrono::milliseconds limit) {
  CheckBreak();
  const bool ready = Device().WaitBeside(descriptor, limit);
  CheckBreak();
  return ready;
}

bool ConsoleDevice::WaitBeside(int descriptor, std::chrono::milliseconds limit) {
  pollfd readable{descriptor, POLLIN, 0};
  const auto timeout_ms = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, 60'000);
  return ::poll(&readable, 1, static_cast<int>(timeout_ms)) > 0;
}

void ClearScreen() {
  CheckBreak();
  Device().Clear();
}

void WriteText(std::string_view cp866) {
  CheckBreak();
  Device().Write(cp866);
}

void WriteLineEnd() { WriteText("\r\n"); }

std::string ReadLine(std::size_t maximum) {
  console.waiting_scan_code.reset();
  LineEditor editor(console.previous_line);
  LineEditor::Echo echo;
  while (!editor.done()) {
    editor.Take(NextKey(KeyWait::kLine), echo);
    if (echo.erased > 0) Device().EraseBack(echo.erased);
    if (!echo.appended.empty()) Device().Write(echo.appended);
  }
  Device().Write("\r\n");
  console.previous_line = editor.text();
  return editor.text().substr(0, maximum);
}

void WaitForEnter() { ReadLine(0); }

std::uint8_t ReadKey() {
  if (console.waiting_scan_code) {
    CheckBreak();
    const std::uint8_t code = *console.waiting_scan_code;
    console.waiting_scan_code.reset();
    return code;
  }
  const Key key = NextKey(KeyWait::kOneKey);
  switch (key.kind) {
    case Key::Kind::kExtended:
      console.waiting_scan_code = key.code;
      return 0;
    case Key::Kind::kUnmapped:
      return '?';
    default:
      return key.code;
  }
}

}  // namespace grating
