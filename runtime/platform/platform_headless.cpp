// Headless backend of the platform layer: with no display, a message box is
// written to stderr and, when stdin is a terminal, answered there; otherwise
// no box counts as shown (answer 0).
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
