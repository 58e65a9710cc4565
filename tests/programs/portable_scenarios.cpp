// A small program for the tests of the Windows build (it is written without
// any system's own calls, so it builds for Linux as well): it runs the real
// start-up with a main routine chosen by its first argument.
//   portable_scenarios error-dialog
//     Once the window exists, says "ready", raises error 5 at line 46 and reports it at that
//     statement's end; on Yes says "continued" and ends the program.
//   portable_scenarios divide-by-zero
//     Installs the arithmetic-fault handler, says "ready" and divides an
//     integer by zero for real.
//   portable_scenarios precision --headless
//     Sets the x87 precision control to the 53-bit significand (as Windows
//     starts a 64-bit program), then sets the extended precision as the
//     benchmark does and says "control word XXXX" (hex), then ends.
// Every marker goes to stdout as its own line, flushed at once.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/core/core.h"
#include "runtime/platform/platform.h"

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
  // The box is to be owned by the window: raised once the window exists.
  while (!core_state.headless && core_state.window_created.load() == 0) platform::sleep_ms(10);
  say("ready");
  raise_error(5);
  statement_end(46);
  say("continued");
  finish();
}

// The GNU attribute form: clang ignores [[gnu::no_sanitize]], and its
// sanitizer would then stop the division before the fault is raised.
__attribute__((no_sanitize("integer-divide-by-zero"))) int divide(int a, int b) { return a / b; }

void divide_by_zero(int32_t) {
  platform::install_arithmetic_fault_handler(arithmetic_fault_handler);
  say("ready");
  volatile int zero = 0;
  volatile int thousand = 1000;  // not a constant 1: 1 / b needs no division
  volatile int result = divide(thousand, zero);
  (void)result;
  say("not reached");
  finish();
}

void precision(int32_t) {
  uint16_t word = static_cast<uint16_t>((platform::x87_control_word() & ~0x0300u) | 0x0200u);
  __asm__ volatile("fldcw %0" : : "m"(word));
  platform::set_extended_precision();
  char text[32] = {};
  std::snprintf(text, sizeof text, "control word %04x", platform::x87_control_word());
  say(text);
  finish();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: portable_scenarios error-dialog|divide-by-zero|precision\n");
    return 2;
  }
  if (std::strcmp(argv[1], "error-dialog") == 0) return process_main(argc, argv, error_dialog);
  if (std::strcmp(argv[1], "divide-by-zero") == 0) return process_main(argc, argv, divide_by_zero);
  if (std::strcmp(argv[1], "precision") == 0) {
    for (int i = 2; i < argc; ++i) core_state.headless |= std::strcmp(argv[i], "--headless") == 0;
    return process_main(argc, argv, precision);
  }
  std::fprintf(stderr, "unknown scenario %s\n", argv[1]);
  return 2;
}
