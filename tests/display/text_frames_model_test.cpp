// Text frames built incrementally against whole frames painted by a second
// model: random runs of cell changes (blinking attributes included), cursor
// moves, deferred line breaks, palette changes and blink-phase steps; after
// each refresh the newest frame must equal the model's frame of the screen
// as it is now, pixel for pixel. The seed is printed; set TEXT_FRAMES_SEED
// to repeat a run.
#include <cstdlib>
#include <random>

#include "tests/display/frames_fixture.h"

namespace frames_test {
namespace {

// First row and count of cursor rows for cursor lines s, e and font height h.
void cursor_span(int s, int e, int h, int* first, int* count) {
  // With 16-row fonts the bottom-anchored shapes end on row 14 and leave row 15 free; with 8 and
  // 14 rows they end on the last row, 7 or 13.
  const int low = (h == 16) ? 14 : h - 1;  // the bottom row "from the bottom" starts at
  auto rows = [&](int f, int k) {
    *first = f;
    *count = f >= h ? 0 : k;
  };
  auto bottom = [&](int k) { rows(low - k + 1, k); };
  if (e == 0) return s == 0 ? rows(0, 1) : rows(0, 0);
  if (e < s) return rows(e, h - e);
  if (s == e) return s <= 3 ? rows(s, 1) : bottom(1);
  if (s >= 3) {
    if (e == s + 1) return bottom(2);
    if (e == s + 2) return bottom(3);
    return rows(h - h / 2, h / 2);
  }
  if (s <= 1) return e <= 3 ? rows(s, e - s + 1) : rows(s, h - s);
  if (e == 3) return rows(2, 2);
  if (e == 4) return bottom(3);
  return rows(2, h - 2);
}

// The whole frame of `im` at blink phase `phase`, from the raw font files.
std::vector<uint32_t> model_frame(const ScreenImage& im, int font, int phase) {
  // Bytes per glyph in the font file, not the cell height: the 14-row fonts read 16-byte glyphs
  // and use bytes 1 to 14.
  const int rows = (font == 8 || font == 9) ? 8 : 16;
  const int first_row = (font == 14 || font == 15) ? 1 : 0;
  const int h = (font == 8 || font == 9) ? 8 : (font == 14 || font == 15) ? 14 : 16;
  const int scale = (font == 9 || font == 15 || font == 17) ? 2 : 1;
  const int w = 8 * scale;
  const int fw = im.width * w;
  std::vector<uint32_t> out(static_cast<size_t>(fw) * im.height * h, 0);
  int cc = im.cursor_column - 1;
  int cr = im.cursor_row - 1;
  // Only the value 2 moves the cursor to the next row's start; on the last row it stays in its
  // column.
  if (im.wrap_pending == 2 && cr < im.height - 1) {
    cc = 0;
    cr += 1;
  }
  int cursor_first = 0;
  int cursor_count = 0;
  cursor_span(im.cursor_start, im.cursor_stop, h, &cursor_first, &cursor_count);
  for (int r = 0; r < im.height; ++r) {
    for (int c = 0; c < im.width; ++c) {
      const uint8_t ch = im.pixels[(r * im.width + c) * 2];
      const uint8_t at = im.pixels[(r * im.width + c) * 2 + 1];
      const uint32_t bg = im.palette[(at >> 4) & 7];
      // Attribute 0x9E is colour 14 on background 1 with the blink bit set; in phase 1 its glyph
      // takes the background colour and vanishes.
      const uint32_t fg = (at >= 128 && phase == 1) ? bg : im.palette[at & 15];
      const bool cursor_here = im.cursor_visible != 0 && phase == 1 && c == cc && r == cr;
      for (int y = 0; y < h; ++y) {
        const uint8_t bits = font_file(rows)[static_cast<size_t>(ch) * rows + first_row + y];
        const bool in_cursor = cursor_here && y >= cursor_first && y < cursor_first + cursor_count;
        for (int x = 0; x < w; ++x) {
          const bool set = (bits & (0x80 >> (x / scale))) != 0;
          uint32_t colour = set ? fg : bg;
          // Reads the palette again instead of using fg, so the cursor stays visible on a blinking
          // cell whose glyph is hidden in this same phase.
          if (in_cursor) colour = im.palette[at & 15];
          out[static_cast<size_t>(r * h + y) * fw + c * w + x] = colour;
        }
      }
    }
  }
  return out;
}

class TextFramesModelTest : public FramesTest {};

TEST_F(TextFramesModelTest, IncrementalFramesEqualWholeFramesOfTheModel) {
  uint64_t seed = std::random_device{}();
  if (const char* forced = std::getenv("TEXT_FRAMES_SEED")) seed = std::strtoull(forced, nullptr, 10);
  std::printf("text frames model seed %llu\n", static_cast<unsigned long long>(seed));
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937_64 rng(seed);
  const int fonts[] = {8, 9, 14, 15, 16, 17};

  for (int run = 0; run < 12; ++run) {
    // GoogleTest runs SetUp just once before the body, so each run calls it again.
    SetUp();
    const int font = fonts[rng() % 6];
    const int columns = 1 + static_cast<int>(rng() % 9);
    const int rows = 1 + static_cast<int>(rng() % 6);
    TestImage text;
    text.make_text(columns, rows, font);
    text.image.cursor_visible = static_cast<uint8_t>(rng() % 4 != 0);
    // Lines up to 16 also reach past the end of 8- and 14-row cells.
    text.image.cursor_start = static_cast<uint8_t>(rng() % 17);
    text.image.cursor_stop = static_cast<uint8_t>(rng() % 17);
    text.show();
    SCOPED_TRACE(testing::Message() << "run " << run << ": font " << font << ", " << columns << "x"
                                    << rows << ", cursor " << int(text.image.cursor_visible) << " "
                                    << int(text.image.cursor_start) << "-" << int(text.image.cursor_stop));
    uint32_t tick = static_cast<uint32_t>(rng() % 64);
    for (int step = 0; step < 150; ++step) {
      SCOPED_TRACE(testing::Message() << "step " << step << " tick " << tick);
      const int changes = static_cast<int>(rng() % 4);
      for (int i = 0; i < changes; ++i) {
        text.set_cell(static_cast<int>(rng() % columns), static_cast<int>(rng() % rows),
                      static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
      }
      if (rng() % 3 == 0) {
        text.image.cursor_column = static_cast<int16_t>(1 + rng() % columns);
        text.image.cursor_row = static_cast<int16_t>(1 + rng() % rows);
        text.image.wrap_pending = static_cast<uint8_t>(rng() % 3);
      }
      // A new palette entry recolours cells whose character and attribute are unchanged, so
      // comparing cells alone would miss it.
      if (rng() % 25 == 0) text.palette[rng() % 16] = 0xFF000000u | static_cast<uint32_t>(rng() & 0xFFFFFF);
      // The phase is bit 3 of the tick. Steps of at most 5 cannot jump over a whole 8-tick phase,
      // and a step of 0 repeats the same tick.
      tick += static_cast<uint32_t>(rng() % 6);
      d().display_tick.store(tick);
      refresh_display();
      // Presenting only about half the time makes refreshes meet both shown frames and ready ones
      // not yet taken.
      if (rng() % 2 == 0) choose_presented_slot();

      const int newest = newest_finished_slot();
      ASSERT_GE(newest, 0);
      const FrameSlot& slot = d().frame_slots[newest];
      const std::vector<uint32_t> expected = model_frame(text.image, font, (tick >> 3) & 1);
      // The sizes must agree before the loop below indexes both buffers with one counter.
      ASSERT_EQ(static_cast<size_t>(slot.frame_width) * slot.frame_height, expected.size());
      size_t wrong = 0;
      size_t first = 0;
      for (size_t p = 0; p < expected.size(); ++p) {
        if (slot.pixels[p] != expected[p] && wrong++ == 0) first = p;
      }
      ASSERT_EQ(wrong, 0u) << "first at (" << first % slot.frame_width << ", "
                           << first / slot.frame_width << ")";
    }
    // A lost earlier frame is repainted in full and would still match the model; only its alert
    // gives it away.
    EXPECT_TRUE(alerts.empty());
  }
}

}  // namespace
}  // namespace frames_test
