// The window on Windows: FreeGLUT initialisation, the window with its
// OpenGL context, GLEW, the callbacks and the event loop on the initial
// thread.
//
// FreeGLUT reports neither the close request nor Pause and Break, and on a
// close request it would destroy the window. The window's procedure is
// therefore subclassed: WM_CLOSE only sets bit 0 of close_requested (the
// window stays until the process ends), the key messages of VK_PAUSE and
// VK_CANCEL (Ctrl+Pause) become the key codes 100019 and 100318, and every
// other message goes on to FreeGLUT's procedure. Windows delivers messages
// in the order they were typed, so these keys take effect in their place
// among the others.
#include "runtime/platform/win32/windows_names.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/display/frames_internal.h"
#include "runtime/display/keyboard_internal.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/win32/win32_internal.h"

namespace {

constexpr int32_t KEY_PAUSE = 100019;
constexpr int32_t KEY_BREAK = 100318;

// The window thread's own state (every field is used on that thread only).
struct Win32Window {
  HWND window = nullptr;
  WNDPROC library_procedure = nullptr;  // FreeGLUT's procedure, which the subclass calls on
  std::string applied_title;
};
Win32Window win32_window;

bool is_key_message(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
         message == WM_SYSKEYUP;
}

LRESULT CALLBACK program_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) {
    core_state.close_requested.fetch_or(1);
    return 0;  // the window stays; the housekeeping thread ends the program
  }
  if (is_key_message(message) && (w == VK_PAUSE || w == VK_CANCEL)) {
    const int32_t code = w == VK_PAUSE ? KEY_PAUSE : KEY_BREAK;
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
      key_down(code);
    } else {
      key_up(code);
    }
    return 0;
  }
  return CallWindowProcA(win32_window.library_procedure, window, message, w, l);
}

// Copies the stored title (or "Untitled"); the main module may replace it
// at any time, so it is read under its lock.
std::string current_title() {
  std::lock_guard<std::mutex> lock(keyboard_state.title_lock);
  keyboard_state.title_changed.store(0);
  return keyboard_state.window_title != nullptr ? std::string(keyboard_state.window_title)
                                                : std::string("Untitled");
}

// Serves a typed-ahead request between two dispatches: every key message
// waiting in the window thread's queue is handled now, as typed ahead (it
// still counts as held and still pauses or ends the program, but queues
// nothing). Translating a key-down posts its character message, which the
// loop takes as well.
void serve_typed_ahead_fence() {
  if (keyboard_state.typed_ahead_fence.load() != 1) return;
  MSG message{};
  while (PeekMessageA(&message, win32_window.window, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) != 0) {
    TranslateMessage(&message);
    keyboard_state.dispatching_typed_ahead = true;
    DispatchMessageA(&message);
    keyboard_state.dispatching_typed_ahead = false;
  }
  keyboard_state.typed_ahead_fence.store(2);
}

// Titles set by the main module are applied here, on the window thread,
// where FreeGLUT must be called.
void title_tick(int) {
  serve_typed_ahead_fence();
  if (keyboard_state.title_changed.load() != 0) {
    const std::string title = current_title();
    if (title != win32_window.applied_title) {
      glutSetWindowTitle(title.c_str());
      win32_window.applied_title = title;
    }
  }
  glutTimerFunc(15, title_tick, 0);
}

void on_window_status(int state) {
  display_state.window_covered = state == GLUT_FULLY_COVERED ? 1 : 0;
}

// The mouse is not part of this system: its state is recorded nowhere.
void on_mouse_button(int, int, int, int) {}
void on_mouse_motion(int, int) {}
void on_mouse_wheel(int, int, int, int) {}

}  // namespace

// Windows has no window manager to ask: the windowing library's own full
// screen serves, and nothing holds the window at another size.
bool enter_window_manager_full_screen() { return false; }
void release_window_manager_size() {}

void discard_typed_ahead_keys() {
  if (core_state.window_created.load() == 0) return;
  KeyboardState& k = keyboard_state;
  k.typed_ahead_fence.store(1);
  for (int waited_ms = 0; waited_ms < 1000 && k.typed_ahead_fence.load() != 2; waited_ms += 5) {
    if (core_state.exit_in_progress.load() != 0) stop_thread();
    platform::sleep_ms(5);
  }
  k.typed_ahead_fence.store(0);
}

int run_window(int argc, char** argv) {
  // 11. The windowing library, with the program's name alone: none of the
  // arguments is meant for it. Its initialisation sets the system timer to
  // 1 ms (timeBeginPeriod), which the runtime's short sleeps rely on.
  int library_argc = argc > 0 ? 1 : 0;
  // The library takes DISPLAY from the environment for a display device's
  // name. Windows programs under Wine inherit the X display's name there
  // (":0"), which names no device: the library then warns on stderr and
  // measures the screen wrongly. The program itself has no use for it.
  _putenv("DISPLAY=");
  glutInit(&library_argc, argv);
  // 12. RGBA, double-buffered, with depth (display-mode value 18), 640 x 400.
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(640, 400);
  // 13.
  if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) {
    std::fprintf(stderr,
                 "vantrel-bench: the display offers no double-buffered RGBA mode; run with "
                 "--headless\n");
    return 1;
  }
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  // 14. The window, with the title stored by then.
  win32_window.applied_title = current_title();
  glutCreateWindow(win32_window.applied_title.c_str());
  win32_window.window = WindowFromDC(wglGetCurrentDC());
  platform::set_message_box_owner(win32_window.window);
  if (win32_window.window != nullptr) {
    win32_window.library_procedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        win32_window.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(program_window_procedure)));
  }
  core_state.window_created.store(1);
  if (display_state.window_made_hook != nullptr) display_state.window_made_hook();
  // 15. GLEW.
  const GLenum glew_status = glewInit();
  if (glew_status != GLEW_OK) {
    show_message(reinterpret_cast<const char*>(glewGetErrorString(glew_status)), "Alert",
                 platform::MB_OK);
  }
  // 16.
  if (glewIsSupported("GL_EXT_framebuffer_object")) display_state.has_framebuffer_objects = 1;
  GLint viewport_limit[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport_limit);
  display_state.max_window_width = viewport_limit[0];
  display_state.max_window_height = viewport_limit[1];
  // 17. Callbacks, in this order.
  glutDisplayFunc(present_frame);
  glutTimerFunc(8, redisplay_tick, 0);
  glutKeyboardFunc(on_character_key);
  glutKeyboardUpFunc(on_character_key_release);
  glutSpecialFunc(on_special_key);
  glutSpecialUpFunc(on_special_key_release);
  glutMouseFunc(on_mouse_button);
  glutMotionFunc(on_mouse_motion);
  glutPassiveMotionFunc(on_mouse_motion);
  glutReshapeFunc(on_window_reshape);
  glutMouseWheelFunc(on_mouse_wheel);
  glutWindowStatusFunc(on_window_status);
  glutTimerFunc(15, title_tick, 0);
  // 18.
  glutMainLoop();
  return 0;
}
