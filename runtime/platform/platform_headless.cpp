// Headless backend of the platform layer: with no display, a message box is
// written to stderr and, when stdin is a terminal, answered there; otherwise
// no box counts as shown (answer 0).
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "runtime/platform/platform_internal.h"

namespace platform {

int terminal_message_box(const char* text, const char* title, uint32_t style) {
  std::fprintf(stderr, "[%s]\n%s\n", title, text);
  const bool yes_no = (style & 0xF) == MB_YESNO;
  if (!isatty(STDIN_FILENO)) {
    std::fflush(stderr);
    return 0;
  }
  char line[64] = {};
  for (;;) {
    std::fputs(yes_no ? "Yes or No? [y/n] " : "Press Enter to continue. ", stderr);
    std::fflush(stderr);
    if (std::fgets(line, sizeof line, stdin) == nullptr) return 0;
    if (!yes_no) return IDOK;
    if (line[0] == 'y' || line[0] == 'Y') return IDYES;
    if (line[0] == 'n' || line[0] == 'N') return IDNO;
  }
}

}  // namespace platform
