// Text output: glyph painting, wrapping and the deferred line break,
// scrolling, and the control codes, checked pixel for pixel against
// pictures painted from the raw glyph file.
#include <chrono>

#include "runtime/screen/screen_internal.h"
#include "tests/screen/screen_test_support.h"

namespace {

using screen_test::FontFile;
using screen_test::Mode12Test;
using screen_test::Picture;
using screen_test::print;
using screen_test::same_picture;
using screen_test::ScreenTest;
using screen_test::Text;

// The alphabet repeats every 26 characters, so the last of 80 letters (index 79) is B and the 81st
// (index 80) is C. A character lost or doubled at a row break therefore changes the picture.
std::string letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char('A' + i % 26);
  return s;
}

// A full row leaves the cursor on column 80 with wrap_pending set instead of moving it to row 2.
// The tests below rely on this state: whatever is printed next decides whether the break is taken.
TEST_F(Mode12Test, EightyCharactersFillTheRowAndDeferTheBreak) {
  const FontFile font;
  const std::string text = letters(80);
  print(text);
  Picture expected(640, 480);
  font.paint(expected, 1, 1, text, 15, 0);
  EXPECT_TRUE(same_picture(expected, destination()));
  EXPECT_EQ(destination()->cursor_row, 1);
  EXPECT_EQ(destination()->cursor_column, 80);
  EXPECT_EQ(destination()->wrap_pending, 1);

  // The line end only takes the deferred break: one new line, not two.
  print("", 1);
  EXPECT_EQ(destination()->cursor_row, 2);
  EXPECT_EQ(destination()->cursor_column, 1);
  EXPECT_EQ(destination()->wrap_pending, 0);
  EXPECT_TRUE(same_picture(expected, destination()));
}

// The break belongs to the next text that has something to paint. Taking it on the empty print
// would already move the cursor to row 2, and not taking it before "xy" would put the x over
// column 80 or outside the row.
TEST_F(Mode12Test, DeferredBreakHappensBeforeTheNextNonEmptyText) {
  const FontFile font;
  print(letters(80));
  print("");  // empty, no line end: the break stays deferred
  EXPECT_EQ(destination()->wrap_pending, 1);
  print("xy");
  Picture expected(640, 480);
  font.paint(expected, 1, 1, letters(80), 15, 0);
  font.paint(expected, 2, 1, "xy", 15, 0);
  EXPECT_TRUE(same_picture(expected, destination()));
  EXPECT_EQ(destination()->cursor_row, 2);
  EXPECT_EQ(destination()->cursor_column, 3);
  EXPECT_EQ(destination()->wrap_pending, 0);
}

// The 81st character forces the break while the string is still being printed. The C lands on row
// 2, column 1, which leaves the cursor at column 2 with no break waiting.
TEST_F(Mode12Test, EightyOneCharactersBreakBeforeTheLast) {
  const FontFile font;
  const std::string text = letters(81);
  print(text);
  Picture expected(640, 480);
  font.paint(expected, 1, 1, text.substr(0, 80), 15, 0);
  font.paint(expected, 2, 1, text.substr(80), 15, 0);
  EXPECT_TRUE(same_picture(expected, destination()));
  EXPECT_EQ(destination()->cursor_row, 2);
  EXPECT_EQ(destination()->cursor_column, 2);
  EXPECT_EQ(destination()->wrap_pending, 0);
}

// The line end consumes the break that the 80th character deferred. If both acted, the cursor
// would end on row 3 with an empty row between.
TEST_F(Mode12Test, EightyCharactersWithLineEndBreakOnce) {
  print(letters(80), 1);
  EXPECT_EQ(destination()->cursor_row, 2);
  EXPECT_EQ(destination()->cursor_column, 1);
  EXPECT_EQ(destination()->wrap_pending, 0);
}

TEST_F(Mode12Test, FitTextOnLineStartsAFreshLineOnlyWhenTheTextWouldOverrun) {
  struct Case {
    int16_t column;
    int length;
    uint8_t wrap_pending;
    int16_t row_after, column_after;
  };
  // A text fits when column + length - 1 is at most 80: 61 + 20 - 1 = 80 stays, 62 + 20 - 1 = 81
  // moves to row 6. Length 200 from column 1 stays because a fresh line would gain nothing. With a
  // break already pending the row is left alone too, since the next print takes that break itself,
  // and an empty text never moves the cursor.
  for (const Case& c : {Case{70, 20, 0, 6, 1}, Case{61, 20, 0, 5, 61}, Case{62, 20, 0, 6, 1},
                        Case{1, 200, 0, 5, 1}, Case{80, 20, 1, 5, 80}, Case{80, 0, 0, 5, 80}}) {
    SCOPED_TRACE(::testing::Message() << "column " << c.column << " length " << c.length);
    ScreenImage* d = destination();
    // The call under test moves the cursor, so row, column and pending flag are set anew for each
    // case.
    d->cursor_row = 5;
    d->cursor_column = c.column;
    d->wrap_pending = c.wrap_pending;
    Text t(std::string(size_t(c.length), 'x'));
    fit_text_on_line(t.get());
    EXPECT_EQ(d->cursor_row, c.row_after);
    EXPECT_EQ(d->cursor_column, c.column_after);
  }
}

TEST_F(Mode12Test, LineEndOnRow29ScrollsTheViewAndLeavesRow30) {
  const FontFile font;
  // Each row gets its own number, length and start column, so a row that moves by the wrong
  // distance cannot match by chance. The longest text has 51 characters and the start column is at
  // most 7, so no row reaches column 80 and wraps.
  auto row_text = [](int r) { return "row " + std::to_string(r) + " of the screen " + letters(r); };
  set_color(14, 0, 0, 1);
  for (int r = 1; r <= 30; ++r) {
    locate_cursor(r, 1 + r % 7, 0, 0, 0, 3);
    print(row_text(r));
  }
  set_color(0, 1, 0, 2);  // background 1 for the freed row
  locate_cursor(29, 1, 0, 0, 0, 3);
  print("", 1);

  Picture expected(640, 480);
  // Row 1 has scrolled off the top, so the loop starts at 2 and paints each text one row higher.
  // The texts keep colours 14 on 0: changing the background afterwards affects the freed row and
  // not pixels that are merely moved.
  for (int r = 2; r <= 29; ++r) font.paint(expected, r - 1, 1 + r % 7, row_text(r), 14, 0);
  for (int y = 448; y < 464; ++y) {
    for (int x = 0; x < 640; ++x) expected.at(x, y) = 1;
  }
  // Row 30 lies below the scrolled view, so its text stays where it was printed, from column 1 +
  // 30 % 7 = 3.
  font.paint(expected, 30, 1 + 30 % 7, row_text(30), 14, 0);
  EXPECT_TRUE(same_picture(expected, destination()));
  EXPECT_EQ(destination()->cursor_row, 29);
  EXPECT_EQ(destination()->cursor_column, 1);
}

TEST_F(Mode12Test, TabPaintsSpacesUpToTheNextMultipleOfEight) {
  struct Case {
    int16_t column;
    int spaces;
  };
  set_color(15, 2, 0, 3);  // spaces show as background 2
  // A tab paints through the next column divisible by 8, and at least one space. From column 12 it
  // fills 12 to 16, five spaces, and leaves the cursor at 17; from column 8 or 16 it fills just
  // that one column.
  for (const Case& c : {Case{1, 8}, Case{8, 1}, Case{9, 8}, Case{12, 5}, Case{16, 1}}) {
    SCOPED_TRACE(::testing::Message() << "column " << c.column);
    // The clear names colour 0 itself, so the screen does not take on background 2 and the painted
    // spaces stand out.
    clear_screen(0, 0, 3);
    destination()->cursor_row = 3;
    destination()->cursor_column = c.column;
    print("\t");
    Picture expected(640, 480);
    for (int y = 32; y < 48; ++y) {
      for (int x = (c.column - 1) * 8; x < (c.column - 1 + c.spaces) * 8; ++x) expected.at(x, y) = 2;
    }
    EXPECT_TRUE(same_picture(expected, destination()));
    EXPECT_EQ(destination()->cursor_row, 3);
    EXPECT_EQ(destination()->cursor_column, c.column + c.spaces);
  }
}

TEST_F(Mode12Test, BellPausesAbout250MillisecondsAndPaintsNothing) {
  destination()->cursor_row = 4;
  destination()->cursor_column = 9;
  // The pause happens inside the print call, so timing the call measures it. A steady clock keeps
  // a change of the system time from distorting the result.
  const auto start = std::chrono::steady_clock::now();
  print("\a");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The lower bound allows one millisecond of rounding below 250, and the wide upper bound leaves
  // room for a loaded machine.
  EXPECT_GE(elapsed, std::chrono::milliseconds(249));
  EXPECT_LT(elapsed, std::chrono::milliseconds(2000));
  EXPECT_TRUE(same_picture(Picture(640, 480), destination()));
  EXPECT_EQ(destination()->cursor_row, 4);
  EXPECT_EQ(destination()->cursor_column, 9);
}

TEST_F(Mode12Test, PrintModesPaintSetClearOrBothPixels) {
  const FontFile font;
  struct Case {
    uint8_t print_mode;
    bool paints_set, paints_clear;
  };
  // Mode 3 writes the whole cell, mode 1 just the glyph's set pixels and mode 2 just its clear
  // ones. Pixels that a mode skips must keep what was there before.
  for (const Case& c : {Case{3, true, true}, Case{1, true, false}, Case{2, false, true}}) {
    SCOPED_TRACE(::testing::Message() << "print_mode " << int(c.print_mode));
    // The screen is filled with 5, which is neither the foreground 15 nor the background 2, so an
    // untouched pixel can be told from a painted one.
    clear_screen(0, 5, 3);
    set_color(15, 2, 0, 3);
    destination()->print_mode = c.print_mode;
    locate_cursor(2, 3, 0, 0, 0, 3);
    print("A");
    Picture expected(640, 480, 5);
    for (int r = 0; r < 16; ++r) {
      for (int k = 0; k < 8; ++k) {
        const bool on = font.set('A', r, k);
        // Row 2, column 3 has its top left pixel at (16, 16): two cells of 8 pixels across and one
        // of 16 down.
        if (on && c.paints_set) expected.at(16 + k, 16 + r) = 15;
        if (!on && c.paints_clear) expected.at(16 + k, 16 + r) = 2;
      }
    }
    EXPECT_TRUE(same_picture(expected, destination()));
  }
}

TEST_F(Mode12Test, ControlCodesMoveTheCursorAndPaintNothing) {
  struct Case {
    const char* name;
    std::string text;
    int32_t add_newline;
    int16_t row, column;            // before
    int16_t row_after, column_after;
  };
  // The view is rows 1 to 29, and row 30 is a strip of its own. Moves inside the view wrap between
  // rows but stop at its first and last cell, and moves on row 30 never leave that row. A carriage
  // return breaks the line by itself, so with a line end added the cursor goes from row 5 to 7.
  // The last case goes down to 6 and 7, then right to 11 and left to 10 and 9.
  const std::vector<Case> cases = {
      {"right", "\x1c", 0, 5, 10, 5, 11},
      {"right at the last column", "\x1c", 0, 5, 80, 6, 1},
      {"right at the view's last cell", "\x1c", 0, 29, 80, 29, 80},
      {"right on row 30", "\x1c", 0, 30, 5, 30, 6},
      {"right at row 30's end", "\x1c", 0, 30, 80, 30, 80},
      {"left", "\x1d", 0, 5, 10, 5, 9},
      {"left from column 1", "\x1d", 0, 5, 1, 4, 80},
      {"left at the view's first cell", "\x1d", 0, 1, 1, 1, 1},
      {"left at row 30's start", "\x1d", 0, 30, 1, 30, 1},
      {"up", "\x1e", 0, 5, 3, 4, 3},
      {"up at the top", "\x1e", 0, 1, 3, 1, 3},
      {"up on row 30", "\x1e", 0, 30, 3, 30, 3},
      {"down", "\x1f", 0, 5, 3, 6, 3},
      {"down at the view's bottom", "\x1f", 0, 29, 3, 29, 3},
      {"home", "\x0b", 0, 5, 10, 1, 1},
      {"line feed", "\n", 0, 5, 10, 6, 1},
      {"carriage return", "\r", 0, 5, 10, 6, 1},
      {"carriage return then line end", "\r", 1, 5, 10, 7, 1},
      {"several", "\x1f\x1f\x1c\x1d\x1d", 0, 5, 10, 7, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    destination()->cursor_row = c.row;
    destination()->cursor_column = c.column;
    print(c.text, c.add_newline);
    EXPECT_EQ(destination()->cursor_row, c.row_after);
    EXPECT_EQ(destination()->cursor_column, c.column_after);
    // The screen is not cleared between cases, so the blank picture also proves that no earlier
    // case has painted anything.
    EXPECT_TRUE(same_picture(Picture(640, 480), destination()));
  }
}

TEST_F(Mode12Test, FormFeedClearsTheScreenAndControlCodesOffPaintsThem) {
  const FontFile font;
  print("abc");
  // The cursor is moved away from row 1 first, so that finding it at row 1, column 1 afterwards
  // shows the form feed's own effect.
  destination()->cursor_row = 7;
  print("\x0c");
  EXPECT_TRUE(same_picture(Picture(640, 480), destination()));
  EXPECT_EQ(destination()->cursor_row, 1);
  EXPECT_EQ(destination()->cursor_column, 1);

  // With control codes off the same bytes are ordinary glyphs: three cells are painted from column
  // 1, the line feed breaks no line, and the cursor ends at column 4.
  screen_state.control_codes_off = 1;
  print("\x1c\n\a");
  Picture expected(640, 480);
  font.paint(expected, 1, 1, "\x1c\n\a", 15, 0);
  EXPECT_TRUE(same_picture(expected, destination()));
  EXPECT_EQ(destination()->cursor_column, 4);
}

// The pending error suppresses the text and the line end alike: a line end that still acted would
// show as cursor row 2.
TEST_F(Mode12Test, NothingIsPrintedWhileAnErrorIsPending) {
  raise_error(5);
  print("abc", 1);
  EXPECT_TRUE(same_picture(Picture(640, 480), destination()));
  EXPECT_EQ(destination()->cursor_row, 1);
  EXPECT_EQ(destination()->cursor_column, 1);
}

// Only print_string and the statements test for a pending error: the line
// fitting before a printed item, and the glyph and line-end steps it uses,
// still act.
TEST_F(Mode12Test, FittingGlyphsAndLineEndsActWhileAnErrorIsPending) {
  const FontFile font;
  ScreenImage* d = destination();
  // Row 29 is the last row of the view, so the next line break has to scroll, which makes its
  // effect visible in the picture.
  d->cursor_row = 29;
  d->cursor_column = 3;
  draw_glyph('Q');
  raise_error(5);
  draw_glyph('W');  // over the Q: the cursor does not move
  Text item(std::string(79, 'x'));
  fit_text_on_line(item.get());  // 79 from column 3 overruns: the view (rows 1-29) scrolls
  EXPECT_EQ(d->cursor_row, 29);
  EXPECT_EQ(d->cursor_column, 1);
  Picture expected(640, 480);
  // The W has moved from row 29 to 28. No trace of the Q remains, because drawing a glyph also
  // paints its clear pixels in the background colour.
  font.paint(expected, 28, 3, "W", 15, 0);
  EXPECT_TRUE(same_picture(expected, d));

  // Any column other than 1 would do here: it shows that new_line returns the cursor to the start
  // of the row.
  d->cursor_column = 5;
  new_line();  // scrolls once more: the W goes up to row 27
  EXPECT_EQ(d->cursor_row, 29);
  EXPECT_EQ(d->cursor_column, 1);
  Picture scrolled(640, 480);
  font.paint(scrolled, 27, 3, "W", 15, 0);
  EXPECT_TRUE(same_picture(scrolled, d));
  print_string(item.get(), 1);  // the statement itself does nothing
  EXPECT_TRUE(same_picture(scrolled, d));
  // The code is still 5 after all these calls, so none of them cleared or replaced the pending
  // error.
  EXPECT_EQ(take_error(), 5u);
}

TEST_F(ScreenTest, TextScreensStoreCellsAndScrollTheirView) {
  ScreenImage* d = destination();
  ASSERT_EQ(d->is_text, 1);
  set_color(20, 3, 0, 3);
  locate_cursor(2, 3, 0, 0, 0, 3);
  print("Hi");
  // This pointer is read again after the scroll below, so the test relies on scrolling moving
  // cells within the same buffer.
  const uint8_t* cells = d->pixels;
  // A cell takes two bytes, the character and then its attribute. Row 2, column 3 is cell 80 + 2,
  // at byte 164.
  EXPECT_EQ(cells[(80 + 2) * 2], 'H');
  // The attribute is 0x80 for the foreground's bit 4, plus 0x30 for background 3, plus 0x04 for
  // the foreground's low bits.
  EXPECT_EQ(cells[(80 + 2) * 2 + 1], 0xB4);  // foreground 20: low bits 4, bit 4 in bit 7; background 3
  EXPECT_EQ(cells[(80 + 3) * 2], 'i');
  EXPECT_EQ(d->cursor_column, 5);

  // Row 25 is outside the scrolling view of rows 1 to 24, so its text is there to show that the
  // scroll leaves it alone.
  locate_cursor(25, 1, 0, 0, 0, 3);
  print("last row");
  locate_cursor(24, 1, 0, 0, 0, 3);
  print(letters(80));
  EXPECT_EQ(d->cursor_column, 80);
  EXPECT_EQ(d->wrap_pending, 1);
  print("", 1);  // scrolls rows 1-24
  EXPECT_EQ(d->cursor_row, 24);
  EXPECT_EQ(cells[(0 + 2) * 2], 'H');  // row 2 moved to row 1
  EXPECT_EQ(cells[(22 * 80) * 2], 'A');  // row 24 moved to row 23
  // The freed row 24 holds spaces with the current attribute, not zero bytes.
  EXPECT_EQ(cells[(23 * 80) * 2], ' ');
  EXPECT_EQ(cells[(23 * 80) * 2 + 1], 0xB4);
  EXPECT_EQ(cells[(24 * 80) * 2], 'l');  // row 25 stays
}

TEST_F(ScreenTest, TabAtTheEdgeOfANarrowImageWrapsAndEnds) {
  // 100 pixels: 12 whole columns, so a tab from column 9 passes the edge
  // before reaching a multiple of 8.
  const int32_t narrow = create_image(100, 64, 256);
  select_destination_image(narrow);
  ScreenImage* d = destination();
  // Background 9 makes the tab's spaces visible against the image's zero pixels.
  set_color(0, 9, 0, 2);
  d->cursor_column = 9;
  print("\t");
  // Four spaces fill columns 9 to 12, the row breaks, and eight more fill columns 1 to 8 of row 2.
  // The tab stops after column 8, so the cursor ends at 9.
  EXPECT_EQ(d->cursor_row, 2);
  EXPECT_EQ(d->cursor_column, 9);
  EXPECT_EQ(d->pixels[8 * 8], 9);       // row 1, column 9
  EXPECT_EQ(d->pixels[11 * 8 + 7], 9);  // row 1, column 12
  EXPECT_EQ(d->pixels[96], 0);          // beyond the last whole column
  EXPECT_EQ(d->pixels[16 * 100 + 63], 9);
  EXPECT_EQ(d->pixels[16 * 100 + 64], 0);
}

// The widest text image there is wraps at its last column like any other
// (the cursor passes one beyond it before the line break).
TEST_F(ScreenTest, TheWidestTextImageWrapsAtItsLastColumn) {
  const int32_t wide = create_image(MAX_TEXT_GRID, 3, 0);  // text view: rows 1-2
  ASSERT_NE(wide, 0);
  select_destination_image(wide);
  ScreenImage* d = destination();
  // Starting one column before the last lets "a" and "b" fill the row, so "c" is the character
  // that needs the break.
  d->cursor_column = static_cast<int16_t>(MAX_TEXT_GRID - 1);
  print("abc");
  EXPECT_EQ(d->cursor_row, 2);
  EXPECT_EQ(d->cursor_column, 2);
  // This is the last column counted from zero, and a cell is two bytes. The index after it is
  // already the first cell of row 2.
  const size_t last = static_cast<size_t>(MAX_TEXT_GRID) - 1;
  EXPECT_EQ(d->pixels[(last - 1) * 2], 'a');
  EXPECT_EQ(d->pixels[last * 2], 'b');
  EXPECT_EQ(d->pixels[(last + 1) * 2], 'c');  // row 2, column 1
}

// On a grid of fewer than 8 columns no tab stop is ever reached: the tab
// fills the rest of its row and ends at the line break (it used to wrap
// for ever).
TEST_F(ScreenTest, TabOnAGridNarrowerThanATabStopEndsAtTheLineBreak) {
  // An image of 56 by 48 pixels holds 7 columns and 3 rows of 8 by 16 cells; the mode 0 cases give
  // their size in cells directly. Wherever the tab starts, the z must land on row 2, column 1, and
  // the cursor then moves to column 2 unless the grid has a single column.
  const struct {
    int32_t width, height, mode;
    int16_t from_column, column_after;
  } cases[] = {
      {56, 48, 256, 1, 2}, {56, 48, 256, 7, 2}, {5, 3, 0, 2, 2},
      {1, 3, 0, 1, 1},  // the z fills the only column: its line break waits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " kind " << c.mode);
    const int32_t image = create_image(c.width, c.height, c.mode);
    ASSERT_NE(image, 0);
    select_destination_image(image);
    ScreenImage* d = destination();
    d->cursor_column = c.from_column;
    print("\tz");
    EXPECT_EQ(d->cursor_row, 2);
    EXPECT_EQ(d->cursor_column, c.column_after);  // the z went to column 1 of row 2
    if (c.mode == 0) {
      // Row 2 starts after one row of width cells, two bytes each.
      EXPECT_EQ(d->pixels[c.width * 2], 'z');
    }
  }
}

TEST_F(ScreenTest, GlyphsAreClippedToImagesSmallerThanACell) {
  const FontFile font;
  const int32_t tiny = create_image(5, 6, 256);
  select_destination_image(tiny);
  print("A", 1);  // paints, then scrolls a view smaller than one text row
  print("A");
  const ScreenImage* d = destination();
  Picture expected(5, 6);
  for (int r = 0; r < 6; ++r) {
    // The second A starts at the image's corner again and covers all 30 pixels, set and clear, so
    // the expected picture is the glyph's top left part whatever the scroll left behind.
    for (int k = 0; k < 5; ++k) expected.at(k, r) = font.set('A', r, k) ? 15 : 0;
  }
  EXPECT_TRUE(same_picture(expected, d));
}

TEST_F(ScreenTest, DoubleWidthFontsPaintEveryGlyphColumnTwice) {
  const std::vector<uint8_t> bits = test_support::read_file(test_support::glyph_file_path("font_8x8.bin"));
  const int32_t image = create_image(32, 8, 256);
  select_destination_image(image);
  set_image_font(9, image);
  print("AB");
  Picture expected(32, 8);
  for (int i = 0; i < 2; ++i) {
    for (int r = 0; r < 8; ++r) {
      for (int k = 0; k < 16; ++k) {
        expected.at(i * 16 + k, r) = (bits[size_t('A' + i) * 8 + r] >> (7 - k / 2)) & 1 ? 15 : 0;
      }
    }
  }
  EXPECT_TRUE(same_picture(expected, destination()));
}

TEST_F(ScreenTest, FourteenAndEightRowFontsUseTheirGlyphRows) {
  const FontFile font16;
  const std::vector<uint8_t> bits8 = test_support::read_file(test_support::glyph_file_path("font_8x8.bin"));
  set_screen_mode(9, 0, 0, 0, 0, 1);  // 640x350, font 14
  locate_cursor(2, 2, 0, 0, 0, 3);
  print("g");
  Picture expected(640, 350);
  for (int r = 0; r < 14; ++r) {
    for (int k = 0; k < 8; ++k) expected.at(8 + k, 14 + r) = font16.set('g', r + 1, k) ? 15 : 0;
  }
  EXPECT_TRUE(same_picture(expected, destination()));

  set_screen_mode(13, 0, 0, 0, 0, 1);  // 320x200, font 8
  locate_cursor(3, 4, 0, 0, 0, 3);
  print("g");
  Picture expected13(320, 200);
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) expected13.at(24 + k, 16 + r) = (bits8[size_t('g') * 8 + r] >> (7 - k)) & 1 ? 15 : 0;
  }
  EXPECT_TRUE(same_picture(expected13, destination()));
}

}  // namespace
