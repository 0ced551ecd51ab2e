// SPDX-License-Identifier: MIT
#include <SDL2/SDL_events.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/console/key.h"
#include "platform/sdl_window/surface_pages.h"
#include "platform/sdl_window/window_input.h"
#include "platform/sdl_window/window_placement.h"

namespace grating {
namespace {


// Copies the queue into a vector, the type of the expected lists in the tables below, so that
// EXPECT_EQ compares order, count and values in one go.
std::vector<Key> Keys(const std::deque<Key>& keys) { return {keys.begin(), keys.end()}; }

// Each text goes into an empty queue and the whole queue is compared, so a surplus key fails as
// surely as a missing one. A well-formed character that the code page lacks gives one kUnmappedKey
// however many bytes it has. Malformed input gives one for each stray or forbidden byte, and
// decoding goes on at the next byte.
TEST(WindowTextKeys, CharactersBecomeCodePage866) {
  struct Case {
    const char* utf8;
    std::vector<Key> keys;
  };
  // The four bytes F0 9F 98 80 are one valid character and so one unmapped key, while the
  // surrogate ED A0 80 is no valid UTF-8 and gives three. After the lone lead byte D0 the letter
  // 'a' must survive. That literal is written in two pieces because a hex escape takes every hex
  // digit that follows, and 'a' is one.
  const Case kCases[] = {
      {"q", {CharacterKey('q')}},
      {"0.3", {CharacterKey('0'), CharacterKey('.'), CharacterKey('3')}},
      {"Я", {CharacterKey(0x9F)}},
      {"я", {CharacterKey(0xEF)}},
      {"ё", {CharacterKey(0xF1)}},
      {"№", {CharacterKey(0xFC)}},
      {"\xC2\xA0", {CharacterKey(0xFF)}},  // no-break space
      {"привет", {CharacterKey(0xAF), CharacterKey(0xE0), CharacterKey(0xA8), CharacterKey(0xA2),
                  CharacterKey(0xA5), CharacterKey(0xE2)}},
      {"€", {kUnmappedKey}},                          // not in the code page
      {"\xF0\x9F\x98\x80", {kUnmappedKey}},           // outside the basic plane
      {"a€b", {CharacterKey('a'), kUnmappedKey, CharacterKey('b')}},
      {"\xD0", {kUnmappedKey}},                       // cut short
      {"\xD0" "a", {kUnmappedKey, CharacterKey('a')}},  // lead byte without continuation
      {"\x80\xBF", {kUnmappedKey, kUnmappedKey}},        // stray continuation bytes
      {"\xC0\xAF", {kUnmappedKey, kUnmappedKey}},        // overlong form of '/'
      {"\xED\xA0\x80", {kUnmappedKey, kUnmappedKey, kUnmappedKey}},  // surrogate
      {"\xFF", {kUnmappedKey}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.utf8);
    std::deque<Key> keys;
    AppendTextKeys(c.utf8, keys);
    EXPECT_EQ(Keys(keys), c.keys);
  }
}

// Builds a key press as SDL would report it. Key code and scan code are separate arguments because
// the layout changes the first and not the second: 0x441 with SDL_SCANCODE_C is the key in the
// place of C while it types a Cyrillic letter.
SDL_Event KeyDown(SDL_Keycode keycode, SDL_Scancode scancode, std::uint16_t modifiers) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = keycode;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = modifiers;
  return event;
}

// Covers what a press gives by itself. Keys that type a character expect an empty list here, since
// their key comes from the SDL_TEXTINPUT event; a key from the press as well would make each
// letter count twice.
TEST(WindowEventKeys, KeyPressesWithoutText) {
  struct Case {
    const char* name;
    SDL_Keycode keycode;
    SDL_Scancode scancode;
    std::uint16_t modifiers;
    std::vector<Key> keys;
  };
  const Case kCases[] = {
      {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, {CharacterKey(13)}},
      {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, {CharacterKey(13)}},
      {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, {CharacterKey(8)}},
      {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, {CharacterKey(27)}},
      {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, {CharacterKey(9)}},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, {ExtendedKey(59)}},
      {"F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, {ExtendedKey(68)}},
      {"F11", SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, {ExtendedKey(133)}},
      {"F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, {ExtendedKey(134)}},
      {"Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, {ExtendedKey(71)}},
      {"Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, {ExtendedKey(72)}},
      {"PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, {ExtendedKey(73)}},
      {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, {ExtendedKey(75)}},
      {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, {ExtendedKey(77)}},
      {"End", SDLK_END, SDL_SCANCODE_END, KMOD_NONE, {ExtendedKey(79)}},
      {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, {ExtendedKey(80)}},
      {"PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, {ExtendedKey(81)}},
      {"Ins", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, {ExtendedKey(82)}},
      {"Del", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, {ExtendedKey(83)}},
      {"Shift+Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_LSHIFT, {ExtendedKey(72)}},
      {"keypad 7 without Num Lock", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, {ExtendedKey(71)}},
      {"keypad point without Num Lock", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE,
       {ExtendedKey(83)}},
      {"keypad 7 with Num Lock gives text only", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, {}},
      {"Ctrl+A", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, {CharacterKey(1)}},
      {"Ctrl+Z", SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL, {CharacterKey(26)}},
      {"Ctrl+Shift+S", SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL | KMOD_LSHIFT, {CharacterKey(19)}},
      {"Ctrl+C", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, {kBreakKey}},
      {"Ctrl+C on a Cyrillic layout", 0x441, SDL_SCANCODE_C, KMOD_LCTRL, {kBreakKey}},
      {"Ctrl+D on a Cyrillic layout", 0x432, SDL_SCANCODE_D, KMOD_LCTRL, {CharacterKey(4)}},
      {"Ctrl+C by its letter on another Latin layout", SDLK_c, SDL_SCANCODE_I, KMOD_LCTRL,
       {kBreakKey}},
      {"Ctrl+Break", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL, {kBreakKey}},
      {"Pause alone", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE, {}},
      {"Ctrl+Alt+C (AltGr on some layouts)", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LALT, {}},
      {"letter: only its text counts", SDLK_q, SDL_SCANCODE_Q, KMOD_NONE, {}},
      {"Shift+letter", SDLK_q, SDL_SCANCODE_Q, KMOD_LSHIFT, {}},
      {"digit", SDLK_4, SDL_SCANCODE_4, KMOD_NONE, {}},
      {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, {}},
      {"Cyrillic letter", 0x44F, SDL_SCANCODE_Z, KMOD_NONE, {}},
      {"Shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_NONE, {}},
      {"Ctrl alone", SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::deque<Key> keys;
    // The result says whether the window needs redrawing, which no key press asks for.
    EXPECT_FALSE(AppendEventKeys(KeyDown(c.keycode, c.scancode, c.modifiers), keys));
    EXPECT_EQ(Keys(keys), c.keys);
  }
}

// Press, text and release go into one queue without clearing it, so a key taken from more than one
// of them would show as a second entry. The key expected is the one from the text, 0xA6 for "ж",
// not one made from the semicolon key code of the press.
TEST(WindowEventKeys, LetterGivesOneKeyFromPressAndText) {
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "ж");
  SDL_Event release = KeyDown(SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, KMOD_NONE);
  // KeyDown marks the event as a press in two places, the type and the state, and both have to be
  // changed for a release.
  release.type = SDL_KEYUP;
  release.key.state = SDL_RELEASED;

  std::deque<Key> keys;
  AppendEventKeys(KeyDown(SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, KMOD_NONE), keys);
  AppendEventKeys(text, keys);
  AppendEventKeys(release, keys);
  EXPECT_EQ(Keys(keys), std::vector<Key>{CharacterKey(0xA6)});
}

// Closing the window acts as pressing Enter (13), so whatever waits for a key goes on. The redraw
// flag and the keys are separate results: no case here gives both, and focus, pointer and mouse
// events give neither.
TEST(WindowEventKeys, CloseRequestIsEnterAndWindowChangesRedraw) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::uint8_t window_event;
    bool redraw;
    std::vector<Key> keys;
  };
  const Case kCases[] = {
      {"close request", SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, false, {CharacterKey(13)}},
      {"quit", SDL_QUIT, 0, false, {CharacterKey(13)}},
      {"exposed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED, true, {}},
      {"size changed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED, true, {}},
      {"resized", SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESIZED, true, {}},
      {"shown", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN, true, {}},
      {"restored", SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, true, {}},
      {"focus gained", SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, false, {}},
      {"pointer entered", SDL_WINDOWEVENT, SDL_WINDOWEVENT_ENTER, false, {}},
      {"mouse button", SDL_MOUSEBUTTONDOWN, 0, false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SDL_Event event{};
    event.type = c.type;
    // SDL_Event is a union, so the window field is written only when the type says that the event
    // is a window event.
    if (c.type == SDL_WINDOWEVENT) event.window.event = c.window_event;
    std::deque<Key> keys;
    EXPECT_EQ(AppendEventKeys(event, keys), c.redraw);
    EXPECT_EQ(Keys(keys), c.keys);
  }
}

// The scale is the smaller of width / 640 and height / 480 in whole numbers, but at least 1, and
// the rest is halved. For 1280x1024 that is the smaller of 2 and 2, with (1024 - 960) / 2 = 32
// rows above. For 1279x959 the scale is 1 and the odd remainders 639 and 479 round down to 319 and
// 239. A window smaller than the picture gets negative offsets: (600 - 640) / 2 = -20.
TEST(WindowPlacement, LargestWholeScaleCentred) {
  struct Case {
    int width;
    int height;
    PictureInWindow placement;
  };
  constexpr Case kCases[] = {
      {640, 480, {1, 0, 0}},
      {1279, 959, {1, 319, 239}},
      {1280, 960, {2, 0, 0}},
      {1280, 1024, {2, 0, 32}},
      {1920, 1080, {2, 320, 60}},
      {1920, 1440, {3, 0, 0}},
      {3840, 2160, {4, 640, 120}},
      {2000, 500, {1, 680, 10}},  // the narrower side decides
      {700, 2000, {1, 30, 760}},
      {600, 400, {1, -20, -40}},  // smaller than the picture: at 1, cut at the edges
      {0, 0, {1, -320, -240}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(PlacePicture(c.width, c.height), c.placement);
    EXPECT_EQ(WholeScale(c.width, c.height), c.placement.scale);
  }
}

// A window surface's pixels in six pages, all 0xAB, in memory of the process's own or in shared
// memory that a second attachment (standing for the display) also sees.
class SurfaceMemory {
 public:
  static constexpr std::size_t kPages = 6;
  // A failure does not throw: base_ is then left null or at shmat's -1, and the test has to ask
  // ready() before it touches the memory.
  explicit SurfaceMemory(bool shared) : size_(kPages * Page()) {
    if (shared) {
      const int id = shmget(IPC_PRIVATE, size_, IPC_CREAT | 0600);
      if (id < 0) return;
      base_ = static_cast<std::uint8_t*>(shmat(id, nullptr, 0));
      display_ = static_cast<std::uint8_t*>(shmat(id, nullptr, SHM_RDONLY));
      // Marks the segment for removal once both attachments are tried. It lives on until the last
      // one is detached, so nothing stays in the system even if the test dies.
      shmctl(id, IPC_RMID, nullptr);
    } else {
      void* mapped =
          mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped != MAP_FAILED) base_ = static_cast<std::uint8_t*>(mapped);
    }
    // The fill is not zero because a page given back reads as zero, which makes the two states
    // distinguishable byte by byte.
    if (ready()) std::memset(base_, 0xAB, size_);
  }
  ~SurfaceMemory() {
    if (display_ != nullptr && display_ != reinterpret_cast<std::uint8_t*>(-1)) shmdt(display_);
    if (!ready()) return;
    // A non-null display_ marks shared memory, even where its attachment failed with -1, so base_
    // goes back through the call that matches how it was obtained.
    if (display_ != nullptr) {
      shmdt(base_);
    } else {
      munmap(base_, size_);
    }
  }
  // The destructor gives the memory back, so a copy would give it back twice.
  SurfaceMemory(const SurfaceMemory&) = delete;
  SurfaceMemory& operator=(const SurfaceMemory&) = delete;

  static std::size_t Page() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
  bool ready() const { return base_ != nullptr && base_ != reinterpret_cast<std::uint8_t*>(-1); }
  // An offset equal to size() is allowed and gives the end pointer, as for a band that ends with
  // the last page.
  std::uint8_t* at(std::size_t offset) const { return base_ + offset; }
  // The first byte, as this process or the display sees it, that is not 0 inside [zero_begin,
  // zero_end) and 0xAB outside it; the size when there is none.
  std::size_t FirstWrongByte(std::size_t zero_begin, std::size_t zero_end, bool as_display) const {
    // The display's view exists only for shared memory; with private memory display_ is null and
    // must not be asked for.
    const std::uint8_t* bytes = as_display ? display_ : base_;
    for (std::size_t i = 0; i < size_; ++i) {
      const std::uint8_t expected = i >= zero_begin && i < zero_end ? 0 : 0xAB;
      if (bytes[i] != expected) return i;
    }
    return size_;
  }
  std::size_t size() const { return size_; }
  bool shared() const { return display_ != nullptr; }

 private:
  std::size_t size_;
  std::uint8_t* base_ = nullptr;
  std::uint8_t* display_ = nullptr;
};

// The band's end is rounded down to a page. Its beginning is rounded down too, unless that page
// also holds bytes before the surface. With 4096-byte pages the middle band 8184 to 16392 frees
// 4096 to 16384, including the tail of the band before, so that band must be finished with by
// then. The first band, from 100 in a surface that begins at 10, starts at 4096 because bytes 0 to
// 9 are not the surface's.
TEST(SurfacePages, OnlyWholePagesOfTheBandInsideTheSurfaceGoBack) {
  const std::size_t page = SurfaceMemory::Page();
  struct Case {
    const char* what;
    // Offsets count from the start of the six pages, not from the surface.
    std::size_t surface_begin, band_begin, band_end;
    std::size_t zero_begin, zero_end;  // the pages that read as zero afterwards
  };
  const Case kCases[] = {
      {"a first band, the surface not on a page boundary", 10, 100, 3 * page + 50, page, 3 * page},
      {"a last band: the page shared with what follows the surface stays", 10, 3 * page + 50,
       6 * page - 10, 3 * page, 5 * page},
      {"a middle band takes the page it shares with the band before", 0, 2 * page - 8,
       4 * page + 8, page, 4 * page},
      {"a whole surface on page boundaries", 0, 0, 6 * page, 0, 6 * page},
      {"a band within one page", 0, page + 10, page + 100, 0, 0},
  };
  for (const bool shared : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + (shared ? ", shared memory" : ", private memory"));
      // Each case needs fresh memory, as a release leaves zeros that would spoil the next
      // comparison.
      SurfaceMemory memory(shared);
      ASSERT_TRUE(memory.ready());
      ReleaseSurfacePages(memory.at(c.band_begin), memory.at(c.band_end),
                          memory.at(c.surface_begin));
      // Equality with size() means that no byte is wrong; otherwise the failure message shows the
      // offset of the first one. For the band within one page the zero range is empty, so every
      // byte must still be 0xAB.
      EXPECT_EQ(memory.FirstWrongByte(c.zero_begin, c.zero_end, false), memory.size());
      // Shared pages are freed for the display too, not only dropped from this process's view.
      if (shared) {
        EXPECT_EQ(memory.FirstWrongByte(c.zero_begin, c.zero_end, true), memory.size());
      }
    }
  }
}

}  // namespace
}  // namespace grating
