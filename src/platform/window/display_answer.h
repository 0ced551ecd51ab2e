// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace grating {

// Where an X display named as DISPLAY names it ("[host]:number[.screen]") listens on this
// machine: the number of its local socket (/tmp/.X11-unix/X<number>, or the same name in the
// abstract namespace). Nothing for a display on another host or over TCP ("localhost:0",
// "192.0.2.1:0"), and for text that names no display.
std::optional<int> LocalX11DisplayNumber(std::string_view display);

// Whether the local X display `number` answers a new connection within `limit`, the keyboard read
// meanwhile: any reply to the connection's opening request (accepted, refused or wanting an
// authorisation) is an answer; a display that refuses the connection or is not there does not
// answer, nor does one that takes the connection and says nothing by the limit (stopped).
bool LocalX11DisplayAnswers(int number, std::chrono::milliseconds limit);

}  // namespace grating
