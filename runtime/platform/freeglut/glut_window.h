// The FreeGLUT half of a window backend, shared by the platforms whose
// window is FreeGLUT's: glut_run_window makes the window and runs the event
// loop, the glut_* requests are the backend table's window requests. The
// platform's own half (x11/window_x11.cpp, win32/window_win32.cpp) supplies the
// glut_native_* hooks below: what FreeGLUT does not do the same way
// everywhere (catching the close request, Pause and Break, the window
// manager's full screen, the display's own checks).
//
// Everything here runs on the window thread unless said otherwise.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/platform/platform.h"
#include "runtime/platform/window_events.h"

namespace platform {

// State of the FreeGLUT half (window thread).
struct GlutWindowState {
  const WindowEvents* events = nullptr;
  std::string applied_title;  // the title last given to the window
};
extern GlutWindowState glut_window_state;
void reset_glut_window_state();  // tests only; no window may exist

// ---- the FreeGLUT half ----
int glut_run_window(int argc, char** argv, const WindowEvents* events);
void glut_set_window_title(const std::string& title);
void glut_request_client_size(int32_t width, int32_t height);
void glut_request_full_screen();
void glut_post_redisplay();
void glut_swap_buffers();
void glut_start_timer(uint32_t ms, void (*callback)(int), int value);

// The key code of a FreeGLUT special key number; 0 for numbers not used.
int32_t special_key_code(int glut_key);

// ---- the platform's half ----
// Before FreeGLUT opens the display: false when it cannot be used (the
// reason said on stderr); FreeGLUT would end the process itself there, and
// a driver short of memory could crash or hang it.
bool glut_native_display_usable();
// Once the display mode is known possible: false when the display gives no
// OpenGL context after all (the reason said on stderr).
bool glut_native_context_possible();
// Where the window goes (window_events.h), asked just before it is made.
WindowPlacement glut_native_placement();
// Right after the window is made (and events->window_made): catches its
// close request, Pause and Break, including those already read.
void glut_native_window_made(const WindowEvents* events);
// After OpenGL is set up (events->window_ready).
void glut_native_window_ready();
// Before a size request: drops a window manager's maximised or full-screen
// state the window is kept in.
void glut_native_release_size();
// A full-screen request: true when the platform has carried it out (through
// the window manager), false for FreeGLUT's own full screen.
bool glut_native_full_screen();
// At a reshape to width x height: whether the window manager has taken the
// window out of the full screen asked of it; then, when the display left
// its full screen for it, glut_native_full_screen_left.
bool glut_native_full_screen_taken(int width, int height);
void glut_native_full_screen_left();
// Every tick, before the display's: the keyboard mapping read again after
// a change.
void glut_native_tick();
// mark_typed_ahead_keys.
void glut_native_mark_typed_ahead();
// What the platform's half carried to a key callback that FreeGLUT called
// with the pointer position x, y (see window_events.h).
CarriedKeyFacts glut_native_key_facts(int x, int y);

}  // namespace platform
