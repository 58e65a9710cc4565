// GUI test support: Xvfb, child processes, xdotool input, xwd captures and
// the window manager's close request.
#include "tests/support/gui_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

namespace test_support {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// BASIC-style double precision output marks its exponent with D, which std::stod does not accept:
// "1.5D+10" is read as 1.5E+10. The text is taken by value because it is edited here, and
// std::stod throws when it does not start with a number.
double result_number_value(std::string text) {
  const size_t d = text.find('D');
  if (d != std::string::npos) text[d] = 'E';
  return std::stod(text);
}

// Meant for deadlines and differences: the steady clock does not jump with the system time, but
// its zero point has no meaning of its own.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

// Starts a program and returns its pid at once, without waiting to see whether it could be run. A
// negative descriptor leaves that stream as inherited. The caller keeps its own copies of the
// descriptors and closes them, and has to collect the child through wait_pid.
pid_t spawn(const std::vector<std::string>& argv, const std::string& display, int out_fd,
            int err_fd) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leads a process group with its own pid as the id. This is what lets callers use
    // kill(-pid) to reach the programs it starts as well.
    setpgid(0, 0);
    // An empty display removes the variable, so the child cannot end up on the display the tests
    // themselves were started from.
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    else unsetenv("DISPLAY");
    // Reading standard input gives end of file at once, so a child that asks for input does not
    // hang on the terminal.
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    if (out_fd >= 0) dup2(out_fd, STDOUT_FILENO);
    if (err_fd >= 0) dup2(err_fd, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer. The other pointers borrow the
    // strings in argv, which stay alive until the program image is replaced.
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp failed. _exit skips the exit handlers and stream buffers copied
    // from the test program, and 127 is the shell's status for a command that was not found, which
    // wait_pid then reports.
    _exit(127);
  }
  return pid;
}

// A fresh, empty file; `tag` only makes leftovers recognisable.
std::string temp_path(const char* tag) {
  // mkstemp replaces the X characters in place, so the name is final only after the call. It also
  // creates the file, which reserves the name until the caller opens it again by path and finally
  // unlinks it.
  std::string name = std::string("/tmp/vantrel-test-") + tag + "-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd >= 0) close(fd);
  return name;
}

// The file is read from the start on each call, so a file still being written can be polled. One
// that cannot be opened reads as an empty string.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits for `pid` up to timeout_ms; returns true with *status set when it ended.
bool wait_pid(pid_t pid, int timeout_ms, int* status) {
  // The deadline is tested after the first waitpid, so a timeout of 0 means one look without
  // waiting. A child killed by a signal has no exit code and is reported as -1.
  const int64_t end = now_ms() + timeout_ms;
  for (;;) {
    int raw = 0;
    // WNOHANG gives 0 while the child still runs. Once its pid comes back the child has been
    // collected, and the system may use that number again, so callers must remember that it ended.
    const pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) {
      *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      return true;
    }
    if (now_ms() >= end) return false;
    pause_ms(5);
  }
}

// Kills a server that did not come up and collects it; pid becomes -1.
void kill_unstarted(pid_t& pid) {
  kill(pid, SIGKILL);
  int status = 0;
  wait_pid(pid, 2000, &status);
  // The caller's member is changed through the reference, so that its destructor later finds
  // nothing to end.
  pid = -1;
}

// Asks a server to end, and kills it when it has not after 3 s.
void end_server(pid_t pid) {
  // A pid of -1 marks a server that never started or has already ended. Passed to kill, it would
  // signal all processes this user may reach, and 0 would signal the tests' own group.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  if (!wait_pid(pid, 3000, &status)) {
    kill(pid, SIGKILL);
    wait_pid(pid, 3000, &status);
  }
}

// Reads a number stored with its highest byte first. The bytes are widened before shifting so that
// the top one cannot run into the sign bit of an int. There is no range check: the caller must
// have at least at + 4 bytes.
uint32_t read_be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         uint32_t{b[at + 3]};
}

// Counts the zero bits below a colour mask: 0xff0000 gives 16. A mask of 0 gives 0, and without
// that test the loop would never end.
int shift_of(uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1u) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

// Starts a server on the first display number that works and returns once it accepts a connection.
// If none does, the display name is left empty, which is how a caller can tell.
XvfbSession::XvfbSession(const std::string& screen, const std::vector<std::string>& extra) {
  // The first number depends on the pid and lies between 90 and 139, so test programs running side
  // by side mostly begin their search at different places.
  for (int n = 90 + (getpid() % 50); n < 400; ++n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    struct stat info {};
    // A lock file or a socket means the number is taken, or was left behind by a server that died;
    // either way it is passed over.
    if (stat(lock.c_str(), &info) == 0 || stat(socket.c_str(), &info) == 0) continue;
    display_ = ":" + std::to_string(n);
    const int null_fd = open("/dev/null", O_WRONLY);
    // The probe below is a client that connects and leaves again. With -noreset the server does
    // not reset itself when its last client disconnects.
    std::vector<std::string> argv = {"Xvfb",      display_, "-screen", "0", screen,
                                     "-nolisten", "tcp",    "-noreset"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    pid_ = spawn(argv, "", null_fd, null_fd);
    close(null_fd);
    const int64_t end = now_ms() + 10000;
    while (now_ms() < end) {
      // A successful connection is the sign that the server is ready, since the process exists
      // well before it listens.
      Display* probe = XOpenDisplay(display_.c_str());
      if (probe != nullptr) {
        XCloseDisplay(probe);
        return;
      }
      int status = 0;
      // Another program can take the number between the file test and the start of the server. The
      // server then ends, and this notices it without waiting out the 10 seconds.
      if (wait_pid(pid_, 0, &status)) break;  // it died: try the next number
      pause_ms(20);
    }
    kill_unstarted(pid_);
  }
  // Reached only when the numbers up to 399 are used up; success returns from inside the loop.
  display_.clear();
}

XvfbSession::~XvfbSession() {
  end_server(pid_);
}

namespace {

// True once a window manager has announced itself on the display's root.
bool window_manager_present(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  // A missing property still counts as Success, but with no items, so the count is what decides.
  // Asking for type WINDOW also gives a count of 0 when the property has another type.
  const bool present = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &left, &data) == Success &&
                       count == 1;
  if (data != nullptr) XFree(data);
  XCloseDisplay(x);
  return present;
}

}  // namespace

// Returns once the window manager has announced itself, because windows opened earlier might not
// be framed yet. If it ends early or stays silent for 10 seconds it is killed, and pid_ becomes
// -1.
WindowManagerSession::WindowManagerSession(const std::string& display) {
  const int null_fd = open("/dev/null", O_WRONLY);
  pid_ = spawn({"openbox", "--sm-disable"}, display, null_fd, null_fd);
  close(null_fd);
  const int64_t end = now_ms() + 10000;
  while (now_ms() < end) {
    int status = 0;
    if (wait_pid(pid_, 0, &status)) break;  // it did not start
    if (window_manager_present(display)) return;
    pause_ms(20);
  }
  kill_unstarted(pid_);
}

WindowManagerSession::~WindowManagerSession() {
  end_server(pid_);
}

// Lets a test choose how the window manager dies. If the signal has not ended it within 3 seconds,
// end_server goes on with SIGTERM and then SIGKILL.
void WindowManagerSession::end(int signal) {
  if (pid_ <= 0) return;
  kill(pid_, signal);
  int status = 0;
  if (!wait_pid(pid_, 3000, &status)) end_server(pid_);
  // Without this the destructor would signal a pid that has already been collected and may belong
  // to another process.
  pid_ = -1;
}

void change_window_states(const std::string& display, unsigned long window, bool add,
                          const std::vector<std::string>& states) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  // In this message 1 adds the states and 0 removes them.
  event.xclient.data.l[0] = add ? 1 : 0;
  // The message has room for two states, in slots 1 and 2; further ones are ignored. With a single
  // state the second slot stays 0.
  for (size_t i = 0; i < states.size() && i < 2; ++i) {
    event.xclient.data.l[1 + i] = static_cast<long>(XInternAtom(x, states[i].c_str(), False));
  }
  event.xclient.data.l[3] = 2;  // asked by the user
  // The request goes to the root window, not to the window concerned. The window manager listens
  // there with these two masks, and it is the one that changes the state.
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(x);
  XCloseDisplay(x);
}

// Runs a program to its end and returns its status and both outputs. Status -1 stands for a
// timeout or death by a signal, and 127 is what spawn's child returns when the program could not
// be run.
CommandResult run_command(const std::vector<std::string>& argv, const std::string& display,
                          int timeout_ms) {
  // Output goes to files because nobody reads it while the child runs: a full pipe would block the
  // child until the timeout.
  const std::string out_path = temp_path("out");
  const std::string err_path = temp_path("err");
  const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = spawn(argv, display, out_fd, err_fd);
  close(out_fd);
  close(err_fd);
  CommandResult result;
  if (!wait_pid(pid, timeout_ms, &result.status)) {
    // The negative pid kills the whole process group, so programs started by the command do not
    // live on after the timeout.
    kill(-pid, SIGKILL);
    wait_pid(pid, 2000, &result.status);
    // The child may have ended by itself just before the kill and left a normal exit code.
    // Overwriting it keeps a timeout from looking like success.
    result.status = -1;
  }
  result.out = read_text(out_path);
  result.err = read_text(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return result;
}

// Starts the program like run_command but returns at once. The two output files stay until the
// destructor, so that out() and err() can be read while it runs and after it has ended.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& display)
    : out_path_(temp_path("out")), err_path_(temp_path("err")) {
  const int out_fd = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_ = spawn(argv, display, out_fd, err_fd);
  close(out_fd);
  close(err_fd);
}

ChildProcess::~ChildProcess() {
  // Once the child has been collected its pid may belong to another process, so the kill happens
  // only if no earlier wait saw it end.
  if (!ended_ && pid_ > 0) {
    kill(-pid_, SIGKILL);
    int status = 0;
    wait_pid(pid_, 3000, &status);
  }
  unlink(out_path_.c_str());
  unlink(err_path_.c_str());
}

// A child can be collected once only, so the result is kept in ended_ and status_, and later calls
// return without asking the system again.
bool ChildProcess::wait_for_exit(int timeout_ms) {
  if (ended_) return true;
  ended_ = wait_pid(pid_, timeout_ms, &status_);
  return ended_;
}

// This is more than a query: if the child has just ended, the call collects it and stores its
// status.
bool ChildProcess::running() { return !wait_for_exit(0); }

std::string ChildProcess::out() const { return read_text(out_path_); }
std::string ChildProcess::err() const { return read_text(err_path_); }

bool ChildProcess::wait_for_output(const std::string& text, int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  while (now_ms() < end) {
    if (out().find(text) != std::string::npos) return true;
    pause_ms(10);
  }
  // One last look catches text that arrived during the final pause, and gives a timeout of 0 one
  // check.
  return out().find(text) != std::string::npos;
}

namespace {

// A window's title: _NET_WM_NAME (UTF-8) when set, else WM_NAME whatever its
// encoding (xdotool's name search misses UTF-8 WM_NAMEs such as SDL's boxes).
std::string read_window_name(Display* x, Window window) {
  const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
  const Atom net_name = XInternAtom(x, "_NET_WM_NAME", False);
  // The order matters: a UTF-8 title wins over WM_NAME, which is read only when the first is
  // missing or has an unexpected type.
  for (const Atom property : {net_name, static_cast<Atom>(XA_WM_NAME)}) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length counts units of 4 bytes, so up to 4096 bytes of the title are read. A property
    // that is not set still gives Success, but with null data.
    if (XGetWindowProperty(x, window, property, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
      std::string name(reinterpret_cast<char*>(data), count);
      XFree(data);
      // The count is a number of bytes only for format 8, so data of another format is dropped.
      // WM_NAME is taken in any encoding, _NET_WM_NAME only as UTF-8 or plain string.
      if (format == 8 && (type == utf8 || type == XA_STRING || property == XA_WM_NAME)) {
        return name;
      }
    }
  }
  return std::string();
}

// Windows come and go under the tests (a program that ends, or dies): a
// request about a gone window fails as a 0 result instead of Xlib's default
// handler ending the test program. Installed once, for the whole process.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }
struct XErrorsIgnored {
  XErrorsIgnored() { XSetErrorHandler(ignore_x_error); }
};
// Creating this object during static initialisation is what installs the handler; nothing has to
// call it.
const XErrorsIgnored x_errors_ignored;

}  // namespace

namespace {

// The first viewable window under `parent` (its frames' children included:
// a window manager puts each top-level window into a frame of its own)
// whose name matches; 0 when none does.
Window find_named_window(Display* x, Window parent, const std::regex& pattern) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // A window that has vanished since it was listed makes the query fail, and the search goes on
  // elsewhere.
  if (XQueryTree(x, parent, &root, &up, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, children[i], &attributes) == 0) continue;
    // A window counts as viewable only if its ancestors are mapped too, so nothing below a skipped
    // window could have matched.
    if (attributes.map_state != IsViewable) continue;
    // The pattern may match any part of the name. A window is tested before its children, so a
    // frame that carries the title itself is returned instead of the client window inside it.
    if (std::regex_search(read_window_name(x, children[i]), pattern)) {
      found = children[i];
    } else {
      found = find_named_window(x, children[i], pattern);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

// The name is a regular expression. The result is 0 when the display cannot be opened or no window
// matches in time.
unsigned long find_window(const std::string& display, const std::string& name, int timeout_ms) {
  const std::regex pattern(name);
  const int64_t end = now_ms() + timeout_ms;
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return 0;
  unsigned long found = 0;
  // The loop tests the time at its end, so even a timeout of 0 searches once.
  do {
    found = find_named_window(x, DefaultRootWindow(x), pattern);
    if (found == 0) pause_ms(50);
  } while (found == 0 && now_ms() < end);
  XCloseDisplay(x);
  return found;
}

bool window_exists(const std::string& display, unsigned long window) {
  // xwininfo ends with an error for a window that is gone. Any other failure, a timeout included,
  // also reads as gone.
  return run_command({"xwininfo", "-id", std::to_string(window)}, display, 5000).status == 0;
}

std::string window_name(const std::string& display, unsigned long window) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return std::string();
  const std::string name = read_window_name(x, window);
  XCloseDisplay(x);
  return name;
}

// The code depends on the keyboard map of the running server, so it has to be asked for. X key
// codes start at 8, which leaves 0 free to mean an unknown name or no connection.
int keycode_of(const std::string& display, const std::string& keysym_name) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return 0;
  const KeySym keysym = XStringToKeysym(keysym_name.c_str());
  const int code = keysym == NoSymbol ? 0 : XKeysymToKeycode(x, keysym);
  XCloseDisplay(x);
  return code;
}

void send_keys(const std::string& display, unsigned long window,
               const std::vector<std::string>& keys, int delay_ms) {
  const std::string id = std::to_string(window);
  // No window manager runs: focus goes where it is set, so set it first.
  run_command({"xdotool", "windowfocus", "--sync", id}, display);
  // All keys go into one command, so the delay applies between them and focus is set just once.
  // Modifiers held down at that moment are lifted so that they do not alter the keys.
  std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers", "--delay",
                                   std::to_string(delay_ms)};
  argv.insert(argv.end(), keys.begin(), keys.end());
  run_command(argv, display);
}

bool answer_box(const std::string& display, unsigned long box, const std::string& key,
                int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  // Gives a box that has only just appeared time to start taking input before the first key.
  pause_ms(200);
  while (now_ms() < end) {
    if (!window_exists(display, box)) return true;
    send_keys(display, box, {key});
    // Waits about a second for the box to close before the key is sent again. Repeating it at once
    // could send the second key to whatever gets the focus after a box that is merely slow to
    // close.
    for (int i = 0; i < 20 && window_exists(display, box); ++i) pause_ms(50);
  }
  return !window_exists(display, box);
}

void type_text(const std::string& display, unsigned long window, const std::string& text) {
  const std::string id = std::to_string(window);
  // The typing command names no window, so its text goes to whichever one has the focus at that
  // moment.
  run_command({"xdotool", "windowfocus", "--sync", id}, display);
  run_command({"xdotool", "type", "--delay", "30", text}, display);
}

// Sends the message a window manager sends when the user clicks the close button. It is a request:
// the program may ask first or stay open, so a caller has to wait for the effect.
void request_close(const std::string& display, unsigned long window) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // so this also works without a window manager.
  XSendEvent(x, window, False, NoEventMask, &event);
  XFlush(x);
  XCloseDisplay(x);
}

// Takes captures about every 100 ms until done accepts one. A failed capture is passed on as well,
// so done must cope with an empty picture. An empty picture is also the answer on timeout.
Capture capture_until(const std::string& display, unsigned long window, int timeout_ms,
                      const std::function<bool(const Capture&)>& done) {
  const int64_t end = now_ms() + timeout_ms;
  while (now_ms() < end) {
    Capture capture = capture_window(display, window);
    if (done(capture)) return capture;
    pause_ms(100);
  }
  return Capture{};
}

Capture decode_xwd(const std::vector<uint8_t>& b) {
  Capture capture;
  // The last header field read here ends at byte 80, so this test covers all the reads below.
  if (b.size() < 100) return capture;
  const uint32_t header_size = read_be32(b, 0);
  const uint32_t pixmap_format = read_be32(b, 8);
  const uint32_t width = read_be32(b, 16);
  const uint32_t height = read_be32(b, 20);
  const uint32_t byte_order = read_be32(b, 28);
  const uint32_t bits_per_pixel = read_be32(b, 44);
  const uint32_t bytes_per_line = read_be32(b, 48);
  const uint32_t red_mask = read_be32(b, 56);
  const uint32_t green_mask = read_be32(b, 60);
  const uint32_t blue_mask = read_be32(b, 64);
  const uint32_t colormap_entries = read_be32(b, 76);
  // Format 2 holds whole pixels one after another, as the loop below expects; other formats and
  // depths give an empty picture.
  if (pixmap_format != 2 || (bits_per_pixel != 32 && bits_per_pixel != 24)) return capture;
  // The pixels follow the header, whose stated size includes the window name stored after the
  // fixed fields, and the colour table of 12 bytes an entry.
  const size_t data = header_size + static_cast<size_t>(colormap_entries) * 12;
  if (b.size() < data + static_cast<size_t>(bytes_per_line) * height) return capture;
  // The size is set only after the data has proved long enough, so a width of 0 tells the caller
  // that decoding failed.
  capture.width = static_cast<int>(width);
  capture.height = static_cast<int>(height);
  capture.pixels.resize(static_cast<size_t>(width) * height);
  const size_t step = bits_per_pixel / 8;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Rows are bytes_per_line apart, which can be more than width * step when the server pads
      // them.
      const size_t at = data + static_cast<size_t>(y) * bytes_per_line + x * step;
      uint32_t value = 0;
      for (size_t k = 0; k < step; ++k) {
        const uint32_t byte = b[at + k];
        // With byte order 0 the lowest byte comes first: 56 34 12 00 becomes 0x00123456. Otherwise
        // the first byte is the highest, so for 3-byte pixels it is shifted by 16.
        value |= byte_order == 0 ? byte << (8 * k) : byte << (8 * (step - 1 - k));
      }
      // The masks say where each colour sits. With a red mask of 0xff0000 the value 0x123456 gives
      // red 0x12, and the three parts are stored again as 0xRRGGBB whatever layout the server
      // uses.
      const uint32_t r = (value & red_mask) >> shift_of(red_mask);
      const uint32_t g = (value & green_mask) >> shift_of(green_mask);
      const uint32_t bl = (value & blue_mask) >> shift_of(blue_mask);
      capture.pixels[static_cast<size_t>(y) * width + x] = (r << 16) | (g << 8) | bl;
    }
  }
  return capture;
}

// Captured from the root window and cut to the window's client area, where
// the window is: a client area not wholly on the screen gives no capture.
Capture capture_window(const std::string& display, unsigned long window) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return Capture{};
  XWindowAttributes attributes{};
  int left = 0;
  int top = 0;
  Window child = 0;
  const bool known = XGetWindowAttributes(x, window, &attributes) != 0 &&
                     XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top,
                                           &child) != 0;
  XCloseDisplay(x);
  if (!known) return Capture{};
  const std::string path = temp_path("xwd");
  run_command({"xwd", "-silent", "-root", "-out", path}, display);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  unlink(path.c_str());
  const Capture root = decode_xwd(bytes);
  Capture capture;
  if (root.width == 0 || left < 0 || top < 0 || left + attributes.width > root.width ||
      top + attributes.height > root.height) {
    return capture;
  }
  capture.width = attributes.width;
  capture.height = attributes.height;
  capture.pixels.resize(static_cast<size_t>(capture.width) * capture.height);
  for (int y = 0; y < capture.height; ++y) {
    for (int xx = 0; xx < capture.width; ++xx) {
      capture.pixels[static_cast<size_t>(y) * capture.width + xx] = root.at(left + xx, top + y);
    }
  }
  return capture;
}

// Looks among the test programs first, then one level up. The second path is returned without a
// check, so a program that was not built shows up later as exit status 127.
std::string built_program(const std::string& name) {
  const std::string in_tests = std::string(VANTREL_BINARY_DIR) + "/tests/" + name;
  if (access(in_tests.c_str(), X_OK) == 0) return in_tests;
  return std::string(VANTREL_BINARY_DIR) + "/" + name;
}

}  // namespace test_support
