// SPDX-License-Identifier: MIT
#pragma once

// A pseudo-terminal whose far side plays the student's terminal for the in-terminal picture
// tests: everything the program side writes is collected by a thread (a picture is larger than
// the terminal's buffer), and replies can be sent once a request has come.

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace grating::test_pty {

// Equal byte strings; otherwise where they first differ, with a little context (a picture is too
// long to print whole).
inline ::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const std::size_t from = at < 20 ? 0 : at - 20;
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " and " << expected.size() << ", first difference at "
         << at << ": \"" << ::testing::PrintToString(std::string(actual.substr(from, 60)))
         << "\" where \"" << ::testing::PrintToString(std::string(expected.substr(from, 60)))
         << "\" was expected";
}

class FarTerminal {
 public:
  FarTerminal(int columns, int rows, int width_pixels, int height_pixels) {
    const winsize size = WindowSize(columns, rows, width_pixels, height_pixels);
    EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    reader_ = std::thread([this] { Read(); });
  }
  ~FarTerminal() {
    stop_ = true;
    reader_.join();
    ::close(master_);
    ::close(slave_);
  }
  FarTerminal(const FarTerminal&) = delete;
  FarTerminal& operator=(const FarTerminal&) = delete;

  // The program's side.
  int slave() const { return slave_; }

  void Resize(int columns, int rows, int width_pixels, int height_pixels) {
    const winsize size = WindowSize(columns, rows, width_pixels, height_pixels);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }

  // Bytes as the terminal sends them: keys typed, replies.
  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(master_, bytes.data(), bytes.size());
      if (written <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  // What the program wrote since the last call, once it has been quiet for 100 ms.
  std::string TakeOutput() {
    using namespace std::chrono_literals;
    std::unique_lock lock(mutex_);
    for (;;) {
      const std::size_t size = output_.size();
      changed_.wait_for(lock, 100ms);
      if (output_.size() == size) break;
    }
    return std::exchange(output_, {});
  }

  // Sends `replies` once the program has written `request`, and nothing if it has not within
  // two seconds: a test clock's action at the time the terminal answers.
  void AnswerIfAsked(const std::string& request, std::string_view replies) {
    using namespace std::chrono_literals;
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 2s, [&] { return output_.find(request) != std::string::npos; }))
      return;
    lock.unlock();
    SendWhole(replies);
  }

  // Sends the bytes and waits (up to two seconds) until the program's side holds them all unread,
  // so that a console on a test clock reads them whole.
  void SendWhole(std::string_view bytes) {
    Send(bytes);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int unread = 0; std::chrono::steady_clock::now() < give_up; std::this_thread::yield()) {
      if (::ioctl(slave_, FIONREAD, &unread) == 0 && unread >= static_cast<int>(bytes.size()))
        return;
    }
  }

  // A thread that sends `replies` `delay` after the program has written `request` (while the
  // program waits for them), and sends nothing if it has not within two seconds.
  std::thread AnswerWhenAsked(std::string request, std::string replies,
                              std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    return std::thread([this, request, replies, delay] {
      using namespace std::chrono_literals;
      std::unique_lock lock(mutex_);
      if (changed_.wait_for(lock, 2s, [&] { return output_.find(request) != std::string::npos; })) {
        lock.unlock();
        std::this_thread::sleep_for(delay);
        Send(replies);
      }
    });
  }

 private:
  static winsize WindowSize(int columns, int rows, int width_pixels, int height_pixels) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(width_pixels);
    size.ws_ypixel = static_cast<unsigned short>(height_pixels);
    return size;
  }

  void Read() {
    while (!stop_) {
      pollfd descriptor{master_, POLLIN, 0};
      if (::poll(&descriptor, 1, 20) <= 0) continue;
      char bytes[65536];
      const ssize_t got = ::read(master_, bytes, sizeof bytes);
      if (got <= 0) continue;
      std::lock_guard lock(mutex_);
      output_.append(bytes, static_cast<std::size_t>(got));
      changed_.notify_all();
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  std::thread reader_;
};

}  // namespace grating::test_pty
