#pragma once

#include <memory>
#include <string>

#include "platform/graphics/graphics_adapter.h"
#include "platform/window/window_adapter.h"

namespace grating {

// The picture window as the program sees it before its first picture: nothing of SDL is loaded.
// The first Open, or GetReady before it, loads the window module from `module_path` (an
// absolute path; anything else is never loaded) and hands every call on to the window adapter
// inside it. When the module cannot be loaded, that Open and every later one fail, as with no
// adapter at all. The module stays loaded to the end of the program, past the window adapter's
// own end.
std::unique_ptr<GraphicsAdapter> MakeDeferredWindowAdapter(WindowSystem system,
                                                           std::string module_path);

// The window module's path in the folder of the running program, or empty when that folder is
// unknown. Neither a search path nor the current directory counts.
std::string WindowModuleBesideProgram();

}  // namespace grating
