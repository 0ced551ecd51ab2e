// SPDX-License-Identifier: MIT
#include "platform/terminal_image/terminal_probe.h"

#include <charconv>
#include <vector>

namespace grating {
namespace {

// The numbers of a parameter list "1;22;333"; nullopt if anything else stands in it. An empty
// parameter counts as 0.
std::optional<std::vector<int>> Parameters(std::string_view text) {
  std::vector<int> values;
  while (true) {
    const std::size_t semicolon = text.find(';');
    // Without a semicolon the length is npos and the part is all that remains. "1;" gives 1 and 0,
    // and an empty text gives a single 0.
    const std::string_view part = text.substr(0, semicolon);
    int value = 0;
    if (!part.empty()) {
      const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
      // The end check refuses "4x", where from_chars stops after the 4; a number too large for int
      // comes back as an error.
      if (error != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    }
    values.push_back(value);
    if (semicolon == std::string_view::npos) return values;
    text.remove_prefix(semicolon + 1);
  }
}

// The kitty reply body "Gi=<id>[,other keys];OK".
bool KittyAnswerOk(std::string_view body) {
  if (body.empty() || body.front() != 'G') return false;
  body.remove_prefix(1);
  const std::size_t semicolon = body.find(';');
  if (semicolon == std::string_view::npos || body.substr(semicolon + 1) != "OK") return false;
  std::string_view keys = body.substr(0, semicolon);
  // Compared with a whole key, so an id that merely begins with the same digits does not match.
  const std::string wanted = "i=" + std::to_string(kProbeImageId);
  while (!keys.empty()) {
    const std::size_t comma = keys.find(',');
    if (keys.substr(0, comma) == wanted) return true;
    if (comma == std::string_view::npos) break;
    keys.remove_prefix(comma + 1);
  }
  return false;
}

// `body` is what stands between ESC [ and the final byte. "?62;4;22" with 'c' sets
// attributes_answered and, by its second number, sixel; a list that does not parse changes
// nothing.
void TakeCsi(std::string_view body, char final_byte, ProbeAnswers& answers) {
  if (final_byte == 'c' && !body.empty() && body.front() == '?') {
    const auto values = Parameters(body.substr(1));
    if (!values) return;
    answers.attributes_answered = true;
    // The first number is the terminal's class; the attributes follow it.
    for (std::size_t i = 1; i < values->size(); ++i)
      if ((*values)[i] == 4) answers.sixel = true;
  } else if (final_byte == 't') {
    const auto values = Parameters(body);
    // The height comes before the width: "4;600;800" becomes PixelSize{800, 600}. A zero or
    // negative size is dropped, leaving text_area empty.
    if (values && values->size() == 3 && (*values)[0] == 4 && (*values)[1] > 0 &&
        (*values)[2] > 0)
      answers.text_area = PixelSize{(*values)[2], (*values)[1]};
  }
}

}  // namespace

std::string TerminalProbeRequest(ProbeForm form) {
  std::string request;
  if (form == ProbeForm::kFull)
    request += "\x1b_Gi=" + std::to_string(kProbeImageId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  request += "\x1b[14t\x1b[c";
  return request;
}

ProbeAnswers ParseProbeReplies(std::string_view bytes) {
  ProbeAnswers answers;
  std::size_t at = 0;
  while ((at = bytes.find('\x1b', at)) != std::string_view::npos) {
    if (at + 1 >= bytes.size()) break;
    const char introducer = bytes[at + 1];
    if (introducer == '_') {
      const std::size_t end = bytes.find("\x1b\\", at + 2);
      const std::size_t next = bytes.find('\x1b', at + 2);
      // Cut off: a reply follows it.
      if (end == std::string_view::npos || next < end) {
        // Steps over ESC _ only, so the search resumes inside the cut body and finds the ESC that
        // begins the next reply.
        at += 2;
        continue;
      }
      if (KittyAnswerOk(bytes.substr(at + 2, end - at - 2))) answers.kitty_graphics = true;
      at = end + 2;
    } else if (introducer == '[') {
      // Parameter and intermediate bytes 0x20..0x3f, then a final byte 0x40..0x7e.
      std::size_t end = at + 2;
      while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3f) ++end;
      if (end >= bytes.size()) break;
      if (bytes[end] >= 0x40 && bytes[end] <= 0x7e)
        TakeCsi(bytes.substr(at + 2, end - at - 2), bytes[end], answers);
      // Stays on the byte that ended the scan, not past it: in ESC [ 4 ; ESC [ ? 62 ; 4 c that
      // byte is the second ESC, and the reply it begins would be lost otherwise.
      at = end;
    } else {
      // One byte only, since the byte after this ESC may itself be the ESC of a reply.
      at += 1;
    }
  }
  return answers;
}

ImageProtocol ChooseImageProtocol(const ProbeAnswers& answers) {
  if (answers.kitty_graphics) return ImageProtocol::kKitty;
  if (answers.sixel) return ImageProtocol::kSixel;
  return ImageProtocol::kNone;
}

bool InsideMultiplexer(const char* term, const char* tmux, const char* sty) {
  // A variable set to an empty string counts as unset. TERM is consulted only when neither of the
  // two decides.
  if ((tmux != nullptr && *tmux != '\0') || (sty != nullptr && *sty != '\0')) return true;
  if (term == nullptr) return false;
  const std::string_view name = term;
  return name.starts_with("screen") || name.starts_with("tmux");
}

bool ShowsNoImages(const char* term) {
  if (term == nullptr) return false;
  const std::string_view name = term;
  // The name up to its first hyphen is compared whole: "vt100-w" matches as "vt100", "vt1000" does
  // not. A name without a hyphen is taken entire.
  const std::string_view family = name.substr(0, name.find('-'));
  for (const std::string_view text_only : {"dumb", "linux", "vt100", "vt220"}) {
    if (family == text_only) return true;
  }
  return false;
}

}  // namespace grating
