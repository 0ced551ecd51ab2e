// SPDX-License-Identifier: MIT
#include "platform/sdl_window/window_input.h"

#include <cstddef>
#include <optional>

#include "platform/text/cp866.h"

namespace grating {
namespace {

// Turns SDL events into the console's keys and reports whether the picture must be drawn again.
// Text events go through code page 866, while key presses pass a chain of lookups that ends in no
// key for whatever gives text, so a typed letter is not counted twice. Keys are appended to the
// caller's queue in event order, and nothing is kept between calls.
std::optional<std::uint8_t> CursorScanCode(SDL_Keycode keycode) {
  switch (keycode) {
    case SDLK_HOME: return scan_code::kHome;
    case SDLK_UP: return scan_code::kUp;
    case SDLK_PAGEUP: return scan_code::kPageUp;
    case SDLK_LEFT: return scan_code::kLeft;
    case SDLK_RIGHT: return scan_code::kRight;
    case SDLK_END: return scan_code::kEnd;
    case SDLK_DOWN: return scan_code::kDown;
    case SDLK_PAGEDOWN: return scan_code::kPageDown;
    case SDLK_INSERT: return scan_code::kInsert;
    case SDLK_DELETE: return scan_code::kDelete;
    default: return std::nullopt;
  }
}

// The keypad's digits and point without Num Lock act as the cursor keys printed on them.
std::optional<std::uint8_t> KeypadCursorScanCode(SDL_Keycode keycode) {
  switch (keycode) {
    case SDLK_KP_7: return scan_code::kHome;
    case SDLK_KP_8: return scan_code::kUp;
    case SDLK_KP_9: return scan_code::kPageUp;
    case SDLK_KP_4: return scan_code::kLeft;
    case SDLK_KP_6: return scan_code::kRight;
    case SDLK_KP_1: return scan_code::kEnd;
    case SDLK_KP_2: return scan_code::kDown;
    case SDLK_KP_3: return scan_code::kPageDown;
    case SDLK_KP_0: return scan_code::kInsert;
    case SDLK_KP_PERIOD: return scan_code::kDelete;
    default: return std::nullopt;
  }
}

// The control code of Ctrl with a letter key: by the letter the key gives on a Latin layout,
// else by the key's position (a Cyrillic layout gives Cyrillic key codes).
std::optional<std::uint8_t> ControlLetterCode(SDL_Scancode scancode, SDL_Keycode keycode) {
  // Ctrl with the key for c gives 3 in either branch: by its letter on a Latin layout, or by its
  // place in the scancode range when the key code is not a Latin letter.
  if (keycode >= SDLK_a && keycode <= SDLK_z) {
    return static_cast<std::uint8_t>(keycode - SDLK_a + 1);
  }
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return static_cast<std::uint8_t>(scancode - SDL_SCANCODE_A + 1);
  }
  return std::nullopt;
}

// The order matters: fixed keys first, then function and cursor keys, and control letters last. An
// empty result means that the press adds nothing.
std::optional<Key> KeyPressKey(const SDL_Keysym& keysym) {
  const SDL_Keycode keycode = keysym.sym;
  const bool control = (keysym.mod & KMOD_CTRL) != 0;
  const bool alternate = (keysym.mod & (KMOD_ALT | KMOD_MODE)) != 0;
  switch (keycode) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return kEnterKey;
    case SDLK_BACKSPACE: return CharacterKey(8);
    case SDLK_ESCAPE: return CharacterKey(27);
    case SDLK_TAB: return CharacterKey(9);
    case SDLK_F11: return ExtendedKey(scan_code::kF11);
    case SDLK_F12: return ExtendedKey(scan_code::kF12);
    case SDLK_PAUSE:
      if (control) return kBreakKey;  // Ctrl-Break
      return std::nullopt;
    default: break;
  }
  if (keycode >= SDLK_F1 && keycode <= SDLK_F10) {
    // SDL numbers F1 to F10 in sequence, so F3 becomes kF1 + 2. F11 and F12 have scan codes of
    // their own and are handled above.
    return ExtendedKey(static_cast<std::uint8_t>(scan_code::kF1 + (keycode - SDLK_F1)));
  }
  if (const auto scan = CursorScanCode(keycode)) return ExtendedKey(*scan);
  // With Num Lock on, the keypad digits are left to their text events.
  if ((keysym.mod & KMOD_NUM) == 0) {
    if (const auto scan = KeypadCursorScanCode(keycode)) return ExtendedKey(*scan);
  }
  // Alt or the mode key held together with Ctrl rules out a control code.
  if (control && !alternate) {
    if (const auto code = ControlLetterCode(keysym.scancode, keycode)) {
      // Ctrl+C is the same break key as Ctrl with Pause, not character 3.
      if (*code == 3) return kBreakKey;
      return CharacterKey(*code);
    }
  }
  return std::nullopt;
}

}  // namespace

void AppendTextKeys(std::string_view utf8, std::deque<Key>& keys) {
  for (const char32_t point : Utf8ToCodePoints(utf8)) {
    const auto byte = CodePointToCp866(point);
    keys.push_back(byte ? CharacterKey(*byte) : kUnmappedKey);
  }
}

bool AppendEventKeys(const SDL_Event& event, std::deque<Key>& keys) {
  switch (event.type) {
    case SDL_TEXTINPUT:
      AppendTextKeys(std::string_view(event.text.text), keys);
      return false;
    case SDL_KEYDOWN:
      // Auto-repeated presses are not filtered out, so a held cursor key keeps adding keys.
      if (const auto key = KeyPressKey(event.key.keysym)) keys.push_back(*key);
      return false;
    case SDL_QUIT:
      keys.push_back(kEnterKey);
      return false;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          keys.push_back(kEnterKey);
          return false;
        // One change of the window can bring several of these events; the callers combine the
        // results of all waiting events and draw once.
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

}  // namespace grating
