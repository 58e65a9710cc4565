// A minimal line input for the runtime's own prompts (the prompting form of
// randomize_seed): typed characters are echoed at the text cursor, Backspace
// takes the last one back, Enter ends the line. Main module thread only.
#include <cstring>

#include "runtime/core/core.h"
#include "runtime/core/core_internal.h"
#include "runtime/display/display.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

namespace {

void print_prompt(ManagedString* prompt) { print_string(prompt, 0); }

void echo(const char* text) {
  const uint32_t mark = temp_top();
  print_string(string_from_text(text), 0);
  cleanup_temporaries(mark, 0);
}

}  // namespace

bool read_line(char* buffer, uint32_t capacity) {
  if (capacity == 0) return false;
  uint32_t length = 0;
  buffer[0] = 0;
  for (;;) {
    if (core_state.exit_in_progress.load() != 0) return false;
    const uint32_t mark = temp_top();
    const ManagedString* key = inkey();
    const int32_t key_length = key->length;
    const uint8_t code = key_length > 0 ? key->data[0] : 0;
    cleanup_temporaries(mark, 0);
    if (key_length == 0) {
      platform::sleep_ms(10);
      continue;
    }
    if (key_length != 1) continue;  // extended keys are not part of a line
    if (code == 13) {
      print_string(blank_string(), 1);
      return true;
    }
    if (code == 8) {
      if (length > 0) {
        buffer[--length] = 0;
        echo("\x1D \x1D");  // cursor left, blank the character, cursor left again
      }
      continue;
    }
    if (code >= 32 && code < 127 && length + 1 < capacity) {
      const char typed[2] = {static_cast<char>(code), 0};
      buffer[length++] = typed[0];
      buffer[length] = 0;
      echo(typed);
    }
  }
}

void install_line_input() {
  values_state.hooks.print_prompt = print_prompt;
  values_state.hooks.read_line = read_line;
}
