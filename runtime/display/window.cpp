// The window: FreeGLUT initialisation, the window with its OpenGL context,
// GLEW, the callbacks, and the event loop on the initial thread.
//
// FreeGLUT on X11 needs three adjustments:
//  - the window manager's close request (WM_DELETE_WINDOW) would make
//    FreeGLUT destroy the window; here it must only set bit 0 of
//    close_requested, the window staying usable until the process ends;
//  - FreeGLUT reports neither Pause nor Break;
//  - Xlib is used from several threads (key states, message boxes).
// The first two are handled by a wire-to-event hook on the window's X
// connection: Xlib calls it for every event it reads off the wire, before
// the event is queued, whichever code reads it. The hook swallows the close
// request. Pause and Break must take effect in their place among the other
// keys (a key typed just before Pause is queued, not taken as the key that
// resumes), but the hook runs when a whole batch of events is read, before
// any of them is dispatched: so it turns them into a function key FreeGLUT
// does report, marked by a pointer position no X event can carry, and the
// special-key callbacks below act on the mark.
// XInitThreads is called by the platform layer before any connection opens.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/display/frames_internal.h"
#include "runtime/display/keyboard_internal.h"
#include "runtime/platform/gl_driver_limits.h"
#include "runtime/platform/platform.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XKBproto.h>
// XESetWireToEvent lives in Xlib's internal header, which also defines min
// and max as macros; it comes last and the macros go.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

struct WindowHooks {
  Display* display = nullptr;
  Atom wm_delete_window = None;
  KeyCode pause_keycode = 0;
  KeyCode break_keycode = 0;
  KeyCode carrier_keycode = 0;  // F1's key: carries Pause and Break to dispatch
  WireToEvent client_message_converter = nullptr;
  WireToEvent keyboard_converter = nullptr;  // the X keyboard extension's events
  int keyboard_event = -1;                    // their event type; -1 without the extension
  WireToEvent key_press_converter = nullptr;
  WireToEvent key_release_converter = nullptr;
  WireToEvent destroy_converter = nullptr;
  WireToEvent expose_converter = nullptr;
  Window window = None;  // the program's window
  Atom wm_state = None;  // _NET_WM_STATE and the states that fix the window's size
  Atom wm_maximized_vert = None;
  Atom wm_maximized_horz = None;
  Atom wm_fullscreen = None;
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
  // error about it is the answer, not a fault.
  std::atomic<unsigned long> probed_window{None};
  // Per key code: a key that types a character, and the Tab key.
  bool character_key[256] = {};
  bool tab_key[256] = {};
  // Set when the keyboard mapping changes (another layout, say): the key
  // codes above are read again from the new mapping.
  std::atomic<bool> keymap_changed{false};
  std::string applied_title;
};
WindowHooks window_hooks;

// What the key hooks need to know about each key code, read from the
// keyboard mapping in force.
struct KeyRoles {
  KeyCode pause_keycode = 0;
  KeyCode break_keycode = 0;
  KeyCode carrier_keycode = 0;
  bool character_key[256] = {};
  bool tab_key[256] = {};
};

// Makes X requests: never from a hook.
KeyRoles read_key_roles(Display* display) {
  KeyRoles roles;
  roles.pause_keycode = XKeysymToKeycode(display, XK_Pause);
  roles.break_keycode = XKeysymToKeycode(display, XK_Break);
  int min_code = 0;
  int max_code = 0;
  XDisplayKeycodes(display, &min_code, &max_code);
  // Keypad keys that type a character (with Num Lock, for the digits) are
  // character keys too: X would turn Ctrl+keypad 3 into Escape.
  const auto keypad_character = [](KeySym k) {
    return k == XK_KP_Enter || k == XK_KP_Space || k == XK_KP_Equal ||
           (k >= XK_KP_Multiply && k <= XK_KP_9);
  };
  for (int code = min_code; code <= max_code && code < 256; ++code) {
    const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0);
    const KeySym num_lock_keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 1);
    roles.character_key[code] =
        (keysym >= 0x20 && keysym <= 0xFF) || keysym == XK_BackSpace || keysym == XK_Tab ||
        keysym == XK_Return || keysym == XK_Escape || keypad_character(keysym) ||
        keypad_character(num_lock_keysym);
    roles.tab_key[code] = keysym == XK_Tab;
    if (keysym == XK_F1 && roles.carrier_keycode == 0) {
      roles.carrier_keycode = static_cast<KeyCode>(code);
    }
  }
  return roles;
}

// The hooks read these with the display locked; the caller locks it once
// the hooks are in place.
void apply_key_roles(const KeyRoles& roles) {
  window_hooks.pause_keycode = roles.pause_keycode;
  window_hooks.break_keycode = roles.break_keycode;
  window_hooks.carrier_keycode = roles.carrier_keycode;
  std::copy(std::begin(roles.character_key), std::end(roles.character_key),
            std::begin(window_hooks.character_key));
  std::copy(std::begin(roles.tab_key), std::end(roles.tab_key), std::begin(window_hooks.tab_key));
}

// Runs with the display locked: it must make no X requests.
Bool client_message_hook(Display* display, XEvent* event, xEvent* wire) {
  const Bool keep = window_hooks.client_message_converter(display, event, wire);
  if (keep && event->type == ClientMessage &&
      static_cast<Atom>(event->xclient.data.l[0]) == window_hooks.wm_delete_window) {
    core_state.close_requested.fetch_or(1);
    return False;  // FreeGLUT never sees it, so the window stays
  }
  return keep;
}

// Returns the key code of Pause (100019) or Break (100318) for a key event,
// or 0 for any other key. Ctrl+Pause gives Break.
int32_t pause_or_break(const XKeyEvent& key) {
  const KeyCode code = static_cast<KeyCode>(key.keycode);
  if (code == 0) return 0;
  const bool ctrl = (key.state & ControlMask) != 0;
  if (code == window_hooks.break_keycode && (code != window_hooks.pause_keycode || ctrl)) {
    return 100318;
  }
  if (code == window_hooks.pause_keycode) return ctrl ? 100318 : 100019;
  return 0;
}

// X turns Ctrl+key into control codes (Ctrl+2 into 0, Ctrl+Enter into 13)
// and Shift+Tab into a key FreeGLUT does not report. The key table makes
// those translations itself from the held modifiers, so character keys
// reach FreeGLUT without Ctrl, and Tab without Shift. What was taken goes
// into the pointer x, for the callbacks to tell a stale modifier; x keeps
// only its low 16 bits, so no pointer position (a negative one included)
// reads as a mark.
void plain_character(XKeyEvent& key) {
  const unsigned code = key.keycode & 0xFF;
  int taken = 0;
  if (window_hooks.character_key[code] && (key.state & ControlMask) != 0) {
    key.state &= ~static_cast<unsigned>(ControlMask);
    taken |= KEY_X_CTRL_TAKEN;
  }
  if (window_hooks.tab_key[code] && (key.state & ShiftMask) != 0) {
    key.state &= ~static_cast<unsigned>(ShiftMask);
    taken |= KEY_X_SHIFT_TAKEN;
  }
  key.x = (key.x & 0xFFFF) | taken;
}

// Marks a carried Pause or Break: X coordinates are 16-bit, so no event
// from the server has this pointer x.
constexpr int HOOKED_KEY_MARK = -0x70000000;

// Turns a Pause or Break event into the carrier key with the mark, its key
// code in y. Without a carrier key the code is handled at once (in read
// order rather than dispatch order); returns false then.
bool carry_hooked_key(XKeyEvent& key, int32_t code) {
  if (window_hooks.carrier_keycode == 0) return false;
  key.keycode = window_hooks.carrier_keycode;
  key.state = 0;  // group 0, level 0: the carrier's own key symbol
  key.x = HOOKED_KEY_MARK;
  key.y = code;
  return true;
}

// What the key hooks do to a key event; false when the event is used up.
bool hook_key_event(XKeyEvent& key, bool press) {
  const int32_t code = pause_or_break(key);
  if (code != 0) {
    if (carry_hooked_key(key, code)) return true;
    if (press) {
      key_down(code);
    } else {
      key_up(code);
    }
    return false;
  }
  plain_character(key);
  return true;
}

// The window destroyed by another client: nothing can be shown or typed
// any more, so the program ends as on a close request. Display locked: no
// X requests.
Bool destroy_hook(Display* display, XEvent* event, xEvent* wire) {
  const Bool keep = window_hooks.destroy_converter(display, event, wire);
  if (keep && event->type == DestroyNotify && event->xdestroywindow.window == window_hooks.window) {
    display_state.window_destroyed.store(1);
    core_state.close_requested.fetch_or(1);
  }
  return keep;
}

// Part of the window to be drawn again. Display locked: no X requests.
Bool expose_hook(Display* display, XEvent* event, xEvent* wire) {
  const Bool keep = window_hooks.expose_converter(display, event, wire);
  if (keep && event->type == Expose && event->xexpose.window == window_hooks.window) {
    display_state.window_exposed.store(1);
  }
  return keep;
}

// A new keyboard or a changed mapping: a key that typed no character in the
// old layout may type one now (and Ctrl+` would then reach the program as
// the NUL character). Display locked: no X requests; the window thread
// reads the roles again at its next title tick, within about 15 ms.
Bool keyboard_hook(Display* display, XEvent* event, xEvent* wire) {
  const Bool keep = window_hooks.keyboard_converter(display, event, wire);
  const int kind = reinterpret_cast<const xkbAnyEvent*>(wire)->xkbType;
  if (kind == XkbNewKeyboardNotify || kind == XkbMapNotify) {
    window_hooks.keymap_changed.store(true);
  }
  return keep;
}

// A request already under way for the destroyed window (a buffer swap, a
// geometry query of the OpenGL library) fails with an error about it: that
// error must not end the program before its orderly end. Every other error
// goes to the handler before (Xlib's: it prints the error and exits).
XErrorHandler previous_error_handler = nullptr;
int on_x_error(Display* display, XErrorEvent* error) {
  if (display_state.window_destroyed.load() != 0 && error->resourceid == window_hooks.window) {
    return 0;
  }
  if (error->resourceid != None && error->resourceid == window_hooks.probed_window.load()) return 0;
  return previous_error_handler != nullptr ? previous_error_handler(display, error) : 0;
}

Bool key_press_hook(Display* display, XEvent* event, xEvent* wire) {
  const Bool keep = window_hooks.key_press_converter(display, event, wire);
  if (keep && event->type == KeyPress && !hook_key_event(event->xkey, true)) return False;
  return keep;
}

Bool key_release_hook(Display* display, XEvent* event, xEvent* wire) {
  const Bool keep = window_hooks.key_release_converter(display, event, wire);
  if (keep && event->type == KeyRelease && !hook_key_event(event->xkey, false)) return False;
  return keep;
}

// Events read from the connection while the window was being made, before
// the hooks were in place, wait converted in Xlib's queue: a close request
// there would reach FreeGLUT (which destroys the window) and Pause or Break
// would be lost. They get the hooks' treatment before anything is
// dispatched, and the rest go back in their order. Display locked.
void hook_queued_events(Display* display) {
  std::vector<XEvent> kept;
  for (int count = XEventsQueued(display, QueuedAlready); count > 0; --count) {
    XEvent event{};
    XNextEvent(display, &event);
    if (event.type == ClientMessage &&
        static_cast<Atom>(event.xclient.data.l[0]) == window_hooks.wm_delete_window) {
      core_state.close_requested.fetch_or(1);
      continue;
    }
    if ((event.type == KeyPress || event.type == KeyRelease) &&
        !hook_key_event(event.xkey, event.type == KeyPress)) {
      continue;
    }
    kept.push_back(event);
  }
  for (auto event = kept.rbegin(); event != kept.rend(); ++event) XPutBackEvent(display, &*event);
}

// The special-key callbacks: a carried Pause or Break, or any other key.
void on_special_key_dispatched(int key, int x, int y) {
  if (x == HOOKED_KEY_MARK) {
    key_down(y);
  } else {
    on_special_key(key, x, y);
  }
}

void on_special_key_release_dispatched(int key, int x, int y) {
  if (x == HOOKED_KEY_MARK) {
    key_up(y);
  } else {
    on_special_key_release(key, x, y);
  }
}

bool window_manager_offers_full_screen(Display* display);

void install_event_hooks() {
  Display* display = glXGetCurrentDisplay();
  if (display == nullptr) return;
  window_hooks.display = display;
  window_hooks.window = glXGetCurrentDrawable();
  window_hooks.wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  window_hooks.wm_state = XInternAtom(display, "_NET_WM_STATE", False);
  window_hooks.wm_maximized_vert = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  window_hooks.wm_maximized_horz = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  window_hooks.wm_fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  apply_key_roles(read_key_roles(display));
  // A key held down repeats as presses alone, as on a PC keyboard, rather
  // than as release and press pairs: key_down must see a repeat as a key
  // still held (Insert toggles the insert mode on a fresh press only).
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  int keyboard_opcode = 0;
  int keyboard_error = 0;
  int keyboard_major = XkbMajorVersion;
  int keyboard_minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &keyboard_opcode, &window_hooks.keyboard_event, &keyboard_error,
                         &keyboard_major, &keyboard_minor)) {
    window_hooks.keyboard_event = -1;
  }
  XLockDisplay(display);
  window_hooks.client_message_converter =
      XESetWireToEvent(display, ClientMessage, client_message_hook);
  window_hooks.key_press_converter = XESetWireToEvent(display, KeyPress, key_press_hook);
  window_hooks.key_release_converter = XESetWireToEvent(display, KeyRelease, key_release_hook);
  window_hooks.destroy_converter = XESetWireToEvent(display, DestroyNotify, destroy_hook);
  window_hooks.expose_converter = XESetWireToEvent(display, Expose, expose_hook);
  if (window_hooks.keyboard_event >= 0) {
    window_hooks.keyboard_converter =
        XESetWireToEvent(display, window_hooks.keyboard_event, keyboard_hook);
  }
  previous_error_handler = XSetErrorHandler(on_x_error);
  hook_queued_events(display);
  XUnlockDisplay(display);
  // As the windowing library found it at its start (it looks the same way).
  window_hooks.window_manager_full_screen = window_manager_offers_full_screen(display);
}

// Whether the display has a window manager that offers full screen now (it
// lists the state among those it supports, and its check window, which
// names itself, still exists: one that was killed leaves its properties on
// the root window). Window managers may come and go while the program runs.
bool window_manager_offers_full_screen(Display* display) {
  const Window root = DefaultRootWindow(display);
  const auto atoms_of = [&](Window window, const char* name, Atom type) {
    std::vector<Atom> atoms;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                           type, &actual, &format, &count, &left, &data) == Success &&
        data != nullptr && format == 32) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      atoms.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return atoms;
  };
  const std::vector<Atom> check = atoms_of(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.empty() || check[0] == None) return false;
  window_hooks.probed_window.store(check[0]);
  const std::vector<Atom> own = atoms_of(check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  window_hooks.probed_window.store(None);
  if (own.empty() || own[0] != check[0]) return false;
  const std::vector<Atom> supported = atoms_of(root, "_NET_SUPPORTED", XA_ATOM);
  return std::find(supported.begin(), supported.end(), window_hooks.wm_fullscreen) !=
         supported.end();
}

// Whether the window manager has the window in its full-screen state.
bool in_window_manager_full_screen() {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(window_hooks.display, window_hooks.window, window_hooks.wm_state, 0, 64,
                         False, XA_ATOM, &actual, &format, &count, &left, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || values[i] == window_hooks.wm_fullscreen;
  }
  if (data != nullptr) XFree(data);
  return found;
}

// Whether the window sits in a window manager's frame: one that ends puts
// its windows back on the root window.
bool framed_by_window_manager() {
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(window_hooks.display, window_hooks.window, &root, &parent, &children, &count) ==
      0) {
    return false;
  }
  if (children != nullptr) XFree(children);
  return parent != root;
}

// Asks the window manager to add (action 1) or remove (0) up to two states
// of the program's window, as the application's own request.
void send_window_states(long action, Atom first, Atom second) {
  Display* display = window_hooks.display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_hooks.window;
  event.xclient.message_type = window_hooks.wm_state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = action;
  event.xclient.data.l[1] = static_cast<long>(first);
  event.xclient.data.l[2] = static_cast<long>(second);
  event.xclient.data.l[3] = 1;  // source: the application
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// The reshape callback. A window in the program's full screen that the
// window manager took out of it (its key binding or menu, or the window
// withdrawn and shown again) and gave a size smaller than the screen is a
// window again: the program's full-screen mode follows, so that the next
// Alt+Enter goes full screen instead of stepping through modes not shown.
void on_reshape(int width, int height) {
  DisplayState& d = display_state;
  if (window_hooks.full_screen_by_window_manager && d.full_screen_mode != 0 &&
      d.full_screen_request == -1 && display_state.window_destroyed.load() == 0) {
    Display* display = window_hooks.display;
    const int screen = DefaultScreen(display);
    // A window manager that ended leaves its state on the window, and puts
    // the window it framed back on the root window.
    if ((width < DisplayWidth(display, screen) || height < DisplayHeight(display, screen)) &&
        (!in_window_manager_full_screen() ||
         (window_hooks.framed_at_full_screen && !framed_by_window_manager()))) {
      window_hooks.full_screen_by_window_manager = false;
      d.full_screen_mode = 0;
      d.full_screen_smooth = 0;
    }
  }
  on_window_reshape(width, height);
}

// Copies the stored title (or "Untitled"); the main module may replace it
// at any time, so it is read under its lock.
std::string current_title() {
  std::lock_guard<std::mutex> lock(keyboard_state.title_lock);
  keyboard_state.title_changed.store(0);
  return keyboard_state.window_title != nullptr ? std::string(keyboard_state.window_title)
                                                : std::string("Untitled");
}

// Marks a queued key press as typed ahead; never takes an event off the
// queue. A carried Pause or Break keeps its mark and still acts.
Bool mark_typed_ahead(Display*, XEvent* event, XPointer) {
  if (event->type == KeyPress && event->xkey.x != HOOKED_KEY_MARK) {
    event->xkey.x |= KEY_X_TYPED_AHEAD;
  }
  return False;
}

// Serves a typed-ahead request between two dispatches: the round trip
// brings every event the server sent until now into Xlib's queue, where
// the key presses get their mark.
void serve_typed_ahead_fence() {
  if (keyboard_state.typed_ahead_fence.load() != 1) return;
  Display* display = window_hooks.display;
  if (display != nullptr) {
    XSync(display, False);
    XEvent unused{};
    XCheckIfEvent(display, &unused, mark_typed_ahead, nullptr);
  }
  keyboard_state.typed_ahead_fence.store(2);
}

// Titles set by the main module are applied here, on the window thread,
// since FreeGLUT must only be called from the thread that runs its loop.
void title_tick(int) {
  serve_typed_ahead_fence();
  if (window_hooks.keymap_changed.exchange(false) && display_state.window_destroyed.load() == 0) {
    const KeyRoles roles = read_key_roles(window_hooks.display);
    XLockDisplay(window_hooks.display);
    apply_key_roles(roles);
    XUnlockDisplay(window_hooks.display);
  }
  if (keyboard_state.title_changed.load() != 0) {
    const std::string title = current_title();
    if (title != window_hooks.applied_title) {
      glutSetWindowTitle(title.c_str());
      window_hooks.applied_title = title;
    }
  }
  glutTimerFunc(15, title_tick, 0);
}

// The windowing library draws only a window some of which can be seen.
void on_window_status(int state) {
  display_state.window_covered = state == GLUT_FULLY_COVERED ? 1 : 0;
}

// Whether the display can give the window an OpenGL context: a server may
// offer GLX and the mode yet refuse every context of this client (indirect
// rendering, which remote displays fall back to, is off in most servers),
// and the windowing library then ends the process itself with its own
// message. Made and dropped on a connection of its own; the errors of that
// connection are the answer, the others go to the handler before.
struct ContextProbe {
  Display* display = nullptr;
  bool failed = false;
  XErrorHandler handler_before = nullptr;
};
ContextProbe context_probe;
int on_context_probe_error(Display* display, XErrorEvent* error) {
  if (display == context_probe.display) {
    context_probe.failed = true;
    return 0;
  }
  return context_probe.handler_before != nullptr ? context_probe.handler_before(display, error)
                                                 : 0;
}

bool display_gives_a_context() {
  platform::lock_display_connections();
  Display* const probe = XOpenDisplay(nullptr);
  platform::unlock_display_connections();
  if (probe == nullptr) return true;  // cannot tell: the library goes on as before
  context_probe.display = probe;
  context_probe.failed = false;
  context_probe.handler_before = XSetErrorHandler(on_context_probe_error);
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, None};
  XVisualInfo* visual = glXChooseVisual(probe, DefaultScreen(probe), attributes);
  GLXContext context = nullptr;
  if (visual != nullptr) context = glXCreateContext(probe, visual, nullptr, True);
  XSync(probe, False);  // a refusal comes back as an error
  // No such visual says nothing: the library chooses its own way, and the
  // mode was found possible.
  const bool made = visual == nullptr || (context != nullptr && !context_probe.failed);
  if (context != nullptr) glXDestroyContext(probe, context);
  if (visual != nullptr) XFree(visual);
  XSync(probe, False);
  XSetErrorHandler(context_probe.handler_before);
  platform::lock_display_connections();
  XCloseDisplay(probe);
  platform::unlock_display_connections();
  context_probe = ContextProbe{};
  return made;
}

// The mouse is not part of this system: its state is recorded nowhere.
void on_mouse_button(int, int, int, int) {}
void on_mouse_motion(int, int) {}
void on_mouse_wheel(int, int, int, int) {}

}  // namespace

bool enter_window_manager_full_screen() {
  Display* display = window_hooks.display;
  if (display == nullptr) return false;
  if (display_state.window_destroyed.load() != 0) return true;
  if (window_manager_offers_full_screen(display)) {
    window_hooks.framed_at_full_screen = framed_by_window_manager();
    send_window_states(1, window_hooks.wm_fullscreen, None);  // add
    window_hooks.full_screen_by_window_manager = true;
    return true;
  }
  if (!window_hooks.window_manager_full_screen) return false;
  // The window manager the windowing library found has gone, and its full
  // screen would still be asked of it: the window is laid over the screen
  // as the library does without one.
  Window root = None;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  if (XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border,
                   &depth) == 0) {
    return true;
  }
  glutPositionWindow(0, 0);
  glutReshapeWindow(static_cast<int>(width), static_cast<int>(height));
  return true;
}

void release_window_manager_size() {
  Display* display = window_hooks.display;
  if (display == nullptr || window_hooks.wm_state == None ||
      display_state.window_destroyed.load() != 0) {
    return;
  }
  window_hooks.full_screen_by_window_manager = false;
  const Atom states[][2] = {{window_hooks.wm_maximized_vert, window_hooks.wm_maximized_horz},
                            {window_hooks.wm_fullscreen, None}};
  for (const auto& pair : states) send_window_states(0, pair[0], pair[1]);  // remove
}

void discard_typed_ahead_keys() {
  if (core_state.window_created.load() == 0 || display_state.window_destroyed.load() != 0) return;
  KeyboardState& k = keyboard_state;
  k.typed_ahead_fence.store(1);
  for (int waited_ms = 0; waited_ms < 1000 && k.typed_ahead_fence.load() != 2; waited_ms += 5) {
    if (core_state.exit_in_progress.load() != 0) stop_thread();
    platform::sleep_ms(5);
  }
  k.typed_ahead_fence.store(0);
}

int run_window(int argc, char** argv) {
  // FreeGLUT ends the process itself when it cannot open the display or
  // the display has no OpenGL; check first so that the program can say so
  // and end with status 1.
  platform::lock_display_connections();
  Display* probe = XOpenDisplay(nullptr);
  const bool has_glx = probe != nullptr && glXQueryExtension(probe, nullptr, nullptr) != False;
  if (probe != nullptr) XCloseDisplay(probe);
  platform::unlock_display_connections();
  if (probe == nullptr || !has_glx) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "vantrel-bench: %s the X display %s; run with --headless\n",
                 probe == nullptr ? "cannot open" : "no OpenGL (GLX) on",
                 name == nullptr ? "(DISPLAY is not set)" : *name == '\0' ? "(DISPLAY is empty)" : name);
    return 1;
  }

  // Under a memory limit the driver could crash or hang the program while
  // it is being set up; a trial first tells.
  if (platform::check_gl_display_under_memory_limit() != 0) return 1;

  // 11. The windowing library. Its initialisation opens the display
  // connection; see lock_display_connections.
  // It gets the program's name alone: none of the arguments is meant for
  // it, and one that looks like its options (a screenshot path "-display",
  // say) would be taken for one, to the point of ending the process.
  int library_argc = argc > 0 ? 1 : 0;
  platform::lock_display_connections();
  glutInit(&library_argc, argv);
  platform::unlock_display_connections();
  // 12. RGBA, double-buffered, with depth (display-mode value 18), 640 x 400.
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(640, 400);
  // 13.
  // Such a display (a 15-bit screen, say) is as unusable as one without
  // OpenGL: the same advice, which scripts/run.sh acts on.
  if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) {
    std::fprintf(stderr,
                 "vantrel-bench: the display offers no double-buffered RGBA mode; run with "
                 "--headless\n");
    return 1;
  }
  if (!display_gives_a_context()) {
    if (platform::report_context_lacking_memory()) return 1;
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "vantrel-bench: the X display %s gives no OpenGL context; run with --headless\n",
                 name != nullptr ? name : "");
    return 1;
  }
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  // 14. The window, with the title stored by then.
  window_hooks.applied_title = current_title();
  glutCreateWindow(window_hooks.applied_title.c_str());
  core_state.window_created.store(1);
  if (display_state.window_made_hook != nullptr) display_state.window_made_hook();
  install_event_hooks();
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
  limit_window_geometry(glXGetCurrentDrawable());
  // 17. Callbacks, in this order.
  glutDisplayFunc(present_frame);
  glutTimerFunc(8, redisplay_tick, 0);
  glutKeyboardFunc(on_character_key);
  glutKeyboardUpFunc(on_character_key_release);
  glutSpecialFunc(on_special_key_dispatched);
  glutSpecialUpFunc(on_special_key_release_dispatched);
  glutMouseFunc(on_mouse_button);
  glutMotionFunc(on_mouse_motion);
  glutPassiveMotionFunc(on_mouse_motion);
  glutReshapeFunc(on_reshape);
  glutMouseWheelFunc(on_mouse_wheel);
  glutWindowStatusFunc(on_window_status);
  glutTimerFunc(15, title_tick, 0);
  // 18.
  glutMainLoop();
  return 0;
}
