// Runtime core: process start-up, the four threads and the stop protocol,
// the statement-event hook with runtime errors and their dialogs, variable
// storage for the main module, and the end-of-program prompt.
//
// Threads (see process_main):
//   window thread    - the initial thread; the window backend's event loop
//   main module      - runs the program's main routine (benchmark_main)
//   event thread     - 1 ms polling of timed events (none exist)
//   housekeeping     - display refresh, lock-key sync, exit watch; ends the
//                      process
//
// Every flag shared between threads is a std::atomic. Writers that want the
// main module's attention store their condition (error_pending, suspended,
// exit_in_progress) first and event_pending after it; statement_event clears
// event_pending before it tests the conditions, so no request is lost. The
// stop protocol's operations below keep that order; outside the core they
// are the only writers of stop_requested, close_requested, suspended and
// event_pending.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

struct ManagedString;

struct CoreState {
  // ---- statement protocol ----
  // Set (to 1) by raise_error, the pause keys, the exit sequence; cleared by
  // statement_event on entry.
  std::atomic<uint32_t> event_pending{0};
  // Number of the runtime error waiting to be reported; 0 when none.
  std::atomic<uint32_t> error_pending{0};
  // Bit 0 set by the pause keys, cleared by the next key press.
  std::atomic<uint8_t> suspended{0};
  // Where the pending error is reported (main module thread only).
  int32_t error_line = 0;
  int32_t error_include_line = 0;
  const char* error_include_file = nullptr;

  // ---- stop protocol ----
  std::atomic<uint8_t> stop_requested{0};
  std::atomic<uint32_t> close_requested{0};
  std::atomic<uint8_t> exit_in_progress{0};
  std::atomic<uint32_t> stopped_threads{0};  // bit 0: main module, bit 1: event thread
  std::atomic<int32_t> exit_code{0};
  std::atomic<uint32_t> threads_started{0};
  std::atomic<uint32_t> window_created{0};
  // The main module and housekeeping threads (platform::thread_number), for
  // the loss of a display connection (which thread found it); set by each
  // as it starts, 0 before.
  std::atomic<int64_t> main_module_thread{0};
  std::atomic<int64_t> housekeeping_thread{0};
  // The loss of the display connection has been said on stderr.
  std::atomic<bool> connection_loss_reported{false};

  // ---- variable storage of the main module (main module thread only) ----
  uint8_t* variable_block_start = nullptr;
  uint8_t* variable_block_next = nullptr;
  uint8_t* variable_block_end = nullptr;
  uint32_t variable_block_size = 1048576;
  // Every block obtained; none is released while the process runs (storage
  // handed out stays valid), only by the test reset.
  std::vector<uint8_t*> variable_blocks;

  // ---- command line ----
  ManagedString* command_line = nullptr;  // arguments joined by single spaces
  int argument_count = 0;
  char** argument_vector = nullptr;

  // ---- run options (extensions) ----
  // No window: start-up chooses the platform's headless backend.
  bool headless = false;
};

extern CoreState core_state;

// Resets the core state to its process-start values (tests only; no other
// thread may be running).
void reset_core_state();

// ---- runtime errors ----------------------------------------------------------

// Records runtime error n (see the error table) or, for a critical number,
// shows its box and ends the process with status 0. Non-critical calls come
// from the main module thread; the critical path may run on any thread.
void raise_error(int32_t n);

// The critical "Out of memory" error, for storage that cannot be had on
// any thread: raise_error shows its box and ends the process.
constexpr int32_t ERROR_OUT_OF_MEMORY = 257;

// True while a runtime error waits to be reported. One relaxed load.
inline bool error_is_pending() {
  return core_state.error_pending.load(std::memory_order_relaxed) != 0;
}

// Services pauses, the exit and pending errors at a statement end. Main
// module thread only. Does not return when the program is ending.
void statement_event(int32_t line, int32_t include_line, const char* include_file);

// The statement-end check: one load and one test when nothing is pending.
// Always inlined: it follows every statement, and a call would cost more
// than the check itself.
[[gnu::always_inline]] inline void statement_end(int32_t line) {
  if (core_state.event_pending.load(std::memory_order_acquire) != 0) {
    statement_event(line, 0, nullptr);
  }
}

// Shows the dialog of the pending error; Yes (or a box that could not be
// shown) clears it, No ends the program. Errors 300-313 get an OK box only
// and end the process. Main module thread only.
void report_error();

// Message text of runtime error n, or "Unprintable error". The returned text
// is a static string.
const char* error_message(uint32_t n);

// For critical numbers: their text and box title (title written into
// `title_buffer`, at least 32 bytes). Returns false for other numbers.
bool critical_error_text(int32_t n, const char** text, char* title_buffer);

// Shows a message box; returns the platform's answer code (0: not shown).
int show_message(const char* text, const char* title, uint32_t style);

// SIGFPE handler: raises runtime error 11 (critical, ends the process).
void arithmetic_fault_handler(int signal_number);

// ---- start-up and threads ----------------------------------------------------

using MainRoutine = void (*)(int32_t);

// The process's entry routine after main(): chooses the platform's backend
// (headless when core_state.headless), prepares the runtime, starts the main
// module thread running `routine`, the event thread and the housekeeping
// thread, then has the backend open the window and run its event loop on
// the calling thread; headless, the calling thread waits there for the end. Returns only if the event loop returns (result 0); exits with
// status 1 when the display mode cannot be had or a worker thread cannot be
// started (the reason on stderr). A std::bad_alloc out of `routine`, or out
// of the preparations before the threads start, is the critical error 257
// ("Out of memory"; the process ends with status 0).
int process_main(int argc, char** argv, MainRoutine routine);

// Parks the calling (main module) thread for good; never returns.
[[noreturn]] void stop_thread();

// ---- the stop protocol's operations ----------------------------------------
// Any thread may call these; none blocks. They may be called from inside a
// window system's event reading (with its connection locked).

// The program is to end: stop_requested is set (once; never cleared). The
// housekeeping thread runs the exit sequence within a cycle.
void request_stop();
// The window's close request: bit 0 of close_requested. The window stays.
void request_close();
// A pause key: bit 0 of suspended, then event_pending, so that the main
// module holds at its next statement end until a key resumes it.
void request_pause();
// A key press while paused resumes the program: clears bit 0 of suspended;
// true when it was set (the key is then swallowed).
bool resume_if_paused();
// Main module thread, in its waits: parks the thread for good (stop_thread)
// once the exit has been announced; returns at once otherwise.
void park_if_exiting();
// Main module thread: request_stop, then stop_thread.
[[noreturn]] void stop_program();

// Storage for a main-module variable: `size` rounded up to a multiple of 8,
// 8-byte aligned, valid for the process's life. Main module thread only; the
// caller zeroes it.
void* allocate_variable(uint32_t size);

// Checks the command line for a chained start; nothing to do in this system.
void chained_start_check();

// ---- program end -------------------------------------------------------------

// Shows "Press any key to continue" on the last text row, waits for a fresh
// key and ends the program. Main module thread only; never returns.
[[noreturn]] void end_program();

