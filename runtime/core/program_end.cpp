// The end of the program: "Press any key to continue" on the last text row of
// the image shown in the window, a wait for a key typed after the prompt
// appeared, and the orderly exit through the stop protocol.
#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

namespace {

// Takes one key; true when one was waiting. Frees the key's text at once.
bool take_key(uint32_t mark) {
  const int32_t empty = strings_equal(inkey(), blank_string());
  return cleanup_temporaries(mark, empty) == 0;
}

}  // namespace

void end_program() {
  // This program opens no files or streams, so there is nothing to release.

  // Print on the image the window shows, on its last text row only: a line
  // end in that one-row view scrolls nothing and clears the row.
  select_last_row_view();
  print_string(blank_string(), 1);
  print_string(string_from_text("Press any key to continue"), 0);

  // Keys typed before the prompt appeared do not count: those the window
  // has not turned into buffer entries yet are marked first.
  discard_typed_ahead_keys();
  const uint32_t mark = temp_top();
  while (take_key(mark)) platform::sleep_ms(0);

  resume_auto_display();
  do {
    platform::sleep_ms(100);
    park_if_exiting();
  } while (!take_key(mark));

  stop_program();
}
