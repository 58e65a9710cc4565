// Text screen frames: glyphs and colours against pictures built from the raw
// font files, blinking, the cursor shapes, and incremental repainting.
#include <set>

#include "tests/display/frames_fixture.h"

namespace frames_test {
namespace {

class TextFramesTest : public FramesTest {
 protected:
  TestImage text;
  void SetUp() override {
    FramesTest::SetUp();
    text.make_text(4, 2, 16);
    text.show();
  }
  // Runs refresh_display at display tick `tick`; returns the slot of the
  // frame it built, -1 when it built none.
  int refresh_at(uint32_t tick) {
    d().display_tick.store(tick);
    uint64_t number = d().next_frame_number.load();
    refresh_display();
    return slot_with(number);
  }
  const FrameSlot& frame(int slot) { return d().frame_slots[slot]; }
};

// The expected picture of one cell, from the font file and the palette.
uint32_t expected_pixel(int font, uint8_t ch, uint8_t at, int x, int y, bool hidden) {
  const int rows = (font == 8 || font == 9) ? 8 : 16;
  const int first_row = (font == 14 || font == 15) ? 1 : 0;
  const bool doubled = font == 9 || font == 15 || font == 17;
  const int gx = doubled ? x / 2 : x;
  const uint8_t bits = font_file(rows)[static_cast<size_t>(ch) * rows + first_row + y];
  const bool set = (bits & (0x80 >> gx)) != 0;
  const uint32_t bg = kVga16[(at >> 4) & 7];
  const uint32_t fg = hidden ? bg : kVga16[at & 15];
  return set ? fg : bg;
}

TEST_F(TextFramesTest, CellsArePaintedFromTheFontsInTheirColours) {
  const struct {
    int font, w, h;
  } fonts[] = {{8, 8, 8}, {9, 16, 8}, {14, 8, 14}, {15, 16, 14}, {16, 8, 16}, {17, 16, 16}};
  const uint8_t chars[4][2] = {{'A', 0x1E}, {219, 0x04}, {'g', 0x72}, {0x03, 0x8C}};
  for (const auto& f : fonts) {
    SCOPED_TRACE(f.font);
    SetUp();
    text.image.font = f.font;
    for (int i = 0; i < 4; ++i) text.set_cell(i, 1, chars[i][0], chars[i][1]);
    const int slot = refresh_at(0);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(frame(slot).frame_width, 4 * f.w);
    ASSERT_EQ(frame(slot).frame_height, 2 * f.h);
    int wrong = 0;
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 4; ++c) {
        const uint8_t ch = r == 1 ? chars[c][0] : 32;
        const uint8_t at = r == 1 ? chars[c][1] : 7;
        for (int y = 0; y < f.h; ++y) {
          for (int x = 0; x < f.w; ++x) {
            const uint32_t got = frame(slot).pixels[(r * f.h + y) * 4 * f.w + c * f.w + x];
            wrong += got != expected_pixel(f.font, ch, at, x, y, false);
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Rows of a 1x1 screen's cell painted in the cursor colour, for cursor
// lines (start, stop) and a font of the given height.
TEST_F(TextFramesTest, CursorShapeFollowsStartStopAndFontHeight) {
  const struct {
    int start, stop, font;
    std::set<int> rows;
  } cases[] = {
      {5, 0, 16, {}},
      {0, 0, 16, {0}},
      {4, 2, 16, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {20, 9, 8, {}},  // first row below the cell
      {3, 3, 16, {3}},
      {4, 4, 16, {14}},  // the 16-row cell's bottom row stays free
      {4, 4, 8, {7}},
      {4, 4, 14, {13}},
      {3, 4, 16, {13, 14}},
      {6, 8, 14, {11, 12, 13}},
      {3, 6, 16, {8, 9, 10, 11, 12, 13, 14, 15}},
      {5, 31, 8, {4, 5, 6, 7}},
      {0, 3, 16, {0, 1, 2, 3}},
      {1, 2, 8, {1, 2}},
      {0, 4, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
      {1, 12, 14, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {2, 3, 16, {2, 3}},
      {2, 4, 16, {12, 13, 14}},
      {2, 9, 8, {2, 3, 4, 5, 6, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "," << c.stop << " font " << c.font);
    SetUp();
    text.make_text(1, 1, c.font);
    text.set_cell(0, 0, 32, 0x0E);  // blank glyph: only the cursor is yellow
    text.image.cursor_visible = 1;
    text.image.cursor_start = static_cast<uint8_t>(c.start);
    text.image.cursor_stop = static_cast<uint8_t>(c.stop);
    const int slot = refresh_at(8);  // cursor phase 1
    ASSERT_GE(slot, 0);
    std::set<int> painted;
    const int h = frame(slot).frame_height;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (frame(slot).pixels[y * 8 + x] == kVga16[14]) painted.insert(y);
      }
    }
    EXPECT_EQ(painted, c.rows);
    // In the other phase the cursor is gone.
    const int next = refresh_at(16);
    ASSERT_GE(next, 0);
    for (int i = 0; i < 8 * h; ++i) ASSERT_EQ(frame(next).pixels[i], kVga16[0]);
  }
}

TEST_F(TextFramesTest, BlinkingCellsAlternateAndUnchangedScreensBuildNothing) {
  text.set_cell(1, 0, 'A', 0x8F);  // white on black, blinking
  text.set_cell(2, 1, 'B', 0x1F);
  auto a_cell_matches = [&](int slot, bool hidden) {
    int wrong = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        wrong += frame(slot).pixels[y * 32 + 8 + x] != expected_pixel(16, 'A', 0x8F, x, y, hidden);
      }
    }
    return wrong == 0;
  };
  auto b_cell_matches = [&](int slot) {
    int wrong = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        wrong += frame(slot).pixels[(16 + y) * 32 + 16 + x] != expected_pixel(16, 'B', 0x1F, x, y, false);
      }
    }
    return wrong == 0;
  };
  int slot = refresh_at(0);
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(a_cell_matches(slot, false));
  choose_presented_slot();
  for (uint32_t tick = 1; tick < 8; ++tick) EXPECT_EQ(refresh_at(tick), -1) << tick;

  slot = refresh_at(8);
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(a_cell_matches(slot, true));
  EXPECT_TRUE(b_cell_matches(slot));  // carried over from the earlier frame
  choose_presented_slot();
  EXPECT_EQ(refresh_at(9), -1);

  slot = refresh_at(16);
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(a_cell_matches(slot, false));
  EXPECT_TRUE(b_cell_matches(slot));
}

// Only changed cells are painted: the rest is the earlier frame's copy, so a
// mark left in an unchanged cell of the earlier frame is carried over.
TEST_F(TextFramesTest, OnlyChangedCellsArePainted) {
  const int first = refresh_at(0);
  ASSERT_GE(first, 0);
  choose_presented_slot();
  d().frame_slots[first].pixels[5] = 0x12345678;  // inside cell (0, 0)
  text.set_cell(3, 1, 'Z', 0x07);
  const int second = refresh_at(1);
  ASSERT_GE(second, 0);
  EXPECT_EQ(frame(second).pixels[5], 0x12345678u);
  EXPECT_EQ(frame(second).pixels[(16 + 1) * 32 + 24 + 1], expected_pixel(16, 'Z', 0x07, 1, 1, false));
}

TEST_F(TextFramesTest, CursorMoveRepaintsBothCells) {
  text.image.cursor_visible = 1;
  text.image.cursor_start = 0;
  text.image.cursor_stop = 15;  // the whole cell
  int slot = refresh_at(8);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(frame(slot).pixels[0], kVga16[7]);
  choose_presented_slot();
  text.image.cursor_column = 3;
  slot = refresh_at(9);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(frame(slot).pixels[0], kVga16[0]);
  EXPECT_EQ(frame(slot).pixels[16], kVga16[7]);

  // A deferred line break shows the cursor at the start of the next row.
  choose_presented_slot();
  text.image.wrap_pending = 2;
  slot = refresh_at(10);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(frame(slot).pixels[16], kVga16[0]);
  EXPECT_EQ(frame(slot).pixels[16 * 32], kVga16[7]);
}

// The presenter may free a ready frame that was just refilled with a newer
// screen; the next build must then paint every cell, since the cell cache
// already holds the lost frame's cells.
TEST_F(TextFramesTest, AFrameLostToThePresenterIsBuiltAgainInFull) {
  ASSERT_GE(refresh_at(0), 0);
  choose_presented_slot();
  text.set_cell(2, 1, 'X', 0x1F);
  const int lost = refresh_at(1);
  ASSERT_GE(lost, 0);
  set_slot(lost, SLOT_FREE, number_of(lost));
  d().force_refresh.store(1);

  const int slot = refresh_at(2);
  ASSERT_GE(slot, 0);
  int wrong = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      wrong += frame(slot).pixels[(16 + y) * 32 + 16 + x] != expected_pixel(16, 'X', 0x1F, x, y, false);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(d().force_refresh.load(), 0u);
}

// The window thread may ask for a full rebuild (it dropped a frame, or the
// full-screen mode changed) while a frame is being built: the request
// outlives the frame under way, whose build began before it. The alert of a
// missing earlier frame is the moment the request arrives here.
TEST_F(TextFramesTest, ARebuildAskedForDuringABuildIsKeptForTheNextOne) {
  ASSERT_GE(refresh_at(0), 0);
  for (int i = 0; i < 3; ++i) set_slot(i, SLOT_FREE, 0);
  text.set_cell(1, 0, 'R', 0x0B);
  platform::set_message_box_override([](const char*, const char*, uint32_t) {
    display_state.force_refresh.store(1);
    return platform::IDOK;
  });
  ASSERT_GE(refresh_at(1), 0);
  EXPECT_GE(refresh_at(2), 0);  // an unchanged screen, rebuilt as asked
  EXPECT_EQ(d().force_refresh.load(), 0u);
}

TEST_F(TextFramesTest, MissingEarlierFrameIsReportedAndPaintedInFull) {
  text.set_cell(0, 0, 'Q', 0x0A);
  ASSERT_GE(refresh_at(0), 0);
  for (int i = 0; i < 3; ++i) set_slot(i, SLOT_FREE, 0);
  text.set_cell(1, 0, 'R', 0x0B);
  const int slot = refresh_at(1);
  ASSERT_GE(slot, 0);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text,
            "Text Screen Update: Failed to locate previous frame's data for comparison");
  EXPECT_EQ(alerts[0].title, "Alert");
  int wrong = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      wrong += frame(slot).pixels[y * 32 + x] != expected_pixel(16, 'Q', 0x0A, x, y, false);
      wrong += frame(slot).pixels[y * 32 + 8 + x] != expected_pixel(16, 'R', 0x0B, x, y, false);
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace frames_test
