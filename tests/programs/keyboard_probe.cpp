// A small program for the window and keyboard GUI tests: it runs the real
// start-up with a main routine that reports what the keyboard delivers.
//
//   keyboard_probe keys [--title T] [--late-title T] [--screen12]
//     Sets title T as its first statement (saying whether the window existed
//     by then), then loops: a 20 ms statement, "beat N", inkey. Every key
//     read is printed as "key B1 [B2]" (decimal bytes), Insert's followed by
//     "insert mode on|off" (the state when it is read). The key "t" sets the
//     late title, if given, and says "late title set". --screen12 first
//     switches to the 640x480 screen filled with blue (colour 1).
//
//   --hold-events MS (either scenario): once the window is made, says
//     "window made", holds the window thread MS milliseconds and says "hold
//     over", all before the window's events are hooked.
//
//   keyboard_probe prompt
//     Switches to the 640x480 screen, paints text on rows 1-5, 29 and 30 in
//     several colours, leaves yellow (14) on blue (1) as the current colours
//     and says "ready". After one key it says "typing ahead", waits until two
//     more keys are queued (without reading them) and calls end_program.
//
// Every marker goes to stdout as its own line, flushed at once.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/display/keyboard_internal.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

namespace {

struct ProbeOptions {
  const char* title = nullptr;
  const char* late_title = nullptr;
  bool screen12 = false;
  uint32_t hold_events_ms = 0;
};
ProbeOptions probe_options;

void say(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

std::string key_line(const ManagedString* key) {
  std::string line = "key";
  for (int32_t i = 0; i < key->length; ++i) line += " " + std::to_string(key->data[i]);
  return line;
}

void print_at(int32_t row, int32_t column, const char* text) {
  locate_cursor(row, column, 0, 0, 0, 3);
  print_string(string_from_text(text), 0);
}

void keys(int32_t) {
  const uint32_t mark = temp_top();
  if (probe_options.title != nullptr) {
    const bool before = core_state.window_created.load() == 0;
    set_window_title(string_from_text(probe_options.title));
    say(std::string("title ") + (before ? "before" : "after") + " window");
  }
  statement_end(1);
  if (probe_options.screen12) {
    set_screen_mode(12, 0, 0, 0, 0, 1);
    set_color(15, 1, 0, 3);
    clear_screen(0, 0, 0);
  }
  cleanup_temporaries(mark, 0);
  statement_end(2);
  say("ready");
  for (uint64_t beat = 1;; ++beat) {
    platform::sleep_ms(20);
    statement_end(3);
    say("beat " + std::to_string(beat));
    ManagedString* key = inkey();
    statement_end(4);
    if (key->length != 0) {
      say(key_line(key));
      if (key->length == 2 && key->data[1] == 82) {
        say(std::string("insert mode ") + (is_held(STATE_INSERT_MODE) ? "on" : "off"));
      }
      if (probe_options.late_title != nullptr && key->length == 1 && key->data[0] == 't') {
        const uint32_t created = core_state.window_created.load();
        set_window_title(string_from_text(probe_options.late_title));
        say("late title set, window_created " + std::to_string(created));
      }
    }
    cleanup_temporaries(mark, 0);
    statement_end(5);
  }
}

int queued_keys() {
  const KeyBuffer& b = keyboard_state.key_buffer;
  const int head = b.head.load();
  const int tail = b.tail.load();
  return ((tail - head + 32) % 32) / 2;
}

void prompt(int32_t) {
  const uint32_t mark = temp_top();
  set_screen_mode(12, 0, 0, 0, 0, 1);
  set_color(11, 1, 0, 3);
  clear_screen(0, 0, 0);
  statement_end(1);
  for (int row = 1; row <= 5; ++row) {
    print_string(string_from_text(("Line " + std::to_string(row) + " of the probe").c_str()), 1);
  }
  set_color(12, 0, 0, 3);
  print_at(29, 1, "Row 29 stays as it is");
  print_at(30, 1, "Row 30 is cleared before the prompt: ###################################");
  set_color(14, 1, 0, 3);
  cleanup_temporaries(mark, 0);
  statement_end(2);
  say("ready");
  for (;;) {
    ManagedString* key = inkey();
    const bool got = key->length != 0;
    cleanup_temporaries(mark, 0);
    statement_end(3);
    if (got) break;
    platform::sleep_ms(5);
  }
  say("typing ahead");
  while (queued_keys() < 2) {
    platform::sleep_ms(5);
    statement_end(4);
  }
  say("prompting");
  end_program();
}

void hold_window_events() {
  say("window made");
  platform::sleep_ms(probe_options.hold_events_ms);
  say("hold over");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc) {
      probe_options.title = argv[++i];
    } else if (std::strcmp(argv[i], "--late-title") == 0 && i + 1 < argc) {
      probe_options.late_title = argv[++i];
    } else if (std::strcmp(argv[i], "--screen12") == 0) {
      probe_options.screen12 = true;
    } else if (std::strcmp(argv[i], "--hold-events") == 0 && i + 1 < argc) {
      probe_options.hold_events_ms = static_cast<uint32_t>(std::atoi(argv[++i]));
      display_state.window_made_hook = hold_window_events;
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (std::strcmp(argv[1], "keys") == 0) return process_main(argc, argv, keys);
  if (std::strcmp(argv[1], "prompt") == 0) return process_main(argc, argv, prompt);
  std::fprintf(stderr, "unknown scenario %s\n", argv[1]);
  return 2;
}
