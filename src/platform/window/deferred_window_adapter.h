#pragma once

#include <memory>
#include <string>

#include "platform/graphics_adapter.h"
#include "platform/window/window_adapter.h"

namespace grating {

// The picture window as the program sees it before its first picture: nothing of SDL is loaded.
// The first Open loads the window module from `module_path` (an absolute path; anything else is
// never loaded) and hands every call on to the window adapter inside it. When the module cannot
// be loaded, that Open and every later one fail, as with no adapter at all. The module stays
// loaded to the end of the program, past the window adapter's own end.
std::unique_ptr<GraphicsAdapter> MakeDeferredWindowAdapter(WindowSystem system,
                                                           std::string module_path);

// Loads the window module from `module_path` (taken as by MakeDeferredWindowAdapter) now, so
// that the first Open finds it, SDL2 and the libraries beneath it loaded. On the program's own
// thread: a second thread would slow SDL's start at the first picture by more than the load
// costs. Where the module cannot be loaded, the first Open tries again, as before.
void LoadWindowModuleAhead(const std::string& module_path);

// The window module's path in the folder of the running program, or empty when that folder is
// unknown. Neither a search path nor the current directory counts.
std::string WindowModuleBesideProgram();

}  // namespace grating
