// Platform layer, parts common to both backends: time, paths, the x87
// control word, signals and process exit. Backend-specific parts (message
// boxes, key states) live in platform_x11.cpp and platform_headless.cpp; this
// file dispatches to them.
#include "runtime/platform/platform.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "runtime/platform/platform_internal.h"

namespace platform {

PlatformState platform_state;

namespace {
// Taken during static initialisation, i.e. when the process starts.
const std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();
}  // namespace

void sleep_ms(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec request{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0) {
    request = remaining;
  }
}

int64_t monotonic_ms_since_start() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               process_start)
      .count();
}

int64_t thread_cpu_ms() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

std::string program_file_path(size_t limit) {
  std::vector<char> buffer(limit + 1, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), limit);
  if (n <= 0) return std::string();
  return std::string(buffer.data(), static_cast<size_t>(n));
}

bool change_directory(const char* dir) { return chdir(dir) == 0; }

uint16_t x87_control_word() {
  uint16_t word = 0;
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("fnstcw %0" : "=m"(word));
#endif
  return word;
}

void set_extended_precision() {
#if defined(__x86_64__) || defined(__i386__)
  uint16_t word = x87_control_word();
  word = static_cast<uint16_t>((word & ~0x0300u) | 0x0300u);  // precision control: 64-bit significand
  __asm__ volatile("fldcw %0" : : "m"(word));
#endif
}

namespace {
// A real fault (si_code > 0) is handled on the thread that faulted: it
// cannot be deferred or blocked. A signal sent to the process is handed on
// to the thread that takes them, if another thread received it.
void arithmetic_fault_signal(int signal, siginfo_t* info, void*) {
  const pid_t taker = platform_state.fault_thread.load();
  if (info != nullptr && info->si_code <= 0 && taker != 0 && taker != gettid()) {
    syscall(SYS_tgkill, getpid(), taker, signal);
    return;
  }
  void (*handler)(int) = platform_state.fault_handler.load();
  if (handler != nullptr) handler(signal);
}
}  // namespace

void install_arithmetic_fault_handler(void (*handler)(int)) {
  platform_state.fault_handler.store(handler);
  struct sigaction action {};
  action.sa_sigaction = arithmetic_fault_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER | SA_SIGINFO;
  sigaction(SIGFPE, &action, nullptr);
}

// A starting process may hand on a mask that blocks the signal: a sent
// fault then went unseen, and a real one (which cannot be held back) ended
// the process by the signal instead of with the critical error.
void accept_arithmetic_faults() {
  sigset_t fault{};
  sigemptyset(&fault);
  sigaddset(&fault, SIGFPE);
  const timespec no_wait{0, 0};
  while (sigtimedwait(&fault, nullptr, &no_wait) == SIGFPE) {
  }
  pthread_sigmask(SIG_UNBLOCK, &fault, nullptr);
}

void take_sent_arithmetic_faults_here() { platform_state.fault_thread.store(gettid()); }

// Threads start at the normal priority here; nothing to change.
void use_normal_priority() {}

// The X11 boxes are windows of their own helper process, owned by none.
void set_message_box_owner(void*) {}

// Only the output streams: flushing every stream would also wait for stdin,
// which a thread answering a message box at the terminal holds while it
// waits for a line.
void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

void select_backend(Backend backend) {
  platform_state.backend = backend;
  if (backend == Backend::x11) x11_prepare();
}

Backend current_backend() { return platform_state.backend; }

int message_box(const char* text, const char* title, uint32_t style) {
  if (platform_state.message_box_override != nullptr) {
    return platform_state.message_box_override(text, title, style);
  }
  if (platform_state.backend == Backend::x11) {
    const int answer = x11_message_box(text, title, style);
    if (answer >= 0) return answer;
    // No box could be shown on the display; the terminal is the next best place.
  }
  return terminal_message_box(text, title, style);
}

int16_t key_state(int virtual_key) {
  if (platform_state.backend == Backend::x11) return x11_key_state(virtual_key);
  return 0;
}

void note_unfinished_stderr_line(bool unfinished) {
  platform_state.stderr_line_unfinished.store(unfinished);
}

void set_message_box_override(int (*override)(const char*, const char*, uint32_t)) {
  platform_state.message_box_override = override;
}

}  // namespace platform
