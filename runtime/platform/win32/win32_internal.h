// Internal to the Windows backend: its state, shared between the platform
// functions and the window.
#pragma once

#include <atomic>

namespace platform {

struct Win32State {
  // The program's window (an HWND), recorded when the windowing library has
  // made it; message boxes are owned by it from then on, by none before.
  std::atomic<void*> owner_window{nullptr};
};
extern Win32State win32_state;
// Back to the start-up state (tests only; no other thread running).
void reset_win32_state();

}  // namespace platform
