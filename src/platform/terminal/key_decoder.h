// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/cp866.h"
#include "platform/console/key.h"

namespace grating {

// Turns the bytes a terminal sends, fed in pieces as they come, into keys and the terminal's
// replies (kept apart, whole); it never reads a file or a clock (see key_decoder.cpp).
class KeyDecoder {
 public:
  // Replies longer than this are skipped whole (what follows them is read as usual); at most
  // kMaximumReplies are kept, the oldest dropped first.
  static constexpr std::size_t kMaximumReplyLength = 4096;
  static constexpr std::size_t kMaximumReplies = 32;

  void Feed(std::string_view bytes);
  // True while the last bytes may be the start of a longer sequence; the caller then waits a short
  // time (about 50 ms) for more and calls Timeout if none came.
  bool Pending() const { return state_ != State::kGround; }
  // True while the pending bytes may be the start of a terminal's reply (a string, or a CSI
  // sequence with or without a private marker: the text-area report has none), which a slow link
  // may deliver in pieces far apart. A key's sequence comes whole; a lone Esc is no reply.
  bool InsideReply() const {
    return state_ == State::kString || state_ == State::kStringEscape || state_ == State::kCsi;
  }
  // Settles the pending bytes: a lone ESC is Esc, a cut UTF-8 character is unmapped, a cut escape
  // sequence or string is dropped. Also call it at the end of the input.
  void Timeout();
  // Forgets the pending bytes, the keys and the replies.
  void Clear();

  // Keys in the order typed; the caller takes them from the front.
  std::deque<Key>& keys() { return keys_; }
  // The replies received since the last call.
  std::vector<std::string> TakeReplies();

 private:
  enum class State : std::uint8_t {
    kGround,
    kUtf8,          // inside a multi-byte UTF-8 character
    kEscape,        // after ESC
    kCsi,           // after ESC [
    kLinuxFunction, // after ESC [ [ (the Linux console's F1..F5)
    kSs3,           // after ESC O
    kString,        // inside OSC, DCS, APC, SOS or PM
    kStringEscape,  // ESC inside a string: ST if a backslash follows
  };

  void Take(std::uint8_t byte);
  void TakeGround(std::uint8_t byte);
  void TakeUtf8(std::uint8_t byte);
  void TakeEscape(std::uint8_t byte);
  void TakeCsi(std::uint8_t byte);
  void TakeSs3(std::uint8_t byte);
  void TakeString(std::uint8_t byte);
  void FinishCsi();
  void FinishReply();
  // Ends a sequence that a byte not of its kind has cut off, and takes that byte.
  void CutOff(std::uint8_t byte);
  // Drops the sequence, and takes again as keys the bytes of it that came in later reads than
  // its first (an unfinished reply's), up to `end` of it.
  void Abandon(std::size_t end = std::string::npos);
  // Adds a byte to the sequence, up to kMaximumReplyLength.
  void Keep(std::uint8_t byte);
  void Emit(Key key) { keys_.push_back(key); }
  void Reset();

  State state_ = State::kGround;
  bool after_carriage_return_ = false;
  // The escape sequence or string so far, ESC included (kept up to kMaximumReplyLength bytes).
  std::string sequence_;
  bool sequence_too_long_ = false;  // the sequence has outgrown kMaximumReplyLength: dropped
  // Where in sequence_ the bytes of the reads after the one that began a reply start; npos
  // while they all came in one.
  std::size_t later_reads_from_ = std::string::npos;
  Utf8Decoder utf8_;
  std::deque<Key> keys_;
  std::vector<std::string> replies_;
};

}  // namespace grating
