// Clearing, colours and cursor placement: the per-mode colour rules, the
// clear kinds, the cursor checks, the 80x50 switch of the start-up screen,
// and refused calls that must leave everything as it was.
#include <functional>
#include <sstream>

#include "runtime/screen/screen_internal.h"
#include "tests/screen/screen_test_support.h"

namespace {

using screen_test::Mode12Test;
using screen_test::print;
using screen_test::ScreenTest;

// Everything a refused call could have touched.
struct Snapshot {
  // The scalar fields as one text, separated by spaces so that neighbouring values such as 1 and
  // 11 cannot run together. A field added to the image is compared only once snapshot() writes it
  // here as well.
  std::string fields;
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> palette;
  uint8_t tall_text_allowed = 0;
  // The defaulted comparison takes in every member, so one added to this struct is covered without
  // further changes, provided snapshot() fills it.
  bool operator==(const Snapshot&) const = default;
};

// Reads whatever image is the destination at the time of the call. Its index is part of the
// fields, so a refused call that moved to another image of equal content would still be noticed.
Snapshot snapshot() {
  const ScreenImage* d = destination();
  std::ostringstream f;
  f << d->width << ' ' << d->height << ' ' << d->mode << ' ' << d->foreground << ' ' << d->background << ' '
    << d->draw_colour << ' ' << d->font << ' ' << d->text_view_top << ' ' << d->text_view_bottom << ' '
    << d->cursor_column << ' ' << d->cursor_row << ' ' << int(d->cursor_visible) << ' '
    << int(d->cursor_start) << ' ' << int(d->cursor_stop) << ' ' << int(d->wrap_pending) << ' '
    << d->gcursor_x << ' ' << d->gcursor_y << ' ' << d->figure_angle << ' ' << d->figure_scale << ' '
    << screen_state.destination_image.index;
  Snapshot s;
  s.fields = f.str();
  s.pixels.assign(d->pixels, d->pixels + size_t(d->width) * d->height * d->bytes_per_pixel);
  // An image may have no palette, in which case the vector stays empty. Otherwise all 256 entries
  // are copied, however few colours the mode uses.
  if (d->palette != nullptr) s.palette.assign(d->palette, d->palette + 256);
  s.tall_text_allowed = screen_state.tall_text_allowed;
  return s;
}

TEST_F(Mode12Test, RefusedCallsRaiseError5AndChangeNothing) {
  // These steps move colours, cursor, pixels and the deferred line break away from their defaults.
  // On a fresh screen a refused call that reset them would go unnoticed.
  set_color(11, 2, 0, 3);
  locate_cursor(7, 9, 0, 0, 0, 3);
  print("some text");
  draw_line(5, 5, 60, 90, 4, 0, 0, 9);
  destination()->wrap_pending = 1;
  struct Call {
    const char* name;
    std::function<void()> run;
  };
  // The last argument of each call is a bit mask of what is given. For set_color 1 is the
  // foreground, 2 the background, 4 the border; for clear_screen 1 is the kind, 2 the fill; for
  // locate_cursor 1 is the row, 2 the column, 4 visibility, 8 the start, 16 the stop. Several
  // calls pair a valid value with a bad one, so nothing may be applied before everything is
  // checked.
  const std::vector<Call> calls = {
      {"set_color foreground 16", [] { set_color(16, 0, 0, 1); }},
      {"set_color foreground -1", [] { set_color(uint32_t(-1), 0, 0, 1); }},
      {"set_color background 16", [] { set_color(3, 16, 0, 3); }},
      {"set_color border", [] { set_color(3, 0, 1, 5); }},
      {"clear_screen kind 3", [] { clear_screen(3, 0, 1); }},
      {"clear_screen kind -1", [] { clear_screen(-1, 0, 1); }},
      {"clear_screen fill 16", [] { clear_screen(0, 16, 3); }},
      {"locate row 31", [] { locate_cursor(31, 1, 0, 0, 0, 3); }},
      {"locate row 0", [] { locate_cursor(0, 1, 0, 0, 0, 1); }},
      {"locate column 81", [] { locate_cursor(5, 81, 0, 0, 0, 3); }},
      {"locate column 0", [] { locate_cursor(5, 0, 0, 0, 0, 3); }},
      {"locate visible 2", [] { locate_cursor(5, 1, 2, 0, 0, 7); }},
      {"locate start 32", [] { locate_cursor(5, 1, 0, 32, 0, 11); }},
      {"locate stop -1", [] { locate_cursor(5, 1, 0, 0, -1, 19); }},
      {"locate column 90 alone", [] { locate_cursor(0, 90, 0, 0, 0, 2); }},
      {"draw_line kind 0 after error", [] { raise_error(5); draw_line(0, 0, 9, 9, 3, 0, 0, 9); }},
      {"print after error", [] { raise_error(5); print("x", 1); }},
      {"clear after error", [] { raise_error(5); clear_screen(0, 0, 0); }},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    // Taken anew for each call, so a failure is reported for the call that caused it and does not
    // spread to the rest of the list.
    const Snapshot before = snapshot();
    c.run();
    EXPECT_EQ(take_error(), 5u);
    EXPECT_TRUE(snapshot() == before);
  }
}

TEST_F(Mode12Test, SetColorChangesOnlyWhatItIsGiven) {
  ScreenImage* d = destination();
  // Written directly, as a value that set_color must leave alone when it changes the foreground.
  d->draw_colour = 6;
  set_color(11, 0, 0, 1);
  EXPECT_EQ(d->foreground, 11u);
  EXPECT_EQ(d->background, 0u);
  EXPECT_EQ(d->draw_colour, 6u);
  set_color(0, 9, 0, 2);
  EXPECT_EQ(d->foreground, 11u);
  EXPECT_EQ(d->background, 9u);
  set_color(1, 1, 1, 0);  // nothing given
  EXPECT_EQ(d->foreground, 11u);
  EXPECT_EQ(take_error(), 0u);
}

TEST_F(ScreenTest, SetColorFollowsEachModesRanges) {
  struct Case {
    int32_t mode;
    uint32_t fg_max, bg_max;  // 0xFFFFFFFF: any value
    bool border_allowed;
  };
  // Each limit is tried twice, at the highest allowed value and one above it. In mode 9, for
  // example, background 63 passes and 64 raises error 5.
  for (const Case& c : {Case{0, 31, 15, true}, Case{1, 15, 0xFFFFFFFF, false}, Case{2, 1, 15, false},
                        Case{7, 15, 15, false}, Case{8, 15, 15, false}, Case{9, 15, 63, false},
                        Case{10, 3, 8, false}, Case{11, 1, 1, false}, Case{12, 15, 15, false},
                        Case{13, 255, 255, false}, Case{256, 255, 255, false},
                        Case{32, 0xFFFFFFFF, 0xFFFFFFFF, false}}) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode);
    select_destination_image(create_image(16, 16, c.mode));
    set_color(c.fg_max, 0, 0, 1);
    EXPECT_EQ(take_error(), 0u);
    set_color(0, c.bg_max, 0, 2);
    EXPECT_EQ(take_error(), 0u);
    // Where any value is allowed there is nothing above the limit to try: 0xFFFFFFFF + 1 wraps to
    // 0, which is a valid colour.
    if (c.fg_max != 0xFFFFFFFF) {
      set_color(c.fg_max + 1, 0, 0, 1);
      EXPECT_EQ(take_error(), 5u);
    }
    if (c.bg_max != 0xFFFFFFFF) {
      set_color(0, c.bg_max + 1, 0, 2);
      EXPECT_EQ(take_error(), 5u);
    }
    set_color(0, 0, 0, 4);
    EXPECT_EQ(take_error(), c.border_allowed ? 0u : 5u);
  }
}

TEST_F(ScreenTest, SetColorBackgroundGoesToThePaletteOrTheImageByMode) {
  const uint32_t* p256 = screen_state.palette_256;
  ScreenImage* d = destination();
  // 13 is 8 + 5, so 5 remains as the background. The foreground keeps all of 20, since text
  // colours go up to 31.
  set_color(20, 13, 0, 3);  // text: background keeps its low three bits
  EXPECT_EQ(d->foreground, 20u);
  EXPECT_EQ(d->background, 5u);

  // In modes 8, 9 and 10 a background changes a palette entry instead of the image's background
  // field. Mode 8 takes the colour from the 256-colour palette and mode 9 from the 64-colour one;
  // mode 10 stores the plain number, in entry 4.
  select_destination_image(create_image(8, 8, 8));
  set_color(0, 9, 0, 2);
  EXPECT_EQ(destination()->palette[0], p256[9]);
  EXPECT_EQ(destination()->background, 0u);

  select_destination_image(create_image(8, 8, 9));
  set_color(0, 20, 0, 2);
  EXPECT_EQ(destination()->palette[0], screen_state.palette_ega64[20]);

  select_destination_image(create_image(8, 8, 10));
  set_color(0, 8, 0, 2);
  EXPECT_EQ(destination()->palette[4], 8u);

  select_destination_image(create_image(8, 8, 1));
  const uint32_t fg_before = destination()->foreground;
  // In mode 1 the first argument is the background, not a text colour: 4 goes to palette entry 0.
  // The second only counts as odd or even, so 1 selects a set holding colours 3 and 7, and 2 below
  // one holding 2 and 6.
  set_color(4, 1, 0, 3);  // palette entry 0 and the odd colour set
  EXPECT_EQ(destination()->palette[0], p256[4]);
  EXPECT_EQ(destination()->palette[1], p256[3]);
  EXPECT_EQ(destination()->palette[3], p256[7]);
  set_color(0, 2, 0, 2);  // the even colour set
  EXPECT_EQ(destination()->palette[1], p256[2]);
  EXPECT_EQ(destination()->palette[3], p256[6]);
  EXPECT_EQ(destination()->foreground, fg_before);
}

TEST_F(Mode12Test, ClearKindsCoverTheirAreas) {
  struct Case {
    const char* name;
    int32_t kind;
    uint32_t fill;
    int32_t passed;
    uint8_t view_value, row30_value;
    bool centres_gcursor;
  };
  // Only kind 2 spares the last text row, which keeps the 9 painted beforehand, and only kind 2
  // leaves the graphics cursor where it was.
  for (const Case& c : {Case{"no kind", 0, 0, 0, 0, 0, true}, Case{"kind 0 fill 3", 0, 3, 3, 3, 3, true},
                        Case{"kind 1", 1, 0, 1, 0, 0, true}, Case{"kind 2 fill 6", 2, 6, 3, 6, 9, false}}) {
    SCOPED_TRACE(c.name);
    ScreenImage* d = destination();
    clear_screen(0, 9, 3);
    // 7 is neither the old nor the new centre, so a cursor that was moved to 320 can be told from
    // one that was left alone.
    d->gcursor_x = 7;
    d->cursor_row = 12;
    d->cursor_column = 3;
    d->figure_scale = 2.0;
    clear_screen(c.kind, c.fill, c.passed);
    ASSERT_EQ(take_error(), 0u);
    EXPECT_EQ(d->pixels[0], c.view_value);
    // The view is text rows 1 to 29, and 29 * 16 = 464 pixel rows. This is the last pixel inside
    // it, and the next index is the first pixel of row 30.
    EXPECT_EQ(d->pixels[464 * 640 - 1], c.view_value);
    EXPECT_EQ(d->pixels[464 * 640], c.row30_value);
    EXPECT_EQ(d->pixels[480 * 640 - 1], c.row30_value);
    EXPECT_EQ(d->cursor_row, 1);
    EXPECT_EQ(d->cursor_column, 1);
    EXPECT_EQ(d->figure_scale, 1.0);
    EXPECT_EQ(d->gcursor_x, c.centres_gcursor ? 320.0f : 7.0f);
  }
}

TEST_F(Mode12Test, ClearWithCoordinateMappingFillsOnlyTheClippingBox) {
  ScreenImage* d = destination();
  clear_screen(0, 9, 3);
  d->coord_mode = 1;
  d->clip_left = 10;
  d->clip_top = 20;
  d->clip_right = 30;
  d->clip_bottom = 40;
  d->view_corners[0] = 10;
  d->view_corners[1] = 20;
  d->view_corners[2] = 30;
  d->view_corners[3] = 40;
  clear_screen(0, 0, 0);
  size_t cleared = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool in_box = x >= 10 && x <= 30 && y >= 20 && y <= 40;
      EXPECT_EQ(d->pixels[y * 640 + x], in_box ? 0 : 9) << x << "," << y;
      cleared += d->pixels[y * 640 + x] == 0;
    }
  }
  // Both edges of the box belong to it: 30 - 10 + 1 = 21 columns, and likewise 21 rows.
  EXPECT_EQ(cleared, 21u * 21u);
  // The centre is counted from the corner of the box, not of the image: 21 / 2 = 10.5.
  EXPECT_EQ(d->gcursor_x, 10.5f);
  EXPECT_EQ(d->gcursor_y, 10.5f);
}

TEST_F(ScreenTest, ClearKindsOnTheTextScreen) {
  struct Case {
    const char* name;
    int32_t kind, passed;
    bool view, last_row;
  };
  ScreenImage* d = destination();
  // Kind 1 leaves the text screen untouched, although it clears the whole image in mode 12 above.
  // Kind 2 clears rows 1 to 24 and keeps row 25.
  for (const Case& c : {Case{"no kind", 0, 0, true, true}, Case{"kind 0", 0, 1, true, true},
                        Case{"kind 1", 1, 1, false, false}, Case{"kind 2", 2, 1, true, false}}) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 80 * 25; ++i) d->pixels[2 * i] = 'x';
    set_color(17, 0, 0, 1);
    clear_screen(c.kind, 5, c.passed | 2);
    ASSERT_EQ(take_error(), 0u);
    // Foreground 17 is 16 + 1: the 1 stays in the low bits and the 16 moves to bit 7, while fill 5
    // lands in bits 4 to 6. That makes 128 + 80 + 1 = 209.
    const uint8_t attr = (5 * 2 + 16) * 8 + 1;  // fill 5 as background, foreground 17
    EXPECT_EQ(d->pixels[0], c.view ? ' ' : 'x');
    EXPECT_EQ(d->pixels[1], c.view ? attr : 7);
    EXPECT_EQ(d->pixels[(24 * 80 - 1) * 2], c.view ? ' ' : 'x');
    EXPECT_EQ(d->pixels[(24 * 80) * 2], c.last_row ? ' ' : 'x');
    // Puts the attributes back to 7, the value that the next case expects in cells its clear does
    // not reach.
    for (int i = 0; i < 80 * 25; ++i) d->pixels[2 * i + 1] = 7;
  }
}

TEST_F(Mode12Test, LocateAllowsTheLastRowAndMarksAnUnmovedDeferredBreak) {
  ScreenImage* d = destination();
  locate_cursor(30, 80, 0, 0, 0, 3);
  EXPECT_EQ(take_error(), 0u);
  EXPECT_EQ(d->cursor_row, 30);
  EXPECT_EQ(d->cursor_column, 80);

  d->wrap_pending = 1;
  // No position is passed, so the deferred break is not dropped but changes from 1 to 2. Passing a
  // column, as below, cancels it, even though the row stays the same.
  locate_cursor(0, 0, 1, 0, 0, 4);  // visibility only
  EXPECT_EQ(d->wrap_pending, 2);
  EXPECT_EQ(d->cursor_visible, 1);
  locate_cursor(0, 5, 0, 0, 0, 2);
  EXPECT_EQ(d->wrap_pending, 0);
  EXPECT_EQ(d->cursor_column, 5);
  EXPECT_EQ(d->cursor_row, 30);
}

TEST_F(ScreenTest, LocateCursorShapeGoesToEveryPageOfTheScreen) {
  // 28 is 4 + 8 + 16: visibility, start and stop without a position.
  locate_cursor(0, 0, 1, 2, 9, 28);
  ASSERT_EQ(take_error(), 0u);
  for (int p = 0; p < 8; ++p) {
    const ScreenImage* page = image_slot(screen_state.page_table[p]);
    EXPECT_EQ(page->cursor_visible, 1) << p;
    EXPECT_EQ(page->cursor_start, 2) << p;
    EXPECT_EQ(page->cursor_stop, 9) << p;
  }
}

TEST_F(ScreenTest, RowsBelowTheStartUpScreenSwitchItTo80x50Once) {
  // Text and colours are set first, to prove that the taller grid takes them over instead of
  // starting empty.
  set_color(14, 1, 0, 3);
  print("Hello");
  locate_cursor(40, 5, 0, 0, 0, 3);
  ASSERT_EQ(take_error(), 0u);
  // Fetched after the switch, so that it describes the image that is the destination now.
  const ScreenImage* d = destination();
  EXPECT_EQ(d->width, 80);
  EXPECT_EQ(d->height, 50);
  EXPECT_EQ(d->font, 8);
  EXPECT_EQ(d->text_view_bottom, 49);
  EXPECT_EQ(d->cursor_row, 40);
  EXPECT_EQ(d->cursor_column, 5);
  EXPECT_EQ(d->foreground, 14u);
  EXPECT_EQ(d->background, 1u);
  EXPECT_EQ(d->pixels[0], 'H');
  // Two bytes per cell put the fifth character at index 8. Index 160 is the first cell of row 2,
  // which must be blank in the new grid.
  EXPECT_EQ(d->pixels[8], 'o');
  EXPECT_EQ(d->pixels[80 * 2], ' ');
  EXPECT_EQ(screen_state.tall_text_allowed, 0);

  locate_cursor(49, 1, 0, 0, 0, 3);
  EXPECT_EQ(take_error(), 0u);
  locate_cursor(51, 1, 0, 0, 0, 3);
  EXPECT_EQ(take_error(), 5u);
}

TEST_F(ScreenTest, TallRowsRefusedBeyond50OrWithABadArgumentLeaveThe25RowScreen) {
  struct Case {
    const char* name;
    int32_t row, column, start, passed;
  };
  // Rows 30 and 51 both lie beyond the 25 row screen. Row 30 would be reached by the switch to 50
  // rows, so its two cases show that column and cursor shape are checked before the screen is
  // changed.
  for (const Case& c : {Case{"row 51", 51, 1, 0, 3}, Case{"column 81", 30, 81, 0, 3},
                        Case{"cursor start 40", 30, 1, 40, 11}}) {
    SCOPED_TRACE(c.name);
    // A new start-up screen for each case, so that every one begins with 25 rows and with the
    // switch to 50 rows still permitted.
    screen_test::start_screen();
    const int32_t screen = screen_state.page_table[0];
    locate_cursor(c.row, c.column, 0, c.start, 0, c.passed);
    EXPECT_EQ(take_error(), 5u);
    EXPECT_EQ(screen_state.page_table[0], screen);
    EXPECT_EQ(destination()->height, 25);
    EXPECT_EQ(destination()->cursor_row, 1);
  }
}

}  // namespace

// The end-of-program view: the shown image becomes the destination, its text
// view and cursor the last text row of its own grid; the other images and
// the shown image's other fields stay as they were.
TEST_F(ScreenTest, LastRowViewIsTheShownImagesLastTextRow) {
  struct Case {
    int32_t mode;
    int16_t last_row;
  };
  for (const Case& c : {Case{0, 25}, Case{12, 30}, Case{13, 25}, Case{9, 25}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    set_screen_mode(c.mode, 0, 0, 0, 0, 1);
    const int32_t shown = screen_state.display_image.index;
    const int32_t other = create_image(64, 64, 256);
    select_destination_image(other);
    locate_cursor(2, 3, 0, 0, 0, 3);
    ScreenImage* image = image_slot(shown);
    image->cursor_row = 3;
    image->cursor_column = 7;
    image->wrap_pending = 2;
    const ScreenImage other_before = *image_slot(other);
    const uint32_t foreground = image->foreground;

    select_last_row_view();
    EXPECT_EQ(screen_state.destination_image.index, shown);
    EXPECT_EQ(destination(), image);
    EXPECT_EQ(image->text_view_top, c.last_row);
    EXPECT_EQ(image->text_view_bottom, c.last_row);
    EXPECT_EQ(image->cursor_row, c.last_row);
    EXPECT_EQ(image->cursor_column, 1);
    EXPECT_EQ(image->wrap_pending, 0);
    EXPECT_EQ(image->foreground, foreground);
    EXPECT_EQ(image_slot(other)->text_view_bottom, other_before.text_view_bottom);
    EXPECT_EQ(image_slot(other)->cursor_row, other_before.cursor_row);
    EXPECT_EQ(image_slot(other)->cursor_column, other_before.cursor_column);
    release_image(other);  // its pixels and palette too
  }
}
