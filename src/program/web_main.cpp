// SPDX-License-Identifier: MIT
#include <emscripten.h>

#include <memory>
#include <string>

#include "exercise/stage_sequence.h"
#include "platform/console/console.h"
#include "platform/graphics/graph.h"
#include "platform/program_end/program_end.h"
#include "rules/session_protocol.h"
#include "screens/picture_text.h"
#include "platform/web/web_console.h"
#include "platform/web/web_picture.h"
#include "screens/picture_text.h"

namespace grating {
namespace {

// clang-format off
// The browser's local date and time, "YYYY-MM-DD HH:MM:SS +ZZZZ".
EM_JS(void, PageLocalTime, (char* text_utf8, int size), {
  stringToUTF8(Module.gratingPage.localTime(), text_utf8, size);
});

// Gives the page the protocol's text (its student left empty: the student names themselves at
// the end) and the name of its file without ".txt".
EM_JS(void, GivePageProtocol, (const char* text_utf8, const char* file_stem_utf8), {
  Module.gratingPage.keepProtocol(UTF8ToString(text_utf8), UTF8ToString(file_stem_utf8));
});
// clang-format on

// Global: the session's protocol, recorded into from the start, handed to the page at the end.
SessionProtocol protocol;

std::string LocalTime() {
  char text[64] = "";
  PageLocalTime(text, sizeof text);
  return text;
}

void GiveProtocol(int exit_code, ProgramEndCause cause) {
  RecordInto(nullptr);
  protocol.ended = LocalTime();
  protocol.end = SessionEndOf(cause);
  protocol.exit_code = exit_code;
  // The file is named by the start, as the program's own protocols are: "YYYY-MM-DD_HH-MM-SS".
  std::string file_stem = protocol.started.substr(0, 19);
  for (char& c : file_stem) {
    if (c == ' ') c = '_';
    if (c == ':') c = '-';
  }
  GivePageProtocol(FormatProtocol(protocol).c_str(), file_stem.c_str());
}

}  // namespace
}  // namespace grating

// The program in a web page: the page's console and its canvas take the place of the terminal
// and the picture window. The session's protocol has no account behind it: the page asks for the
// student's name at the end and saves the protocol as a file.
int main() {
  using namespace grating;
  protocol.started = LocalTime();
  RecordInto(&protocol);
  SetProgramEpilogue(GiveProtocol);
  static WebConsole console;
  StartConsole(console);
  PrepareGraphics(std::make_unique<WebPicture>(&PictureText));
  ClearScreen();
  RunExercise();
  EndProgram(0);
}
