// The benchmark's opening screen: the mode-12 switch from the start-up text
// screen, the clear, and the three banner lines printed piece by piece the
// way the benchmark's print statements do, compared pixel for pixel with a
// picture painted from the glyph file and the palette.
#include "tests/screen/screen_test_support.h"

namespace {

using screen_test::FontFile;
using screen_test::Picture;
using screen_test::same_picture;
using screen_test::ScreenTest;
using screen_test::Text;

// One print statement: each piece fitted then printed, then the line end.
void print_statement(const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces) {
    Text t(piece);
    fit_text_on_line(t.get());
    print_string(t.get(), 0);
  }
  const ManagedString blank{};  // the permanent empty string
  print_string(&blank, 1);
}

TEST_F(ScreenTest, BannerMatchesThePictureFromTheGlyphFile) {
  set_screen_mode(12, 0, 0, 0, 0, 1);
  clear_screen(0, 0, 0);
  set_color(11, 0, 0, 1);
  print_statement({"Vantrel bench test [Windows]"});
  print_statement({"Written by Kestrow"});
  print_statement({""});
  set_color(15, 0, 0, 1);
  locate_cursor(4, 1, 0, 0, 0, 3);
  print_statement({"Progress: ", "2000 "});
  ASSERT_EQ(take_error(), 0u);

  const FontFile font;
  Picture expected(640, 480);
  font.paint(expected, 1, 1, "Vantrel bench test [Windows]", 11, 0);
  font.paint(expected, 2, 1, "Written by Kestrow", 11, 0);
  font.paint(expected, 4, 1, "Progress: 2000 ", 15, 0);
  const ScreenImage* d = destination();
  EXPECT_TRUE(same_picture(expected, d));
  EXPECT_EQ(d->cursor_row, 5);
  EXPECT_EQ(d->cursor_column, 1);
  // The colours as the display side will show them.
  EXPECT_EQ(d->palette[11], 0xFF55FFFFu);
  EXPECT_EQ(d->palette[15], 0xFFFFFFFFu);
  EXPECT_EQ(d->palette[0], 0xFF000000u);
}

}  // namespace
