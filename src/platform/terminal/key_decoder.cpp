// SPDX-License-Identifier: MIT
// The decoder is fed bytes as they arrive, in pieces of any size, and told when no further byte
// came within a short time:
//
//   bytes                                  keys
//   UTF-8 character in code page 866       kCharacter, its code page 866 byte
//   other UTF-8 character, malformed UTF-8 kUnmapped
//   3 (Ctrl-C)                             kBreak
//   8, 127                                 kCharacter 8 (Backspace)
//   13, 10, and 13 10 together             kCharacter 13 (Enter), once
//   0 (Ctrl-@)                             kExtended 3, as a PC keyboard gives it
//   other control bytes                    kCharacter, the byte
//   ESC alone, then nothing in time        kCharacter 27 (Esc)
//   ESC and a key other than [ O ] P _ X ^ kCharacter 27, then that key
//   CSI and SS3 key sequences              kExtended, the PC scan code (modifiers ignored)
//   unknown sequences                      nothing
//
// Terminal replies are kept apart from the keys, whole and from their ESC on: CSI sequences with
// a private marker (< = > ?) or intermediate bytes, CSI sequences ending in c, n, R or t (device
// attributes, status and cursor reports, window reports), and the strings OSC (ESC ]), DCS
// (ESC P), APC (ESC _), SOS (ESC X) and PM (ESC ^) up to their ST (ESC \) or BEL.
//
// A reply's bytes may come over several reads (each Feed is one). A reply left unfinished, cut
// off by a byte its syntax does not allow (a control byte, a parameter byte after an
// intermediate one in a CSI sequence) or settled by Timeout, is dropped with what came in the
// read that began it; what came in later reads is read again as keys: it is what the student
// typed meanwhile.
#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <optional>

#include "platform/text/cp866.h"

namespace grating {
namespace {

// Reads terminal input one byte at a time as a state machine, so a sequence may be split between
// calls at any point. Feed passes each byte to Take, which hands it to the handler of the current
// state. The handlers gather an escape sequence in sequence_, then queue a key or store a reply
// and return to kGround through Reset. A byte that breaks off a sequence is read again on its own.
// Pending bytes that get no successor are settled only when the caller calls Timeout.
constexpr std::uint8_t kEscapeByte = 0x1B;
constexpr std::uint8_t kBell = 0x07;

bool IsFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsParameterOrIntermediate(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

// The key of a CSI or SS3 sequence ending in a letter (ESC [ A, ESC [ 1 ; 5 A, ESC O P).
std::optional<std::uint8_t> LetterScanCode(char final_byte) {
  switch (final_byte) {
    case 'A': return scan_code::kUp;
    case 'B': return scan_code::kDown;
    case 'C': return scan_code::kRight;
    case 'D': return scan_code::kLeft;
    case 'H': return scan_code::kHome;
    case 'F': return scan_code::kEnd;
    case 'P': return scan_code::kF1;
    case 'Q': return scan_code::kF1 + 1;
    // Reached only from ESC O R: FinishCsi takes a CSI sequence ending in R for a cursor report
    // before it looks for a key.
    case 'R': return scan_code::kF1 + 2;
    case 'S': return scan_code::kF1 + 3;
    default: return std::nullopt;
  }
}

// The key of ESC [ n ~ (ESC [ n ; modifiers ~).
std::optional<std::uint8_t> TildeScanCode(int number) {
  switch (number) {
    case 1: return scan_code::kHome;
    case 2: return scan_code::kInsert;
    case 3: return scan_code::kDelete;
    case 4: return scan_code::kEnd;
    case 5: return scan_code::kPageUp;
    case 6: return scan_code::kPageDown;
    case 7: return scan_code::kHome;  // rxvt
    case 8: return scan_code::kEnd;   // rxvt
    case 11: case 12: case 13: case 14: case 15:
      return static_cast<std::uint8_t>(scan_code::kF1 + number - 11);
    case 17: case 18: case 19: case 20: case 21:
      // The numbers skip 16, hence the separate base: 15 gives kF1 + 4, 17 gives kF1 + 5 and 21
      // gives kF1 + 9.
      return static_cast<std::uint8_t>(scan_code::kF1 + 5 + number - 17);
    case 23: return scan_code::kF11;
    case 24: return scan_code::kF12;
    default: return std::nullopt;
  }
}

// The first parameter of a CSI sequence's parameter bytes, 1 when it is missing.
int FirstParameter(std::string_view parameters) {
  int value = 0;
  bool any_digit = false;
  for (char c : parameters) {
    if (c < '0' || c > '9') break;
    // Digits past the fourth are passed over, so a long run cannot overflow the int: "12345" gives
    // 1234, which matches no key.
    if (value < 1000) value = value * 10 + (c - '0');
    any_digit = true;
  }
  return any_digit ? value : 1;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  if (InsideReply() && later_reads_from_ == std::string::npos) later_reads_from_ = sequence_.size();
  for (char byte : bytes) Take(static_cast<std::uint8_t>(byte));
}

void KeyDecoder::Take(std::uint8_t byte) {
  if (state_ != State::kGround) after_carriage_return_ = false;
  switch (state_) {
    case State::kGround: TakeGround(byte); break;
    case State::kUtf8: TakeUtf8(byte); break;
    case State::kEscape: TakeEscape(byte); break;
    case State::kCsi: TakeCsi(byte); break;
    case State::kLinuxFunction:
      if (byte >= 'A' && byte <= 'E') {
        Emit(ExtendedKey(static_cast<std::uint8_t>(scan_code::kF1 + byte - 'A')));
        Reset();
      } else if (IsFinalByte(byte)) {
        Reset();
      } else {
        // The byte does not belong to the sequence, so it is read afresh; an ESC here begins a new
        // sequence.
        Reset();
        TakeGround(byte);
      }
      break;
    case State::kSs3: TakeSs3(byte); break;
    case State::kString:
    case State::kStringEscape: TakeString(byte); break;
  }
}

void KeyDecoder::TakeGround(std::uint8_t byte) {
  // The flag lasts for one byte only: 13 10 gives one Enter, 13 10 10 gives two. Reset leaves it
  // alone, so the pair also counts once when a Timeout falls between its bytes.
  const bool follows_carriage_return = after_carriage_return_;
  after_carriage_return_ = false;
  if (byte == kEscapeByte) {
    state_ = State::kEscape;
    sequence_.assign(1, static_cast<char>(byte));
    return;
  }
  if (byte < 0x80) {
    switch (byte) {
      case 0x00: Emit(ExtendedKey(3)); break;
      case 0x03: Emit(kBreakKey); break;
      case 0x08:
      case 0x7F: Emit(CharacterKey(8)); break;
      case '\r':
        after_carriage_return_ = true;
        Emit(CharacterKey(13));
        break;
      case '\n':
        if (!follows_carriage_return) Emit(CharacterKey(13));
        break;
      default: Emit(CharacterKey(byte)); break;
    }
    return;
  }
  if (utf8_.Take(byte) == Utf8Decoder::Result::kPending) {
    state_ = State::kUtf8;
  } else {
    Emit(kUnmappedKey);  // no character begins with this byte
  }
}

void KeyDecoder::TakeUtf8(std::uint8_t byte) {
  switch (utf8_.Take(byte)) {
    case Utf8Decoder::Result::kPending: return;
    case Utf8Decoder::Result::kCharacter: {
      const std::optional<std::uint8_t> cp866 = CodePointToCp866(utf8_.code_point());
      Emit(cp866 ? CharacterKey(*cp866) : kUnmappedKey);
      Reset();
      return;
    }
    case Utf8Decoder::Result::kMalformed:
    case Utf8Decoder::Result::kCut:
      Emit(kUnmappedKey);
      // Reset must come before TakeGround, which may itself start a new sequence with this byte,
      // such as an ESC after a cut character.
      Reset();
      TakeGround(byte);
      return;
  }
}

void KeyDecoder::TakeEscape(std::uint8_t byte) {
  switch (byte) {
    case '[': state_ = State::kCsi; break;
    case 'O': state_ = State::kSs3; break;
    case ']':
    case 'P':
    case '_':
    case 'X':
    case '^': state_ = State::kString; break;
    case kEscapeByte:
      // The state and the single ESC in sequence_ already fit the second ESC, so ESC ESC [ A gives
      // Esc and then Up.
      Emit(kEscapeKey);  // the first ESC was the Esc key; the second may start a sequence
      return;
    default:
      Emit(kEscapeKey);
      Reset();
      TakeGround(byte);
      return;
  }
  // Only the introducers get here, so sequence_ now holds exactly two bytes; TakeCsi and FinishCsi
  // count on that.
  sequence_ += static_cast<char>(byte);
}

void KeyDecoder::TakeCsi(std::uint8_t byte) {
  if (byte == '[' && sequence_.size() == 2) {
    state_ = State::kLinuxFunction;
    return;
  }
  // Parameter bytes come before the intermediate ones.
  const bool after_intermediate =
      sequence_.size() > 2 && static_cast<std::uint8_t>(sequence_.back()) < 0x30;
  if (IsParameterOrIntermediate(byte) && !(after_intermediate && byte >= 0x30)) {
    Keep(byte);
    return;
  }
  if (IsFinalByte(byte)) {
    Keep(byte);
    FinishCsi();
    return;
  }
  CutOff(byte);
}

void KeyDecoder::FinishCsi() {
  if (sequence_too_long_) {
    Reset();
    return;
  }
  // Skips ESC [. The body holds at least the final byte, since a sequence that did not fit has
  // been dropped above.
  const std::string_view body = std::string_view(sequence_).substr(2);
  const char final_byte = body.back();
  const std::string_view parameters = body.substr(0, body.size() - 1);
  // Tells replies from keys: ESC [ ? 1 c is a reply by its marker, while ESC [ 1 ; 5 A has none of
  // the signs and gives Up.
  bool reply = !parameters.empty() && parameters.front() >= '<' && parameters.front() <= '?';
  for (char c : parameters) reply = reply || (c >= 0x20 && c <= 0x2F);
  reply = reply || final_byte == 'c' || final_byte == 'n' || final_byte == 'R' || final_byte == 't';
  if (reply) {
    FinishReply();
    return;
  }
  std::optional<std::uint8_t> scan = final_byte == '~' ? TildeScanCode(FirstParameter(parameters))
                                                       : LetterScanCode(final_byte);
  if (scan) Emit(ExtendedKey(*scan));
  Reset();
}

void KeyDecoder::TakeSs3(std::uint8_t byte) {
  if (IsParameterOrIntermediate(byte)) {
    // Parameters are stored but not used for the key: ESC O 5 A gives Up just as ESC O A does.
    Keep(byte);
    return;
  }
  if (IsFinalByte(byte)) {
    const std::optional<std::uint8_t> scan = LetterScanCode(static_cast<char>(byte));
    if (scan) Emit(ExtendedKey(*scan));
    Reset();
    return;
  }
  CutOff(byte);
}

void KeyDecoder::CutOff(std::uint8_t byte) {
  // Anything but the sequence's own bytes cuts it off; the byte counts on its own.
  Abandon();
  Take(byte);
}

void KeyDecoder::Abandon(std::size_t end) {
  std::string typed;
  end = std::min(end, sequence_.size());
  if (!sequence_too_long_ && later_reads_from_ < end)
    typed = sequence_.substr(later_reads_from_, end - later_reads_from_);
  Reset();
  for (const char byte : typed) Take(static_cast<std::uint8_t>(byte));
}

void KeyDecoder::Keep(std::uint8_t byte) {
  if (sequence_.size() < kMaximumReplyLength) {
    sequence_ += static_cast<char>(byte);
  } else {
    // The state stays as it is, so the rest of an overlong sequence is still swallowed up to its
    // end instead of being read as typed keys.
    sequence_too_long_ = true;
  }
}

void KeyDecoder::TakeString(std::uint8_t byte) {
  if (state_ == State::kStringEscape) {
    if (byte == '\\') {
      Keep(byte);
      FinishReply();
      return;
    }
    // ESC not followed by a backslash ends the string unfinished and begins a new sequence.
    Abandon(sequence_.size() - 1);
    Take(kEscapeByte);
    Take(byte);
    return;
  }
  if (byte == kEscapeByte) {
    Keep(byte);
    state_ = State::kStringEscape;
    return;
  }
  if (byte == kBell) {
    Keep(byte);
    FinishReply();
    return;
  }
  if (byte < 0x20) {
    // Replies never hold control characters: this is a key typed after a cut sequence.
    CutOff(byte);
    return;
  }
  Keep(byte);
}

void KeyDecoder::FinishReply() {
  if (sequence_too_long_) {
    Reset();
    return;
  }
  if (replies_.size() == kMaximumReplies) replies_.erase(replies_.begin());
  replies_.push_back(std::move(sequence_));
  // Also clears sequence_, whose contents are unspecified after the move.
  Reset();
}

void KeyDecoder::Timeout() {
  if (state_ == State::kEscape) Emit(kEscapeKey);
  if (state_ == State::kUtf8) Emit(kUnmappedKey);
  if (InsideReply() && later_reads_from_ != std::string::npos) {
    // What was typed after an unfinished reply is read again, and settled in its turn.
    Abandon();
    Timeout();
    return;
  }
  Reset();
}

void KeyDecoder::Reset() {
  state_ = State::kGround;
  sequence_.clear();
  sequence_too_long_ = false;
  later_reads_from_ = std::string::npos;
  utf8_.Reset();
}

void KeyDecoder::Clear() {
  Reset();
  // Reset does not touch this flag; without clearing it here, a line feed arriving after Clear
  // could be swallowed as half of a forgotten pair.
  after_carriage_return_ = false;
  keys_.clear();
  replies_.clear();
}

std::vector<std::string> KeyDecoder::TakeReplies() {
  std::vector<std::string> replies;
  replies.swap(replies_);
  return replies;
}

}  // namespace grating
