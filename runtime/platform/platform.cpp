// Platform layer, the parts common to every backend: the x87 control word,
// the message-box override and fallback, and the dispatch of the calls that
// differ between backends to the table of the one chosen.
#include "runtime/platform/platform.h"

#ifdef _WIN32
#include <float.h>
#endif

#include "runtime/platform/platform_internal.h"

namespace platform {

PlatformState platform_state;

void reset_platform_state() {
  platform_state.backend = Backend::headless;
  platform_state.table = &headless_backend;
  platform_state.message_box_override = nullptr;
  platform_state.fault_thread.store(0);
  platform_state.fault_waiting.store(false);
  platform_state.stderr_line_unfinished.store(false);
}

uint16_t x87_control_word() {
  uint16_t word = 0;
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("fnstcw %0" : "=m"(word));
#endif
  return word;
}

void set_extended_precision() {
#ifdef _WIN32
  // The runtime library's way on Windows. Its x64 version (Microsoft's and
  // Wine's) ignores the precision bits, and Windows starts a program with
  // the 53-bit significand: the control word is set directly below as well.
  _controlfp(_PC_64, _MCW_PC);
#endif
#if defined(__x86_64__) || defined(__i386__)
  uint16_t word = x87_control_word();
  word = static_cast<uint16_t>((word & ~0x0300u) | 0x0300u);  // precision control: 64-bit significand
  __asm__ volatile("fldcw %0" : : "m"(word));
#endif
}

void select_backend(Backend backend) {
  platform_state.backend = backend;
  platform_state.table = backend == Backend::headless ? &headless_backend : &window_backend_table;
  platform_state.table->prepare();
}

Backend current_backend() { return platform_state.backend; }

int message_box(const char* text, const char* title, uint32_t style) {
  if (platform_state.message_box_override != nullptr) {
    return platform_state.message_box_override(text, title, style);
  }
  const int answer = platform_state.table->message_box(text, title, style);
  if (answer >= 0) return answer;
  // No box could be shown on the display; the terminal is the next best place.
  return terminal_message_box(text, title, style);
}

int16_t key_state(int virtual_key) { return platform_state.table->key_state(virtual_key); }

void note_unfinished_stderr_line(bool unfinished) {
  platform_state.stderr_line_unfinished.store(unfinished);
}

void set_message_box_override(int (*override)(const char*, const char*, uint32_t)) {
  platform_state.message_box_override = override;
}

int run_window(int argc, char** argv, const WindowEvents* events) {
  return platform_state.table->run_window(argc, argv, events);
}
void set_window_title(const std::string& title) { platform_state.table->set_window_title(title); }
void request_client_size(int32_t width, int32_t height) {
  platform_state.table->request_client_size(width, height);
}
void request_full_screen() { platform_state.table->request_full_screen(); }
void post_redisplay() { platform_state.table->post_redisplay(); }
void swap_buffers() { platform_state.table->swap_buffers(); }
void start_timer(uint32_t ms, void (*callback)(int), int value) {
  platform_state.table->start_timer(ms, callback, value);
}
void mark_typed_ahead_keys() { platform_state.table->mark_typed_ahead_keys(); }

}  // namespace platform
