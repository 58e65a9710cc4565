// Screen modes and pages: switching, refused switches, the text grids that
// survive a switch, pages sharing a palette, and the display handshake.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "runtime/platform/platform.h"
#include "runtime/screen/screen_internal.h"
#include "tests/screen/screen_test_support.h"

namespace {

using screen_test::Mode12Test;
using screen_test::ScreenTest;

// The length counts bytes, not pixels: a 640x480 image with one byte per pixel gives 307200. The
// result is a copy, so it stays comparable after later calls draw on the image or release it.
std::vector<uint8_t> pixels_of(const ScreenImage* im) {
  const size_t n = size_t(im->width) * im->height * im->bytes_per_pixel;
  return std::vector<uint8_t>(im->pixels, im->pixels + n);
}

TEST_F(Mode12Test, RepeatedSwitchToTheCurrentModeChangesNothing) {
  ScreenImage* d = destination();
  const int32_t screen = screen_state.page_table[0];
  set_color(11, 3, 0, 3);
  locate_cursor(5, 7, 0, 0, 0, 3);
  draw_line(10, 10, 50, 20, 9, 0, 0, 9);
  // Set by hand so that the last check means something: a switch that really rebuilds the screen
  // leaves this at 0, as the final test of the file expects, while a repeated switch must leave
  // the 1 alone.
  screen_state.frame_cache_valid = 1;
  const std::vector<uint8_t> before = pixels_of(d);

  set_screen_mode(12, 0, 0, 0, 0, 1);

  EXPECT_EQ(take_error(), 0u);
  EXPECT_EQ(screen_state.page_table[0], screen);
  EXPECT_EQ(destination(), d);
  EXPECT_EQ(pixels_of(d), before);
  EXPECT_EQ(d->foreground, 11u);
  EXPECT_EQ(d->background, 3u);
  EXPECT_EQ(d->cursor_row, 5);
  EXPECT_EQ(d->cursor_column, 7);
  EXPECT_EQ(d->gcursor_x, 50.0f);
  EXPECT_EQ(screen_state.frame_cache_valid.load(), 1u);  // nothing to present anew
}

TEST_F(Mode12Test, RefusedSwitchesRaiseTheirErrorAndChangeNothing) {
  ScreenImage* d = destination();
  const int32_t screen = screen_state.page_table[0];
  plot_pixel(1, 1, 4);
  const std::vector<uint8_t> before = pixels_of(d);
  // Creating and releasing an image yields a number that was valid a moment ago. Its negative is
  // used below as a mode, since a negative mode names an image to be used as the screen.
  const int32_t freed = create_image(4, 4, 12);
  release_image(freed);
  // The `passed` bits tell which arguments count: 1 the mode, 4 the active page, 8 the visual
  // page. So {0, 2, -1, 12} gives both pages and leaves mode 0 ignored.
  struct Refused {
    int32_t mode, active, visual, passed;
    uint32_t error;
  };
  // Unknown modes and negative pages raise 5, image numbers that name no usable image raise 258.
  // In the row with pages 2/-1 the active page alone would be fine; page_count must still be 1
  // afterwards, so both pages have to be checked before either is made.
  for (const Refused& r : {Refused{3, 0, 0, 1, 5}, Refused{4, 0, 0, 1, 5}, Refused{5, 0, 0, 1, 5},
                           Refused{6, 0, 0, 1, 5}, Refused{14, 0, 0, 1, 5}, Refused{256, 0, 0, 1, 5},
                           Refused{0, -1, 0, 4, 5}, Refused{0, 0, -2, 8, 5}, Refused{0, 2, -1, 12, 5},
                           Refused{-1, 0, 0, 1, 258}, Refused{-5000, 0, 0, 1, 258},
                           Refused{-freed, 0, 0, 1, 258}}) {
    SCOPED_TRACE(::testing::Message() << "mode " << r.mode << " pages " << r.active << "/" << r.visual);
    set_screen_mode(r.mode, 0, r.active, r.visual, 0, r.passed);
    // take_error also clears the error. Without that the next row would be stopped by the old
    // error instead of by its own arguments.
    EXPECT_EQ(take_error(), r.error);
    EXPECT_EQ(screen_state.page_table[0], screen);
    EXPECT_EQ(screen_state.page_count, 1);
    EXPECT_EQ(screen_state.destination_image.index, screen);
    EXPECT_EQ(screen_state.display_image.index, screen);
    EXPECT_EQ(pixels_of(d), before);
  }
  // While an error is pending nothing is switched at all.
  raise_error(5);
  // Mode 13 is valid and differs from the current mode, so only the pending error can stop this
  // call. That error must also still be there unchanged afterwards.
  set_screen_mode(13, 0, 0, 0, 0, 1);
  EXPECT_EQ(destination()->mode, 12);
  EXPECT_EQ(take_error(), 5u);
}

TEST_F(ScreenTest, PixelModesKeepA60Or43RowGridAcrossTheSwitch) {
  // The expected view bottom is the number of text rows less one, because the last row lies
  // outside the text view. With 480 pixel rows, font 8 gives 480 / 8 = 60 rows and a bottom of 59;
  // font 16 gives 30 rows and 29.
  struct Case {
    const char* name;
    int32_t first_mode;
    int32_t first_font;  // 0: the mode's own font
    int32_t next_mode;
    int32_t font, view_bottom;
  };
  // A 60 or 43 row grid takes font 8 along into the next mode. The other rows end with the new
  // mode's own font, and a 25 row text screen does not carry over: mode 12 then starts with 30
  // rows.
  for (const Case& c : {Case{"80x60 to mode 12", 11, 8, 12, 8, 59},
                        Case{"80x30 to mode 12", 11, 0, 12, 16, 29},
                        Case{"80x25 text to mode 12", 0, 0, 12, 16, 29},
                        Case{"80x60 to mode 11", 12, 8, 11, 8, 59},
                        Case{"80x43 to mode 10", 9, 8, 10, 8, 42},
                        Case{"80x25 to mode 9", 9, 0, 10, 14, 24}}) {
    SCOPED_TRACE(c.name);
    screen_test::start_screen();
    set_screen_mode(c.first_mode, 0, 0, 0, 0, 1);
    // The font is changed on the existing screen before the second switch, since that switch reads
    // the grid to be kept from the screen it replaces.
    if (c.first_font != 0) set_image_font(c.first_font, screen_state.page_table[0]);
    set_screen_mode(c.next_mode, 0, 0, 0, 0, 1);
    ASSERT_EQ(core_state.error_pending.load(), 0u);
    EXPECT_EQ(destination()->mode, c.next_mode);
    EXPECT_EQ(destination()->font, c.font);
    EXPECT_EQ(destination()->text_view_bottom, c.view_bottom);
  }
}

TEST_F(ScreenTest, TextModeGridsFollowPendingAndRememberedGrids) {
  struct Case {
    const char* name;
    int32_t before_mode;  // screen before the text switch; -1: the 80x50 text grid
    int32_t before_font;  // 0: the mode's own
    // -1 means that nothing is pending for this value, and the three can be set independently. A
    // missing one is filled from the screen being left or from a default.
    int32_t pending_columns, pending_rows, pending_font;
    int32_t columns, rows, font;
    int32_t pages_in_buffer;  // pages 0.. that live in the fixed cell buffer
    // Distance in bytes between two pages in the buffer. A cell takes two bytes, so 80x25 needs
    // 4000, yet its pages lie 4096 apart, and 40x25 needs 2000 but uses 2048. The other grids are
    // packed: 80x43x2 = 6880 and 132x60x2 = 15840.
    int32_t page_size;
  };
  // Two pairs show the limits. An 80x43 pixel grid is carried into text mode while 80x60 falls
  // back to 80x25, and a pending 80x25 gets font 16 even though font 8 was asked for. At 132x60
  // four pages take 63360 bytes, and pages 4 to 7 live outside the buffer.
  for (const Case& c : {
           Case{"mode 12 gives 80x25", 12, 0, -1, -1, -1, 80, 25, 16, 8, 4096},
           Case{"mode 13 carries 40x25", 13, 0, -1, -1, -1, 40, 25, 17, 8, 2048},
           Case{"80x43 pixel grid carried", 9, 8, -1, -1, -1, 80, 43, 8, 8, 6880},
           Case{"80x60 pixel grid not carried", 12, 8, -1, -1, -1, 80, 25, 16, 8, 4096},
           Case{"all pending", 12, 0, 132, 60, 8, 132, 60, 8, 4, 15840},
           Case{"pending 80x25 forces font 16", 12, 0, 80, 25, 8, 80, 25, 16, 8, 4096},
           Case{"pending 40 columns", 0, 0, 40, -1, -1, 40, 25, 17, 8, 2048},
           Case{"pending 40 columns, remembered 50 rows", -1, 0, 40, -1, -1, 40, 50, 9, 8, 4000},
           Case{"pending rows 43", 12, 0, -1, 43, -1, 80, 43, 14, 8, 6880},
           Case{"pending rows 50, remembered 40 columns", 13, 0, -1, 50, -1, 40, 50, 9, 8, 4000},
       }) {
    SCOPED_TRACE(c.name);
    screen_test::start_screen();
    if (c.before_mode == -1) {
      switch_text_grid(80, 50, 8);
    } else if (c.before_mode != 0) {
      set_screen_mode(c.before_mode, 0, 0, 0, 0, 1);
      if (c.before_font != 0) set_image_font(c.before_font, screen_state.page_table[0]);
    }
    // Stored only after the preparing switches, so that these run without pending values and the
    // switch under test is the one that uses them up.
    screen_state.pending_text_columns = c.pending_columns;
    screen_state.pending_text_rows = c.pending_rows;
    screen_state.pending_text_font = c.pending_font;
    set_screen_mode(0, 0, 0, 0, 0, 1);
    ASSERT_EQ(core_state.error_pending.load(), 0u);
    // Pending values serve one switch only. If they stayed, the next plain text switch would pick
    // up the same grid again.
    EXPECT_EQ(screen_state.pending_text_columns, -1);
    EXPECT_EQ(screen_state.pending_text_rows, -1);
    ASSERT_EQ(screen_state.page_count, 8);
    for (int32_t k = 0; k < 8; ++k) {
      const ScreenImage* page = image_slot(screen_state.page_table[k]);
      EXPECT_EQ(page->is_text, 1);
      EXPECT_EQ(page->width, c.columns);
      EXPECT_EQ(page->height, c.rows);
      EXPECT_EQ(page->font, c.font);
      EXPECT_EQ(page->text_view_bottom, c.rows - 1);
      // Flag 2 marks an image that belongs to the screen. Flag 4, checked below, is set only for
      // pages whose cells are not in the fixed buffer.
      EXPECT_EQ(page->image_flags & 2, 2u);
      if (k < c.pages_in_buffer) {
        EXPECT_EQ(page->pixels, screen_state.text_cell_buffer + k * c.page_size) << "page " << k;
        EXPECT_EQ(page->image_flags & 4, 0u);
      } else {
        EXPECT_EQ(page->image_flags & 4, 4u) << "page " << k;
      }
      // A fresh cell is a space (32) followed by its attribute byte, 7.
      EXPECT_EQ(page->pixels[0], 32);
      EXPECT_EQ(page->pixels[1], 7);
    }
    EXPECT_EQ(destination(), image_slot(screen_state.page_table[0]));
  }
}

TEST_F(Mode12Test, PagesShareThePaletteAndTakeOverTheDrawingState) {
  const int32_t screen = screen_state.page_table[0];
  draw_line(0, 0, 100, 50, 2, 0, 0, 9);  // graphics cursor to (100, 50)
  // Foreground 9 is set on page 0 so that the 15 expected on page 1 below proves that colours are
  // not taken over, unlike the graphics cursor.
  set_color(9, 0, 0, 1);

  // Only bit 4 is passed, so the 0 given as mode does not ask for text mode and the 0 given as
  // visual page is ignored too.
  set_screen_mode(0, 0, 1, 0, 0, 4);  // active page 1; visual follows
  ASSERT_EQ(take_error(), 0u);
  ASSERT_EQ(screen_state.page_count, 2);
  const int32_t page1 = screen_state.page_table[1];
  ASSERT_NE(page1, 0);
  const ScreenImage* p1 = image_slot(page1);
  EXPECT_EQ(p1->width, 640);
  EXPECT_EQ(p1->height, 480);
  EXPECT_EQ(p1->mode, 12);
  // This compares pointers, not colours: both pages use one palette array, so a change made
  // through one page shows on the other.
  EXPECT_EQ(p1->palette, image_slot(screen)->palette);
  EXPECT_EQ(p1->image_flags, 2u | 4u);
  EXPECT_EQ(screen_state.destination_image.index, page1);
  EXPECT_EQ(screen_state.source_image.index, page1);
  EXPECT_EQ(screen_state.display_image.index, page1);
  EXPECT_EQ(p1->gcursor_x, 100.0f);
  EXPECT_EQ(p1->gcursor_y, 50.0f);
  EXPECT_EQ(p1->foreground, 15u);

  // Draw on page 0 while page 1 is shown.
  set_screen_mode(0, 0, 0, 1, 0, 12);
  EXPECT_EQ(screen_state.destination_image.index, screen);
  EXPECT_EQ(screen_state.display_image.index, page1);
  EXPECT_EQ(destination()->foreground, 15u);  // page colours reset

  EXPECT_NE(get_page_image(3), 0);
  // Asking for page 3 grows the table to four entries but makes only that page. Entry 2 stays 0,
  // so code that walks the table must expect gaps.
  EXPECT_EQ(screen_state.page_count, 4);
  EXPECT_EQ(screen_state.page_table[2], 0);

  // A page of the screen cannot become the screen itself.
  set_screen_mode(-page1, 0, 0, 0, 0, 1);
  EXPECT_EQ(take_error(), 258u);

  // A mode switch releases every page.
  set_screen_mode(12, 0, 0, 0, 0, 1);  // same mode: nothing
  EXPECT_EQ(screen_state.page_count, 4);
  set_screen_mode(13, 0, 0, 0, 0, 1);
  EXPECT_EQ(screen_state.page_count, 1);
  // The table still has its empty entry 2 at this point, so releasing the pages has to cope with
  // the gap as well.
  EXPECT_EQ(image_slot(page1)->in_use, 0);
  EXPECT_EQ(destination()->pixels, screen_state.mode13_buffer);
}

using test_support::print_message_box;

using ModesDeathTest = Mode12Test;

// A page number whose table could never be allocated ends the program with
// the out-of-memory error instead of writing past the table.
TEST_F(ModesDeathTest, AnAbsurdPageNumberIsOutOfMemory) {
  platform::set_message_box_override(print_message_box);
  // Both values break 32-bit size arithmetic at different steps. INT32_MAX + 1 entries already
  // overflow the count, while INT32_MAX / 4 + 1 = 536870912 entries of four bytes make 2^31 bytes,
  // one more than a signed 32-bit size can hold.
  for (const int32_t page : {INT32_MAX, INT32_MAX / 4}) {
    SCOPED_TRACE(::testing::Message() << "page " << page);
    // The call runs in a child process, so the parent's screen is untouched and can be used again
    // below. The program ends with code 0 even here, so only the message tells this exit from a
    // normal one.
    EXPECT_EXIT(set_screen_mode(0, 0, page, 0, 0, 4), ::testing::ExitedWithCode(0),
                "box \\[Critical Error #2\\] \\[Out of memory\\]");
    EXPECT_EXIT(set_screen_mode(0, 0, 0, page, 0, 12), ::testing::ExitedWithCode(0), "Critical Error #2\\]");
  }
  platform::set_message_box_override(nullptr);
  // Ordinary pages above the current ones are still made.
  EXPECT_NE(get_page_image(40), 0);
  EXPECT_EQ(screen_state.page_count, 41);
}

TEST_F(Mode12Test, AProgramImageCanBecomeTheScreenAndIsKeptAfterward) {
  const int32_t own = create_image(320, 200, 256);
  set_screen_mode(-own, 0, 0, 0, 0, 1);
  ASSERT_EQ(take_error(), 0u);
  EXPECT_EQ(screen_state.page_table[0], own);
  EXPECT_EQ(screen_state.screen_is_user_image, 1);
  EXPECT_EQ(screen_state.display_image.index, own);
  EXPECT_EQ(image_slot(own)->image_flags & 2, 2u);
  set_screen_mode(12, 0, 0, 0, 0, 1);
  // Pages made by the runtime are released at a mode switch, but an image the program created
  // stays in use and merely loses its screen flag. The program can go on using its number.
  EXPECT_EQ(image_slot(own)->in_use, 1);
  EXPECT_EQ(image_slot(own)->image_flags & 2, 0u);
  EXPECT_EQ(screen_state.screen_is_user_image, 0);
}

TEST_F(ScreenTest, TallTextStaysAllowedOnlyThroughPlainTextSwitches) {
  set_screen_mode(0, 0, 0, 0, 0, 1);
  EXPECT_EQ(screen_state.tall_text_allowed, 1);
  // 5 passes the mode and the active page. Even though page 0 is already active, naming a page is
  // enough to withdraw the permission.
  set_screen_mode(0, 0, 0, 0, 0, 5);
  EXPECT_EQ(screen_state.tall_text_allowed, 0);
}

// The display side of the handshake, played by a thread: answers a request
// with a grant and notes whether it saw one.
struct DisplaySide {
  std::atomic<bool> stop{false};
  std::atomic<int> grants{0};
  // The thread starts while the object is being constructed. It must stay the last member, so that
  // `stop` and `grants` are initialised before the loop reads them.
  std::thread thread{[this] {
    while (!stop.load()) {
      if (screen_state.mode_change_state.load() == 1) {
        // Counted before the grant is stored. The switching thread may go on as soon as it sees 2,
        // and the test reads the count right after that, so counting later could let it read 0.
        grants.fetch_add(1);
        screen_state.mode_change_state.store(2);
      }
      std::this_thread::yield();
    }
  }};
  // The loop ends only when `stop` is set, so this must come before the join. Destroying a thread
  // that was not joined would terminate the test program.
  ~DisplaySide() {
    stop = true;
    thread.join();
  }
};

TEST_F(ScreenTest, ModeSwitchWaitsForTheDisplaySideGrantOnceThreadsRun) {
  core_state.threads_started = 1;
  screen_state.auto_display = 1;
  // Lives until the end of the test body, so the thread is joined before TearDown resets the state
  // it polls.
  DisplaySide display;
  set_screen_mode(12, 0, 0, 0, 0, 1);
  EXPECT_EQ(display.grants.load(), 1);
  // The display side only ever writes 2, so the 0 shows that the switching side itself closed the
  // handshake after using the grant.
  EXPECT_EQ(screen_state.mode_change_state.load(), 0u);
  EXPECT_EQ(destination()->mode, 12);

  // A page change alone does not ask for the display.
  set_screen_mode(0, 0, 1, 1, 0, 12);
  EXPECT_EQ(display.grants.load(), 1);
  EXPECT_EQ(screen_state.mode_change_state.load(), 0u);
  EXPECT_EQ(screen_state.display_image.index, screen_state.page_table[1]);
}

// An end request while a mode switch waits for the display side: the
// display side grants nothing more, and the exit sequence waits for the main
// module's thread to stop, which it does instead of waiting on.
TEST_F(ScreenTest, ModeSwitchWaitingForTheDisplayStopsWhenTheProgramEnds) {
  // The child waits for state 1 first, so that the end request surely meets a switch that is
  // already waiting. Bit 1 of stopped_threads then reports that thread as stopped; the five second
  // limit turns a hang into exit code 1. _Exit leaves without running static destructors while the
  // detached thread may still exist.
  EXPECT_EXIT(
      {
        core_state.threads_started = 1;
        screen_state.auto_display = 1;
        std::thread([] { set_screen_mode(12, 0, 0, 0, 0, 1); }).detach();
        while (screen_state.mode_change_state.load() != 1) std::this_thread::yield();
        core_state.exit_in_progress.store(1);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((core_state.stopped_threads.load() & 1) == 0 && std::chrono::steady_clock::now() < end) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::_Exit((core_state.stopped_threads.load() & 1) != 0 ? test_support::kChildPassed : 1);
      },
      ::testing::ExitedWithCode(test_support::kChildPassed), "");
}

TEST_F(ScreenTest, ModeSwitchSkipsTheHandshakeWithoutThreadsOrAutoDisplay) {
  // No display side runs here: a request would never be granted.
  core_state.threads_started = 0;
  set_screen_mode(12, 0, 0, 0, 0, 1);
  EXPECT_EQ(screen_state.mode_change_state.load(), 0u);
  core_state.threads_started = 1;
  screen_state.auto_display = 0;
  // Here threads run but automatic display is off, which alone must be enough to skip the request.
  // A mistake in either half shows as a hang, not as a failed comparison.
  set_screen_mode(13, 0, 0, 0, 0, 1);
  EXPECT_EQ(screen_state.mode_change_state.load(), 0u);
  EXPECT_EQ(destination()->mode, 13);
  EXPECT_EQ(screen_state.frame_cache_valid.load(), 0u);
}

}  // namespace
