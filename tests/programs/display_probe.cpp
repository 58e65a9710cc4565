// A small program for the display tests and the display cost measurement:
// the real start-up with a main routine chosen by the first argument.
//   display_probe switch MARKER_FILE
//     prints a few words (one of them blinking) on the start-up text screen,
//     puts the cursor at row 5, column 10 (start = stop = 4), says
//     "text-screen", waits until MARKER_FILE exists, switches to mode 12,
//     draws boxes in all sixteen colours, lines and text and says "drawn".
//   display_probe tick [MS]
//     switches to mode 12, says "main-module-tid=N" and "ready", then
//     changes one pixel every MS milliseconds (default 15), sleeping in
//     between; MS 0 leaves the screen unchanged.
// Both then run until the window is closed.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/core.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

namespace {

const char* marker_path = "";
int32_t tick_ms = 15;

void say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

// Prints `text` at the text cursor without ending the line.
void print_text(const char* text) {
  const uint32_t mark = temp_top();
  print_string(string_from_text(text), 0);
  cleanup_temporaries(mark, 0);
}

void print_at(int32_t row, int32_t column, uint32_t fg, uint32_t bg, const char* text) {
  locate_cursor(row, column, 0, 0, 0, 3);
  set_color(fg, bg, 0, 3);
  print_text(text);
}

// Statements that only wait, until the program is ended from outside.
[[noreturn]] void idle(int32_t line) {
  for (;;) {
    platform::sleep_ms(20);
    statement_end(line);
  }
}

void draw_mode12_picture() {
  // Sixteen filled boxes, one per colour, 40 x 80 pixels each.
  for (int32_t i = 0; i < 16; ++i) {
    draw_line(static_cast<float>(i * 40), 300.0f, static_cast<float>(i * 40 + 39), 379.0f,
              static_cast<uint32_t>(i), 2, 0, 9);
  }
  draw_line(0.0f, 400.0f, 639.0f, 400.0f, 15, 0, 0, 9);     // horizontal
  draw_line(320.0f, 390.0f, 320.0f, 470.0f, 9, 0, 0, 9);    // vertical
  draw_line(10.0f, 390.0f, 89.0f, 469.0f, 12, 0, 0, 9);     // diagonal
  draw_line(500.0f, 410.0f, 600.0f, 460.0f, 10, 1, 0, 9);   // box outline
  print_at(1, 1, 15, 1, "Mode 12: sixteen colours");
  // Row 2: the hex digit of each colour in that colour, on its complement.
  locate_cursor(2, 3, 0, 0, 0, 3);
  for (uint32_t i = 0; i < 16; ++i) {
    const char digit[2] = {"0123456789ABCDEF"[i], 0};
    set_color(i, 15 - i, 0, 3);
    print_text(digit);
  }
}

void switch_scenario(int32_t) {
  print_at(2, 3, 14, 1, "Text screen");
  print_at(3, 5, 16 + 12, 0, "Blink");  // foreground 16-31: blinking
  print_at(4, 1, 7, 0, "plain grey");
  locate_cursor(5, 10, 1, 4, 4, 31);
  say("text-screen");
  int32_t line = 1;
  while (access(marker_path, F_OK) != 0) {
    platform::sleep_ms(10);
    statement_end(line);
  }
  line = 2;
  set_screen_mode(12, 0, 0, 0, 0, 1);
  statement_end(line);
  draw_mode12_picture();
  statement_end(3);
  say("drawn");
  idle(4);
}

void tick_scenario(int32_t) {
  set_screen_mode(12, 0, 0, 0, 0, 1);
  // Named so that the measurement can tell it from the runtime's threads.
  pthread_setname_np(pthread_self(), "main-module");
  std::printf("main-module-tid=%ld\n", static_cast<long>(syscall(SYS_gettid)));
  say("ready");
  if (tick_ms <= 0) idle(1);
  // The colour steps through all sixteen, so that the two or three changes
  // between two frames never cancel out.
  uint32_t colour = 0;
  for (int32_t line = 1;; line = line % 10 + 1) {
    colour = (colour + 1) & 15;
    draw_line(0.0f, 0.0f, 0.0f, 0.0f, colour, 2, 0, 9);
    statement_end(line);
    platform::sleep_ms(static_cast<uint32_t>(tick_ms));
  }
}

struct Scenario {
  const char* name;
  MainRoutine routine;
};
constexpr Scenario scenarios[] = {{"switch", switch_scenario}, {"tick", tick_scenario}};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (argc >= 3) {
    marker_path = argv[2];
    tick_ms = static_cast<int32_t>(std::strtol(argv[2], nullptr, 10));
  }
  for (const Scenario& s : scenarios) {
    if (std::strcmp(argv[1], s.name) == 0) return process_main(argc, argv, s.routine);
  }
  std::fprintf(stderr, "unknown scenario %s\n", argv[1]);
  return 2;
}
