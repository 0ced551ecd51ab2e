// SPDX-License-Identifier: MIT
#include "platform/web/web_console.h"

#include <emscripten.h>

#include "platform/web/page_key.h"

namespace grating {
namespace {

// clang-format off
// The program's stack is put aside until the page hands over a key (the link names this function
// among those Asyncify waits in); a key already there is handed over at once. The page is told
// whether the key is for a line (0) or stands alone (1), and offers its buttons to suit.
EM_JS(int, WaitForPageKey, (int one_key), {
  return Asyncify.handleSleep((hand_over) => Module.gratingPage.whenKey(hand_over, one_key !== 0));
});

EM_JS(bool, PageBreakPending, (), {
  return Module.gratingPage.breakPending();
});

EM_JS(void, DiscardPageKeys, (), {
  Module.gratingPage.discardKeys();
});

EM_JS(void, ShowPageConsole, (const char* text_utf8, int cursor_row, int cursor_column), {
  Module.gratingPage.showConsole(UTF8ToString(text_utf8), cursor_row, cursor_column);
});
// clang-format on

}  // namespace

// The page shows the console as it is when the program waits for a key or ends: the browser
// draws nothing while the program runs, so the text between two waits need not reach it.
Key WebConsole::NextKey() {
  ShowChanges();
  return KeyFromPage(WaitForPageKey(wait_ == KeyWait::kOneKey ? 1 : 0));
}

bool WebConsole::BreakPending() { return PageBreakPending(); }

void WebConsole::DiscardInput() { DiscardPageKeys(); }

void WebConsole::Write(std::string_view cp866) {
  screen_.Write(cp866);
  changed_ = true;
}

void WebConsole::EraseBack(int count) {
  screen_.EraseBack(count);
  changed_ = true;
}

void WebConsole::Clear() {
  screen_.Clear();
  changed_ = true;
}

void WebConsole::Restore() { ShowChanges(); }

void WebConsole::ShowChanges() {
  if (!changed_) return;
  changed_ = false;
  ShowPageConsole(screen_.Utf8().c_str(), screen_.cursor_row(), screen_.cursor_column());
}

}  // namespace grating
