// The Win32 backend: the Windows half of the FreeGLUT window, message boxes
// (MessageBoxA) and key states (GetKeyState).
//
// FreeGLUT reports neither the close request nor Pause and Break, and on a
// close request it would destroy the window. The window's procedure is
// therefore subclassed: WM_CLOSE only reports the close request (the window
// stays until the process ends), the key messages of VK_PAUSE and VK_CANCEL
// (Ctrl+Pause) are reported as Pause and Break, and every other message goes
// on to FreeGLUT's procedure. Windows delivers the messages in the order
// they were typed, so Pause and Break take effect in their place among the
// other keys, with no need to carry them as the X11 half does.
#include "runtime/platform/win32/windows_names.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/platform/freeglut/glut_window.h"
#include "runtime/platform/platform_internal.h"
#include "runtime/platform/win32/win32_internal.h"

namespace platform {

Win32State win32_state;

void reset_win32_state() {
  win32_state.events = nullptr;
  win32_state.window.store(nullptr);
  win32_state.library_procedure = nullptr;
  win32_state.dispatching_typed_ahead = false;
}

namespace {

bool is_key_message(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
         message == WM_SYSKEYUP;
}

LRESULT CALLBACK program_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  const WindowEvents* events = win32_state.events;
  if (events != nullptr && message == WM_CLOSE) {
    events->close_request();
    return 0;  // the window stays; the housekeeping thread ends the program
  }
  if (events != nullptr && is_key_message(message) && (w == VK_PAUSE || w == VK_CANCEL)) {
    const bool pressed = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    events->pause_key(w == VK_PAUSE ? KEY_PAUSE : KEY_BREAK, pressed);
    return 0;
  }
  return CallWindowProcA(reinterpret_cast<WNDPROC>(win32_state.library_procedure), window,
                         message, w, l);
}

HWND program_window() { return static_cast<HWND>(win32_state.window.load()); }

}  // namespace

// ---- the platform's half of the FreeGLUT window --------------------------------

// The library takes DISPLAY from the environment for a display device's
// name. Windows programs under Wine inherit the X display's name there
// (":0"), which names no device: the library would warn on stderr and
// measure the screen wrongly. The program itself has no use for it.
// Windows has no display to open that could fail here.
bool glut_native_display_usable() {
  _putenv("DISPLAY=");
  return true;
}

bool glut_native_context_possible() { return true; }

// Windows places a new window itself (FreeGLUT asks for its default place).
WindowPlacement glut_native_placement() { return WindowPlacement{}; }

void glut_native_window_made(const WindowEvents* events) {
  win32_state.events = events;
  HWND window = WindowFromDC(wglGetCurrentDC());
  if (window == nullptr) return;
  win32_state.library_procedure = reinterpret_cast<void*>(SetWindowLongPtrA(
      window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(program_window_procedure)));
  win32_state.window.store(window);
}

void glut_native_window_ready() {}

// Nothing holds the window at another size, and there is no window manager
// to ask for full screen: FreeGLUT's own serves.
void glut_native_release_size() {}
bool glut_native_full_screen() { return false; }
bool glut_native_full_screen_taken(int, int) { return false; }
void glut_native_full_screen_left() {}
void glut_native_tick() {}

// Every key message waiting in the window thread's queue is handled now, as
// typed ahead. Translating a key-down posts its character message, which
// the loop takes as well.
void glut_native_mark_typed_ahead() {
  HWND window = program_window();
  if (window == nullptr) return;
  MSG message{};
  while (PeekMessageA(&message, window, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) != 0) {
    TranslateMessage(&message);
    win32_state.dispatching_typed_ahead = true;
    DispatchMessageA(&message);
    win32_state.dispatching_typed_ahead = false;
  }
}

// FreeGLUT's key callbacks get the pointer position; nothing is carried in
// it here. A key dispatched by glut_native_mark_typed_ahead is typed ahead.
CarriedKeyFacts glut_native_key_facts(int, int) {
  CarriedKeyFacts facts;
  facts.typed_ahead = win32_state.dispatching_typed_ahead;
  return facts;
}

// ---- the backend table -----------------------------------------------------------

namespace {

void prepare_nothing() {}

// Owned by the program's window once it exists, by none before. The styles
// and answers are Windows' own.
// A box that cannot be shown (0) falls back to the terminal, as on Linux.
int win32_message_box(const char* text, const char* title, uint32_t style) {
  const int answer = MessageBoxA(program_window(), text, title, style);
  return answer == 0 ? -1 : answer;
}

// Bit 0: toggled; negative: down. GetKeyState gives both.
int16_t win32_key_state(int virtual_key) { return GetKeyState(virtual_key); }

}  // namespace

Backend window_backend() { return Backend::win32; }

const BackendTable window_backend_table = {
    prepare_nothing,
    win32_message_box,
    win32_key_state,
    glut_run_window,
    glut_set_window_title,
    glut_request_client_size,
    glut_request_full_screen,
    glut_post_redisplay,
    glut_swap_buffers,
    glut_start_timer,
    glut_native_mark_typed_ahead,
};

}  // namespace platform
