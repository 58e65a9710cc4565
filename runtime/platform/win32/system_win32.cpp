// The system services of Windows, shared by its Win32 and headless
// backends: Sleep, the C runtime's process clock, GetModuleFileNameA, the
// working directory, the thread priority, signal(SIGFPE) and the end of the
// process.
#include "runtime/platform/win32/windows_names.h"

#include <direct.h>
#include <mmsystem.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "runtime/platform/platform_internal.h"

namespace platform {

void sleep_ms(uint32_t ms) {
  // Sleep(0) gives up the rest of the time slice: the yield asked for.
  Sleep(ms);
}

// The C runtime's process clock: on Windows clock() counts the wall time
// since the process started (not processor time as on Linux).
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

namespace {
// The C runtime resets a signal to its default before it calls the
// handler, so the handler is installed again first.
void arithmetic_fault_signal(int signal_number) {
  std::signal(SIGFPE, arithmetic_fault_signal);
  void (*handler)(int) = platform_state.fault_handler.load();
  if (handler != nullptr) handler(signal_number);
}
}  // namespace

// The C runtime turns a division by zero (or another arithmetic exception)
// into SIGFPE on the thread that faulted.
void install_arithmetic_fault_handler(void (*handler)(int)) {
  platform_state.fault_handler.store(handler);
  std::signal(SIGFPE, arithmetic_fault_signal);
}

// Windows has no signal masks and no signals sent between processes: a
// fault is always handled on the thread that faulted.
void accept_arithmetic_faults() {}
void take_sent_arithmetic_faults_here() {}
// No fault can be sent to the process from outside, so there is nothing to
// hold until the handler is installed.
void hold_arithmetic_faults() { accept_arithmetic_faults(); }

void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // No static destructors or library exit handlers: another thread may be
  // inside the windowing library's event loop.
  _exit(status);
}

int64_t thread_number() { return static_cast<int64_t>(GetCurrentThreadId()); }

void use_normal_priority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL); }

// Windows sets no address-space limit of the ulimit kind on a process, so a
// refused thread is never put down to one here.
std::string thread_memory_shortage() { return std::string(); }

// Windows' timer ticks every 15.6 ms by default: a Sleep(1) would last that
// long. A headless run starts no windowing library to ask for 1 ms.
void use_fine_sleeps() { timeBeginPeriod(1); }

// Display connections are an X matter; Windows has nothing to guard.
void lock_display_connections() {}
void unlock_display_connections() {}
void set_connection_lost_handler(void (*)()) {}

}  // namespace platform
