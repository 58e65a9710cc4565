// X11 backend, the window side: the platform's half of the FreeGLUT window
// (freeglut/glut_window.h) on Xlib, and the backend table.
//
// FreeGLUT on X11 needs three adjustments:
//  - the window manager's close request (WM_DELETE_WINDOW) would make
//    FreeGLUT destroy the window; here it must only be reported as the close
//    request, the window staying usable until the process ends;
//  - FreeGLUT reports neither Pause nor Break;
//  - Xlib is used from several threads (key states, message boxes).
// The first two are handled by a wire-to-event hook on the window's X
// connection: Xlib calls it for every event it reads off the wire, before
// the event is queued, whichever code reads it. The hook swallows the close
// request. Pause and Break must take effect in their place among the other
// keys (a key typed just before Pause is queued, not taken as the key that
// resumes), but the hook runs when a whole batch of events is read, before
// any of them is dispatched: so it turns them into a function key FreeGLUT
// does report, carrying the key (window_events.h), and the FreeGLUT half's
// special-key callbacks act on what is carried. The decisions themselves
// (which key is Pause or Break, which modifiers are taken) are the
// platform-free functions of window_events.h; the hooks only read the facts
// off the events.
// XInitThreads is called by x11_prepare before any connection opens.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform/freeglut/glut_window.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/platform_internal.h"
#include "runtime/platform/window_events.h"
#include "runtime/platform/x11/gl_driver_limits.h"
#include "runtime/platform/x11/x11_internal.h"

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

namespace platform {

void reset_x11_window_state() {
  X11State& x = x11_state;
  x.events = nullptr;
  x.display = nullptr;
  x.window = None;
  x.wm_delete_window = None;
  x.wm_state = None;
  x.wm_maximized_vert = None;
  x.wm_maximized_horz = None;
  x.wm_fullscreen = None;
  x.pause_keycode = 0;
  x.break_keycode = 0;
  x.carrier_keycode = 0;
  std::fill(std::begin(x.character_key), std::end(x.character_key), false);
  std::fill(std::begin(x.tab_key), std::end(x.tab_key), false);
  x.client_message_converter = nullptr;
  x.keyboard_converter = nullptr;
  x.keyboard_event = -1;
  x.key_press_converter = nullptr;
  x.key_release_converter = nullptr;
  x.destroy_converter = nullptr;
  x.expose_converter = nullptr;
  x.window_manager_at_start = true;
  x.window_manager_full_screen = false;
  x.full_screen_by_window_manager = false;
  x.framed_at_full_screen = false;
  x.probed_window.store(None);
  x.keymap_changed.store(false);
  x.applied_title.clear();
  x.previous_error_handler = nullptr;
  x.probe_display = nullptr;
  x.probe_failed = false;
  x.probe_handler_before = nullptr;
  x.limited_window.store(None);
  x.trial_timeout_ms = 20000;
  x.driver_needs_bytes = uint64_t{512} << 20;
  x.trial_x_error = false;
}

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

WireToEvent as_converter(WireToEventProc proc) { return reinterpret_cast<WireToEvent>(proc); }
WireToEventProc as_proc(WireToEvent converter) {
  return reinterpret_cast<WireToEventProc>(converter);
}
Bool convert(WireToEventProc proc, Display* display, XEvent* event, xEvent* wire) {
  return as_converter(proc)(display, event, wire);
}

bool window_gone() { return x11_state.events != nullptr && x11_state.events->window_gone(); }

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
  X11State& x = x11_state;
  x.pause_keycode = roles.pause_keycode;
  x.break_keycode = roles.break_keycode;
  x.carrier_keycode = roles.carrier_keycode;
  std::copy(std::begin(roles.character_key), std::end(roles.character_key),
            std::begin(x.character_key));
  std::copy(std::begin(roles.tab_key), std::end(roles.tab_key), std::begin(x.tab_key));
}

bool is_close_request(const XEvent& event) {
  return event.type == ClientMessage &&
         static_cast<Atom>(event.xclient.data.l[0]) == x11_state.wm_delete_window;
}

// Runs with the display locked: it must make no X requests.
Bool client_message_hook(Display* display, XEvent* event, xEvent* wire) {
  const Bool keep = convert(x11_state.client_message_converter, display, event, wire);
  if (keep && is_close_request(*event)) {
    x11_state.events->close_request();
    return False;  // FreeGLUT never sees it, so the window stays
  }
  return keep;
}

// The Pause or Break key code of a key event, or 0.
int32_t hooked_key_of(const XKeyEvent& key) {
  const KeyCode code = static_cast<KeyCode>(key.keycode);
  if (code == 0) return 0;
  return pause_or_break(code == x11_state.pause_keycode, code == x11_state.break_keycode,
                        (key.state & ControlMask) != 0);
}

// What the key hooks do to a key event; false when the event is used up.
// A Pause or Break becomes the carrier key carrying it (group 0, level 0:
// the carrier's own key symbol); without a carrier key it is handled at
// once (in read order rather than dispatch order). Any other key loses the
// modifiers taken, and carries what was taken.
bool hook_key_event(XKeyEvent& key, bool press) {
  X11State& x = x11_state;
  CarriedKeyFacts facts;
  facts.hooked_key = hooked_key_of(key);
  if (facts.hooked_key != 0) {
    if (x.carrier_keycode == 0) {
      x.events->pause_key(facts.hooked_key, press);
      return false;
    }
    key.keycode = x.carrier_keycode;
    key.state = 0;
  } else {
    const unsigned code = key.keycode & 0xFF;
    facts.taken = modifiers_to_take(x.character_key[code], x.tab_key[code],
                                    (key.state & ControlMask) != 0, (key.state & ShiftMask) != 0);
    if ((facts.taken & KEY_MOD_CTRL) != 0) key.state &= ~static_cast<unsigned>(ControlMask);
    if ((facts.taken & KEY_MOD_SHIFT) != 0) key.state &= ~static_cast<unsigned>(ShiftMask);
  }
  key.y = carry_in_pointer_y(key.y, facts);
  key.x = carry_in_pointer_x(key.x, facts);
  return true;
}

// The window destroyed by another client: nothing can be shown or typed
// any more, so the program ends as on a close request. Display locked: no
// X requests.
Bool destroy_hook(Display* display, XEvent* event, xEvent* wire) {
  const Bool keep = convert(x11_state.destroy_converter, display, event, wire);
  if (keep && event->type == DestroyNotify && event->xdestroywindow.window == x11_state.window) {
    x11_state.events->window_destroyed();
  }
  return keep;
}

// Part of the window to be drawn again. Display locked: no X requests.
Bool expose_hook(Display* display, XEvent* event, xEvent* wire) {
  const Bool keep = convert(x11_state.expose_converter, display, event, wire);
  if (keep && event->type == Expose && event->xexpose.window == x11_state.window) {
    x11_state.events->exposed();
  }
  return keep;
}

// A new keyboard or a changed mapping: a key that typed no character in the
// old layout may type one now (and Ctrl+` would then reach the program as
// the NUL character). Display locked: no X requests; the window thread
// reads the roles again at its next tick, within about 15 ms.
Bool keyboard_hook(Display* display, XEvent* event, xEvent* wire) {
  const Bool keep = convert(x11_state.keyboard_converter, display, event, wire);
  const int kind = reinterpret_cast<const xkbAnyEvent*>(wire)->xkbType;
  if (kind == XkbNewKeyboardNotify || kind == XkbMapNotify) {
    x11_state.keymap_changed.store(true);
  }
  return keep;
}

// A request already under way for the destroyed window (a buffer swap, a
// geometry query of the OpenGL library) fails with an error about it: that
// error must not end the program before its orderly end. Every other error
// goes to the handler before (Xlib's: it prints the error and exits).
int on_x_error(Display* display, XErrorEvent* error) {
  if (window_gone() && error->resourceid == x11_state.window) return 0;
  if (error->resourceid != None && error->resourceid == x11_state.probed_window.load()) return 0;
  return x11_state.previous_error_handler != nullptr
             ? x11_state.previous_error_handler(display, error)
             : 0;
}

Bool key_press_hook(Display* display, XEvent* event, xEvent* wire) {
  const Bool keep = convert(x11_state.key_press_converter, display, event, wire);
  if (keep && event->type == KeyPress && !hook_key_event(event->xkey, true)) return False;
  return keep;
}

Bool key_release_hook(Display* display, XEvent* event, xEvent* wire) {
  const Bool keep = convert(x11_state.key_release_converter, display, event, wire);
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
    if (is_close_request(event)) {
      x11_state.events->close_request();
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

// The atoms of a window property of 32-bit items; empty when it is missing.
std::vector<Atom> atoms_of(Display* display, Window window, const char* name, Atom type) {
  std::vector<Atom> atoms;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                         &actual, &format, &count, &left, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    atoms.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return atoms;
}

// The check window of a window manager that follows the window-manager
// hints (it names itself, and still exists: one that was killed leaves its
// properties on the root window); None without one.
Window window_manager_check_window(Display* display) {
  const Window root = DefaultRootWindow(display);
  const std::vector<Atom> check = atoms_of(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.empty() || check[0] == None) return None;
  x11_state.probed_window.store(check[0]);
  const std::vector<Atom> own = atoms_of(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  x11_state.probed_window.store(None);
  if (own.empty() || own[0] != check[0]) return None;
  return check[0];
}

// Whether the display has a window manager that offers full screen now (it
// lists the state among those it supports, and its check window is its
// own). Window managers may come and go while the program runs.
bool window_manager_offers_full_screen(Display* display) {
  if (window_manager_check_window(display) == None) return false;
  const std::vector<Atom> supported =
      atoms_of(display, DefaultRootWindow(display), "_NET_SUPPORTED", XA_ATOM);
  return std::find(supported.begin(), supported.end(), x11_state.wm_fullscreen) !=
         supported.end();
}

// Whether a window manager runs: it owns the screen's window-manager
// selection, which goes with it when it ends or is killed. Makes no request
// that can fail.
bool window_manager_running(Display* display) {
  char name[32] = {};
  std::snprintf(name, sizeof name, "WM_S%d", DefaultScreen(display));
  const Atom selection = XInternAtom(display, name, False);
  return selection != None && XGetSelectionOwner(display, selection) != None;
}

// Whether the window manager has the window in its full-screen state.
bool in_window_manager_full_screen() {
  const std::vector<Atom> states =
      atoms_of(x11_state.display, x11_state.window, "_NET_WM_STATE", XA_ATOM);
  return std::find(states.begin(), states.end(), x11_state.wm_fullscreen) != states.end();
}

// Whether the window sits in a window manager's frame: one that ends puts
// its windows back on the root window.
bool framed_by_window_manager() {
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x11_state.display, x11_state.window, &root, &parent, &children, &count) == 0) {
    return false;
  }
  if (children != nullptr) XFree(children);
  return parent != root;
}

// Asks the window manager to add (action 1) or remove (0) up to two states
// of the program's window, as the application's own request.
void send_window_states(long action, Atom first, Atom second) {
  Display* display = x11_state.display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = x11_state.window;
  event.xclient.message_type = x11_state.wm_state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = action;
  event.xclient.data.l[1] = static_cast<long>(first);
  event.xclient.data.l[2] = static_cast<long>(second);
  event.xclient.data.l[3] = 1;  // source: the application
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Whether the display can give the window an OpenGL context: a server may
// offer GLX and the mode yet refuse every context of this client (indirect
// rendering, which remote displays fall back to, is off in most servers),
// and the windowing library then ends the process itself with its own
// message. Made and dropped on a connection of its own; the errors of that
// connection are the answer, the others go to the handler before.
int on_context_probe_error(Display* display, XErrorEvent* error) {
  if (display == x11_state.probe_display) {
    x11_state.probe_failed = true;
    return 0;
  }
  return x11_state.probe_handler_before != nullptr ? x11_state.probe_handler_before(display, error)
                                                   : 0;
}

bool display_gives_a_context() {
  X11State& x = x11_state;
  lock_display_connections();
  Display* const probe = XOpenDisplay(nullptr);
  unlock_display_connections();
  if (probe == nullptr) return true;  // cannot tell: the library goes on as before
  x.probe_display = probe;
  x.probe_failed = false;
  x.probe_handler_before = XSetErrorHandler(on_context_probe_error);
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, None};
  XVisualInfo* visual = glXChooseVisual(probe, DefaultScreen(probe), attributes);
  GLXContext context = nullptr;
  if (visual != nullptr) context = glXCreateContext(probe, visual, nullptr, True);
  XSync(probe, False);  // a refusal comes back as an error
  // No such visual says nothing: the library chooses its own way, and the
  // mode was found possible.
  const bool made = visual == nullptr || (context != nullptr && !x.probe_failed);
  if (context != nullptr) glXDestroyContext(probe, context);
  if (visual != nullptr) XFree(visual);
  XSync(probe, False);
  XSetErrorHandler(x.probe_handler_before);
  lock_display_connections();
  XCloseDisplay(probe);
  unlock_display_connections();
  x.probe_display = nullptr;
  x.probe_failed = false;
  x.probe_handler_before = nullptr;
  return made;
}

const char* display_name() {
  const char* name = std::getenv("DISPLAY");
  return name == nullptr ? "(DISPLAY is not set)" : *name == '\0' ? "(DISPLAY is empty)" : name;
}

}  // namespace

// ---- the platform's half of the FreeGLUT window --------------------------------

bool glut_native_display_usable() {
  lock_display_connections();
  Display* probe = XOpenDisplay(nullptr);
  const bool has_glx = probe != nullptr && glXQueryExtension(probe, nullptr, nullptr) != False;
  // Cannot tell without a connection: the windowing library places it.
  x11_state.window_manager_at_start = probe == nullptr || window_manager_running(probe);
  if (probe != nullptr) XCloseDisplay(probe);
  unlock_display_connections();
  if (probe == nullptr || !has_glx) {
    std::fprintf(stderr, "vantrel-bench: %s the X display %s; run with --headless\n",
                 probe == nullptr ? "cannot open" : "no OpenGL (GLX) on", display_name());
    return false;
  }
  // Under a memory limit the driver could crash or hang the program while
  // it is being set up; a trial first tells.
  return check_gl_display_under_memory_limit() == 0;
}

bool glut_native_context_possible() {
  if (display_gives_a_context()) return true;
  if (report_context_lacking_memory()) return false;
  const char* name = std::getenv("DISPLAY");
  std::fprintf(stderr,
               "vantrel-bench: the X display %s gives no OpenGL context; run with --headless\n",
               name != nullptr ? name : "");
  return false;
}

// As found on the connection that checked the display: FreeGLUT's is not
// open to the program before its window exists.
WindowPlacement glut_native_placement() {
  return initial_window_placement(x11_state.window_manager_at_start);
}

void glut_native_window_made(const WindowEvents* events) {
  X11State& x = x11_state;
  x.events = events;
  Display* display = glXGetCurrentDisplay();
  if (display == nullptr) return;
  x.display = display;
  x.window = glXGetCurrentDrawable();
  x.wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  x.wm_state = XInternAtom(display, "_NET_WM_STATE", False);
  x.wm_maximized_vert = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  x.wm_maximized_horz = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  x.wm_fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  apply_key_roles(read_key_roles(display));
  // A key held down repeats as presses alone, as on a PC keyboard, rather
  // than as release and press pairs: key_down must see a repeat as a key
  // still held (Insert toggles the insert mode on a fresh press only).
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  int keyboard_opcode = 0;
  int keyboard_error = 0;
  int keyboard_major = XkbMajorVersion;
  int keyboard_minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &keyboard_opcode, &x.keyboard_event, &keyboard_error,
                         &keyboard_major, &keyboard_minor)) {
    x.keyboard_event = -1;
  }
  XLockDisplay(display);
  x.client_message_converter = as_proc(XESetWireToEvent(display, ClientMessage, client_message_hook));
  x.key_press_converter = as_proc(XESetWireToEvent(display, KeyPress, key_press_hook));
  x.key_release_converter = as_proc(XESetWireToEvent(display, KeyRelease, key_release_hook));
  x.destroy_converter = as_proc(XESetWireToEvent(display, DestroyNotify, destroy_hook));
  x.expose_converter = as_proc(XESetWireToEvent(display, Expose, expose_hook));
  if (x.keyboard_event >= 0) {
    x.keyboard_converter = as_proc(XESetWireToEvent(display, x.keyboard_event, keyboard_hook));
  }
  x.previous_error_handler = XSetErrorHandler(on_x_error);
  hook_queued_events(display);
  XUnlockDisplay(display);
  // As the windowing library found it at its start (it looks the same way).
  x.window_manager_full_screen = window_manager_offers_full_screen(display);
}

void glut_native_window_ready() { x11_state.limited_window.store(glXGetCurrentDrawable()); }

void glut_native_release_size() {
  X11State& x = x11_state;
  if (x.display == nullptr || x.wm_state == None || window_gone()) return;
  x.full_screen_by_window_manager = false;
  const Atom states[][2] = {{x.wm_maximized_vert, x.wm_maximized_horz}, {x.wm_fullscreen, None}};
  for (const auto& pair : states) send_window_states(0, pair[0], pair[1]);  // remove
}

bool glut_native_full_screen() {
  X11State& x = x11_state;
  Display* display = x.display;
  if (display == nullptr) return false;
  if (window_gone()) return true;
  if (window_manager_offers_full_screen(display)) {
    x.framed_at_full_screen = framed_by_window_manager();
    send_window_states(1, x.wm_fullscreen, None);  // add
    x.full_screen_by_window_manager = true;
    return true;
  }
  if (!x.window_manager_full_screen) return false;
  // The window manager the windowing library found has gone, and its full
  // screen would still be asked of it: the window is laid over the screen
  // as the library does without one.
  Window root = None;
  int left = 0;
  int top = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  if (XGetGeometry(display, DefaultRootWindow(display), &root, &left, &top, &width, &height,
                   &border, &depth) == 0) {
    return true;
  }
  glutPositionWindow(0, 0);
  glutReshapeWindow(static_cast<int>(width), static_cast<int>(height));
  return true;
}

bool glut_native_full_screen_taken(int width, int height) {
  X11State& x = x11_state;
  WindowManagerFullScreenFacts facts;
  facts.asked_of_window_manager = x.full_screen_by_window_manager;
  facts.window_destroyed = window_gone();
  if (!facts.asked_of_window_manager || facts.window_destroyed || x.display == nullptr) {
    return false;
  }
  const int screen = DefaultScreen(x.display);
  facts.smaller_than_screen =
      width < DisplayWidth(x.display, screen) || height < DisplayHeight(x.display, screen);
  if (!facts.smaller_than_screen) return false;
  facts.in_its_full_screen_state = in_window_manager_full_screen();
  facts.framed_when_asked = x.framed_at_full_screen;
  facts.framed_now = facts.in_its_full_screen_state && x.framed_at_full_screen &&
                     framed_by_window_manager();
  return window_manager_ended_full_screen(facts);
}

void glut_native_full_screen_left() { x11_state.full_screen_by_window_manager = false; }

void glut_native_tick() {
  X11State& x = x11_state;
  if (x.display != nullptr && x.keymap_changed.exchange(false) && !window_gone()) {
    const KeyRoles roles = read_key_roles(x.display);
    XLockDisplay(x.display);
    apply_key_roles(roles);
    XUnlockDisplay(x.display);
  }
}

namespace {
// Marks a queued key press as typed ahead; never takes an event off the
// queue.
Bool mark_queued_key(Display*, XEvent* event, XPointer) {
  if (event->type == KeyPress) event->xkey.x = mark_typed_ahead(event->xkey.x);
  return False;
}
}  // namespace

// The round trip brings every event the server sent until now into Xlib's
// queue, where the key presses get their mark.
void glut_native_mark_typed_ahead() {
  Display* display = x11_state.display;
  if (display == nullptr) return;
  XSync(display, False);
  XEvent unused{};
  XCheckIfEvent(display, &unused, mark_queued_key, nullptr);
}

// The facts travel in the pointer position of the key callbacks.
CarriedKeyFacts glut_native_key_facts(int x, int y) { return carried_key_facts(x, y); }

// ---- the backend table -----------------------------------------------------------

namespace {
int message_box_or_none(const char* text, const char* title, uint32_t style) {
  return x11_message_box(text, title, style);
}
}  // namespace

Backend window_backend() { return Backend::x11; }

const BackendTable window_backend_table = {
    x11_prepare,
    message_box_or_none,
    x11_key_state,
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
