// Internal to the X11 backend: its state (one instance for the process and
// one per thread, each with a reset) and the entry points its files share.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <string>

#include <X11/Xlib.h>

#include "runtime/platform/platform.h"

namespace platform {

// Bool (*)(Display*, XEvent*, xEvent*): Xlib's wire-to-event converters,
// kept without Xlib's internal header here.
using WireToEventProc = int (*)(Display*, XEvent*, void*);

struct X11State {
  // ---- display connections (boxes_keys_x11.cpp) ----
  // Held while a display connection is opened or closed, and across fork.
  // Recursive: the windowing library ends the process with exit() from
  // inside its locked initialisation when the display lets it down, and
  // exit() then closes this thread's key-state connection, which takes the
  // lock again.
  pthread_mutex_t connection_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  pid_t forking_process = 0;  // written under connection_lock, before each fork
  pid_t program_process = 0;  // the program's process (not a box's helper)
  XIOErrorHandler xlib_io_error_handler = nullptr;
  std::atomic<void (*)()> connection_lost_handler{nullptr};

  // ---- the window (window_x11.cpp); window thread unless said ----
  const WindowEvents* events = nullptr;  // set by run_window before any hook
  Display* display = nullptr;            // the window's connection
  Window window = None;                  // the program's window
  Atom wm_delete_window = None;
  Atom wm_state = None;  // _NET_WM_STATE and the states that fix the window's size
  Atom wm_maximized_vert = None;
  Atom wm_maximized_horz = None;
  Atom wm_fullscreen = None;
  // Read by the event hooks with the display locked; set under the lock.
  unsigned char pause_keycode = 0;
  unsigned char break_keycode = 0;
  unsigned char carrier_keycode = 0;  // F1's key: carries Pause and Break to dispatch
  bool character_key[256] = {};       // per key code: a key that types a character
  bool tab_key[256] = {};             // per key code: the Tab key
  // The converters the hooks replaced, called first by each hook.
  WireToEventProc client_message_converter = nullptr;
  WireToEventProc keyboard_converter = nullptr;  // the X keyboard extension's events
  int keyboard_event = -1;                       // their event type; -1 without the extension
  WireToEventProc key_press_converter = nullptr;
  WireToEventProc key_release_converter = nullptr;
  WireToEventProc destroy_converter = nullptr;
  WireToEventProc expose_converter = nullptr;
  // Whether a window manager ran as the display was first checked: without
  // one the program places its window itself.
  bool window_manager_at_start = true;
  // Whether a window manager that offers full screen ran as the window was
  // made: the windowing library, which looked then, asks that one for its
  // own full screen. Full screen is asked of the window manager when one
  // offers it at the time of the request; the program's full screen is then
  // in force while full_screen_by_window_manager is set.
  bool window_manager_full_screen = false;
  bool full_screen_by_window_manager = false;
  // Whether the window sat in a window manager's frame when full screen was
  // asked of it; one that does not frame its windows never puts one back.
  bool framed_at_full_screen = false;
  // A window looked at that may be gone (a killed window manager's); an
  // error about it is the answer, not a fault. Read by the error handler.
  std::atomic<unsigned long> probed_window{None};
  // Set when the keyboard mapping changes (another layout, say): the key
  // codes above are read again from the new mapping.
  std::atomic<bool> keymap_changed{false};
  std::string applied_title;
  // The X error handler before the window's (Xlib's: it prints the error
  // and exits).
  XErrorHandler previous_error_handler = nullptr;
  // The context probe's connection while it runs, whether it saw an error,
  // and the handler before its own.
  Display* probe_display = nullptr;
  bool probe_failed = false;
  XErrorHandler probe_handler_before = nullptr;
  // The window whose size the software GL is told within limits (see
  // window_geometry_x11.cpp), and the X library's XGetGeometry; any thread.
  std::atomic<Window> limited_window{None};
  std::atomic<void*> real_get_geometry{nullptr};
};
extern X11State x11_state;
// Forgets the window and its hooks (tests only; no window may exist, no
// other thread may run). The connection lock and the handlers installed at
// prepare stay.
void reset_x11_window_state();

// One display connection per thread that asks for key states; Xlib
// connections must not be shared between threads without care, and this
// keeps the window thread's connection out of it.
struct X11ThreadState {
  int connection_lock_depth = 0;  // how often this thread holds connection_lock
  Display* key_display = nullptr;
  bool key_display_tried = false;
  ~X11ThreadState();  // closes the key-state connection at thread exit
};
extern thread_local X11ThreadState x11_thread_state;

// boxes_keys_x11.cpp
void x11_prepare();
int x11_message_box(const char* text, const char* title, uint32_t style);
int16_t x11_key_state(int virtual_key);

}  // namespace platform
