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

  // Print on the image the window shows, on its last text row only.
  select_destination_image(screen_state.display_image.index);
  ScreenImage* image = destination();
  const int16_t last_row = static_cast<int16_t>(
      image->is_text ? image->height : image->height / screen_state.font_height[image->font]);
  image->text_view_top = last_row;
  image->text_view_bottom = last_row;
  image->cursor_row = last_row;
  image->cursor_column = 1;
  image->wrap_pending = 0;

  // A line end in a one-row view scrolls nothing and clears the row.
  print_string(blank_string(), 1);
  print_string(string_from_text("Press any key to continue"), 0);

  // Keys typed before the prompt appeared do not count: those the window
  // has not turned into buffer entries yet are marked first.
  discard_typed_ahead_keys();
  const uint32_t mark = temp_top();
  while (take_key(mark)) platform::sleep_ms(0);

  screen_state.auto_display.store(1);
  do {
    platform::sleep_ms(100);
    park_if_exiting();
  } while (!take_key(mark));

  stop_program();
}
