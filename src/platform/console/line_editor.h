// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console/key.h"

namespace grating {

// The editing of one console line, kept apart from the device so that it can be fed keys.
class LineEditor {
 public:
  static constexpr std::size_t kMaximumLength = 126;

  // What a key changes on the screen: first erase `erased` characters, then echo `appended`.
  struct Echo {
    int erased = 0;
    std::string appended;
  };

  // `previous_line` is the template that Ctrl-D and Ctrl-F bring back.
  explicit LineEditor(std::string_view previous_line);

  // Takes one key and says in `echo` what it changes on the screen; true when it ended the line
  // (Enter). Keys after that are ignored.
  bool Take(Key key, Echo& echo);

  const std::string& text() const { return text_; }
  bool done() const { return done_; }

 private:
  void Append(char character, Echo& echo);

  std::string previous_;
  std::string text_;
  bool done_ = false;
};

}  // namespace grating
