// Internal to the Windows backend: the window's state, one instance with a
// reset.
#pragma once

#include <atomic>

#include "runtime/platform/platform.h"

namespace platform {

struct Win32State {
  const WindowEvents* events = nullptr;  // window thread; set when the window is made
  // The program's window (an HWND), recorded when the windowing library has
  // made it: message boxes are owned by it from then on, by none before.
  // Read by any thread that shows a box.
  std::atomic<void*> window{nullptr};
  // FreeGLUT's window procedure, which the subclass hands every other
  // message to (window thread).
  void* library_procedure = nullptr;
  // Set while the key messages typed ahead of a prompt are dispatched
  // (window thread).
  bool dispatching_typed_ahead = false;
};
extern Win32State win32_state;
// Back to the start-up state (tests only; no window may exist).
void reset_win32_state();

}  // namespace platform
