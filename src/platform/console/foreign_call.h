#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace grating {

// Calls into foreign code that may wait on something outside the program (the window module, SDL
// and the window system's libraries, which connect to a display that may never answer). A call
// runs on the program's own thread, so that the program stays single-threaded: the C library then
// takes no locks, and the libraries start as fast as they do in a program of their own. While it
// runs, no key is read, so it is watched in two other ways:
//   - the break key interrupts by itself (the console lets the terminal turn it into SIGINT), and
//     SIGINT then ends the program at once with "^C" and 255, the terminal given back;
//   - a call still running at its deadline is left: the deadline's signal jumps back out of it
//     once the call waits in the kernel, where the C library's own state is whole (foreign code
//     that only computes is given more time, 10 ms at a time; the break key still ends it).
// A call that was left, or that gave up from inside (GiveUpFromInside), is never gone back to:
// nothing more is handed to the foreign code, what its frames held is lost, and the program ends
// without running the destructors of static objects and libraries, which that code may have left
// half made.
class ForeignCall {
 public:
  enum class Outcome : std::uint8_t {
    kDone,    // the call ended in time
    kLate,    // it did not (or a call was left before): nothing more runs
    kGaveUp,  // the call gave up from inside (GiveUpFromInside)
  };

  ForeignCall() = default;
  ForeignCall(const ForeignCall&) = delete;
  ForeignCall& operator=(const ForeignCall&) = delete;

  // Runs `call` with the deadline `limit`. A call made from inside another runs at once, under
  // the outer one's deadline.
  Outcome Run(const std::function<void()>& call, std::chrono::milliseconds limit);
  // False once a call was late or gave up.
  bool Usable() const { return usable_; }

  // Whether the program's thread is inside a call.
  static bool Running();
  // Inside a call: leaves it at once, as a late call is left, and its Run returns kGaveUp.
  [[noreturn]] static void GiveUpFromInside();

 private:
  bool usable_ = true;
};

}  // namespace grating
