// Platform layer: what differs per platform, behind one small interface of
// free functions: the window with its OpenGL context and event loop, the
// window's requests (title, client-area size, full screen, buffer swap,
// redisplay, timers), message boxes with Windows-like styles and answer
// codes, lock and modifier key states, millisecond sleeps, the program's
// path, x87 precision control and the arithmetic-fault signal.
//
// Backends (one folder of implementation files each; the build takes the
// folders of its platform):
//   x11/      - FreeGLUT window on Xlib (the close request, Pause and Break
//               caught on the X connection, the window manager's full-screen
//               protocol, X error and connection-loss handling), SDL2 message
//               boxes, key states from the X keyboard, POSIX system services;
//   win32/    - FreeGLUT window on Windows (the close request, Pause and
//               Break caught in a subclass of its window procedure),
//               MessageBoxA, GetKeyState, the Windows system services;
//   headless/ - no display: no window (run_window waits for the end), message
//               boxes fall back to the terminal, every key reads as up and
//               untoggled;
//   freeglut/ - the FreeGLUT half of a window backend, shared by every
//               platform whose window is FreeGLUT's (the callbacks, the event
//               loop, the window requests); the platform's own half supplies
//               hooks its header declares.
// window_events.h holds the backends' platform-free decisions about raw
// events; key_codes.h the key codes the backends report.
// The backend is chosen once at start-up, before any other thread exists;
// the calls below go to the backend chosen.
//
// Nothing outside runtime/platform/ includes windowing-system headers, and
// only runtime/display/present_gl.cpp includes GL's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/key_codes.h"

namespace platform {

// ---- message boxes ---------------------------------------------------------
// Style bits and answer codes, numerically as the runtime's tables use them.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr int IDOK = 1;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows a modal box with `text` and `title` and the buttons of `style`
// (MB_OK: one OK button; MB_YESNO: Yes and No). Blocks the calling thread
// until it is answered; any thread may call. Returns IDOK, IDYES or IDNO, or
// 0 when no box could be shown. In the X11 backend Enter answers the first
// button (OK / Yes) and Escape answers No; the box is a forked helper
// process that ends with the program, so a box still open when the process
// ends goes with it.
// The headless backend writes title and text to stderr; when stdin is a
// terminal it asks there (y/n for MB_YESNO, Enter for OK; a line ends at a
// newline or a carriage return, so a terminal in raw mode answers too; the
// end of input there is no answer, 0, and its line is ended on stderr),
// otherwise it returns 0.
int message_box(const char* text, const char* title, uint32_t style);

// Tells the headless box whether stderr ends in an unfinished line (a
// self-updating progress line); a box written after one starts on a new line
// instead of after that line's text. Any thread may call.
void note_unfinished_stderr_line(bool unfinished);

// Routes every message box to `override` instead (null restores the real
// boxes). For unit tests that check a box's text and answer it; the GUI tests
// use the real dialogs.
void set_message_box_override(int (*override)(const char* text, const char* title,
                                              uint32_t style));

// ---- time ------------------------------------------------------------------
// Sleeps at least `ms` milliseconds; 0 yields the processor once.
void sleep_ms(uint32_t ms);

// Milliseconds of a monotonic clock since the process started (not CPU time).
int64_t monotonic_ms_since_start();
// Milliseconds of processor time used by the calling thread; 0 when the
// system cannot tell.
int64_t thread_cpu_ms();

// ---- files and paths -------------------------------------------------------
// Full path of the running program file, at most `limit` bytes; empty when
// it cannot be had.
std::string program_file_path(size_t limit);
// The folder part of a program file's path, as the working directory to
// enter; empty when the path names no folder. By the rules of the system the
// program runs on; both are here for the tests:
//   Linux: cut at the last '/' (the root keeps its slash);
//   Windows: cut after the last '\', '/' or ':' (a separator goes, a drive's
//   colon stays, a drive's root keeps its separator).
// Pure functions; any thread.
std::string program_folder(const std::string& path);
std::string posix_program_folder(const std::string& path);
std::string windows_program_folder(const std::string& path);
// Makes `dir` the working directory; false on failure.
bool change_directory(const char* dir);

// ---- keyboard state --------------------------------------------------------
// Virtual key numbers of the keys whose state the runtime asks for.
enum VirtualKey : int {
  VK_SCROLL = 0x91,
  VK_LSHIFT = 0xA0,
  VK_RSHIFT = 0xA1,
  VK_LCONTROL = 0xA2,
  VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4,
  VK_RMENU = 0xA5,
  VK_CAPITAL = 0x14,
  VK_NUMLOCK = 0x90,
};
// Bit 0: the key's lock is toggled on; negative: the key is down now.
// Reads the real keyboard on a display connection owned by the calling
// thread (opened on first use, closed at thread exit). Any thread may call.
int16_t key_state(int virtual_key);

// ---- floating point --------------------------------------------------------
// Sets the x87 precision control to the 64-bit significand; the rounding mode
// and the exception masks stay as they are.
void set_extended_precision();
// Reads the x87 control word (for tests).
uint16_t x87_control_word();

// Installs `handler` for the arithmetic-fault signal (SIGFPE). The handler
// runs on the thread that faulted. A fault signal held back since
// hold_arithmetic_faults runs the handler now, on the calling thread.
void install_arithmetic_fault_handler(void (*handler)(int));

// From the process's start until a handler is installed: a fault signal
// sent to the process is kept for the handler instead of ending the process
// (a real fault still ends it by the signal). Also does what
// accept_arithmetic_faults does. Call before any other thread exists.
void hold_arithmetic_faults();

// Unblocks the arithmetic-fault signal in the calling thread, and so in every
// thread it starts afterwards; one left pending from before the program
// started is dropped, not taken for the program's own. Start-up calls it
// before any other thread exists.
void accept_arithmetic_faults();

// Makes the calling thread the one that handles arithmetic-fault signals
// sent to the process (by kill), so that they run where the runtime's state
// is its own. A real fault is still handled on the thread that faulted,
// whichever it is. Start-up calls it on the main module's thread.
void take_sent_arithmetic_faults_here();

// ---- threads and process ------------------------------------------------------
// The calling thread's number in the system (never 0). Any thread.
int64_t thread_number();
// Gives the calling thread the system's normal priority (each worker thread
// calls it first thing).
void use_normal_priority();

// Why a new thread was refused, when memory was the reason: a stack of the
// size new threads get cannot be mapped under a limit in force. Then e.g.
// "not enough memory for its stack under the address-space limit of 40 MiB
// (ulimit -v)"; otherwise empty. Any thread.
std::string thread_memory_shortage();

// Ends the process at once with `status`: stdout and stderr are flushed (a
// thread blocked reading stdin does not hold it up), nothing else runs (no
// static destructors, no library exit handlers), so it is safe while another
// thread is inside the windowing library's event loop.
[[noreturn]] void end_process(int status);

// ---- files ---------------------------------------------------------------------
// Writes `size` bytes to the file `path` names, creating it or truncating
// what is there, so that no path can hold the caller for ever: a FIFO or
// device without a reader fails at once, and a reader that takes nothing
// for `stall_limit_ms` fails then; meanwhile `while_waiting` (may be null)
// is called every 100 ms or so. True when every byte was written and the
// file closed; otherwise false with the reason in *error. Only a file this
// call created is removed after a failure: what the path named before is not
// ours to delete. Any thread; blocks at most about `stall_limit_ms` plus the
// system's own open and close.
bool write_file_without_blocking(const std::string& path, const uint8_t* data, size_t size,
                                 int stall_limit_ms, void (*while_waiting)(), std::string* error);

// ---- the machine -------------------------------------------------------------
// What the system says about itself and the machine, for a run's record.
struct SystemFacts {
  std::string os;             // the system's name and version, e.g. "Debian GNU/Linux 12 (bookworm)"
  std::string kernel;         // kernel name, release and version
  std::string machine;        // processor architecture, e.g. "x86_64"
  uint64_t memory_bytes = 0;  // total physical memory; 0 when unknown
  std::string cpu_model;      // the first processor's model name; empty when unknown
  uint32_t cpu_cores = 0;     // physical cores; 0 when unknown
  uint32_t logical_cpus = 0;  // logical processors; 0 when unknown
  std::string cpu_governor;   // the first processor's frequency governor; empty where none
};
// Reads the facts (Linux: os-release, uname, /proc, /sys; Windows:
// RtlGetVersion, GetNativeSystemInfo, GlobalMemoryStatusEx, the registry's
// ProcessorNameString, GetLogicalProcessorInformation). Any thread; reads a
// few small files or system tables, never blocks for long.
SystemFacts read_system_facts();

// The text parsers the Linux facts are read with; pure functions, any
// thread, compiled on every platform for the tests.
// PRETTY_NAME of an os-release text (quotes and escapes removed); empty
// when it has none.
std::string parse_os_release(const std::string& os_release_text);
// MemTotal of a /proc/meminfo text in bytes; 0 when it has none.
uint64_t parse_mem_total(const std::string& meminfo_text);
struct CpuInfo {
  std::string model;   // first "model name"; empty when none
  uint32_t cores = 0;  // distinct (physical id, core id) pairs, else processors
};
// Reads the text of /proc/cpuinfo.
CpuInfo parse_cpu_info(const std::string& cpuinfo_text);

// ---- child processes ---------------------------------------------------------
// How a child process ended.
struct ChildEnd {
  std::string start_problem;  // not empty: it could not be started, and why
  std::string abnormal_end;   // not empty: it ended without an exit status, e.g.
                              // "was ended by signal 9 (Killed)"
  int exit_status = 0;        // its exit status otherwise
};
// Called with each piece of the child's stdout (stream 1) or stderr
// (stream 2) as it arrives, on the thread that runs the child.
using ChildOutput = void (*)(void* context, int stream, const char* data, size_t size);

// Starts `program` (a full path) with `arguments` as a child process whose
// stdin reads nothing and whose stdout and stderr are pipes read into
// `output`; `variable` (when not null) is set to `value` in its environment
// only. Blocks until the child has closed both pipes and ended. Call on a
// thread of a process that has not started the runtime (a fork there copies
// only the calling thread).
ChildEnd run_child_process(const std::string& program, const std::vector<std::string>& arguments,
                           const char* variable, const char* value, ChildOutput output,
                           void* context);

// The width in columns of the terminal stderr writes to; 0 when it is not
// a terminal or its width is unknown. Any thread.
int stderr_terminal_columns();

// ---- display connections ------------------------------------------------------
// The X11 message boxes fork a helper process that opens its own display
// connection. Xlib guards connection set-up with a process-wide lock; a fork
// while another thread is inside that set-up would leave the helper blocked
// for ever. Every opening (and closing) of a display connection, including
// the windowing library's initialisation, is therefore made between these
// two calls, and a fork waits until none is in progress. Any thread; a
// thread holding the lock may take it again (the windowing library may end
// the process from inside its initialisation, and ending closes the thread's
// own connection).
void lock_display_connections();
void unlock_display_connections();

// Hands a display connection lost under the program (its client killed by
// another one, the server gone) to `handler`, on the thread that used the
// connection; the handler must not return (the connection cannot be used
// again). Without one, or when the thread was opening or closing a
// connection (between the two calls above), the X library reports the loss
// and ends the process with status 1. A message box's helper always just
// ends.
void set_connection_lost_handler(void (*handler)());

// ---- the window --------------------------------------------------------------
// What the display logic does for the window's events. The backend calls
// these on the window thread (the one that runs run_window), with the
// events translated: key codes of key_codes.h, modifier bits KEY_MOD_*.
// Every member is set (no null pointers).
struct WindowEvents {
  // The window's title when it is made ("Untitled" without one).
  std::string (*initial_title)();
  // The window was made and its context is current; its events are not yet
  // caught (window_made), and then they are (window_ready: OpenGL set-up).
  void (*window_made)();
  void (*window_ready)();
  // Draw the window's contents (the display callback).
  void (*display)();
  // The client area is now width x height.
  void (*reshape)(int width, int height);
  // The window manager took the window out of the program's full screen:
  // true when the program was in a settled full screen and has left it.
  bool (*full_screen_ended)();
  // The window is wholly covered (true) or some of it can be seen again.
  void (*covered)(bool covered);
  // Part of the window must be drawn again (mapped again, uncovered).
  // Also from inside the event reading, with the connection locked.
  void (*exposed)();
  // A character key (its character as the library translated it, with
  // `modifiers`) or a special key (its key code), pressed or released.
  // `taken`: modifier bits the event had that were taken off it before the
  // translation (see modifiers_to_take); `typed_ahead`: a press typed ahead
  // of a prompt (see mark_typed_ahead_keys). Releases have neither.
  void (*character_key)(unsigned char key, int modifiers, int taken, bool pressed,
                        bool typed_ahead);
  void (*special_key)(int32_t code, int modifiers, int taken, bool pressed, bool typed_ahead);
  // Pause or Break (KEY_PAUSE, KEY_BREAK), pressed or released, in its place
  // among the other keys, untouched by modifiers or typing ahead.
  void (*pause_key)(int32_t code, bool pressed);
  // The close request (the close button, Alt+F4 through the window manager);
  // the window stays. May come from inside the event reading, with the
  // connection locked, and from any thread that finds the connection lost.
  void (*close_request)();
  // Another client destroyed the window: nothing can be shown any more.
  // Same threads as close_request.
  void (*window_destroyed)();
  // Whether the window is known to be gone; any thread.
  bool (*window_gone)();
  // About every 15 ms, between two dispatches: the title and the typed-ahead
  // keys are served here.
  void (*tick)();
  // The largest client area GL can draw into, and the size the program asks
  // the window back to; 0 where not known. Window thread, from inside the
  // OpenGL library's own size queries.
  void (*size_limit)(int32_t* max_width, int32_t* max_height, int32_t* frame_width,
                     int32_t* frame_height);
};

// Start-up steps 11-18 on the calling (initial) thread: makes the window,
// 640 x 400, RGBA, double-buffered with depth, with its OpenGL context,
// calls `events` for what happens to it and runs the event loop for good.
// The events table must outlive the loop. Returns 1 when the display cannot
// be had (cannot be opened, no OpenGL, no such mode, no context; a line on
// stderr says why), before any window exists. Headless: waits for the end
// of the process and never returns.
int run_window(int argc, char** argv, const WindowEvents* events);

// The window's requests. Window thread only, once the window exists; they
// take effect through the event loop (a reshape follows a size request).
void set_window_title(const std::string& title);  // no request when unchanged
// Asks for a client area of width x height; first drops a maximised or
// full-screen state the window manager keeps the window in (one this
// program did not ask for), which would refuse every other size.
void request_client_size(int32_t width, int32_t height);
// Full screen: asked of a window manager that offers it now, else the
// windowing library's own.
void request_full_screen();
void post_redisplay();
void swap_buffers();
// Calls `callback(value)` on the window thread after at least `ms`.
void start_timer(uint32_t ms, void (*callback)(int), int value);
// Marks every key press the window system has sent until now as typed
// ahead: the key events report typed_ahead when dispatched. Window thread,
// between dispatches (from WindowEvents::tick).
void mark_typed_ahead_keys();

// ---- backend ---------------------------------------------------------------
enum class Backend { x11, win32, headless };
// The platform's window backend (x11 on Linux, win32 on Windows).
Backend window_backend();
// Chooses the backend: headless, or any other value for the platform's
// window backend. Call once before other threads start.
void select_backend(Backend backend);
Backend current_backend();

}  // namespace platform
