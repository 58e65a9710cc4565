// Text output against a second model written from the rules of printing:
// random print statements (literal pieces, number pieces with their sign
// position and trailing space, control codes, texts longer than a row, with
// and without the line end), cursor placement and colour changes. After
// every step the cursor, the deferred line break and (often) every pixel or
// cell of the image are compared; pixels are painted from the raw glyph
// files. Mode 12, pixel images of any size in fonts 8, 14 and 16, and text
// images. The seed is printed; set TEXT_OUTPUT_SEED to repeat a run.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "tests/screen/screen_test_support.h"

namespace {

using screen_test::Mode12Test;
using screen_test::Picture;
using screen_test::same_picture;
using screen_test::ScreenTest;
using screen_test::Text;

// The screen as pixels, painted from the raw glyph files: fonts 8, 14 and
// 16, any image size; one byte per pixel. A text image is modelled as rows
// of two-byte cells (character, attribute) with one "pixel row" per text row.
struct ScreenModel {
  bool text = false;
  int width = 0;
  int height = 0;
  int font_rows = 16;  // cell height
  std::vector<uint8_t> glyphs;  // raw file: one byte per glyph row
  int glyph_rows = 16;          // rows per glyph in the file
  int first_row = 0;            // font 14 skips the glyph's first row
  Picture pic;
  int columns = 0;
  int view_top = 1;
  int view_bottom = 1;
  int row = 1;
  int column = 1;
  int wrap = 0;
  uint8_t fg = 15;
  uint8_t bg = 0;

  ScreenModel(int w, int h, int font, uint8_t foreground)
      : width(w), height(h), pic(w, h), fg(foreground) {
    font_rows = font == 8 ? 8 : font == 14 ? 14 : 16;
    glyph_rows = font == 8 ? 8 : 16;
    first_row = font == 14 ? 1 : 0;
    glyphs = test_support::read_file(
        test_support::glyph_file_path(font == 8 ? "font_8x8.bin" : "font_8x16.bin"));
    columns = w / 8;
    view_bottom = std::max(h / font_rows - 1, 1);
  }
  // A text image of w x h cells.
  ScreenModel(int w, int h, uint8_t foreground)
      : text(true), width(2 * w), height(h), font_rows(1), pic(2 * w, h), columns(w), fg(foreground) {
    view_bottom = std::max(h - 1, 1);
    fill_rows(0, h, 0);
  }
  // Attribute of a cell in fg on b: fg bits 0-3, b in bits 4-6, fg bit 4 in bit 7.
  uint8_t attribute(uint8_t b) const { return static_cast<uint8_t>((fg & 15) | ((b & 7) << 4) | ((fg & 16) << 3)); }

  void fill_rows(int first, int count, uint8_t colour) {
    for (int y = std::max(first, 0); y < std::min(first + count, height); ++y) {
      for (int x = 0; x < width; ++x) pic.at(x, y) = text ? (x % 2 == 0 ? 32 : attribute(colour)) : colour;
    }
  }

  void line_end() {
    row += 1;
    column = 1;
    if (row <= view_bottom) return;
    // Pixel rows of text rows top+1 .. bottom move up by one text row.
    const int end = std::min(view_bottom * font_rows, height);
    for (int y = view_top * font_rows; y < end; ++y) {
      for (int x = 0; x < width; ++x) pic.at(x, y - font_rows) = pic.at(x, y);
    }
    fill_rows((view_bottom - 1) * font_rows, font_rows, bg);
    row = view_bottom;
  }

  void fit(const std::string& s) {
    if (wrap != 0 || column == 1) return;
    if (text) {
      if (column + static_cast<int>(s.size()) - 1 > columns) line_end();
      return;
    }
    if ((column - 1) * 8 + static_cast<int>(s.size()) * 8 > width) line_end();
  }

  // Painting one character; true when it broke the line.
  bool put(uint8_t c, bool last, bool add_newline) {
    if (text) {
      pic.at(2 * (column - 1), row - 1) = c;
      pic.at(2 * (column - 1) + 1, row - 1) = attribute(bg);
    }
    for (int y = 0; y < font_rows && !text; ++y) {
      const uint8_t bits = glyphs.at(static_cast<size_t>(c) * glyph_rows + first_row + y);
      for (int x = 0; x < 8; ++x) {
        const int px = (column - 1) * 8 + x;
        const int py = (row - 1) * font_rows + y;
        if (px < width && py < height) pic.at(px, py) = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
    column += 1;
    if (text ? column <= columns : width - 8 >= 8 * (column - 1)) return false;
    if (add_newline || !last) {
      line_end();
      return true;
    }
    column = columns;
    wrap = 1;
    return false;
  }

  void print(const std::string& s, bool add_newline) {
    if (wrap != 0) {
      if (!s.empty()) {
        wrap = 0;
        line_end();
      } else if (add_newline) {
        wrap = 0;
      }
    }
    bool broke = false;
    for (size_t i = 0; i < s.size(); ++i) {
      const uint8_t c = static_cast<uint8_t>(s[i]);
      const bool last = i + 1 == s.size();
      broke = false;
      switch (c) {
        case 28:
          if (row < view_bottom || column < columns) {
            if (++column > columns) {
              column = 1;
              row += 1;
            }
          }
          break;
        case 29:
          if (column == 1 && (row == view_top || row > view_bottom)) break;
          if (--column == 0) {
            row -= 1;
            column = columns;
          }
          break;
        case 30:
          if (view_top < row && row <= view_bottom) row -= 1;
          break;
        case 31:
          if (view_top <= row && row < view_bottom) row += 1;
          break;
        case 12:
          fill_rows(0, height, bg);
          row = view_top;
          column = 1;
          break;
        case 11:
          column = 1;
          row = view_top;
          break;
        case 10:
        case 13: line_end(); break;
        case 9:
          // Spaces up to and including the next multiple of 8.
          for (;;) {
            const bool more = (column & 7) != 0;
            broke = put(32, last && !more, add_newline);
            if (!more || (broke && columns < 8)) break;
          }
          break;
        default: broke = put(c, last, add_newline);
      }
    }
    if (add_newline && !broke) line_end();
  }
};

// A number as the benchmark prints it: sign position, digits, one space.
std::string number_text(int n) { return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " "; }

std::string random_text(std::mt19937_64& rng) {
  static const uint8_t controls[] = {9, 10, 11, 12, 13, 28, 29, 30, 31};
  const int pick = static_cast<int>(rng() % 10);
  int length = static_cast<int>(rng() % 12);
  if (pick == 0) length = 70 + static_cast<int>(rng() % 100);  // past the row's end
  if (pick == 1) length = 0;
  std::string s;
  for (int i = 0; i < length; ++i) {
    const int kind = static_cast<int>(rng() % 20);
    if (kind == 0) {
      s += static_cast<char>(controls[rng() % sizeof controls]);
    } else if (kind == 1) {
      s += static_cast<char>(128 + rng() % 128);
    } else if (kind == 2) {
      const uint8_t low = static_cast<uint8_t>(rng() % 32);
      s += static_cast<char>(low == 7 ? 0 : low);  // no bell: it only pauses
    } else {
      s += static_cast<char>(32 + rng() % 95);
    }
  }
  return s;
}

uint64_t seed_from(const char* variable) {
  uint64_t seed = std::random_device{}();
  if (const char* forced = std::getenv(variable)) seed = std::strtoull(forced, nullptr, 10);
  return seed;
}

// Random steps on the destination image and the model side by side; the
// cursor, the deferred break and (often) every pixel compared after each.
void run_random_steps(std::mt19937_64& rng, ScreenModel& model, int steps, uint32_t foregrounds,
                      uint32_t backgrounds) {
  ScreenImage* d = destination();
  const int rows = model.height / model.font_rows;
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE(step);
    const int action = static_cast<int>(rng() % 16);
    if (action == 0) {
      // Any row of the view, or the last row below it.
      int r = 1 + static_cast<int>(rng() % model.view_bottom);
      if (rng() % 4 == 0) r = rows;
      const int c = 1 + static_cast<int>(rng() % model.columns);
      locate_cursor(r, c, 0, 0, 0, 3);
      model.row = r;
      model.column = c;
      model.wrap = 0;
    } else if (action == 1) {
      locate_cursor(0, 0, 0, 0, 0, 0);
      if (model.wrap != 0) model.wrap = 2;
    } else if (action == 2) {
      const uint8_t f = static_cast<uint8_t>(rng() % foregrounds);
      const uint8_t b = static_cast<uint8_t>(rng() % backgrounds);
      set_color(f, b, 0, 3);
      model.fg = f;
      model.bg = model.text ? b & 7 : b;  // text images keep 8 backgrounds
    } else {
      // A print statement: pieces fitted and printed, then maybe the line end.
      const int pieces = static_cast<int>(rng() % 4);
      for (int i = 0; i < pieces; ++i) {
        const uint32_t mark = temp_top();
        std::string expected_text;
        if (rng() % 3 == 0) {
          const int n = static_cast<int>(rng() % 200001) - 100000;
          ManagedString* t = concat_strings(string_from_single(static_cast<float>(n)), string_from_text(" "));
          expected_text = number_text(n);
          ASSERT_EQ(std::string(reinterpret_cast<const char*>(t->data), t->length), expected_text);
          fit_text_on_line(t);
          print_string(t, 0);
        } else {
          expected_text = random_text(rng);
          Text t(expected_text);
          fit_text_on_line(t.get());
          print_string(t.get(), 0);
        }
        cleanup_temporaries(mark, 0);
        model.fit(expected_text);
        model.print(expected_text, false);
      }
      if (rng() % 3 != 0) {
        print_string(blank_string(), 1);
        model.print("", true);
      }
    }
    ASSERT_EQ(core_state.error_pending.load(), 0u);
    ASSERT_EQ(d->cursor_row, model.row);
    ASSERT_EQ(d->cursor_column, model.column);
    ASSERT_EQ(d->wrap_pending, model.wrap);
    if (step % 10 == 0 || action >= 3) {
      if (model.text) {
        ASSERT_EQ(std::vector<uint8_t>(d->pixels, d->pixels + model.pic.pixels.size()), model.pic.pixels);
      } else {
        ASSERT_TRUE(same_picture(model.pic, d));
      }
    }
  }
}

TEST_F(Mode12Test, RandomPrintsMatchThePixelModel) {
  const uint64_t seed = seed_from("TEXT_OUTPUT_SEED");
  std::printf("text output model seed %llu\n", static_cast<unsigned long long>(seed));
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  reset_values_state();
  init_string_storage();
  std::mt19937_64 rng(seed);
  ScreenModel model(640, 480, 16, 15);
  ASSERT_NO_FATAL_FAILURE(run_random_steps(rng, model, 1500, 16, 16));
}

// Images of any size (a last column or row only partly inside the image,
// grids narrower than a tab stop) and the 8- and 14-row fonts.
TEST_F(ScreenTest, RandomPrintsOnImagesOfAnySizeMatchThePixelModel) {
  const uint64_t seed = seed_from("TEXT_OUTPUT_SEED");
  std::printf("text output model seed %llu\n", static_cast<unsigned long long>(seed));
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  reset_values_state();
  init_string_storage();
  std::mt19937_64 rng(seed);
  const int fonts[] = {8, 14, 16};
  for (int run = 0; run < 30; ++run) {
    const int font = fonts[rng() % 3];
    const int h = font == 8 ? 8 : font == 14 ? 14 : 16;
    const int width = 8 + static_cast<int>(rng() % 200);
    const int height = 2 * h + static_cast<int>(rng() % (6 * h));
    SCOPED_TRACE(testing::Message() << "run " << run << ": " << width << "x" << height << ", font " << font);
    const int32_t image = create_image(width, height, 256);
    ASSERT_NE(image, 0);
    select_destination_image(image);
    set_image_font(font, image);
    ScreenModel model(width, height, font, 15);
    ASSERT_NO_FATAL_FAILURE(run_random_steps(rng, model, 300, 256, 256));
  }
}

// Text images: cells and attributes, wrapping at the last column,
// scrolling of the view and the control codes, on grids of any size.
TEST_F(ScreenTest, RandomPrintsOnTextImagesMatchTheCellModel) {
  const uint64_t seed = seed_from("TEXT_OUTPUT_SEED");
  std::printf("text output model seed %llu\n", static_cast<unsigned long long>(seed));
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  reset_values_state();
  init_string_storage();
  std::mt19937_64 rng(seed);
  for (int run = 0; run < 30; ++run) {
    const int columns = 1 + static_cast<int>(rng() % 100);
    const int rows = 2 + static_cast<int>(rng() % 30);
    SCOPED_TRACE(testing::Message() << "run " << run << ": " << columns << "x" << rows << " cells");
    const int32_t image = create_image(columns, rows, 0);
    ASSERT_NE(image, 0);
    select_destination_image(image);
    ScreenModel model(columns, rows, 7);
    ASSERT_NO_FATAL_FAILURE(run_random_steps(rng, model, 300, 32, 16));
  }
}

}  // namespace
