// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grating {

// Asking the terminal which pictures it can show. The request is sent once, with the terminal in
// raw mode; the terminal answers the requests it knows, in order, and every terminal answers the
// last one (the primary device attributes), which ends the wait for replies.
//
//   request                                         reply
//   ESC _ G i=<id>,s=1,v=1,a=q,t=d,f=24;AAAA ESC \   ESC _ G i=<id>;OK ESC \  (kitty graphics)
//   ESC [ 14 t  (text area in pixels)               ESC [ 4 ; <height> ; <width> t
//   ESC [ c     (primary device attributes)         ESC [ ? <class> ; <attribute> ; ... c
//
// The attribute 4 is sixel graphics.

inline constexpr std::uint32_t kProbeImageId = 0x67726174;  // an image id nothing else uses

enum class ImageProtocol : std::uint8_t { kNone, kSixel, kKitty };

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct ProbeAnswers {
  bool kitty_graphics = false;       // the kitty query was answered OK
  bool sixel = false;                // the attributes list 4
  bool attributes_answered = false;  // the device attributes arrived: nothing more will come
  std::optional<PixelSize> text_area;
  // Takes in what `other` found too.
  void Add(const ProbeAnswers& other) {
    kitty_graphics = kitty_graphics || other.kitty_graphics;
    sixel = sixel || other.sixel;
    attributes_answered = attributes_answered || other.attributes_answered;
    if (other.text_area) text_area = other.text_area;
  }
};

// Terminal multiplexers answer the device attributes themselves and show an APC string as the
// window title, so inside one the kitty query is left out.
enum class ProbeForm : std::uint8_t { kFull, kInsideMultiplexer };

std::string TerminalProbeRequest(ProbeForm form);

// The replies in `bytes`, in any order and mixed with other bytes; cut sequences are ignored and
// what follows them is read.
ProbeAnswers ParseProbeReplies(std::string_view bytes);

// The kitty protocol wins where it answers, else sixel where the attributes list 4.
ImageProtocol ChooseImageProtocol(const ProbeAnswers& answers);

// Whether the values of TERM, TMUX and STY (nullptr where unset) say that the program runs inside
// tmux or GNU screen.
bool InsideMultiplexer(const char* term, const char* tmux, const char* sty);

// Whether the value of TERM (nullptr where unset) names a terminal that shows no images and is
// not asked: dumb, linux, vt100, vt220, or one of their variants ("linux-16color").
bool ShowsNoImages(const char* term);

}  // namespace grating
