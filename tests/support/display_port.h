// SPDX-License-Identifier: MIT
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace grating::e2e {

// A TCP port on 127.0.0.1 of an X display number (6000 + n) that nothing else uses: listening
// and never accepting (the connection is made by the system and then nothing is said), or, when
// `keep` is false, given up again, so that connecting is refused.
struct DisplayPort {
  int listener = -1;
  int number = -1;
  explicit DisplayPort(bool keep) {
    // Kept ports are looked for from the bottom of the range and given-up ones from the top, so
    // that a test running beside this one does not take up the port given up here and answer it.
    for (int i = 0; i < 400 && number < 0; ++i) {
      const int n = keep ? 300 + i : 699 - i;
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(fd, 16) == 0) {
        number = n;
        if (keep) {
          listener = fd;
          break;
        }
      }
      close(fd);
    }
  }
  ~DisplayPort() {
    if (listener >= 0) close(listener);
  }
  DisplayPort(const DisplayPort&) = delete;
  DisplayPort& operator=(const DisplayPort&) = delete;
  std::string display() const { return "127.0.0.1:" + std::to_string(number); }
};

}  // namespace grating::e2e
