// SPDX-License-Identifier: MIT
#include "platform/window/display_answer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/text/digits.h"

namespace grating {
namespace {

// The connection's opening request: little-endian byte order, protocol 11.0, no authorisation.
constexpr std::uint8_t kOpeningRequest[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// A connected socket to the display's local socket, abstract name first; -1 where neither takes
// the connection at once.
int ConnectLocal(int number) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  for (const bool abstract : {true, false}) {
    // Each name gets a fresh socket. Being non-blocking, it makes a connect that would have to
    // wait for a full backlog fail at once, so a stopped display cannot hold the program here.
    const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (connection < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;  // an abstract name begins with a zero byte
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // An abstract name ends where the length says, so a counted trailing zero would become part of
    // it, while the path form counts its terminator. For display 0 the 17 characters give 18 bytes
    // of name either way: 1 + 17 or 17 + 1.
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                               (abstract ? 0 : 1));
    if (::connect(connection, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      return connection;
    }
    ::close(connection);
  }
  return -1;
}

}  // namespace

std::optional<int> LocalX11DisplayNumber(std::string_view display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return std::nullopt;
  std::string_view rest = display.substr(colon + 1);
  // Without a dot, find gives npos and substr keeps the whole text; ":10.2" leaves "10".
  rest = rest.substr(0, rest.find('.'));
  // At most six digits keep the number within 999999, so the sum below cannot overflow an int.
  if (rest.empty() || rest.size() > 6) return std::nullopt;
  int number = 0;
  for (const char digit : rest) {
    if (!IsDecimalDigit(digit)) return std::nullopt;
    number = number * 10 + (digit - '0');
  }
  return number;
}

bool LocalX11DisplayAnswers(int number, std::chrono::milliseconds limit) {
  const int connection = ConnectLocal(number);
  if (connection < 0) return false;
  bool answered = false;
  // MSG_NOSIGNAL turns a connection already closed by the display into a failed send instead of a
  // SIGPIPE that could end the program.
  if (::send(connection, kOpeningRequest, sizeof kOpeningRequest, MSG_NOSIGNAL) ==
          static_cast<ssize_t>(sizeof kOpeningRequest) &&
      WaitBesideKeyboard(connection, limit)) {
    std::uint8_t reply = 0;
    ssize_t got = -1;
    while ((got = ::recv(connection, &reply, 1, MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    // Zero bytes means the display closed the connection without a word, which is no answer.
    answered = got == 1;
  }
  ::close(connection);
  return answered;
}

}  // namespace grating
