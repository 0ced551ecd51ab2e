#include "platform/window/window_module.h"

#include <new>

grating::GraphicsAdapter* grating_create_window_adapter(grating::WindowSystem system) {
  try {
    return grating::MakeWindowAdapter(system).release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
