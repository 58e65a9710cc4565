// A small program for the GUI and process tests of the runtime core: it runs
// the real start-up with a main routine chosen by its first argument.
//   core_scenarios SCENARIO [--headless] [more arguments...]
// Scenarios write progress markers to stdout for the tests to wait on.
// --hold-events MS: once the window is made, say "window made" and hold the
// window thread MS milliseconds before the window's events are hooked.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

namespace {

void say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

[[noreturn]] void finish() {
  core_state.stop_requested.store(1);
  stop_thread();
}

void error_dialog(int32_t) {
  say("ready");
  raise_error(5);
  statement_end(46);
  say("continued");
  finish();
}

// The error dialog waits for its answer while an arithmetic fault may end
// the program.
void error_dialog_fault(int32_t) {
  platform::install_arithmetic_fault_handler(arithmetic_fault_handler);
  error_dialog(0);
}

void critical_301(int32_t) {
  say("ready");
  raise_error(301);
  statement_end(8);
  say("not reached");
  finish();
}

void critical_504(int32_t) {
  say("ready");
  raise_error(504);
  say("not reached");
  finish();
}

void arithmetic_fault(int32_t) {
  platform::install_arithmetic_fault_handler(arithmetic_fault_handler);
  say("ready");
  for (int32_t line = 1;; ++line) {
    platform::sleep_ms(5);
    statement_end(line);
  }
}

// The signal mask of the process's initial thread (which runs the window,
// or waits when headless), as /proc shows it.
sigset_t read_initial_thread_mask() {
  sigset_t mask;
  sigemptyset(&mask);
  std::ifstream status("/proc/self/task/" + std::to_string(getpid()) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) != 0) continue;
    const unsigned long long bits = std::stoull(line.substr(7), nullptr, 16);
    for (int sig = 1; sig <= 64; ++sig) {
      if ((bits >> (sig - 1)) & 1) sigaddset(&mask, sig);
    }
  }
  return mask;
}

// The initial thread's settled mask: while it starts the worker threads,
// the thread library blocks every signal around each start, so the mask is
// read once the runtime's four threads and the caller's run, and again
// until two reads agree.
sigset_t initial_thread_mask() {
  const auto task_count = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
  };
  for (int i = 0; i < 500 && task_count() < 5; ++i) platform::sleep_ms(2);
  sigset_t mask = read_initial_thread_mask();
  for (int i = 0; i < 50; ++i) {
    platform::sleep_ms(20);
    const sigset_t again = read_initial_thread_mask();
    if (std::memcmp(&again, &mask, sizeof mask) == 0) break;
    mask = again;
  }
  return mask;
}

// The GNU attribute form: clang ignores [[gnu::no_sanitize]], and its
// sanitizer would then stop the division before the fault is raised.
__attribute__((no_sanitize("integer-divide-by-zero"))) int divide(int a, int b) { return a / b; }

void thread_fault(int32_t) {
  platform::install_arithmetic_fault_handler(arithmetic_fault_handler);
  say("ready");
  std::thread([] {
    const sigset_t mask = initial_thread_mask();
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    volatile int zero = 0;
    volatile int thousand = 1000;  // not a constant 1: 1 / b needs no division
    volatile int result = divide(thousand, zero);
    (void)result;
    say("not reached");
  }).detach();
  for (int32_t line = 1;; ++line) {
    platform::sleep_ms(5);
    statement_end(line);
  }
}

// Statements of ordinary length, each followed by its check.
void busy(int32_t) {
  say("ready");
  volatile double sink = 0;
  for (int32_t line = 1;; line = line % 70 + 1) {
    for (int i = 0; i < 1000; ++i) sink = sink + i * 0.5;
    statement_end(line);
  }
}

// Statements that take 3 s each: the exit must wait for the statement end.
// Each statement announces its start, so a test can act early in one.
void slow_statements(int32_t) {
  say("ready");
  for (int32_t line = 1;; ++line) {
    std::printf("begin %d\n", line);
    std::fflush(stdout);
    platform::sleep_ms(3000);
    statement_end(line);
  }
}

void where_am_i(int32_t) {
  char cwd[PATH_MAX] = {};
  if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = 0;
  std::printf("cwd=[%s]\n", cwd);
  const ManagedString* line = core_state.command_line;
  std::printf("command_line=[%.*s]\n", line->length, reinterpret_cast<const char*>(line->data));
  std::fflush(stdout);
  finish();
}

// What the main routine finds as it starts: the screen, its variable
// storage, the command line's kind, and how far the runtime's time of day
// lies behind the calendar's (milliseconds, either way round midnight).
void start_state(int32_t) {
  timespec real{};
  clock_gettime(CLOCK_REALTIME, &real);
  const uint32_t runtime_ms = (static_cast<uint32_t>(process_milliseconds()) -
                               values_state.clock.clock_base_ms + values_state.clock.midnight_offset_ms) %
                              86400000u;
  struct tm local {};
  localtime_r(&real.tv_sec, &local);
  const int64_t real_ms = (int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
                          real.tv_nsec / 1000000;
  int64_t lag = real_ms - runtime_ms;
  if (lag > 43200000) lag -= 86400000;
  if (lag <= -43200000) lag += 86400000;

  const ScreenState& s = screen_state;
  const ScreenImage* shown = s.display_image.image.load();
  std::printf("screen mode=%d text=%d size=%dx%d pages=%d page0_shown=%d drawn_on_shown=%d\n",
              shown->mode, shown->is_text, shown->width, shown->height, s.page_count,
              s.page_table[0] == s.display_image.index ? 1 : 0,
              s.destination_image.image == shown ? 1 : 0);
  std::printf("variables block=%td used=%td\n",
              core_state.variable_block_end - core_state.variable_block_start,
              core_state.variable_block_next - core_state.variable_block_start);
  std::printf("command_line temporary=%d\n", core_state.command_line->is_temporary);
  std::printf("clock_lag_ms=%lld\n", static_cast<long long>(lag));
  std::fflush(stdout);
  finish();
}

// Storage from the C++ library that cannot be had (more than any address
// space holds), as the main routine's own bookkeeping may meet it.
volatile size_t impossible_size = size_t{1} << 62;
void library_storage_exhausted(int32_t) {
  say("ready");
  std::vector<char> storage(impossible_size);
  say("not reached");
  finish();
}

uint32_t hold_events_ms = 0;

void hold_window_events() {
  say("window made");
  platform::sleep_ms(hold_events_ms);
}

struct Scenario {
  const char* name;
  MainRoutine routine;
};
constexpr Scenario scenarios[] = {
    {"error-dialog", error_dialog},   {"critical-301", critical_301},
    {"critical-504", critical_504},   {"arithmetic-fault", arithmetic_fault},
    {"busy", busy},                   {"slow-statements", slow_statements},
    {"where-am-i", where_am_i},       {"thread-fault", thread_fault},
    {"error-dialog-fault", error_dialog_fault},
    {"start-state", start_state},
    {"library-storage-exhausted", library_storage_exhausted},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) core_state.headless = true;
    if (std::strcmp(argv[i], "--hold-events") == 0 && i + 1 < argc) {
      hold_events_ms = static_cast<uint32_t>(std::atoi(argv[i + 1]));
      display_state.window_made_hook = hold_window_events;
    }
  }
  for (const Scenario& s : scenarios) {
    if (std::strcmp(argv[1], s.name) == 0) return process_main(argc, argv, s.routine);
  }
  std::fprintf(stderr, "unknown scenario %s\n", argv[1]);
  return 2;
}
