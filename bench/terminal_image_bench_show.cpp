// SPDX-License-Identifier: MIT
// Shows the exercise's pictures in the terminal it runs in, with the protocol named on the
// command line (sixel or kitty), and writes to the file named second how long each took:
// encoding, and writing until the terminal has drawn it (the terminal answers a device
// attributes request sent after the picture only once it has taken the picture in).
//
//   terminal_image_bench_show sixel|kitty <result file> [repetitions]
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/terminal_image/kitty_encoder.h"
#include "platform/terminal_image/sixel_encoder.h"
#include "terminal_image_frames.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Reads until a primary device attributes reply ends; false after five seconds.
bool AwaitAttributes() {
  std::string got;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 100) <= 0) continue;
    char bytes[256];
    const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (count <= 0) return false;
    got.append(bytes, static_cast<std::size_t>(count));
    const std::size_t start = got.find("\x1b[?");
    if (start != std::string::npos && got.find('c', start) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace grating;
  if (argc < 3) return 2;
  const std::string protocol = argv[1];
  const int repetitions = argc > 3 ? std::atoi(argv[3]) : 5;
  std::FILE* results = std::fopen(argv[2], "w");
  if (results == nullptr) return 2;

  const exercise_pictures::ExercisePicture pictures[] = {
      exercise_pictures::Overview(GRATING_DRIVER_DIRECTORY),
      exercise_pictures::GreenFilter(GRATING_DRIVER_DIRECTORY),
  };

  termios saved{};
  ::tcgetattr(STDIN_FILENO, &saved);
  termios raw = saved;
  ::cfmakeraw(&raw);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);

  int status = 0;
  for (const auto& picture : pictures) {
    double encode_total = 0, show_total = 0;
    std::size_t size = 0;
    for (int i = 0; i < repetitions; ++i) {
      const auto start = Clock::now();
      const std::string encoded = protocol == "kitty"
                                      ? EncodeKitty(picture.frame, picture.palette, {1, 0, 0})
                                      : EncodeSixel(picture.frame, picture.palette);
      const auto encoded_at = Clock::now();
      WriteAll("\x1b[?25l\x1b[H\x1b[2J\x1b[H");
      WriteAll(encoded);
      WriteAll("\x1b[c");
      if (!AwaitAttributes()) status = 1;
      const auto shown_at = Clock::now();
      encode_total += Milliseconds(encoded_at - start);
      show_total += Milliseconds(shown_at - encoded_at);
      size = encoded.size();
      if (protocol == "kitty") WriteAll(KittyDeleteImage(1));
      WriteAll("\x1b[H\x1b[2J");
    }
    std::fprintf(results, "%s %s: %zu bytes, encode %.2f ms, write and draw %.2f ms (mean of %d)\n",
                 protocol.c_str(), picture.name.c_str(), size, encode_total / repetitions,
                 show_total / repetitions, repetitions);
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  WriteAll("\x1b[?25h");
  std::fclose(results);
  return status;
}
