// Support for the GUI tests: a private Xvfb server, child processes, real
// input through xdotool, and window captures through xwd.
//
// Every call blocks the calling test thread; nothing here is thread-safe.
// All X tools are started with DISPLAY set to the session's server.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// One Xvfb server on a free display number, started by the constructor and
// killed by the destructor. `display()` is ":N".
class XvfbSession {
 public:
  // `extra`: more server arguments, e.g. {"-extension", "GLX"} for a server
  // without OpenGL.
  explicit XvfbSession(const std::string& screen = "1280x1024x24",
                       const std::vector<std::string>& extra = {});
  ~XvfbSession();
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;
  const std::string& display() const { return display_; }
  bool running() const { return pid_ > 0; }

 private:
  std::string display_;
  pid_t pid_ = -1;
};

// A reparenting window manager (openbox) on a session's display, started
// by the constructor, which waits until it manages windows, and ended by the
// destructor. running() is false when it did not come up.
class WindowManagerSession {
 public:
  explicit WindowManagerSession(const std::string& display);
  ~WindowManagerSession();
  WindowManagerSession(const WindowManagerSession&) = delete;
  WindowManagerSession& operator=(const WindowManagerSession&) = delete;
  bool running() const { return pid_ > 0; }
  // Ends it now with `signal` and waits for it: SIGTERM lets it tidy up,
  // SIGKILL leaves its properties on the root window.
  void end(int signal);

 private:
  pid_t pid_ = -1;
};

// Asks the window manager to put the window in (add) or take it out of the
// _NET_WM_STATE states named (e.g. "_NET_WM_STATE_FULLSCREEN"; at most
// two), as a user does through its menu or key bindings.
void change_window_states(const std::string& display, unsigned long window, bool add,
                          const std::vector<std::string>& states);

struct CommandResult {
  int status = -1;  // exit status, or -1 when it did not end normally
  std::string out;
  std::string err;
};

// Runs a program to its end (at most timeout_ms) and collects its output.
CommandResult run_command(const std::vector<std::string>& argv, const std::string& display,
                          int timeout_ms = 10000);

// A child process whose stdout and stderr go to temporary files.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::string& display);
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  pid_t pid() const { return pid_; }
  // Waits up to timeout_ms; true when the child ended (status in exit_status()).
  bool wait_for_exit(int timeout_ms);
  bool running();
  int exit_status() const { return status_; }  // -1 when killed by a signal
  std::string out() const;
  std::string err() const;
  // Waits until stdout contains `text`; false on timeout.
  bool wait_for_output(const std::string& text, int timeout_ms);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool ended_ = false;
  std::string out_path_;
  std::string err_path_;
};

// Key code of the key whose first or second keysym is named `keysym_name`
// (for example "KP_8"); 0 when there is none.
int keycode_of(const std::string& display, const std::string& keysym_name);

// First window whose name matches the regular expression `name`, waiting up
// to timeout_ms; 0 when none appears.
unsigned long find_window(const std::string& display, const std::string& name, int timeout_ms);
// True while the window exists on the server.
bool window_exists(const std::string& display, unsigned long window);
// The window's name (title).
std::string window_name(const std::string& display, unsigned long window);

// Sends keys (xdotool key syntax, e.g. "Return", "ctrl+a") to the window,
// focusing it first, `delay_ms` apart (0: back to back, so that they
// usually reach the program in one read).
void send_keys(const std::string& display, unsigned long window,
               const std::vector<std::string>& keys, int delay_ms = 30);
// Answers a message box with `key`: sends it, and again while the box is
// still there (a box may miss keys sent before it listens). True when the
// box went away within timeout_ms.
bool answer_box(const std::string& display, unsigned long box, const std::string& key,
                int timeout_ms = 10000);
// Types text into the window.
void type_text(const std::string& display, unsigned long window, const std::string& text);

// Asks the window to close as a window manager does: a WM_DELETE_WINDOW
// client message.
void request_close(const std::string& display, unsigned long window);

// A captured window: width x height pixels as 0xRRGGBB.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// Captures the window's contents with xwd; width 0 on failure.
Capture capture_window(const std::string& display, unsigned long window);
// Captures the window every 100 ms until `done` holds for a capture, for at
// most timeout_ms; that capture, or one of width 0 when none did.
Capture capture_until(const std::string& display, unsigned long window, int timeout_ms,
                      const std::function<bool(const Capture&)>& done);
// Decodes an XWD file's bytes (ZPixmap, 24 or 32 bits per pixel).
Capture decode_xwd(const std::vector<uint8_t>& bytes);

// Sleeps the calling thread for `ms` milliseconds.
void pause_ms(int ms);
// Milliseconds on the steady clock, for timeouts and elapsed times.
int64_t now_ms();

// The number of a "Result: " line: a sign or space, then digits with an
// optional point and an optional exponent (a short run just after midnight
// shows one, e.g. " 5.494505167007446D-02").
inline constexpr const char* result_number_pattern = "[- ][0-9]*\\.?[0-9]+(?:D[-+][0-9]+)?";
// The value of a text matching result_number_pattern.
double result_number_value(std::string text);

// Path of a program built by the project (e.g. "vantrel-bench" or a test
// program from tests/programs).
std::string built_program(const std::string& name);

}  // namespace test_support
