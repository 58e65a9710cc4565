// Internal to the platform layer: the backend state and the per-backend
// entry points behind platform.h.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "runtime/platform/platform.h"

namespace platform {

struct PlatformState {
  Backend backend = Backend::headless;
  int (*message_box_override)(const char*, const char*, uint32_t) = nullptr;
  // The arithmetic-fault handler, and the thread that takes fault signals
  // sent to the process (0: whichever thread receives them).
  std::atomic<void (*)(int)> fault_handler{nullptr};
  std::atomic<pid_t> fault_thread{0};
  // A fault signal arrived while no handler was installed yet.
  std::atomic<bool> fault_waiting{false};
  // stderr ends in a line without its end (see note_unfinished_stderr_line).
  std::atomic<bool> stderr_line_unfinished{false};
};
extern PlatformState platform_state;

// X11 backend. x11_prepare makes Xlib thread-safe (before any connection).
void x11_prepare();
// Returns the answer, or -1 when no box could be shown.
int x11_message_box(const char* text, const char* title, uint32_t style);
int16_t x11_key_state(int virtual_key);

// Terminal fallback used headless (and when the display refuses a box).
int terminal_message_box(const char* text, const char* title, uint32_t style);

}  // namespace platform
