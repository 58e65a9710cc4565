// Internal to the platform layer: its state and the table of the chosen
// backend's entry points behind platform.h.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "runtime/platform/platform.h"

namespace platform {

// What differs between the backends of one platform (x11 and headless here);
// the system services the backends share (sleeps, paths, signals) are free
// functions of the platform's own files. Every member is set.
struct BackendTable {
  void (*prepare)();  // at select_backend, before any other thread exists
  // Returns the answer, or -1 when no box could be shown.
  int (*message_box)(const char* text, const char* title, uint32_t style);
  int16_t (*key_state)(int virtual_key);
  int (*run_window)(int argc, char** argv, const WindowEvents* events);
  void (*set_window_title)(const std::string& title);
  void (*request_client_size)(int32_t width, int32_t height);
  void (*request_full_screen)();
  void (*post_redisplay)();
  void (*swap_buffers)();
  void (*start_timer)(uint32_t ms, void (*callback)(int), int value);
  void (*mark_typed_ahead_keys)();
};
// The platform's window backend (x11/ here; win32/ on Windows), which
// window_backend() names, and the headless one.
extern const BackendTable window_backend_table;
extern const BackendTable headless_backend;

struct PlatformState {
  Backend backend = Backend::headless;
  const BackendTable* table = &headless_backend;
  int (*message_box_override)(const char*, const char*, uint32_t) = nullptr;
  // The arithmetic-fault handler, and the thread that takes fault signals
  // sent to the process (0: whichever thread receives them).
  std::atomic<void (*)(int)> fault_handler{nullptr};
  std::atomic<pid_t> fault_thread{0};
  // A fault signal arrived while no handler was installed yet.
  std::atomic<bool> fault_waiting{false};
  // stderr ends in a line without its end (see note_unfinished_stderr_line).
  std::atomic<bool> stderr_line_unfinished{false};
  // Taken during static initialisation, i.e. when the process starts; kept
  // by the reset.
  std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();
};
extern PlatformState platform_state;
// Back to the headless backend and no override, as at process start (tests
// only; no other thread may be running). The fault handler stays installed.
void reset_platform_state();

// Makes the runtime's short sleeps (1 to 16 ms) as fine as 1 ms where the
// system's timer is coarser by default and no windowing library's start
// sets it (Windows: timeBeginPeriod(1), which FreeGLUT's start also makes);
// nothing on Linux. Called by the headless backend's prepare.
void use_fine_sleeps();

// Terminal fallback used headless (and when the display refuses a box).
int terminal_message_box(const char* text, const char* title, uint32_t style);

}  // namespace platform
