// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/graphics/framebuffer.h"
#include "platform/console/key.h"
#include "platform/window/window_process_adapter.h"
#include "platform/window/window_protocol.h"
#include "platform_test_support.h"

namespace grating {
namespace {

namespace protocol = window_protocol;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The window program's time to open the first window, and to show each frame: 3 s, as long as a
// display is waited for anywhere.
constexpr milliseconds kOpenLimit{3'000};
constexpr milliseconds kFrameLimit{3'000};

// A console whose waits beside the keyboard take no wall-clock time: each moves the test's clock
// on by a millisecond at most, as if nothing came, after the test's stand-in for the window
// program has had its turn.
class ClockedConsole : public FakeConsole {
 public:
  Clock::time_point now{};
  milliseconds waited{0};
  std::function<void()> at_wait;

  bool WaitBeside(int descriptor, milliseconds limit) override {
    if (at_wait) at_wait();
    if (ConsoleDevice::WaitBeside(descriptor, 0ms)) return true;
    const milliseconds step = std::min(limit, milliseconds(1));
    now += step;
    waited += step;
    return false;
  }
};

// The adapter against a stand-in for the window program: the test holds the other end of the
// socket and the frames' memory.
class WindowProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFakeConsole(console_);
    WindowProcessLink link;
    link.now = [this] { return console_.now; };
    link.start = [this](int socket, int frames) -> std::optional<pid_t> {
      ++starts_;
      if (!startable_) return std::nullopt;
      peer_ = ::dup(socket);
      frames_descriptor_ = ::dup(frames);
      frames_ = static_cast<const Framebuffer*>(
          ::mmap(nullptr, protocol::kFramesSize, PROT_READ, MAP_SHARED, frames, 0));
      return 0;
    };
    link.look = [this](pid_t, milliseconds patience) {
      looked_patience_.push_back(patience);
      return state_;
    };
    link.display_answers = [this] { return display_answers_; };
    adapter_ = MakeWindowProcessAdapter(std::move(link));
  }
  void TearDown() override {
    adapter_.reset();
    state_ = WindowProgramState::kRunning;
    display_answers_ = false;
    looked_patience_.clear();
    if (peer_ >= 0) ::close(std::exchange(peer_, -1));
    if (frames_descriptor_ >= 0) ::close(std::exchange(frames_descriptor_, -1));
    presented_.clear();
    if (frames_ != nullptr) {
      ::munmap(const_cast<Framebuffer*>(std::exchange(frames_, nullptr)), protocol::kFramesSize);
    }
  }

  // The next message the adapter sent, if one waits.
  std::optional<protocol::Message> Told() {
    protocol::Message message{};
    if (::recv(peer_, &message, sizeof message, MSG_DONTWAIT) <= 0) return std::nullopt;
    return message;
  }
  void Answer(protocol::Kind kind, std::uint8_t slot = 0) {
    protocol::Message message{};
    message.kind = kind;
    message.slot = slot;
    ASSERT_GT(::send(peer_, &message, protocol::MessageSize(message), 0), 0);
  }
  void SendKeys(std::initializer_list<Key> keys) {
    protocol::Message message{};
    message.kind = protocol::Kind::kKeys;
    for (const Key key : keys) {
      message.keys[message.count++] = {static_cast<std::uint8_t>(key.kind), key.code};
    }
    ASSERT_GT(::send(peer_, &message, protocol::MessageSize(message), 0), 0);
  }
  // Answers the adapter's requests as a working window program does, once it has waited `after`.
  void AnswerEveryRequestAfter(milliseconds after) {
    console_.at_wait = [this, after] {
      if (console_.waited < after) return;
      while (const auto told = Told()) {
        if (told->kind == protocol::Kind::kOpen) Answer(protocol::Kind::kOpened, 1);
        if (told->kind == protocol::Kind::kPresent) Present(*told);
      }
    };
  }
  // Shows the frame of a kPresent as the window program does: reads it from its slot, answers.
  void Present(const protocol::Message& told) {
    ASSERT_LT(told.slot, protocol::kFrameSlots);
    presented_.push_back(frames_[told.slot]);
    Answer(protocol::Kind::kShown, told.slot);
  }
  // The bytes of memory that the frames' file holds.
  long long FramesMemory() const {
    struct stat status{};
    if (::fstat(frames_descriptor_, &status) != 0) return -1;
    return static_cast<long long>(status.st_blocks) * 512;
  }
  bool OpenWindow() {
    AnswerEveryRequestAfter(0ms);
    const bool opened = adapter_->Open("picture");
    console_.waited = 0ms;
    return opened;
  }

  ClockedConsole console_;
  std::unique_ptr<WindowProcessAdapter> adapter_;
  int peer_ = -1;
  int frames_descriptor_ = -1;
  const Framebuffer* frames_ = nullptr;
  std::vector<Framebuffer> presented_;  // the frames the stand-in read, in order
  bool startable_ = true;
  int starts_ = 0;
  WindowProgramState state_ = WindowProgramState::kRunning;  // what a look at it finds
  bool display_answers_ = false;  // whether the display answers the program itself
  std::vector<milliseconds> looked_patience_;
  Framebuffer frame_;
};

TEST_F(WindowProcessTest, OpensShowsEachFrameThroughItsSlotGivesTheMemoryBackAndClosesAtOnce) {
  adapter_->GetReady();
  EXPECT_EQ(starts_, 1);
  AnswerEveryRequestAfter(0ms);
  ASSERT_TRUE(adapter_->Open("Обзор"));
  EXPECT_NE(adapter_->Keys(), nullptr);

  frame_.SetAt(5, 7, 14);
  frame_.changes = 1;
  adapter_->Present(frame_, test::kStandardPalette);
  ASSERT_EQ(presented_.size(), 1u);
  EXPECT_TRUE(presented_[0] == frame_);
  EXPECT_EQ(FramesMemory(), 0) << "the shown frame's copy is kept";
  // Unchanged: nothing is sent again. Changed: sent, and its memory given back again.
  adapter_->Present(frame_, test::kStandardPalette);
  EXPECT_EQ(presented_.size(), 1u);
  frame_.SetAt(5, 7, 2);
  frame_.changes = 2;
  adapter_->Present(frame_, test::kStandardPalette);
  ASSERT_EQ(presented_.size(), 2u);
  EXPECT_EQ(presented_[1].At(5, 7), 2);
  EXPECT_EQ(FramesMemory(), 0);
  EXPECT_EQ(console_.waited, 0ms);

  console_.at_wait = nullptr;
  adapter_->Close();
  const auto told = Told();
  ASSERT_TRUE(told);
  EXPECT_EQ(told->kind, protocol::Kind::kClose);
  EXPECT_EQ(adapter_->Keys(), nullptr);
  EXPECT_EQ(starts_, 1);
}

// A window that lost its picture gets the frame again at the console's next turn for keys; a
// request that the window made before a frame's answer is met by that frame.
TEST_F(WindowProcessTest, AWindowThatLostItsPictureGetsTheFrameAgain) {
  ASSERT_TRUE(OpenWindow());
  KeySource* keys = adapter_->Keys();
  ASSERT_NE(keys, nullptr);
  frame_.SetAt(5, 7, 14);
  frame_.changes = 1;
  adapter_->Present(frame_, test::kStandardPalette);
  ASSERT_EQ(presented_.size(), 1u);

  Answer(protocol::Kind::kFrameWanted);
  pollfd readable{keys->WaitDescriptor(), POLLIN, 0};
  EXPECT_EQ(::poll(&readable, 1, 0), 1);
  std::deque<Key> taken;
  keys->TakeKeys(taken);
  ASSERT_EQ(presented_.size(), 2u);
  EXPECT_TRUE(presented_[1] == frame_);
  EXPECT_EQ(FramesMemory(), 0);
  keys->TakeKeys(taken);
  EXPECT_EQ(presented_.size(), 2u) << "one request, one frame";

  console_.at_wait = [this] {
    if (const auto told = Told()) {
      Answer(protocol::Kind::kFrameWanted);
      Present(*told);
    }
  };
  frame_.changes = 2;
  adapter_->Present(frame_, test::kStandardPalette);
  ASSERT_EQ(presented_.size(), 3u);
  AnswerEveryRequestAfter(0ms);
  keys->TakeKeys(taken);
  adapter_->Present(frame_, test::kStandardPalette);
  EXPECT_EQ(presented_.size(), 3u) << "a request older than the frame is met again";
  EXPECT_TRUE(taken.empty());
}

// The deadlines are read on the adapter's clock: an answer just inside the limit counts, none by
// the limit gives up exactly there.
TEST_F(WindowProcessTest, TheFirstWindowWaitsItsLimitExactlyThenCountsAsNoDisplay) {
  AnswerEveryRequestAfter(kOpenLimit - 1ms);
  EXPECT_TRUE(adapter_->Open("picture"));
  EXPECT_EQ(console_.waited, kOpenLimit - 1ms);
}

TEST_F(WindowProcessTest, AWindowProgramSilentAtTheFirstWindowIsGivenUpAtItsLimit) {
  console_.at_wait = nullptr;
  EXPECT_FALSE(adapter_->Open("picture"));
  EXPECT_EQ(console_.waited, kOpenLimit);
  EXPECT_EQ(adapter_->Display(), WindowDisplay::kNone);
  // Given up for good: no second window program, no second wait.
  console_.waited = 0ms;
  EXPECT_FALSE(adapter_->Open("picture"));
  EXPECT_EQ(console_.waited, 0ms);
  EXPECT_EQ(starts_, 1);
}

TEST_F(WindowProcessTest, AWindowProgramThatCannotStartIsNoDisplay) {
  startable_ = false;
  EXPECT_EQ(adapter_->Display(), WindowDisplay::kUntried);
  adapter_->GetReady();
  EXPECT_EQ(adapter_->Display(), WindowDisplay::kNone);
  EXPECT_FALSE(adapter_->Open("picture"));
  EXPECT_FALSE(adapter_->Open("picture"));
  EXPECT_EQ(starts_, 1);
  EXPECT_EQ(console_.waited, 0ms);
}

// A display that refuses the first window is none; one that was reached and is lost while the
// window opens (the X server gone at that moment) ends the program as a lost display.
TEST_F(WindowProcessTest, ARefusedFirstWindowIsNoDisplayALostOneEndsTheProgram) {
  console_.at_wait = [this] {
    if (Told()) Answer(protocol::Kind::kOpened, 0);
  };
  EXPECT_FALSE(adapter_->Open("picture"));
  EXPECT_LT(console_.waited, kOpenLimit);

  TearDown();
  SetUp();
  console_.at_wait = [this] {
    if (Told()) Answer(protocol::Kind::kLost);
  };
  EXPECT_EQ(test::ExitCodeOf([&] { adapter_->Open("picture"); }), kLostDisplayExitCode);
  EXPECT_NE(console_.screen().Utf8().find("Связь с дисплеем потеряна"), std::string::npos)
      << console_.screen().Utf8();
}

// The adapter says whether there is no display, so that the pictures go elsewhere, only until a
// window has been shown: a display that refuses a later window keeps the pictures, and is asked
// again at the next one.
TEST_F(WindowProcessTest, OnlyADisplayThatNeverShowedAWindowIsNone) {
  EXPECT_EQ(adapter_->Display(), WindowDisplay::kUntried);
  ASSERT_TRUE(OpenWindow());
  EXPECT_EQ(adapter_->Display(), WindowDisplay::kReached);
  adapter_->Close();
  const auto refuse = [this] {
    while (const auto told = Told()) {
      if (told->kind == protocol::Kind::kOpen) Answer(protocol::Kind::kOpened, 0);
    }
  };
  console_.at_wait = refuse;
  EXPECT_FALSE(adapter_->Open("picture"));
  EXPECT_EQ(adapter_->Display(), WindowDisplay::kReached);
  AnswerEveryRequestAfter(0ms);
  EXPECT_TRUE(adapter_->Open("picture"));
  EXPECT_EQ(starts_, 1);

  // Refused at the first window: none, for good, and nothing more is asked of it.
  TearDown();
  starts_ = 0;
  SetUp();
  console_.at_wait = refuse;
  EXPECT_FALSE(adapter_->Open("picture"));
  EXPECT_EQ(adapter_->Display(), WindowDisplay::kNone);
  console_.waited = 0ms;
  console_.at_wait = nullptr;
  EXPECT_FALSE(adapter_->Open("picture"));
  EXPECT_EQ(console_.waited, 0ms);
  EXPECT_EQ(starts_, 1);
}

// Once a window has been shown: a frame not shown by its limit is a lost display, as is one
// the window program says is lost or ends with the status of a lost display, whichever the
// program hears first; a window program that ends without either, or that has been stopped, is
// a fault.
TEST_F(WindowProcessTest, AfterAWindowSilenceLossAndAnEndWithoutAWordEndTheProgram) {
  enum class Then {
    kSilent,          // no answer, the window program running, the display silent too
    kSilentBesideADisplayThatAnswers,  // no answer, the window program running
    kStopped,         // no answer, the window program stopped by a signal
    kLost,            // kLost, the socket still open
    kLostThenEnded,   // kLost, then the end before it read the frame's kPresent (a reset)
    kEndedWithLostStatus,  // the end without a word, with the lost display's exit status
    kEnded,           // the end without a word (a crash)
  };
  struct Case {
    const char* what;
    Then then;
    int exit_code;
    milliseconds waited;
    std::vector<milliseconds> patience;  // of each look at the window program
  };
  constexpr const char* kLostText = "Связь с дисплеем потеряна";
  constexpr const char* kFaultText = "Окно с картинкой закрыто из-за сбоя в его программе";
  const Case kCases[] = {
      {"silent", Then::kSilent, kLostDisplayExitCode, kFrameLimit, {0ms}},
      {"silent beside a display that answers", Then::kSilentBesideADisplayThatAnswers, 1,
       kFrameLimit, {0ms}},
      {"stopped", Then::kStopped, 1, kFrameLimit, {0ms}},
      {"lost", Then::kLost, kLostDisplayExitCode, 0ms, {}},
      {"lost, then ended with the frame unread", Then::kLostThenEnded, kLostDisplayExitCode, 0ms,
       {}},
      {"ended with the lost display's status", Then::kEndedWithLostStatus, kLostDisplayExitCode,
       0ms, {1000ms}},
      {"ended", Then::kEnded, 1, 0ms, {1000ms}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    console_.waited = 0ms;
    console_.at_wait = nullptr;
    SetUp();
    ClearScreen();
    ASSERT_TRUE(OpenWindow());
    console_.at_wait = nullptr;
    switch (c.then) {
      case Then::kSilent: break;
      case Then::kSilentBesideADisplayThatAnswers: display_answers_ = true; break;
      case Then::kStopped: state_ = WindowProgramState::kStopped; break;
      case Then::kLost: Answer(protocol::Kind::kLost); break;
      case Then::kLostThenEnded:
        // At the adapter's first wait its kPresent lies unread when the peer goes.
        console_.at_wait = [this] {
          if (peer_ < 0) return;
          Answer(protocol::Kind::kLost);
          ::close(std::exchange(peer_, -1));
        };
        state_ = WindowProgramState::kEnded;
        break;
      case Then::kEndedWithLostStatus:
        state_ = WindowProgramState::kEndedForLostDisplay;
        ::close(std::exchange(peer_, -1));
        break;
      case Then::kEnded:
        state_ = WindowProgramState::kEnded;
        ::close(std::exchange(peer_, -1));
        break;
    }
    frame_.changes += 1;
    const auto exit_code = test::ExitCodeOf([&] {
      adapter_->Present(frame_, test::kStandardPalette);
    });
    EXPECT_EQ(exit_code, c.exit_code);
    const std::string shown = console_.screen().Utf8();
    const bool lost = c.exit_code == kLostDisplayExitCode;
    EXPECT_NE(shown.find(lost ? kLostText : kFaultText), std::string::npos) << shown;
    EXPECT_EQ(shown.find(lost ? kFaultText : kLostText), std::string::npos) << shown;
    EXPECT_EQ(console_.waited, c.waited);
    EXPECT_EQ(looked_patience_, c.patience);
  }
}

// The first window: a window program that ends with the lost display's status while it opens
// has reached the display and lost it; one that ends otherwise is no display.
TEST_F(WindowProcessTest, AnEndWhileTheFirstWindowOpensIsALostDisplayOnlyByItsStatus) {
  console_.at_wait = [this] {
    if (peer_ >= 0 && Told()) ::close(std::exchange(peer_, -1));
  };
  state_ = WindowProgramState::kEnded;
  EXPECT_FALSE(adapter_->Open("picture"));
  EXPECT_LT(console_.waited, kOpenLimit);

  TearDown();
  SetUp();
  console_.waited = 0ms;
  console_.at_wait = [this] {
    if (peer_ >= 0 && Told()) ::close(std::exchange(peer_, -1));
  };
  state_ = WindowProgramState::kEndedForLostDisplay;
  EXPECT_EQ(test::ExitCodeOf([&] { adapter_->Open("picture"); }), kLostDisplayExitCode);
  EXPECT_NE(console_.screen().Utf8().find("Связь с дисплеем потеряна"), std::string::npos)
      << console_.screen().Utf8();
}

TEST_F(WindowProcessTest, AWindowProgramEndingWhileThePictureWaitsForAKeyIsAFault) {
  ASSERT_TRUE(OpenWindow());
  KeySource* keys = adapter_->Keys();
  ASSERT_NE(keys, nullptr);
  ::close(std::exchange(peer_, -1));
  std::deque<Key> taken;
  EXPECT_EQ(test::ExitCodeOf([&] { keys->TakeKeys(taken); }), 1);
}

TEST_F(WindowProcessTest, ABreakKeyEndsAWaitForTheWindow) {
  console_.at_wait = nullptr;
  console_.Press(kBreakKey);
  EXPECT_EQ(test::ExitCodeOf([&] { adapter_->Open("picture"); }), 255);
  EXPECT_EQ(console_.waited, 0ms);
}

TEST_F(WindowProcessTest, KeysFromTheWindowReachTheConsoleAlsoWhenTheyCameDuringAFrame) {
  ASSERT_TRUE(OpenWindow());
  KeySource* keys = adapter_->Keys();
  ASSERT_NE(keys, nullptr);
  const int wait = keys->WaitDescriptor();
  ASSERT_GE(wait, 0);

  // Keys sent before the frame's answer are read while the adapter waits for it; the wait
  // descriptor still wakes the console for them.
  console_.at_wait = [this] {
    if (const auto told = Told()) {
      SendKeys({CharacterKey('q'), ExtendedKey(scan_code::kF1)});
      Answer(protocol::Kind::kShown, told->slot);
    }
  };
  frame_.changes += 1;
  adapter_->Present(frame_, test::kStandardPalette);
  SendKeys({kEnterKey});
  pollfd readable{wait, POLLIN, 0};
  EXPECT_EQ(::poll(&readable, 1, 0), 1);
  std::deque<Key> taken;
  keys->TakeKeys(taken);
  EXPECT_EQ(taken, (std::deque<Key>{CharacterKey('q'), ExtendedKey(scan_code::kF1), kEnterKey}));

  // Keys of a closed picture never reach the next one.
  SendKeys({CharacterKey('x')});
  adapter_->Close();
  AnswerEveryRequestAfter(0ms);
  ASSERT_TRUE(adapter_->Open("picture"));
  taken.clear();
  adapter_->Keys()->TakeKeys(taken);
  EXPECT_TRUE(taken.empty());
}

}  // namespace
}  // namespace grating
