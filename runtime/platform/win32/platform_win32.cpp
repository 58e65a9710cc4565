// Windows backend of the platform layer: MessageBoxA owned by the program's
// window, Sleep, the C runtime's process clock, GetModuleFileNameA,
// GetKeyState, _controlfp and signal(SIGFPE). It takes the place of the
// POSIX and X11 files of this folder in the Windows build; the headless
// message box (stderr and the terminal) is shared with Linux.
#include "runtime/platform/win32/windows_names.h"

#include <direct.h>
#include <float.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "runtime/platform/platform_internal.h"
#include "runtime/platform/win32/win32_internal.h"

namespace platform {

PlatformState platform_state;
Win32State win32_state;

void reset_win32_state() {
  win32_state.owner_window.store(nullptr);
}

void sleep_ms(uint32_t ms) {
  // Sleep(0) gives up the rest of the time slice, the yield the runtime asks for.
  Sleep(ms);
}

// The C runtime's process clock: on Windows clock() counts the wall time
// since the process started (not processor time as on Linux), which is the
// clock the runtime's timer follows.
int64_t monotonic_ms_since_start() {
  const clock_t ticks = std::clock();
  if (ticks == static_cast<clock_t>(-1)) return 0;
  return static_cast<int64_t>(ticks) * 1000 / CLOCKS_PER_SEC;
}

int64_t thread_cpu_ms() {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user) == 0) return 0;
  const auto hundreds_of_ns = [](const FILETIME& t) {
    return (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return (hundreds_of_ns(kernel) + hundreds_of_ns(user)) / 10000;
}

std::string program_file_path(size_t limit) {
  std::vector<char> buffer(limit + 1, '\0');
  const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(limit));
  if (n == 0) return std::string();
  return std::string(buffer.data(), n);  // cut at the limit, as on Linux
}

bool change_directory(const char* dir) { return _chdir(dir) == 0; }

uint16_t x87_control_word() {
  uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

// _controlfp is the runtime library's way. Microsoft's x64 runtime ignores
// the precision bits (only the SSE unit is documented there), so the word
// is checked and, if need be, set directly: the extended results the
// runtime relies on need the 64-bit significand either way.
void set_extended_precision() {
  _controlfp(_PC_64, _MCW_PC);
  uint16_t word = x87_control_word();
  if ((word & 0x0300u) != 0x0300u) {
    word = static_cast<uint16_t>(word | 0x0300u);
    __asm__ volatile("fldcw %0" : : "m"(word));
  }
}

namespace {
// The C runtime resets a signal to its default before it calls the
// handler, so the handler is installed again first.
void arithmetic_fault_signal(int signal_number) {
  std::signal(SIGFPE, arithmetic_fault_signal);
  void (*handler)(int) = platform_state.fault_handler.load();
  if (handler != nullptr) handler(signal_number);
}
}  // namespace

void install_arithmetic_fault_handler(void (*handler)(int)) {
  platform_state.fault_handler.store(handler);
  std::signal(SIGFPE, arithmetic_fault_signal);
}

// Windows has no signal masks and no signals sent between processes: a
// fault is always handled on the thread that faulted.
void accept_arithmetic_faults() {}
void take_sent_arithmetic_faults_here() {}

void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // No static destructors or library exit handlers: another thread may be
  // inside the windowing library's event loop.
  _exit(status);
}

void use_normal_priority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL); }

// Window thread, right after the window is made; read by any thread that
// shows a box.
void set_message_box_owner(void* window) { win32_state.owner_window.store(window); }

// Display connections are an X matter; Windows has nothing to guard.
void lock_display_connections() {}
void unlock_display_connections() {}
void set_connection_lost_handler(void (*)()) {}

void select_backend(Backend backend) { platform_state.backend = backend; }
Backend current_backend() { return platform_state.backend; }

int message_box(const char* text, const char* title, uint32_t style) {
  if (platform_state.message_box_override != nullptr) {
    return platform_state.message_box_override(text, title, style);
  }
  if (platform_state.backend == Backend::headless) return terminal_message_box(text, title, style);
  HWND owner = static_cast<HWND>(win32_state.owner_window.load());
  return MessageBoxA(owner, text, title, style);  // the styles and answers are Windows' own
}

// Bit 0: toggled; negative: down. GetKeyState gives both.
int16_t key_state(int virtual_key) {
  if (platform_state.backend == Backend::headless) return 0;
  return GetKeyState(virtual_key);
}

void note_unfinished_stderr_line(bool unfinished) {
  platform_state.stderr_line_unfinished.store(unfinished);
}

void set_message_box_override(int (*override)(const char*, const char*, uint32_t)) {
  platform_state.message_box_override = override;
}

}  // namespace platform
