// SPDX-License-Identifier: MIT
#pragma once

#include <deque>

#include "platform/console/key.h"

namespace grating {

// A second source of keys beside the console's own input, such as an open picture window.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // A file descriptor that becomes readable when keys may be waiting, or -1 if there is none
  // (its keys are then taken only when the console wakes for its own input).
  virtual int WaitDescriptor() = 0;
  // Moves every key that is waiting now to the back of `keys`, without blocking.
  virtual void TakeKeys(std::deque<Key>& keys) = 0;
};

}  // namespace grating
