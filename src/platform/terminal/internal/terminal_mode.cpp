// SPDX-License-Identifier: MIT
#include "platform/terminal/internal/terminal_mode.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/posix/error_text.h"
#include "platform/terminal/internal/terminal_restore.h"

namespace grating {

TerminalMode::TerminalMode(int input, int output) : input_(input), output_(output) {
  // The break key's wake descriptor is opened first, before the terminal's twins, which are
  // left out where it would take the last descriptor.
  OpenInterruptDescriptor();
  termios settings{};
  input_is_terminal_ = ::isatty(input) == 1 && ::tcgetattr(input, &settings) == 0;
  output_is_terminal_ = ::isatty(output) == 1;
  if (input_is_terminal_) {
    SaveTerminalSettings(input, settings);
    // Raw: every key arrives at once and unechoed, Ctrl-C, Ctrl-S and Ctrl-Q included. The output
    // processing stays as it was; the program writes CR LF itself.
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    settings.c_cflag |= CS8;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    raw_settings_ = settings;
    SetRaw();
  }
  if (output_is_terminal_) RestoreOutputOnTheWayOut(output);
}

TerminalMode::~TerminalMode() { Restore(); }

void TerminalMode::SetRaw() {
  if (SetTerminalSettings(input_, raw_settings_) || refusal_told_) return;
  // Refused (a terminal whose process group has lost its shell): the program goes on with the
  // terminal as it is, where reading it most likely ends the input too.
  refusal_told_ = true;
  std::string line = "grating: терминал не удаётся перевести в посимвольный режим: ";
  line += RussianErrorText(errno);
  line += '\n';
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

std::optional<TerminalSize> TerminalMode::Size() const {
  for (const auto& [descriptor, is_terminal] :
       {std::pair{output_, output_is_terminal_}, std::pair{input_, input_is_terminal_}}) {
    winsize size{};
    if (is_terminal && ::ioctl(descriptor, TIOCGWINSZ, &size) == 0) {
      return TerminalSize{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
    }
  }
  return std::nullopt;
}

void TerminalMode::TakeAgain() {
  if (input_is_terminal_ && !restored_) SetRaw();
}

void TerminalMode::Restore() {
  if (restored_) return;
  RestoreTerminal();
  restored_ = true;
}

}  // namespace grating
