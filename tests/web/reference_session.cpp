// SPDX-License-Identifier: MIT
// The native program's side of the web page's browser test: runs the exercise on the fake
// console and display with the keys the test presses in the page, and writes what the student
// sees at each checkpoint, so that the page can be compared with it.
//
//   reference_session OUT [--protocol [--student NAME]] KEY... [| KEY...]...
//
// A KEY is a character (UTF-8) or a key name as the browser test presses it: Enter, Backspace,
// Escape, Tab, F1..F12, Home, End, PageUp, PageDown, Insert, Delete, ArrowUp, ArrowDown,
// ArrowLeft, ArrowRight, Control+A..Control+Z (Control+C is the break key). The keys between two
// | are one step, typed together once the program has read every key typed before and waits for
// the next; a checkpoint is taken before each step and one after the last. The program runs in
// the current folder (where its driver file is looked up). OUT/reference.json gets
//   {"exit_code": N or null while the program still waits,
//    "checkpoints": [{"screen": "ROWS", "picture": "FILE" or null}...]}
// with ROWS the screen's rows joined by line feeds, blank rows at the end left out,
// and OUT/FILE the open picture as 640x480 red, green, blue bytes, row by row. With --protocol,
// the session's protocol is kept as the program keeps it: written at the end into
// $XDG_DATA_HOME/grating/protocols, the student named by --student.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "exercise/stage_sequence.h"
#include "platform/console/console.h"
#include "platform/console/key.h"
#include "platform/graphics/graph.h"
#include "platform/program_end/program_end.h"
#include "platform/text/cp866.h"
#include "program/session_record.h"
#include "support/fake_console.h"
#include "support/fake_display.h"

namespace grating {
namespace {

const std::map<std::string_view, Key> kNamedKeys = {
    {"Enter", kEnterKey},
    {"Backspace", CharacterKey(8)},
    {"Tab", CharacterKey(9)},
    {"Escape", kEscapeKey},
    {"Home", ExtendedKey(scan_code::kHome)},
    {"End", ExtendedKey(scan_code::kEnd)},
    {"PageUp", ExtendedKey(scan_code::kPageUp)},
    {"PageDown", ExtendedKey(scan_code::kPageDown)},
    {"Insert", ExtendedKey(scan_code::kInsert)},
    {"Delete", ExtendedKey(scan_code::kDelete)},
    {"ArrowUp", ExtendedKey(scan_code::kUp)},
    {"ArrowDown", ExtendedKey(scan_code::kDown)},
    {"ArrowLeft", ExtendedKey(scan_code::kLeft)},
    {"ArrowRight", ExtendedKey(scan_code::kRight)},
    {"F11", ExtendedKey(scan_code::kF11)},
    {"F12", ExtendedKey(scan_code::kF12)},
};

Key ParseKey(std::string_view name) {
  if (const auto named = kNamedKeys.find(name); named != kNamedKeys.end()) return named->second;
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' && name != "F11" && name != "F12") {
    const int number = std::stoi(std::string(name.substr(1)));
    if (number >= 1 && number <= 10) {
      return ExtendedKey(static_cast<std::uint8_t>(scan_code::kF1 + number - 1));
    }
  }
  constexpr std::string_view kControl = "Control+";
  if (name.starts_with(kControl) && name.size() == kControl.size() + 1) {
    const char letter = name.back();
    if (letter >= 'A' && letter <= 'Z') {
      if (letter == 'C') return kBreakKey;
      return CharacterKey(static_cast<std::uint8_t>(letter - 'A' + 1));
    }
  }
  // One character: its code page 866 key, or an unmapped one.
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto result = decoder.Take(static_cast<std::uint8_t>(name[i]));
    if (result == Utf8Decoder::Result::kCharacter && i + 1 == name.size()) {
      const std::optional<std::uint8_t> cp866 = CodePointToCp866(decoder.code_point());
      return cp866 ? CharacterKey(*cp866) : kUnmappedKey;
    }
    if (result != Utf8Decoder::Result::kPending) break;
  }
  throw std::invalid_argument("not a key: " + std::string(name));
}

struct Checkpoint {
  std::string screen;
  std::optional<std::string> picture;
};

// Where the program stops when it asks for a key after the last one.
struct StillWaiting {};

// The fake console typed at step by step, as the student types after looking at the screen:
// whenever a key read finds no key, it writes down the screen and the open picture, and the
// next step's keys are typed.
class CheckpointConsole final : public FakeConsole {
 public:
  CheckpointConsole(std::string out, std::vector<std::vector<Key>> steps,
                    const FakeDisplay& display)
      : out_(std::move(out)), steps_(std::move(steps)), display_(display) {}

  Key NextKey() override {
    while (keys_left() == 0) {
      Record();
      if (next_step_ == steps_.size()) throw StillWaiting{};
      for (const Key& key : steps_[next_step_++]) Press(key);
    }
    return FakeConsole::NextKey();
  }

  // At the program's end: the screen for the step that ended it, and for each step left.
  void RecordTheRest() {
    while (checkpoints_.size() <= steps_.size()) Record();
  }

  const std::vector<Checkpoint>& checkpoints() const { return checkpoints_; }

 private:
  void Record() {
    Checkpoint checkpoint{screen().Utf8(), std::nullopt};
    if (display_.is_open() && !display_.frames().empty()) {
      const FakeDisplay::Frame& frame = display_.frames().back();
      std::string rgb;
      rgb.reserve(Framebuffer::kPixelCount * 3);
      for (std::size_t i = 0; i < Framebuffer::kPixelCount; ++i) {
        const std::uint8_t index = frame.framebuffer.Pixel(i);
        const Rgb colour = frame.palette[index];
        rgb += static_cast<char>(colour.red);
        rgb += static_cast<char>(colour.green);
        rgb += static_cast<char>(colour.blue);
      }
      const std::string name = "checkpoint-" + std::to_string(checkpoints_.size()) + ".rgb";
      std::ofstream(out_ + "/" + name, std::ios::binary) << rgb;
      checkpoint.picture = name;
    }
    checkpoints_.push_back(std::move(checkpoint));
  }

  std::string out_;
  std::vector<std::vector<Key>> steps_;
  const FakeDisplay& display_;
  std::size_t next_step_ = 0;
  std::vector<Checkpoint> checkpoints_;
};

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT KEY... [| KEY...]...\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  int first_key = 2;
  if (first_key < argc && std::string_view(argv[first_key]) == "--protocol") {
    ++first_key;
    if (first_key + 1 < argc && std::string_view(argv[first_key]) == "--student") first_key += 2;
    KeepSessionProtocol(first_key, argv);
  }
  std::vector<std::vector<Key>> steps(1);
  for (int i = first_key; i < argc; ++i) {
    if (std::string_view(argv[i]) == "|") {
      steps.emplace_back();
    } else {
      steps.back().push_back(ParseKey(argv[i]));
    }
  }

  auto display = std::make_unique<FakeDisplay>();
  const FakeDisplay& shown = *display;
  CheckpointConsole console(out, std::move(steps), shown);

  std::optional<int> exit_code;
  UseFakeConsole(console);
  PrepareGraphics(std::move(display));
  try {
    ClearScreen();
    RunExercise();
    EndProgram(0);
  } catch (const ProgramEnded& ended) {
    exit_code = ended.exit_code;
  } catch (const StillWaiting&) {
  }
  console.RecordTheRest();

  std::string json = "{\"exit_code\": " + (exit_code ? std::to_string(*exit_code) : "null") +
                     ",\n \"checkpoints\": [";
  for (std::size_t i = 0; i < console.checkpoints().size(); ++i) {
    const Checkpoint& checkpoint = console.checkpoints()[i];
    json += i == 0 ? "\n  " : ",\n  ";
    json += "{\"screen\": " + JsonString(checkpoint.screen) + ", \"picture\": " +
            (checkpoint.picture ? JsonString(*checkpoint.picture) : "null") + "}";
  }
  json += "]}\n";
  std::ofstream(out + "/reference.json") << json;
  return 0;
}

}  // namespace
}  // namespace grating

int main(int argc, char** argv) { return grating::Run(argc, argv); }
