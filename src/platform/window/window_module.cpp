/*
 * Hands the adapter out as a raw pointer and keeps std::bad_alloc from crossing the C entry point.
 */
#include "platform/window/window_module.h"

#include <new>

grating::GraphicsAdapter* grating_create_window_adapter(
    grating::WindowSystem system, grating::LostDisplayHandler lost_display) {
  try {
    return grating::MakeWindowAdapter(system, lost_display).release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
