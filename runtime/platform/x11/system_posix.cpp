// The system services of the platform (POSIX on Linux), shared by its X11
// and headless backends: sleeps, clocks, the program's path, the working
// directory, the arithmetic-fault signal and the end of the process.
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

#include "runtime/platform/platform.h"
#include "runtime/platform/platform_internal.h"

namespace platform {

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
                                                               platform_state.process_start)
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
  if (handler != nullptr) {
    handler(signal);
    return;
  }
  // Before the runtime knows where to show it: a sent fault waits for the
  // handler. A real one cannot wait (the instruction would fault again), and
  // ends the process by the signal.
  if (info == nullptr || info->si_code <= 0) {
    platform_state.fault_waiting.store(true);
    return;
  }
  std::signal(SIGFPE, SIG_DFL);
}

void catch_arithmetic_faults() {
  struct sigaction action {};
  action.sa_sigaction = arithmetic_fault_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER | SA_SIGINFO;
  sigaction(SIGFPE, &action, nullptr);
}
}  // namespace

void install_arithmetic_fault_handler(void (*handler)(int)) {
  platform_state.fault_handler.store(handler);
  catch_arithmetic_faults();
  if (platform_state.fault_waiting.exchange(false)) handler(SIGFPE);
}

void hold_arithmetic_faults() {
  accept_arithmetic_faults();
  catch_arithmetic_faults();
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

int64_t thread_number() { return gettid(); }

// Only the output streams: flushing every stream would also wait for stdin,
// which a thread answering a message box at the terminal holds while it
// waits for a line.
void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

// Threads start at the normal priority here; nothing to change.
void use_normal_priority() {}

// Linux sleeps are fine already.
void use_fine_sleeps() {}

}  // namespace platform
