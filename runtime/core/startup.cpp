// Process start-up and the worker threads: process_main prepares the
// runtime's tables, starts the main module, event and housekeeping threads
// and gives the initial thread to the window backend's event loop. The exit
// side of the stop protocol lives here too: whoever wants the program to end
// asks for it (request_stop, request_close) and parks in stop_thread; the
// housekeeping thread announces the exit, waits until the main module has
// parked and the event thread has returned, and ends the process.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "runtime/core/core.h"
#include "runtime/core/core_internal.h"
#include "runtime/display/display.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

namespace {

// Working directory: the folder of the program file.
void enter_program_folder() {
  const std::string folder = platform::program_folder(platform::program_file_path(65536));
  if (!folder.empty()) platform::change_directory(folder.c_str());
}

void build_command_line(int argc, char** argv) {
  const std::string text = command_line_text(argc, argv);
  ManagedString* line = new_string(static_cast<uint32_t>(text.size()), 0);
  if (!text.empty()) std::memcpy(line->data, text.data(), text.size());
  core_state.command_line = line;
  core_state.argument_count = argc;
  core_state.argument_vector = argv;
}

bool on_thread(const std::atomic<int64_t>& thread) {
  return thread.load() == platform::thread_number();
}

void main_module_thread(MainRoutine routine) {
  core_state.main_module_thread.store(platform::thread_number());
  platform::take_sent_arithmetic_faults_here();
  // Storage the main routine takes from the C++ library rather than from
  // the runtime runs out as well: that ends the program as the runtime's own
  // exhausted memory does, with the critical error, instead of by abort().
  try {
    routine(0);
  } catch (const std::bad_alloc&) {
    raise_error(ERROR_OUT_OF_MEMORY);
  }
}

void event_thread() {
  for (;;) {
    // The timed-event table holds only its inactive built-in entry: the scan
    // finds nothing due, so there is nothing to mark here.
    platform::sleep_ms(1);
    if (core_state.exit_in_progress.load() != 0) {
      core_state.stopped_threads.fetch_or(2);
      return;
    }
  }
}

[[noreturn]] void exit_sequence() {
  core_state.exit_in_progress.store(1);
  mark_event_pending(std::memory_order_seq_cst);
  while (core_state.stopped_threads.load() != 3) platform::sleep_ms(16);
  // No files or streams are open in this system; stdio is flushed on the way out.
  platform::end_process(core_state.exit_code.load());
}

[[noreturn]] void housekeeping_thread() {
  core_state.housekeeping_thread.store(platform::thread_number());
  uint32_t phase = 0;
  for (;;) {
    if (core_state.close_requested.load() != 0) break;
    platform::sleep_ms(15);
    platform::sleep_ms(1);
    if (core_state.stop_requested.load() != 0) break;
    phase ^= 1;
    if (phase == 1) {
      if (screen_state.auto_display.load() != 0) refresh_display();
      display_state.display_tick.fetch_add(1);
    } else {
      sync_lock_keys();
    }
  }
  exit_sequence();
}

// A display connection lost under the program (its client killed by another
// one, or the server gone) takes the window with it: the program ends as
// when another client destroys the window, in order and with exit_code. The
// thread that found the loss cannot use its connection again; it does its
// part of the exit or stays here until the process ends.
[[noreturn]] void display_connection_lost() {
  if (!core_state.connection_loss_reported.exchange(true)) {
    std::fputs("vantrel-bench: the connection to the X display was lost\n", stderr);
  }
  display_state.window_destroyed.store(1);
  request_close();
  if (on_thread(core_state.housekeeping_thread)) exit_sequence();
  if (on_thread(core_state.main_module_thread)) stop_thread();
  for (;;) platform::sleep_ms(16);
}

// Starts one worker thread. Without any one of them the program could
// neither run nor end in order (the exit waits for the main module and the
// event thread), so a thread the system refuses ends start-up as a display
// that cannot be had does: said on stderr, status 1.
template <typename Work, typename... Args>
void start_worker(const char* name, Work work, Args... args) {
  try {
    std::thread(
        [work](Args... thread_args) {
          platform::use_normal_priority();
          work(thread_args...);
        },
        args...)
        .detach();
  } catch (const std::system_error& refusal) {
    const std::string shortage = platform::thread_memory_shortage();
    std::fprintf(stderr, "vantrel-bench: cannot start the %s thread: %s\n", name,
                 shortage.empty() ? refusal.code().message().c_str() : shortage.c_str());
    platform::end_process(1);
  }
}

// Steps 1-9 of the start-up, before any worker thread runs.
void prepare_runtime(int argc, char** argv) {
  // 1. Tables and lists.
  prepare_screen_tables();
  // 2. Variable storage; the key buffer starts empty.
  allocate_variable_block(core_state.variable_block_size);
  reset_keyboard_state();
  // 3. String storage and blank_string.
  init_string_storage();
  install_line_input();
  // 4. Working directory.
  enter_program_folder();
  // 5. Command line.
  build_command_line(argc, argv);
  // 6. Clock.
  calibrate_clock();
  // 7. Keyboard states.
  read_initial_key_states();
  // 8. Palettes and glyphs.
  load_palettes_and_glyphs();
  // 9. The start-up text screen.
  set_screen_mode(0, 0, 0, 0, 0, 1);
}

// An arithmetic fault sent before the runtime has chosen where its box goes
// (while the libraries and the program's own options are set up) is kept
// until process_main installs the handler. Runs ahead of the program's other
// constructors.
__attribute__((constructor(101))) void hold_arithmetic_faults_from_the_start() {
  platform::hold_arithmetic_faults();
}

}  // namespace

int process_main(int argc, char** argv, MainRoutine routine) {
  // Before any thread starts, so that every thread takes the fault.
  platform::accept_arithmetic_faults();
  platform::select_backend(core_state.headless ? platform::Backend::headless
                                               : platform::window_backend());
  // From here on a fault is the critical error wherever the process is; the
  // main routine installs the same handler again.
  platform::install_arithmetic_fault_handler(arithmetic_fault_handler);
  // Storage from the C++ library (the program file's path, the command
  // line's text) runs out as the runtime's own does at start-up: the
  // critical error, not an abort.
  try {
    prepare_runtime(argc, argv);
  } catch (const std::bad_alloc&) {
    raise_error(ERROR_OUT_OF_MEMORY);
  }
  // 10. Worker threads.
  start_worker("main module", main_module_thread, routine);
  start_worker("event", event_thread);
  core_state.threads_started.store(1);
  start_worker("housekeeping", housekeeping_thread);
  // From here on the housekeeping thread can end the program.
  platform::set_connection_lost_handler(display_connection_lost);

  // 11-18. Window and event loop; the headless backend has no window, and
  // the initial thread only waits there for the housekeeping thread to end
  // the process.
  const int status = run_window(argc, argv);
  if (status != 0) platform::end_process(status);
  return 0;
}

