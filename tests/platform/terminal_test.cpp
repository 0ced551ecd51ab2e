// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/cp866.h"
#include "platform_test_support.h"
#include "support/virtual_terminal.h"
#include "terminal_test_clock.h"

namespace grating {
namespace {

using namespace std::chrono_literals;

constexpr Key C(std::uint8_t code) { return CharacterKey(code); }

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    ASSERT_GT(written, 0) << std::strerror(errno);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// What has come out of `fd` until it stayed quiet for 100 ms.
std::string ReadQuiet(int fd) {
  std::string out;
  for (;;) {
    pollfd descriptor{fd, POLLIN, 0};
    if (::poll(&descriptor, 1, 100) <= 0) return out;
    char bytes[4096];
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    if (got <= 0) return out;
    out.append(bytes, static_cast<std::size_t>(got));
  }
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A pseudo-terminal whose far side plays the student's terminal.
class TerminalConsoleTest : public testing::Test {
 protected:
  void SetUp() override { Open(80, 25); }
  void TearDown() override { Close(); }

  void Open(int columns, int rows) {
    Close();
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(columns * 10);
    size.ws_ypixel = static_cast<unsigned short>(rows * 20);
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
  }
  void Close() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
  }

  termios Settings() const {
    termios settings{};
    EXPECT_EQ(::tcgetattr(slave_, &settings), 0);
    return settings;
  }

  int master_ = -1;
  int slave_ = -1;
};

TEST_F(TerminalConsoleTest, RawWhileOpenAndRestoredAfter) {
  const termios before = Settings();
  ASSERT_TRUE(before.c_lflag & ECHO);
  {
    const auto made = MakeTerminalConsole(slave_, slave_);
    TerminalConsole& console = *made;
    EXPECT_TRUE(console.InputIsTerminal());
    EXPECT_TRUE(console.OutputIsTerminal());
    const termios raw = Settings();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_oflag, before.c_oflag) << "output processing stays";
    console.Restore();
    EXPECT_TRUE(SameSettings(Settings(), before));
    EXPECT_NE(ReadQuiet(master_).find("\x1b[?25h"), std::string::npos) << "cursor shown";
  }
  {
    const auto made = MakeTerminalConsole(slave_, slave_);
  }
  EXPECT_TRUE(SameSettings(Settings(), before)) << "restored when destroyed";
}

TEST_F(TerminalConsoleTest, KeysTypedAtTheTerminal) {
  const auto made = MakeTerminalConsole(slave_, slave_);
  TerminalConsole& console = *made;
  // Raw mode: CR, Ctrl-S, Ctrl-Q and Ctrl-Z arrive as bytes.
  WriteAll(master_, "a\x1b[Aф\r\x13\x11\x1a\x1b[1;5");
  WriteAll(master_, "C");
  for (const Key expected : {C('a'), ExtendedKey(72), C(0xE4), C(13), C(0x13), C(0x11),
                             C(0x1A), ExtendedKey(77)}) {
    EXPECT_EQ(console.NextKey(), expected);
  }
}

// Whether thread `tid` of this process is blocked in poll (the console waiting for input); where
// the system does not say, true.
bool BlockedInPoll(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char text[64] = {};
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return true;
  const long number = std::strtol(text, nullptr, 10);
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

// The bytes waiting to be read at the terminal's input.
int Unread(int slave) {
  int unread = 0;
  EXPECT_EQ(::ioctl(slave, FIONREAD, &unread), 0);
  return unread;
}

// Writes the bytes at the terminal and waits until its input holds them all, so that a console on
// a test clock, which lets no time pass for bytes on their way, reads them whole. Only while the
// console does not read meanwhile, in raw mode (a hang guard gives up after a few seconds).
void SendWhole(int master, int slave, std::string_view bytes) {
  const int before = Unread(slave);
  WriteAll(master, bytes);
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (Unread(slave) < before + static_cast<int>(bytes.size()) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
  }
}

// A lone Esc is a key once the sequence timeout has passed, and what comes after it is keys of
// its own; the rest of a sequence that comes while the console is already waiting for it, within
// the timeout (here a long one), completes it.
TEST_F(TerminalConsoleTest, LoneEscAndSequencesSplitInTime) {
  {
    test::TestTerminalClock clock;
    const auto made = MakeTerminalConsole(slave_, slave_, {.clock = &clock});
    TerminalConsole& console = *made;
    SendWhole(master_, slave_, "\x1b");
    EXPECT_EQ(console.NextKey(), C(27));
    EXPECT_EQ(clock.Elapsed(), TerminalConsole::kSequenceTimeout);
    SendWhole(master_, slave_, "[A");
    EXPECT_EQ(console.NextKey(), C('['));
    EXPECT_EQ(console.NextKey(), C('A'));
  }
  const auto made =
      MakeTerminalConsole(slave_, slave_, {.sequence_timeout = std::chrono::minutes(1)});
  TerminalConsole& console = *made;
  WriteAll(master_, "\x1b[1");
  while (Unread(slave_) < 3) std::this_thread::yield();
  const pid_t reader = static_cast<pid_t>(::syscall(SYS_gettid));
  std::thread typist([&] {
    // The start has been read; the console waits for the rest. Where the system's word on the
    // reader cannot be had (under an emulator the numbers are the host's), a second will do: the
    // sequence may take a minute.
    while (Unread(slave_) > 0) std::this_thread::yield();
    const auto give_up = std::chrono::steady_clock::now() + 1s;
    while (!BlockedInPoll(reader) && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(1ms);
    WriteAll(master_, "5~z");
  });
  EXPECT_EQ(console.NextKey(), ExtendedKey(63));
  EXPECT_EQ(console.NextKey(), C('z'));
  typist.join();
}

// Waiting for something else (the window program's answer), the console still reads the keyboard:
// a break key ends the wait at once, other keys stay for later, and the limit holds.
TEST_F(TerminalConsoleTest, WaitingBesideTheKeyboardSeesTheBreakKey) {
  const auto made = MakeTerminalConsole(slave_, slave_);
  TerminalConsole& console = *made;
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_FALSE(console.WaitBeside(pipe_ends[0], 0ms));
  WriteAll(master_, "7");
  std::thread break_key([this] {
    std::this_thread::sleep_for(50ms);
    WriteAll(master_, "\x03");
  });
  // A generous limit: the break key ends the wait long before it.
  EXPECT_FALSE(console.WaitBeside(pipe_ends[0], 20'000ms));
  break_key.join();
  EXPECT_TRUE(console.BreakPending());
  EXPECT_EQ(console.NextKey(), C('7'));
  EXPECT_EQ(console.NextKey(), kBreakKey);
  ASSERT_EQ(::write(pipe_ends[1], "x", 1), 1);
  EXPECT_TRUE(console.WaitBeside(pipe_ends[0], 20'000ms));
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

TEST_F(TerminalConsoleTest, BreakTypedAheadAndDiscarded) {
  const auto made = MakeTerminalConsole(slave_, slave_);
  TerminalConsole& console = *made;
  EXPECT_FALSE(console.BreakPending());
  WriteAll(master_, "ab\x03" "cd");
  // The pseudo-terminal passes bytes on a little later; a real keyboard is no faster.
  bool pending = false;
  for (int i = 0; i < 200 && !pending; ++i) {
    pending = console.BreakPending();
    if (!pending) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(pending);
  console.DiscardInput();
  EXPECT_FALSE(console.BreakPending());
  WriteAll(master_, "x");
  EXPECT_EQ(console.NextKey(), C('x'));
}

TEST_F(TerminalConsoleTest, WritesUtf8AndTracksTheColumnForErasing) {
  // "abc" on a terminal 20 columns wide, then `typed` echoed characters, `erased` erased back,
  // then "ok".
  struct Case {
    const char* name;
    int typed;
    int erased;
    std::string row0;
    std::string row1;
  };
  const auto f = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "ф";
    return text;
  };
  const Case kCases[] = {
      {"within the row", 5, 2, "abc" + f(3) + "ok", ""},
      {"up to the edge", 17, 17, "abcok", ""},
      {"at the pending wrap", 17, 1, "abc" + f(16) + "o", "k"},
      {"wrapped", 25, 25, "abcok", ""},
      {"wrapped, back to the second row", 25, 8, "abc" + f(17), "ok"},
      {"wrapped, back over the wrap", 25, 9, "abc" + f(16) + "o", "k"},
      {"two wraps", 45, 45, "abcok", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open(20, 6);
    e2e::VirtualTerminal screen(20, 6);
    const auto made = MakeTerminalConsole(slave_, slave_);
    TerminalConsole& console = *made;
    console.Write("abc");
    console.Write(std::string(static_cast<std::size_t>(c.typed), '\xE4'));  // ф
    console.EraseBack(c.erased);
    console.Write("ok");
    screen.Feed(ReadQuiet(master_));
    EXPECT_EQ(screen.Row(0), c.row0);
    EXPECT_EQ(screen.Row(1), c.row1);
    EXPECT_EQ(screen.Row(2), "");
  }
}

TEST_F(TerminalConsoleTest, ClearAndLineEnds) {
  const auto made = MakeTerminalConsole(slave_, slave_);
  TerminalConsole& console = *made;
  e2e::VirtualTerminal screen(80, 25);
  screen.Feed("old text\r\nmore");
  console.Write("x");
  console.Clear();
  console.Write("Введите\r\n12"_cp866);
  screen.Feed(ReadQuiet(master_));
  EXPECT_EQ(screen.Text(), "Введите\n12");
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 2);
}

// Clearing a screen on which nothing has been written since it was last cleared writes nothing.
TEST_F(TerminalConsoleTest, ClearingABlankScreenAgainWritesNothing) {
  const auto made = MakeTerminalConsole(slave_, slave_);
  TerminalConsole& console = *made;
  const std::string clear = "\x1b[H\x1b[2J";
  console.Clear();
  console.Clear();
  EXPECT_EQ(ReadQuiet(master_), clear);
  console.Write("a");
  console.Clear();
  console.Clear();
  EXPECT_EQ(ReadQuiet(master_), "a" + clear);
  console.WriteRaw("\x1b[?25l");
  console.Clear();
  EXPECT_EQ(ReadQuiet(master_), "\x1b[?25l" + clear);
}

TEST_F(TerminalConsoleTest, SizeFromTheTerminal) {
  Open(100, 30);
  const auto made = MakeTerminalConsole(slave_, slave_);
  TerminalConsole& console = *made;
  const std::optional<TerminalSize> size = console.Size();
  ASSERT_TRUE(size);
  EXPECT_EQ(size->columns, 100);
  EXPECT_EQ(size->rows, 30);
  EXPECT_EQ(size->width_pixels, 1000);
  EXPECT_EQ(size->height_pixels, 600);
}

TEST_F(TerminalConsoleTest, QueryCollectsRepliesAndKeepsKeys) {
  const auto made = MakeTerminalConsole(slave_, slave_);
  TerminalConsole& console = *made;
  std::thread terminal([this] {
    std::string seen;
    while (seen.find("\x1b[c") == std::string::npos) {
      const std::string more = ReadQuiet(master_);
      if (more.empty()) return;
      seen += more;
    }
    WriteAll(master_, "k\x1b_Gi=31;OK\x1b\\" "j\x1b[?62;4c" "l");
  });
  const auto is_device_attributes = [](std::string_view reply) { return reply.back() == 'c'; };
  const std::vector<std::string> replies =
      console.Query("\x1b_Gi=31,a=q\x1b\\\x1b[c", 2000ms, is_device_attributes);
  terminal.join();
  EXPECT_EQ(replies, (std::vector<std::string>{"\x1b_Gi=31;OK\x1b\\", "\x1b[?62;4c"}));
  EXPECT_EQ(console.NextKey(), C('k'));
  EXPECT_EQ(console.NextKey(), C('j'));
  EXPECT_EQ(console.NextKey(), C('l'));
}

TEST_F(TerminalConsoleTest, QueryWithoutAnswerEndsAtItsTimeout) {
  test::TestTerminalClock clock;
  const auto made = MakeTerminalConsole(slave_, slave_, {.clock = &clock});
  TerminalConsole& console = *made;
  EXPECT_TRUE(console.Query("\x1b[c", 100ms, nullptr).empty());
  EXPECT_GE(clock.Elapsed(), 100ms);
  EXPECT_EQ(ReadQuiet(master_), "\x1b[c");
}

// The question is asked without waiting; its replies come over a slow link, each split over two
// reads far apart (longer than a key's sequence may take) and amid typed keys, while a dialogue
// reads keys. The keys arrive in order and nothing of the replies with them; the replies are
// there whole when the answer is awaited.
TEST_F(TerminalConsoleTest, RepliesSplitOverReadsAndAmidKeysNeverReachADialogue) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // sent 150 ms apart, the first at once
    std::vector<std::string> replies;
  };
  const std::string text_area = "\x1b[4;520;660t";
  const Case cases[] = {
      {"split inside the parameters",
       {"a\x1b[4;520;", "660tb\x1b[?63;", "4;22cc"},
       {text_area, "\x1b[?63;4;22c"}},
      {"split after the introducer and before the final byte",
       {"a\x1b[", "4;520;660tb\x1b[?63;4;22", "cc"},
       {text_area, "\x1b[?63;4;22c"}},
      {"split inside the graphics answer",
       {"a\x1b_Gi=31;O", "K\x1b\\b\x1b[?62;4c", "c"},
       {"\x1b_Gi=31;OK\x1b\\", "\x1b[?62;4c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(80, 25);
    test::TestTerminalClock clock;
    const auto made = MakeTerminalConsole(slave_, slave_, {.clock = &clock});
    TerminalConsole& console = *made;
    console.Ask("\x1b[14t\x1b[c", 5000ms,
                [](std::string_view reply) { return reply.back() == 'c'; });
    EXPECT_EQ(ReadQuiet(master_), "\x1b[14t\x1b[c") << "asked at once";
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      clock.At(150ms * static_cast<int>(i),
               [&, i] { SendWhole(master_, slave_, c.pieces[i]); });
    }
    for (const char expected : {'a', 'b', 'c'}) EXPECT_EQ(console.NextKey(), C(expected));
    EXPECT_EQ(console.Answers(), c.replies);
    EXPECT_FALSE(console.KeyReady()) << "no key from the replies";
  }
}

// A terminal answers its questions in order. The replies to a question whose time has passed,
// coming late (read before the next question is asked, or only after it), are no answer to the
// next question: its answer is the terminal's replies to it alone.
TEST_F(TerminalConsoleTest, LateRepliesToAnEarlierQuestionAreNoAnswerToTheNext) {
  enum class Late : std::uint8_t { kReadBeforeTheNextQuestion, kAfterTheNextQuestion };
  struct Case {
    const char* name;
    Late late;
    bool earlier_answers_awaited;  // else the earlier question's time runs out unawaited
  };
  constexpr Case kCases[] = {
      {"read before the next question is asked", Late::kReadBeforeTheNextQuestion, true},
      {"read before the next question, the earlier answers never awaited",
       Late::kReadBeforeTheNextQuestion, false},
      {"arriving after the next question is asked", Late::kAfterTheNextQuestion, true},
      {"arriving after the next question, the earlier answers never awaited",
       Late::kAfterTheNextQuestion, false},
  };
  const auto is_device_attributes = [](std::string_view reply) { return reply.back() == 'c'; };
  const std::string earlier_replies = "\x1b[4;100;200t\x1b[?1;2c";
  const std::string next_replies = "\x1b[4;520;660t\x1b[?62;4c";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open(80, 25);
    test::TestTerminalClock clock;
    const auto made = MakeTerminalConsole(slave_, slave_, {.clock = &clock});
    TerminalConsole& console = *made;
    console.Ask("\x1b[14t\x1b[c", 50ms, is_device_attributes);
    EXPECT_EQ(ReadQuiet(master_), "\x1b[14t\x1b[c");
    if (c.earlier_answers_awaited) {
      EXPECT_TRUE(console.Answers().empty());
    }
    clock.RunUntil(100ms);  // the time has run out
    if (c.late == Late::kReadBeforeTheNextQuestion) {
      SendWhole(master_, slave_, earlier_replies + "k");
      EXPECT_EQ(console.NextKey(), C('k'));
    }
    console.Ask("\x1b[14t\x1b[c", 5000ms, is_device_attributes);
    EXPECT_EQ(ReadQuiet(master_), "\x1b[14t\x1b[c");
    if (c.late == Late::kAfterTheNextQuestion) SendWhole(master_, slave_, earlier_replies);
    SendWhole(master_, slave_, next_replies + "j");
    EXPECT_EQ(console.Answers(),
              (std::vector<std::string>{"\x1b[4;520;660t", "\x1b[?62;4c"}));
    EXPECT_EQ(console.NextKey(), C('j'));
    EXPECT_FALSE(console.KeyReady()) << "no key from the replies";
  }
}

// Types Ctrl-C at the terminal should the test not be done within a generous time, so that a
// console waiting for keys that never come ends the wait with a wrong key instead of a hang.
class Watchdog {
 public:
  Watchdog(int master, std::chrono::seconds limit)
      : thread_([this, master, limit] {
          std::unique_lock lock(mutex_);
          if (!done_changed_.wait_for(lock, limit, [this] { return done_; }))
            WriteAll(master, "\x03");
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread thread_;
};

// While the question is open, the terminal begins a reply and never ends it; the student then
// types. The keys reach the dialogue: at once where Enter (which no reply holds) ends them, and
// a short time after the last key where it does not, though the question stays open far longer.
TEST_F(TerminalConsoleTest, KeysTypedAfterAnUnfinishedReplyReachTheDialogue) {
  struct Case {
    const char* name;
    std::string reply;
    std::string typed;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"dcs, a number and Enter", "\x1bP", "0.3\r", {C('0'), C('.'), C('3'), C(13)}},
      {"apc, digits", "\x1b_Gi=1", "12", {C('1'), C('2')}},
      {"attributes cut, digits and Enter", "\x1b[?62;4", "12\r", {C('1'), C('2'), C(13)}},
      {"attributes cut, digits", "\x1b[?62;4", "12", {C('1'), C('2')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(80, 25);
    test::TestTerminalClock clock;
    const auto made = MakeTerminalConsole(slave_, slave_, {.clock = &clock});
    TerminalConsole& console = *made;
    console.Ask("\x1b[c", 60'000ms, [](std::string_view reply) { return reply.back() == 'c'; });
    EXPECT_EQ(ReadQuiet(master_), "\x1b[c");
    // The reply lies at the console's input before it reads, and is read by itself; the keys are
    // typed while the console waits for more.
    SendWhole(master_, slave_, c.reply);
    clock.At(10ms, [&] { SendWhole(master_, slave_, c.typed); });
    {
      const Watchdog watchdog(master_, 20s);
      for (const Key& expected : c.keys) EXPECT_EQ(console.NextKey(), expected);
    }
    EXPECT_FALSE(console.KeyReady());
    // The answer at last, so that the way out need not wait for the question's time.
    WriteAll(master_, "\x1b[?62c");
  }
}

// The way out waits for the answer to a question still open, so that none reaches the shell: the
// terminal's input holds nothing afterwards.
TEST_F(TerminalConsoleTest, TheWayOutTakesInAnAnswerStillOnItsWay) {
  test::TestTerminalClock clock;
  const auto made = MakeTerminalConsole(slave_, slave_, {.clock = &clock});
  TerminalConsole& console = *made;
  console.Ask("\x1b[c", 5000ms, [](std::string_view reply) { return reply.back() == 'c'; });
  clock.At(300ms, [this] { SendWhole(master_, slave_, "\x1b[?62;4c"); });
  console.Restore();
  // Read as the shell would, byte by byte.
  termios settings = Settings();
  ::cfmakeraw(&settings);
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &settings), 0);
  pollfd input{slave_, POLLIN, 0};
  EXPECT_EQ(::poll(&input, 1, 100), 0) << "an answer left for the shell";
}

// Left by the break key with a question open, the way out takes in the replies that come for a
// round trip of most links (300 ms) and no longer: with none coming it takes that long at
// least, and a reply that comes well after it (480 ms after the console's last output, which
// goes out just before) is left in the input.
TEST_F(TerminalConsoleTest, TheWayOutAfterABreakTakesInRepliesForItsShortWhileOnly) {
  const auto is_device_attributes = [](std::string_view reply) { return reply.back() == 'c'; };
  for (const bool reply_comes : {false, true}) {
    SCOPED_TRACE(reply_comes ? "a reply 480 ms after the last output" : "no reply");
    Open(80, 25);
    test::TestTerminalClock clock;
    const auto made = MakeTerminalConsole(slave_, slave_, {.clock = &clock});
    TerminalConsole& console = *made;
    console.Ask("\x1b[c", 5000ms, is_device_attributes);
    EXPECT_EQ(ReadQuiet(master_), "\x1b[c");
    SendWhole(master_, slave_, "\x03");
    EXPECT_EQ(console.NextKey(), kBreakKey);
    console.HoldOutputUntilWait();
    console.Write("^C\r\n");
    // The console's last output goes out as the way out begins, at this time.
    const std::chrono::milliseconds started = clock.Elapsed();
    if (reply_comes) clock.At(started + 480ms, [&] { WriteAll(master_, "\x1b[?62;4c"); });
    console.Restore();
    const std::chrono::milliseconds taken = clock.Elapsed() - started;
    if (!reply_comes) {
      EXPECT_GE(taken, 300ms);
      continue;
    }
    clock.RunUntil(started + 480ms);
    // Read as the shell would, byte by byte.
    termios settings = Settings();
    ::cfmakeraw(&settings);
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &settings), 0);
    std::string left;
    for (pollfd input{slave_, POLLIN, 0}; ::poll(&input, 1, 1000) > 0;) {
      char bytes[64];
      const ssize_t got = ::read(slave_, bytes, sizeof bytes);
      if (got <= 0) break;
      left.append(bytes, static_cast<std::size_t>(got));
      if (left.find('c') != std::string::npos) break;
    }
    EXPECT_EQ(left, "\x1b[?62;4c") << "a reply that came after the short while was taken in";
  }
}

TEST_F(TerminalConsoleTest, RestoreSequenceWrittenOnTheWayOut) {
  const auto made = MakeTerminalConsole(slave_, slave_);
  TerminalConsole& console = *made;
  EXPECT_FALSE(console.SetRestoreSequence(std::string(257, 'x')));
  ASSERT_TRUE(console.SetRestoreSequence("\x1b[?1049l"));
  console.WriteRaw("\x1b[?1049h\x1b[?25l");
  console.Restore();
  EXPECT_EQ(ReadQuiet(master_), "\x1b[?1049h\x1b[?25l\x1b[?1049l\x1b[?25h");
  ASSERT_TRUE(console.SetRestoreSequence(""));
}

// While a picture covers the screen the text is not sent, and the cursor's column stays as it was
// for the erasing after it.
TEST_F(TerminalConsoleTest, HiddenTextIsNotSent) {
  const auto made = MakeTerminalConsole(slave_, slave_);
  TerminalConsole& console = *made;
  console.Write("ab");
  console.SetConsoleText(ConsoleText::kHidden);
  console.Write("xyz\r\n");
  console.EraseBack(2);
  EXPECT_EQ(ReadQuiet(master_), "ab");
  console.SetConsoleText(ConsoleText::kShown);
  console.EraseBack(1);
  EXPECT_EQ(ReadQuiet(master_), "\r\x1b[1C\x1b[J");
}

// A key source over a pipe, or without a descriptor (then it is looked at now and then).
class PipeKeySource : public KeySource {
 public:
  explicit PipeKeySource(bool with_descriptor) : with_descriptor_(with_descriptor) {
    EXPECT_EQ(::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC), 0);
  }
  ~PipeKeySource() override {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  int WaitDescriptor() override { return with_descriptor_ ? pipe_[0] : -1; }
  void TakeKeys(std::deque<Key>& keys) override {
    char bytes[16];
    ssize_t got = 0;
    while ((got = ::read(pipe_[0], bytes, sizeof bytes)) > 0) {
      for (ssize_t i = 0; i < got; ++i) keys.push_back(C(static_cast<std::uint8_t>(bytes[i])));
    }
  }
  void Send(char byte) { WriteAll(pipe_[1], std::string_view(&byte, 1)); }

 private:
  bool with_descriptor_;
  int pipe_[2] = {-1, -1};
};

TEST_F(TerminalConsoleTest, KeysFromAnAttachedSource) {
  {
    SCOPED_TRACE("descriptor");
    const auto made = MakeTerminalConsole(slave_, slave_);
    TerminalConsole& console = *made;
    PipeKeySource source(true);
    console.AttachKeySource(&source);
    std::thread window([&source] {
      std::this_thread::sleep_for(30ms);
      source.Send('w');
    });
    EXPECT_EQ(console.NextKey(), C('w'));
    window.join();
    WriteAll(master_, "t");
    EXPECT_EQ(console.NextKey(), C('t'));
    console.AttachKeySource(nullptr);
  }
  {
    // Nothing polls a source without a descriptor: its keys come when the terminal's do.
    SCOPED_TRACE("no descriptor");
    const auto made = MakeTerminalConsole(slave_, slave_);
    TerminalConsole& console = *made;
    PipeKeySource source(false);
    console.AttachKeySource(&source);
    source.Send('w');
    WriteAll(master_, "t");
    EXPECT_EQ(console.NextKey(), C('t'));
    EXPECT_EQ(console.NextKey(), C('w'));
    console.AttachKeySource(nullptr);
  }
}

// Standard input that is no terminal: bytes are keys, the end is the end of the input.
TEST(TerminalConsolePipeTest, ReadsKeysUntilTheEnd) {
  struct Case {
    const char* name;
    std::string_view input;
    std::vector<Key> keys;
  };
  const Case kCases[] = {
      {"empty", "", {}},
      {"line", "0.3\n", {C('0'), C('.'), C('3'), C(13)}},
      {"crlf line", "7\r\n", {C('7'), C(13)}},
      {"no line end", "0.3", {C('0'), C('.'), C('3')}},
      {"esc at the end", "\x1b", {C(27)}},
      {"function key", "\x1bOP", {ExtendedKey(59)}},
      {"ctrl-c", "\x03", {Key{Key::Kind::kBreak, 3}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const int output = ::open("/dev/null", O_WRONLY);
    WriteAll(input[1], c.input);
    ::close(input[1]);
    const auto made = MakeTerminalConsole(input[0], output);
    TerminalConsole& console = *made;
    EXPECT_FALSE(console.InputIsTerminal());
    EXPECT_FALSE(console.OutputIsTerminal());
    EXPECT_FALSE(console.Size());
    for (const Key& expected : c.keys) EXPECT_EQ(console.NextKey(), expected);
    EXPECT_EQ(console.NextKey().kind, Key::Kind::kEndOfInput);
    EXPECT_EQ(console.NextKey().kind, Key::Kind::kEndOfInput) << "and stays ended";
    EXPECT_FALSE(console.BreakPending());
    EXPECT_TRUE(console.Query("\x1b[c", 1000ms, nullptr).empty());
    console.Write("still written");
    ::close(input[0]);
    ::close(output);
  }
}

// The writes that reach an output of packets (one packet a write) from a console whose output is
// held: each packet is what came out at once.
std::vector<std::string> Packets(int socket) {
  std::vector<std::string> packets;
  char bytes[4096];
  ssize_t got = 0;
  while ((got = ::recv(socket, bytes, sizeof bytes, MSG_DONTWAIT)) > 0)
    packets.emplace_back(bytes, static_cast<std::size_t>(got));
  return packets;
}

// Held output goes out in one write when the console waits for a key, writes raw bytes or is
// restored: a whole screen at once, and keys typed ahead echoed together.
TEST(TerminalConsolePipeTest, HeldOutputGoesOutInOneWriteAtEachWait) {
  using Writes = std::vector<std::string>;
  int input[2];
  int output[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, output), 0);
  {
    const auto made = MakeTerminalConsole(input[0], output[0]);
    TerminalConsole& console = *made;
    console.HoldOutputUntilWait();
    console.Clear();
    console.Write("prompt:");
    console.Write("\r\n");
    EXPECT_EQ(Packets(output[1]), Writes{}) << "nothing before the wait";
    WriteAll(input[1], "a");
    EXPECT_EQ(console.NextKey(), C('a'));
    EXPECT_EQ(Packets(output[1]), Writes{"\x1b[H\x1b[2Jprompt:\r\n"});

    WriteAll(input[1], "bc");
    for (const char key : {'b', 'c'}) {
      EXPECT_EQ(console.NextKey(), C(static_cast<std::uint8_t>(key)));
      console.Write(std::string(1, key));
    }
    ::close(input[1]);
    EXPECT_EQ(console.NextKey().kind, Key::Kind::kEndOfInput);
    EXPECT_EQ(Packets(output[1]), Writes{"bc"}) << "the echo of keys typed ahead";

    console.Write("x");
    console.WriteRaw("\x1b[?25l");
    console.Write("y");
    EXPECT_EQ(Packets(output[1]), Writes{"x\x1b[?25l"});
    console.Restore();
    EXPECT_EQ(Packets(output[1]), Writes{"y"});
  }
  ::close(input[0]);
  ::close(output[0]);
  ::close(output[1]);
}

// Keys that come while the held output waits for a terminal that does not take it (a slow link)
// are read then, and taken as soon as the output is out: the console does not wait for more.
TEST_F(TerminalConsoleTest, KeysReadWhileTheOutputWaitsAreTakenWithoutWaitingForMore) {
  std::atomic<bool> taken{false};
  std::atomic<bool> more_needed{false};
  {
    const auto made = MakeTerminalConsole(slave_, slave_);
    TerminalConsole& console = *made;
    console.HoldOutputUntilWait();
    console.Write(std::string(256 * 1024, 'x'));  // far more than the terminal takes at once
    ReadQuiet(master_);  // what the console said as it opened
    WriteAll(master_, "a");
    // The terminal: it reads nothing until the console has read the key, then everything.
    std::thread terminal([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      int unread = 1;
      while (::ioctl(slave_, FIONREAD, &unread) == 0 && unread > 0 &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      char bytes[4096];
      while (!taken && std::chrono::steady_clock::now() < deadline) {
        pollfd readable{master_, POLLIN, 0};
        if (::poll(&readable, 1, 1) > 0 && ::read(master_, bytes, sizeof bytes) < 0) break;
      }
      if (!taken) {
        more_needed = true;
        WriteAll(master_, "b");  // what the console waited for
      }
    });
    EXPECT_EQ(console.NextKey(), C('a'));
    taken = true;
    terminal.join();
    EXPECT_FALSE(more_needed) << "the key was taken only when another came";
    console.Restore();
  }
}

// A break key behind a long paste is seen as the keys before it are taken, as the console looks
// before each key, and none of the keys typed after it is taken first. The paste is all there
// before the first key is read (a file in memory), so that each look finds the bytes behind.
TEST(TerminalConsolePipeTest, BreakBehindALongPasteIsSeenInTime) {
  constexpr std::size_t kBefore = 3 * TerminalConsole::kMaximumTypeAhead;
  const int input = ::memfd_create("paste", MFD_CLOEXEC);
  ASSERT_GE(input, 0) << std::strerror(errno);
  WriteAll(input, std::string(kBefore, '1') + "\x03" + std::string(kBefore, '2'));
  ASSERT_EQ(::lseek(input, 0, SEEK_SET), 0);
  const int output = ::open("/dev/null", O_WRONLY);
  const auto made = MakeTerminalConsole(input, output);
  TerminalConsole& console = *made;
  std::size_t taken = 0;
  bool seen = false;
  while (!(seen = console.BreakPending())) {
    const Key key = console.NextKey();
    if (key != C('1')) break;
    ++taken;
  }
  EXPECT_TRUE(seen) << "after " << taken << " keys";
  EXPECT_LE(taken, kBefore);
  while (console.NextKey().kind != Key::Kind::kEndOfInput) {
  }
  ::close(input);
  ::close(output);
}

// Should the console wait for more after the first wait's task, this alarm ends the wait.
int first_wait_guard_pipe = -1;
volatile std::sig_atomic_t first_wait_guard_fired = 0;
extern "C" void OnFirstWaitGuard(int) {
  first_wait_guard_fired = 1;
  [[maybe_unused]] const ssize_t written = ::write(first_wait_guard_pipe, "g", 1);
}

// The task of the first wait runs once, when the console waits and nothing comes for a moment,
// after the held output is out; keys typed before it are taken first, and keys it read meanwhile
// are taken before the console waits for more.
TEST(TerminalConsolePipeTest, TheFirstWaitsTaskRunsOnceAndKeepsTheKeysItRead) {
  int input[2];
  int output[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, output), 0);
  first_wait_guard_pipe = input[1];
  first_wait_guard_fired = 0;
  struct sigaction guard {};
  struct sigaction before {};
  guard.sa_handler = OnFirstWaitGuard;
  sigemptyset(&guard.sa_mask);
  ASSERT_EQ(::sigaction(SIGALRM, &guard, &before), 0);
  {
    test::TestTerminalClock clock;
    const auto made = MakeTerminalConsole(input[0], output[0], {.clock = &clock});
    TerminalConsole& console = *made;
    console.HoldOutputUntilWait();
    int runs = 0;
    std::vector<std::string> out_before_task;
    std::chrono::milliseconds task_ran_at{};
    console.RunAtFirstWait([&] {
      ++runs;
      task_ran_at = clock.Elapsed();
      out_before_task = Packets(output[1]);
      WriteAll(input[1], "k");
      EXPECT_FALSE(console.BreakPending());  // reads the key
    });
    console.Write("prompt");
    WriteAll(input[1], "a");
    EXPECT_EQ(console.NextKey(), C('a'));
    EXPECT_EQ(runs, 0) << "a key came first";
    ::alarm(10);
    EXPECT_EQ(console.NextKey(), C('k'));
    ::alarm(0);
    EXPECT_FALSE(first_wait_guard_fired) << "the console waited although the task had read a key";
    EXPECT_EQ(runs, 1);
    EXPECT_GE(task_ran_at, TerminalConsole::kFirstWaitQuiet) << "ran before the console was quiet";
    EXPECT_EQ(out_before_task, std::vector<std::string>{"prompt"});
    if (!first_wait_guard_fired) WriteAll(input[1], "g");
    EXPECT_EQ(console.NextKey(), C('g'));
    EXPECT_EQ(runs, 1) << "once";
  }
  ::sigaction(SIGALRM, &before, nullptr);
  ::close(input[0]);
  ::close(input[1]);
  ::close(output[0]);
  ::close(output[1]);
}

TEST(TerminalConsolePipeTest, ClosedInputIsTheEnd) {
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  ::close(input[0]);
  ::close(input[1]);
  const int output = ::open("/dev/null", O_WRONLY);
  const auto made = MakeTerminalConsole(input[0], output);
  TerminalConsole& console = *made;
  EXPECT_EQ(console.NextKey().kind, Key::Kind::kEndOfInput);
  ::close(output);
}

// An output pipe whose reader has gone ends the program with 1 as soon as the console waits for a
// key or looks for the break key, not only at its next write.
TEST(TerminalConsolePipeTest, AnOutputWhoseReaderHasGoneEndsTheProgramAtTheNextLook) {
  struct Case {
    const char* name;
    bool looks_for_the_break_key;
  };
  const Case kCases[] = {{"waiting for a key", false}, {"looking for the break key", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeConsole fake;
    UseFakeConsole(fake);
    int input[2];
    int output[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(output), 0);
    ::close(output[0]);
    {
      const auto made = MakeTerminalConsole(input[0], output[1]);
      TerminalConsole& console = *made;
      EXPECT_EQ(test::ExitCodeOf([&] {
                  if (c.looks_for_the_break_key) {
                    console.BreakPending();
                  } else {
                    console.NextKey();
                  }
                }),
                1);
    }
    for (const int descriptor : {input[0], input[1], output[1]}) ::close(descriptor);
  }
}

}  // namespace
}  // namespace grating
