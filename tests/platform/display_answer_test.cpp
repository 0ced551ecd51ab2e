// SPDX-License-Identifier: MIT
#include "platform/window/display_answer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "platform_test_support.h"

namespace grating {
namespace {

using namespace std::chrono_literals;

TEST(DisplayAnswer, OnlyDisplaysOnThisMachinesOwnSocketAreAsked) {
  struct Case {
    const char* display;
    std::optional<int> number;
  };
  // An empty optional means the display is not to be asked. A screen suffix is dropped, so
  // "unix:3.1" gives 3, while a host name, even localhost, a missing number, trailing letters or
  // the overlong 9999999 gives nothing.
  const Case kCases[] = {
      {":0", 0},           {":12", 12},         {":1.0", 1},       {"unix:3", 3},
      {"unix:3.1", 3},     {"localhost:0", {}}, {"127.0.0.1:5", {}}, {"host:0", {}},
      {"[::1]:0", {}},     {"", {}},            {":", {}},         {":x", {}},
      {"0", {}},           {":1a", {}},         {":9999999", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(LocalX11DisplayNumber(c.display), c.number);
  }
}

// A listener on the abstract socket of an X display number nothing else uses.
class DisplayListener {
 public:
  DisplayListener() {
    // Stops at the first number whose name can be both bound and listened on. If none of the 400
    // can, number_ stays -1, which the tests check before going on.
    for (int n = 4000; n < 4400 && number_ < 0; ++n) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The name starts at the second byte: the zero left in sun_path[0] is what makes the address
      // abstract on Linux.
      std::memcpy(address.sun_path + 1, path.data(), path.size());
      // Every counted byte belongs to an abstract name, so the length takes in the leading zero
      // and the path but no terminator; sizeof address would bind a different name.
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
          ::listen(fd, 4) == 0) {
        listener_ = fd;
        number_ = n;
      } else {
        ::close(fd);
      }
    }
  }
  ~DisplayListener() {
    // Closing the listener also frees the abstract name, with no socket file to remove.
    if (listener_ >= 0) ::close(listener_);
  }
  DisplayListener(const DisplayListener&) = delete;
  DisplayListener& operator=(const DisplayListener&) = delete;
  int number() const { return number_; }
  // Takes the next connection and answers its opening request with `reply` bytes.
  void AnswerOnce(std::size_t reply) {
    const int connection = ::accept(listener_, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    char request[12];
    ASSERT_EQ(::recv(connection, request, sizeof request, MSG_WAITALL), 12);
    // In the X11 setup request 'l' announces little-endian order, so byte 2 is the low byte of
    // protocol version 11.
    EXPECT_EQ(request[0], 'l');
    EXPECT_EQ(request[2], 11);
    const std::string bytes(reply, '\0');
    // Without MSG_NOSIGNAL, a peer that has already hung up would end the test program by SIGPIPE.
    if (reply > 0) ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::close(connection);
  }

 private:
  int listener_ = -1;
  int number_ = -1;
};

TEST(DisplayAnswer, ADisplayAnswersWhenItRepliesToTheOpeningRequest) {
  FakeConsole console;
  UseFakeConsole(console);
  DisplayListener display;
  ASSERT_GE(display.number(), 0);

  // A reply of any kind, however late within the limit.
  std::thread answering([&] { display.AnswerOnce(8); });
  EXPECT_TRUE(LocalX11DisplayAnswers(display.number(), 60s));
  answering.join();

  // The connection closed without a word.
  std::thread closing([&] { display.AnswerOnce(0); });
  EXPECT_FALSE(LocalX11DisplayAnswers(display.number(), 60s));
  closing.join();

  // Taken by the system and never read (a stopped display): no answer by the limit.
  EXPECT_FALSE(LocalX11DisplayAnswers(display.number(), 50ms));
}

TEST(DisplayAnswer, ADisplayThatIsNotThereDoesNotAnswer) {
  FakeConsole console;
  UseFakeConsole(console);
  int number = -1;
  {
    // The inner scope destroys the listener, leaving a number that was free to bind and now has
    // nobody behind it.
    DisplayListener gone;
    number = gone.number();
  }
  ASSERT_GE(number, 0);
  EXPECT_FALSE(LocalX11DisplayAnswers(number, 60s));
}

}  // namespace
}  // namespace grating
