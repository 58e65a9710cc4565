// refresh_display on one thread against the presentation's slot logic on
// another, both in tight loops; and text frames built while the cursor moves. Each frame is one solid colour; the
// presenting side reads its shown frame whole while refresh_display keeps
// filling the others, so a write into the shown slot shows up as a mixed
// frame (and, under ThreadSanitizer, as a race).
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/display/frames_fixture.h"

namespace frames_test {
namespace {

using ConcurrencyTest = FramesTest;

TEST_F(ConcurrencyTest, BuilderAndPresenterKeepTheSlotInvariants) {
  TestImage screen;
  screen.make_indexed(64, 48, 12, 4);
  screen.show();

  constexpr int kFrames = 20000;
  std::atomic<bool> building{true};
  std::atomic<int> filling_violations{0};
  std::atomic<int> last_colour{-1};

  std::thread builder([&] {
    for (int i = 0; i < kFrames; ++i) {
      const uint8_t colour = static_cast<uint8_t>(i % 16);
      std::fill(screen.pixels.begin(), screen.pixels.end(), colour);
      if (i % 5 == 4) {
        // An unchanged screen now and then: a number used up without a frame.
        refresh_display();
      }
      refresh_display();
      if (count_state(SLOT_FILLING) != 0) filling_violations.fetch_add(1);
      last_colour.store(colour);
    }
    building.store(false);
  });

  int shown_violations = 0;
  int mixed_frames = 0;
  int backwards = 0;
  long presentations = 0;
  uint64_t last_shown = 0;
  auto present_once = [&] {
    const PresentChoice choice = choose_presented_slot();
    if (choice.chosen < 0) return;
    ++presentations;
    // Only the presenting side makes SHOWN slots, so this count is stable.
    if (count_state(SLOT_SHOWN) != 1) ++shown_violations;
    const FrameSlot& slot = display_state.frame_slots[choice.chosen];
    const uint64_t number = slot.frame_number.load();
    if (number < last_shown) ++backwards;
    last_shown = number;
    const size_t n = static_cast<size_t>(slot.frame_width) * slot.frame_height;
    for (size_t i = 1; i < n; ++i) {
      if (slot.pixels[i] != slot.pixels[0]) {
        ++mixed_frames;
        break;
      }
    }
  };
  while (building.load()) present_once();
  builder.join();
  present_once();

  EXPECT_GT(presentations, 0);
  EXPECT_EQ(filling_violations.load(), 0);
  EXPECT_EQ(shown_violations, 0);
  EXPECT_EQ(backwards, 0);
  EXPECT_EQ(mixed_frames, 0);
  EXPECT_EQ(alerts.size(), 0u);

  // Nothing is lost: once both sides are done, the shown frame is the last
  // screen, possibly after one more refresh if a freshly refilled frame had
  // to be dropped.
  refresh_display();
  present_once();
  const PresentChoice final_choice = choose_presented_slot();
  ASSERT_GE(final_choice.chosen, 0);
  EXPECT_EQ(display_state.frame_slots[final_choice.chosen].pixels[0], kVga16[last_colour.load()]);
}

// Printing moves a text screen's cursor while frames are built from it; the
// display side reads the cursor without a lock, by design. A frame may show
// the cursor where it was a moment ago, but always in exactly one cell, and
// the frame built after the last move shows it there.
TEST_F(ConcurrencyTest, CursorMovesWhileTextFramesAreBuilt) {
  constexpr int kColumns = 8, kRows = 4;
  TestImage text;
  text.make_text(kColumns, kRows, 16);
  text.image.cursor_visible = 1;
  text.image.cursor_start = 0;
  text.image.cursor_stop = 15;  // the whole cell, in the cell's colour 7
  text.show();
  display_state.display_tick.store(8);  // the cursor's visible phase

  // The cursor keeps moving until 300 frames have been built meanwhile.
  std::atomic<int> frames{0};
  std::atomic<int> last_move{-1};
  std::thread mover([&] {
    int i = 0;
    for (; frames.load() < 300; ++i) {
      text.image.cursor_column = static_cast<int16_t>(1 + i % kColumns);
      text.image.cursor_row = static_cast<int16_t>(1 + i / kColumns % kRows);
    }
    last_move.store(i - 1);
  });

  // Cells whose top-left pixel carries the cursor colour.
  auto cursor_cells = [&](const FrameSlot& slot, int* last_cell) {
    int count = 0;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        if (slot.pixels[static_cast<size_t>(r) * 16 * kColumns * 8 + c * 8] == kVga16[7]) {
          ++count;
          *last_cell = r * kColumns + c;
        }
      }
    }
    return count;
  };
  int bad_frames = 0;
  int cell = -1;
  auto build_and_check = [&] {
    const uint64_t number = display_state.next_frame_number.load();
    refresh_display();
    const PresentChoice choice = choose_presented_slot();
    if (choice.chosen < 0) return;
    const FrameSlot& slot = display_state.frame_slots[choice.chosen];
    if (slot.frame_number.load() < number) return;  // nothing new was built
    frames.fetch_add(1);
    if (cursor_cells(slot, &cell) != 1) ++bad_frames;
  };
  while (last_move.load() < 0) build_and_check();
  mover.join();
  build_and_check();

  EXPECT_EQ(bad_frames, 0);
  const int last = last_move.load();
  EXPECT_EQ(cell, (last / kColumns % kRows) * kColumns + last % kColumns);
  EXPECT_EQ(alerts.size(), 0u);
}

}  // namespace
}  // namespace frames_test
