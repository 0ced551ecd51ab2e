#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace grating {

// A thread of its own for calls into foreign code that may wait on something outside the program
// (the window module, SDL and the window system's libraries, which connect to a display that may
// never answer). The program's thread hands each call over and waits for it with a deadline,
// reading the keys meanwhile, so that a break key ends the program at once as at any key read.
//
// A call that misses its deadline is left to itself for good: the thread may stay inside the
// foreign code for ever, holding whatever locks and half-made state it has there, so nothing else
// is ever handed to it, and the program ends without running the destructors of static objects
// and libraries (which that code may still use). Should the late call end after all, the thread
// runs the late clean-up (set beforehand) and stops.
//
// The thread takes none of the signals that the console handles (break, termination, resize):
// they reach the program's thread, which is the one that waits.
class ForeignThread {
 public:
  enum class Outcome : std::uint8_t {
    kDone,    // the call ended in time
    kLate,    // it did not (or the thread was left before): nothing more runs here
    kGaveUp,  // the call gave up from inside (GiveUpFromInside)
    kBusy,    // an earlier call still runs: the program is on its way out from inside its wait
  };

  ForeignThread();
  // Waits for an idle thread to stop; one left to itself is let go, with what it needs.
  ~ForeignThread();
  ForeignThread(const ForeignThread&) = delete;
  ForeignThread& operator=(const ForeignThread&) = delete;

  // Runs `call` on the thread and waits at most `limit` for it. On the thread itself (a call made
  // from inside another), it runs at once. Everything `call` uses must outlive a late call.
  Outcome Run(std::function<void()> call, std::chrono::milliseconds limit);
  // What the thread runs when a late call ends after all.
  void SetLateCleanup(std::function<void()> cleanup);
  // False once a call was late or gave up.
  bool Usable() const;
  bool OnThisThread() const;

  // Whether the calling code runs on a foreign thread.
  static bool OnAForeignThread();
  // Inside a call: ends the wait of the program's thread with kGaveUp and never returns; the
  // thread then stays where it is, taking no signal, until the program ends.
  [[noreturn]] static void GiveUpFromInside();

  // What the thread and the program's side share; the thread keeps it while it lives.
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace grating
