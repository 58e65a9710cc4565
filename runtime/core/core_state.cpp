// Core state and the small routines that need nothing else: the flags of
// the statement and stop protocols with the stop protocol's operations,
// stop_thread, and the main module's variable storage.
#include <cstdlib>
#include <string>

#include "runtime/core/core.h"
#include "runtime/core/core_internal.h"
#include "runtime/platform/platform.h"

CoreState core_state;

void reset_core_state() {
  core_state.event_pending = 0;
  core_state.error_pending = 0;
  core_state.suspended = 0;
  core_state.error_line = 0;
  core_state.error_include_line = 0;
  core_state.error_include_file = nullptr;
  core_state.stop_requested = 0;
  core_state.close_requested = 0;
  core_state.exit_in_progress = 0;
  core_state.stopped_threads = 0;
  core_state.exit_code = 0;
  core_state.threads_started = 0;
  core_state.window_created = 0;
  core_state.main_module_thread = 0;
  core_state.housekeeping_thread = 0;
  core_state.connection_loss_reported = false;
  for (uint8_t* block : core_state.variable_blocks) std::free(block);
  core_state.variable_blocks.clear();
  core_state.variable_block_start = nullptr;
  core_state.variable_block_next = nullptr;
  core_state.variable_block_end = nullptr;
  core_state.variable_block_size = 1048576;
  core_state.command_line = nullptr;
  core_state.argument_count = 0;
  core_state.argument_vector = nullptr;
  core_state.headless = false;
}

void allocate_variable_block(uint32_t size) {
  auto* block = static_cast<uint8_t*>(std::malloc(size));
  if (block == nullptr) raise_error(504);
  core_state.variable_blocks.push_back(block);
  core_state.variable_block_start = block;
  core_state.variable_block_next = block;
  core_state.variable_block_end = block + size;
}


void stop_thread() {
  core_state.stopped_threads.fetch_or(1);
  while (core_state.exit_in_progress.load() == 0) platform::sleep_ms(16);
  for (;;) platform::sleep_ms(16);
}

// ---- the stop protocol's operations ----

void mark_event_pending(std::memory_order order) { core_state.event_pending.store(1, order); }

void request_stop() { core_state.stop_requested.store(1); }

void request_close() { core_state.close_requested.fetch_or(1); }

void request_pause() {
  core_state.suspended.fetch_or(1);
  // Sequentially consistent like statement_event's clear and test: if the
  // clear wins over this store, its test of suspended must see the pause.
  mark_event_pending(std::memory_order_seq_cst);
}

bool resume_if_paused() {
  return (core_state.suspended.fetch_and(static_cast<uint8_t>(~1u)) & 1) != 0;
}

void park_if_exiting() {
  if (core_state.exit_in_progress.load() != 0) stop_thread();
}

void stop_program() {
  request_stop();
  stop_thread();
}

void* allocate_variable(uint32_t size) {
  // 64-bit: sizes near 4 GiB must not round or double past the 32-bit range.
  const uint64_t rounded = (uint64_t{size} + 7u) & ~uint64_t{7};
  uint8_t* old_next = core_state.variable_block_next;
  if (old_next != nullptr &&
      rounded < static_cast<uint64_t>(core_state.variable_block_end - old_next)) {
    core_state.variable_block_next = old_next + rounded;
    return old_next;
  }
  // Full (an exact fit counts as full): a new, larger block; the old one is kept.
  const uint64_t block_size = rounded + 2 * uint64_t{core_state.variable_block_size};
  if (block_size > UINT32_MAX) raise_error(504);  // more than a block can hold
  core_state.variable_block_size = static_cast<uint32_t>(block_size);
  allocate_variable_block(core_state.variable_block_size);
  uint8_t* storage = core_state.variable_block_next;
  core_state.variable_block_next = storage + rounded;
  return storage;
}

void chained_start_check() {
  // Chaining from a predecessor program is not part of this system: an
  // ordinary command line needs no hand-over.
}

std::string command_line_text(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}
