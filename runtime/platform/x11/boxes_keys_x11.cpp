// X11 backend, the system side: the display-connection lock and the loss of
// a connection, modal message boxes through SDL2's
// message-box API (it opens its own display connection and needs no video
// initialisation, so any thread may show one) and lock/modifier key states
// read from the X keyboard on a connection owned by the calling thread.
#include <SDL2/SDL.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>

#include "runtime/platform/platform_internal.h"
#include "runtime/platform/x11/x11_internal.h"

namespace platform {

X11State x11_state;
thread_local X11ThreadState x11_thread_state;

X11ThreadState::~X11ThreadState() {
  if (key_display != nullptr) {
    lock_display_connections();
    XCloseDisplay(key_display);
    unlock_display_connections();
  }
}

namespace {

void lock_for_fork() {
  pthread_mutex_lock(&x11_state.connection_lock);
  x11_state.forking_process = getpid();
}
void unlock_in_parent() { pthread_mutex_unlock(&x11_state.connection_lock); }
// A forked child (a message box's helper) ends with the program: a box still
// open when the process ends, say at a critical error, must not stay on
// screen, nor keep the window's connection alive.
void unlock_in_child() {
  pthread_mutex_unlock(&x11_state.connection_lock);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != x11_state.forking_process) raise(SIGKILL);  // the program ended meanwhile
}

Display* key_display() {
  X11ThreadState& t = x11_thread_state;
  if (!t.key_display_tried) {
    t.key_display_tried = true;
    lock_display_connections();
    t.key_display = XOpenDisplay(nullptr);
    unlock_display_connections();
  }
  return t.key_display;
}

bool key_is_down(Display* display, KeySym keysym) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (code == 0) return false;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  return (keys[code / 8] & (1 << (code % 8))) != 0;
}

bool indicator_on(Display* display, const char* name) {
  const Atom atom = XInternAtom(display, name, False);
  Bool on = False;
  if (atom == None) return false;
  if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return false;
  return on != False;
}

// Xlib's handler for a lost connection says so and ends with exit(). In a
// message box's helper (a fork of the program) exit() would run the
// program's exit handlers, which talk over the window's connection that the
// helper shares with the program, and break it: a box killed by another
// client took the program with it. The helper ends alone instead.
int on_connection_lost(Display* display) {
  if (getpid() != x11_state.program_process) _exit(1);
  // A thread that lost its connection while opening one keeps the lock:
  // handing over would leave it held for good, and every later opening (a
  // message box, another thread's key states) waiting for ever. Xlib's end
  // stays for that case.
  void (*handler)() = x11_state.connection_lost_handler.load();
  if (handler != nullptr && x11_thread_state.connection_lock_depth == 0) handler();  // does not return
  return x11_state.xlib_io_error_handler != nullptr ? x11_state.xlib_io_error_handler(display) : 0;
}

}  // namespace

void lock_display_connections() {
  pthread_mutex_lock(&x11_state.connection_lock);
  ++x11_thread_state.connection_lock_depth;
}
void unlock_display_connections() {
  --x11_thread_state.connection_lock_depth;
  pthread_mutex_unlock(&x11_state.connection_lock);
}

void set_connection_lost_handler(void (*handler)()) {
  x11_state.connection_lost_handler.store(handler);
}

void x11_prepare() {
  // A message box runs in a helper process whose end tells its answer. With
  // SIGCHLD ignored, as a starting process may hand it on, the helper is
  // reaped unseen and the answer lost: No to the error dialog went on.
  signal(SIGCHLD, SIG_DFL);
  XInitThreads();
  pthread_atfork(lock_for_fork, unlock_in_parent, unlock_in_child);
  x11_state.program_process = getpid();
  x11_state.xlib_io_error_handler = XSetIOErrorHandler(on_connection_lost);
}

int x11_message_box(const char* text, const char* title, uint32_t style) {
  SDL_MessageBoxButtonData buttons[2] = {};
  int count = 0;
  if ((style & 0xF) == MB_YESNO) {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
    buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
    count = 2;
  } else {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                  IDOK, "OK"};
    count = 1;
  }
  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_INFORMATION;
  data.window = nullptr;
  data.title = title;
  data.message = text;
  data.numbuttons = count;
  data.buttons = buttons;
  data.colorScheme = nullptr;
  int answer = 0;
  if (SDL_ShowMessageBox(&data, &answer) != 0) return -1;
  // Closing the box without a button counts as its escape button.
  if (answer < 0) answer = (count == 2) ? IDNO : IDOK;
  return answer;
}

int16_t x11_key_state(int virtual_key) {
  Display* display = key_display();
  if (display == nullptr) return 0;
  int16_t state = 0;
  auto down = [&](KeySym keysym) {
    if (key_is_down(display, keysym)) state = static_cast<int16_t>(state | 0x8000);
  };
  switch (virtual_key) {
    case VK_SCROLL:
      down(XK_Scroll_Lock);
      if (indicator_on(display, "Scroll Lock")) state |= 1;
      break;
    case VK_CAPITAL:
      down(XK_Caps_Lock);
      if (indicator_on(display, "Caps Lock")) state |= 1;
      break;
    case VK_NUMLOCK:
      down(XK_Num_Lock);
      if (indicator_on(display, "Num Lock")) state |= 1;
      break;
    case VK_LSHIFT: down(XK_Shift_L); break;
    case VK_RSHIFT: down(XK_Shift_R); break;
    case VK_LCONTROL: down(XK_Control_L); break;
    case VK_RCONTROL: down(XK_Control_R); break;
    case VK_LMENU: down(XK_Alt_L); break;
    case VK_RMENU: down(XK_Alt_R); break;
    default: break;
  }
  return state;
}

}  // namespace platform
