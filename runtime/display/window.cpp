// The window, as the display logic sees it: what the display does for each
// of the window's events (the table handed to the platform's window
// backend), the window's tick (titles, typed-ahead keys), the redisplay
// timer, and the full-screen reaction to a window manager. Platform-free:
// the window system is the backend's (runtime/platform/).
#include <mutex>
#include <string>

#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/display/frames_internal.h"
#include "runtime/display/keyboard_internal.h"
#include "runtime/platform/platform.h"

namespace {

// Copies the stored title (or "Untitled"); the main module may replace it
// at any time, so it is read under its lock.
std::string current_title() {
  std::lock_guard<std::mutex> lock(keyboard_state.title_lock);
  keyboard_state.title_changed.store(0);
  return keyboard_state.window_title != nullptr ? std::string(keyboard_state.window_title)
                                                : std::string("Untitled");
}

void window_made() {
  core_state.window_created.store(1);
  if (display_state.window_made_hook != nullptr) display_state.window_made_hook();
}

void window_ready() {
  prepare_window_gl();
  platform::start_timer(8, redisplay_tick, 0);
}

bool full_screen_ended() { return leave_full_screen_for_window_manager(); }

void covered(bool is_covered) { display_state.window_covered = is_covered ? 1 : 0; }

void exposed() { display_state.window_exposed.store(1); }

void pause_key(int32_t code, bool pressed) {
  if (pressed) {
    key_down(code);
  } else {
    key_up(code);
  }
}

void window_destroyed() {
  display_state.window_destroyed.store(1);
  request_close();
}

bool window_gone() { return display_state.window_destroyed.load() != 0; }

// Serves a typed-ahead request between two dispatches.
void serve_typed_ahead_fence() {
  if (keyboard_state.typed_ahead_fence.load() != 1) return;
  platform::mark_typed_ahead_keys();
  keyboard_state.typed_ahead_fence.store(2);
}

// Titles set by the main module are applied here, on the window thread.
void window_tick() {
  serve_typed_ahead_fence();
  if (keyboard_state.title_changed.load() != 0) platform::set_window_title(current_title());
}

void size_limit(int32_t* max_width, int32_t* max_height, int32_t* frame_width,
                int32_t* frame_height) {
  const DisplayState& d = display_state;
  *max_width = d.max_window_width;
  *max_height = d.max_window_height;
  *frame_width = d.source_width;
  *frame_height = d.source_height;
}

const platform::WindowEvents window_events = {
    current_title,      window_made,  window_ready,       present_frame,    on_window_reshape,
    full_screen_ended,  covered,      exposed,            on_character_key, on_special_key,
    pause_key,          request_close, window_destroyed,  window_gone,      window_tick,
    size_limit,
};

}  // namespace

bool leave_full_screen_for_window_manager() {
  DisplayState& d = display_state;
  if (d.full_screen_mode == 0 || d.full_screen_request != -1) return false;
  d.full_screen_mode = 0;
  d.full_screen_smooth = 0;
  return true;
}

void redisplay_tick(int /*value*/) {
  // Nothing can be drawn into a window another client destroyed.
  if (display_state.window_destroyed.load() == 0) {
    if (display_state.window_covered != 0) {
      present_frame();
    } else {
      platform::post_redisplay();
    }
  }
  platform::sleep_ms(4);
  int delay = static_cast<int>(1000.0 / display_state.refresh_rate) - 4;
  if (delay < 1) delay = 1;
  platform::start_timer(static_cast<uint32_t>(delay), redisplay_tick, 0);
}

void discard_typed_ahead_keys() {
  if (core_state.window_created.load() == 0 || display_state.window_destroyed.load() != 0) return;
  KeyboardState& k = keyboard_state;
  k.typed_ahead_fence.store(1);
  for (int waited_ms = 0; waited_ms < 1000 && k.typed_ahead_fence.load() != 2; waited_ms += 5) {
    park_if_exiting();
    platform::sleep_ms(5);
  }
  k.typed_ahead_fence.store(0);
}

int run_window(int argc, char** argv) { return platform::run_window(argc, argv, &window_events); }
