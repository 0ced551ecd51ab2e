// SPDX-License-Identifier: MIT
#pragma once

#include "platform/console/key_source.h"

namespace grating {

// An open picture as the console sees it: handed to the console when the picture opens
// (AttachPicture) and taken back when it closes. The console shows it whenever it waits for a
// key, takes keys from it beside its own, and removes it before the program ends.
class PictureAttachment {
 public:
  virtual ~PictureAttachment() = default;
  // Shows the picture as drawn so far.
  virtual void Present() = 0;
  // Removes the picture without touching the console's text; the console drops it afterwards.
  virtual void Release() = 0;
  // Keys that reach the program through the picture, or nullptr.
  virtual KeySource* Keys() = 0;
};

}  // namespace grating
