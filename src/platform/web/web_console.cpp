// SPDX-License-Identifier: MIT
#include "platform/web/web_console.h"

#include <emscripten.h>

#include <cstdint>
#include <optional>

#include "platform/web/page_key.h"

namespace grating {
namespace {

// clang-format off
// The program's stack is put aside until the page hands over a key (the link names this function
// among those Asyncify waits in); a key already there is handed over at once.
EM_JS(int, WaitForPageKey, (), {
  return Asyncify.handleSleep((hand_over) => Module.gratingPage.whenKey(hand_over));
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

WebConsole::WebConsole() { Show(); }

Key WebConsole::NextKey() { return KeyFromPage(WaitForPageKey()); }

bool WebConsole::BreakPending() { return PageBreakPending(); }

void WebConsole::DiscardInput() { DiscardPageKeys(); }

void WebConsole::Write(std::string_view cp866) {
  screen_.Write(cp866);
  Show();
}

void WebConsole::EraseBack(int count) {
  screen_.EraseBack(count);
  Show();
}

void WebConsole::Clear() {
  screen_.Clear();
  Show();
}

void WebConsole::Show() const {
  ShowPageConsole(screen_.Utf8().c_str(), screen_.cursor_row(), screen_.cursor_column());
}

}  // namespace grating
