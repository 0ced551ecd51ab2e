// SPDX-License-Identifier: MIT
#pragma once

// The bare way of opening the picture window, shared by the benchmarks' floors: a program linked
// with SDL2 opens it as the picture window does (the same hints, size and flags, a software
// renderer) with one brown frame and keeps it until its standard input ends. Returns the exit code.

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>

inline int ShowBareWindowUntilInputEnds() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Rect usable{0, 0, 640, 480};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int scale = std::max(1, std::min(usable.w / 640, usable.h / 480));
  SDL_Window* window = SDL_CreateWindow("bare", usable.x, usable.y, 640 * scale, 480 * scale,
                                        SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (window == nullptr || renderer == nullptr) return 1;
  SDL_SetRenderDrawColor(renderer, 0xAA, 0x55, 0x00, 0xFF);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  while (std::getchar() != EOF) {
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
