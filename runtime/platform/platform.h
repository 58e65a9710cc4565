// Platform layer: the small set of operating-system services the runtime
// needs, in the shape the runtime expects them (message boxes with Windows-like
// styles and answer codes, millisecond sleeps, the program's path, lock and
// modifier key states, x87 precision control, the arithmetic-fault signal).
//
// Two backends sit behind this interface:
//   - X11: message boxes are real modal dialogs (SDL2), key states come from
//     the X keyboard through a connection of the calling thread's own;
//   - headless: no display; message boxes fall back to the terminal and every
//     key reads as up and untoggled.
// The backend is chosen once at start-up, before any other thread exists.
//
// Nothing outside runtime/platform/ and runtime/display/ includes system
// windowing headers; the rest of the runtime talks to the system through here.
#pragma once

#include <cstdint>
#include <string>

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
// runs on the thread that faulted.
void install_arithmetic_fault_handler(void (*handler)(int));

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

// ---- threads and process -----------------------------------------------------
// Gives the calling thread the system's normal priority (each worker thread
// calls it first thing).
void use_normal_priority();

// Records the program's window (a native window handle), which owns every
// message box from then on; before, a box has no owner. Window thread, right
// after the window is made. Only the Windows backend uses it.
void set_message_box_owner(void* window);

// ---- process ---------------------------------------------------------------
// Ends the process at once with `status`: stdout and stderr are flushed (a
// thread blocked reading stdin does not hold it up), nothing else runs (no
// static destructors, no library exit handlers), so it is safe while another
// thread is inside the windowing library's event loop.
[[noreturn]] void end_process(int status);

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

// ---- backend ---------------------------------------------------------------
enum class Backend { x11, headless };
// Chooses the backend; call once before other threads start.
void select_backend(Backend backend);
Backend current_backend();

}  // namespace platform
