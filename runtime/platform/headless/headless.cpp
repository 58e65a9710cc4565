// Headless backend of the platform layer: no display and no window. The
// initial thread only waits in run_window until another thread ends the
// process; a message box is written to stderr and, when stdin is a terminal,
// answered there (otherwise no box counts as shown, answer 0); every key
// reads as up and untoggled. The terminal box is also every backend's
// fallback when its display refuses a box.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "runtime/platform/platform_internal.h"

namespace platform {

namespace {

// Reads one answer line from stdin into `line` (cut to its size), without
// its end; false at the end of input. A carriage return ends the line as
// well: a terminal left in raw mode by the starting process sends one for
// Enter, and a box waiting for a newline there was never answered.
// *input_ended is set when the end of input (Ctrl+D) closed the line.
bool read_answer_line(char* line, size_t size, bool* input_ended) {
  size_t length = 0;
  for (;;) {
    const int c = std::fgetc(stdin);
    if (c == EOF) {
      *input_ended = true;
      if (length == 0) return false;
      break;
    }
    if (c == '\n' || c == '\r') break;
    if (length + 1 < size) line[length++] = static_cast<char>(c);
  }
  line[length] = '\0';
  return true;
}

}  // namespace

int terminal_message_box(const char* text, const char* title, uint32_t style) {
  const bool unfinished = platform_state.stderr_line_unfinished.exchange(false);
  std::fprintf(stderr, "%s[%s]\n%s\n", unfinished ? "\n" : "", title, text);
  const bool yes_no = (style & 0xF) == MB_YESNO;
  if (!isatty(STDIN_FILENO)) {
    std::fflush(stderr);
    return 0;
  }
  char line[64] = {};
  for (;;) {
    std::fputs(yes_no ? "Yes or No? [y/n] " : "Press Enter to continue. ", stderr);
    std::fflush(stderr);
    bool input_ended = false;
    const bool answered = read_answer_line(line, sizeof line, &input_ended);
    // The terminal echoes no line end for the end of input: the prompt's line
    // is ended here, or the shell's prompt or the program's next line would
    // follow it on the same line.
    if (input_ended) {
      std::fputc('\n', stderr);
      std::fflush(stderr);
    }
    if (!answered) return 0;
    if (!yes_no) return IDOK;
    if (line[0] == 'y' || line[0] == 'Y') return IDYES;
    if (line[0] == 'n' || line[0] == 'N') return IDNO;
  }
}

}  // namespace platform

namespace platform {

namespace {

// The headless table: the terminal's boxes (through the fallback), and no
// window, so that nothing calls the window requests.
int no_box(const char*, const char*, uint32_t) { return -1; }
int16_t no_key_state(int) { return 0; }
// No windowing library starts here to make the sleeps fine (see
// use_fine_sleeps).
void prepare_headless() { use_fine_sleeps(); }
[[noreturn]] int wait_for_the_end(int, char**, const WindowEvents*) {
  for (;;) sleep_ms(100);
}
void no_title(const std::string&) {}
void no_size(int32_t, int32_t) {}
void no_request() {}
void no_timer(uint32_t, void (*)(int), int) {}

}  // namespace

const BackendTable headless_backend = {
    prepare_headless, no_box,     no_key_state, wait_for_the_end, no_title, no_size,
    no_request,       no_request, no_request,   no_timer,         no_request,
};

}  // namespace platform
