// refresh_display: slot choice, frame numbering, change detection, the
// indexed and 32-bit builds, the mode-change handshake and auto_display.
#include <cstring>

#include "tests/display/frames_fixture.h"

namespace frames_test {
namespace {

// Drives refresh_display on one thread against images the tests own, then reads the result out of
// the shared display and screen state. Each test starts on a shown 640 by 480 indexed image. Most
// go through build(), which ties a refresh to the frame number it should use and finds the slot by
// that number. A test that wants a second frame must first change something visible or force a
// refresh, because an unchanged screen yields no slot. The slot tests alternate builds with
// choose_presented_slot, which moves a ready frame to shown and so decides which slots the next
// build may take.
class RefreshTest : public FramesTest {
 protected:
  TestImage screen;
  void SetUp() override {
    FramesTest::SetUp();
    screen.make_indexed(640, 480, 12, 4);
    screen.show();
  }
  // Builds one frame from the current screen and returns its slot.
  int build() {
    // Read before the refresh, because this is the number the new frame will carry. The result is
    // -1 when the refresh found nothing to build, so callers check it before indexing.
    uint64_t before = d().next_frame_number.load();
    refresh_display();
    EXPECT_EQ(d().next_frame_number.load(), before + 1);
    return slot_with(before);
  }
  // The mask keeps the value a valid 4-bit colour (15 wraps to 0), and the pixel still differs
  // from before, so the next refresh sees a change.
  void touch(size_t at) { screen.pixels[at] = static_cast<uint8_t>((screen.pixels[at] + 1) & 15); }
};

TEST_F(RefreshTest, Mode12FrameIsEveryPixelThroughThePalette) {
  // Sixteen neighbouring pixels take all 16 colours, since 7 and 16 share no factor. A row
  // advances the index by 640 * 7 = 4480, a multiple of 16, so without i / 640 every row would be
  // identical and a row mix-up would go unnoticed.
  for (size_t i = 0; i < screen.pixels.size(); ++i) screen.pixels[i] = static_cast<uint8_t>((i * 7 + i / 640) % 16);
  screen.pixels[0] = 11;
  screen.pixels[1] = 0;
  const int slot = build();
  ASSERT_GE(slot, 0);
  const FrameSlot& f = d().frame_slots[slot];
  EXPECT_EQ(f.state.load(), SLOT_READY);
  EXPECT_EQ(f.frame_number.load(), 1u);
  EXPECT_EQ(d().latest_frame_number.load(), 1u);
  ASSERT_EQ(f.frame_width, 640);
  ASSERT_EQ(f.frame_height, 480);
  EXPECT_EQ(f.pixels[0], 0xFF55FFFFu);  // colour 11
  EXPECT_EQ(f.pixels[1], 0xFF000000u);  // colour 0
  // Counting mismatches gives one failure message instead of up to 307200.
  size_t wrong = 0;
  for (size_t i = 0; i < screen.pixels.size(); ++i) wrong += f.pixels[i] != kVga16[screen.pixels[i]];
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(screen_state.frame_cache_valid.load(), 1u);
}

// What makes a second refresh build a frame, and what does not. A refresh
// that builds nothing still uses up a number and releases its slot.
TEST_F(RefreshTest, RebuildsOnlyForVisibleChanges) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture; they reach the image through the
    // parameter and the rest through globals.
    void (*change)(TestImage&);
    bool rebuilds;
  };
  const Case cases[] = {
      {"nothing", [](TestImage&) {}, false},
      {"one pixel", [](TestImage& t) { t.pixels[640 * 479 + 639] = 5; }, true},
      {"used palette entry", [](TestImage& t) { t.palette[0] = 0xFF123456; }, true},
      {"palette entry beyond the 16 used", [](TestImage& t) { t.palette[16] = 0xFF123456; }, false},
      {"force_refresh", [](TestImage&) { display_state.force_refresh.store(1); }, true},
      {"frame cache invalidated", [](TestImage&) { screen_state.frame_cache_valid.store(0); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework runs SetUp once per test, so the loop repeats it to restart numbering at 1 for
    // each case.
    SetUp();
    ASSERT_GE(build(), 0);
    c.change(screen);
    refresh_display();
    EXPECT_EQ(d().latest_frame_number.load(), 2u);
    EXPECT_EQ(d().next_frame_number.load(), 3u);
    // Number 2 is used up either way; only a rebuild leaves a slot carrying it.
    EXPECT_EQ(slot_with(2) >= 0, c.rebuilds);
    // Nothing is presented here, so frame 1 stays ready beside a rebuilt frame 2.
    EXPECT_EQ(count_state(SLOT_READY), c.rebuilds ? 2 : 1);
    EXPECT_EQ(count_state(SLOT_FILLING), 0);
    if (c.rebuilds) {
      const FrameSlot& f = d().frame_slots[slot_with(2)];
      EXPECT_EQ(f.pixels[0], screen.palette[screen.pixels[0]]);
      EXPECT_EQ(f.pixels[640 * 480 - 1], screen.palette[screen.pixels[640 * 480 - 1]]);
      EXPECT_EQ(d().force_refresh.load(), 0u);
    }
  }
}

// One shown, two ready: the next frame overwrites the older ready one, which
// is never shown; the presentation then shows the newest and frees the rest.
TEST_F(RefreshTest, FullSlotsOverwriteTheOlderReadyFrame) {
  const int first = build();
  // Marks the first frame as shown, which keeps the later builds from taking its slot.
  ASSERT_EQ(choose_presented_slot().chosen, first);
  touch(10);
  const int second = build();
  touch(10);
  const int third = build();
  ASSERT_EQ(count_state(SLOT_FREE), 0);
  touch(10);
  const int fourth = build();
  // Slots hold 1 (shown), 2 and 3 (ready); 2 is the lower ready number, so its slot is reused.
  EXPECT_EQ(fourth, second);
  EXPECT_EQ(number_of(fourth), 4u);
  EXPECT_EQ(state_of(first), SLOT_SHOWN);
  EXPECT_EQ(state_of(third), SLOT_READY);
  EXPECT_EQ(d().frame_slots[fourth].pixels[10], kVga16[screen.pixels[10]]);

  const PresentChoice shown = choose_presented_slot();
  EXPECT_EQ(shown.chosen, fourth);
  EXPECT_TRUE(shown.is_new);
  EXPECT_EQ(state_of(fourth), SLOT_SHOWN);
  EXPECT_EQ(state_of(first), SLOT_FREE);
  EXPECT_EQ(state_of(third), SLOT_FREE);
}

// An unchanged screen makes the presentation draw the shown frame again,
// once per used-up number.
TEST_F(RefreshTest, UnchangedScreenIsRedrawnOncePerNumber) {
  build();
  PresentChoice c = choose_presented_slot();
  ASSERT_TRUE(c.is_new);
  EXPECT_TRUE(presentation_needed(c, d().latest_frame_number.load()));
  // No presentation runs here, so the test records the drawn number itself.
  d().presented_frame_number.store(d().latest_frame_number.load());

  refresh_display();  // nothing changed: number 2 used up
  c = choose_presented_slot();
  EXPECT_FALSE(c.is_new);
  // Latest is 2 and presented is 1, so a redraw is due although the slot is the same.
  EXPECT_TRUE(presentation_needed(c, d().latest_frame_number.load()));
  d().presented_frame_number.store(d().latest_frame_number.load());
  EXPECT_FALSE(presentation_needed(choose_presented_slot(), d().latest_frame_number.load()));
}

TEST_F(RefreshTest, ModeChangeHandshakeIsGrantedAndHoldsOffFrames) {
  // 1 asks for the change, 2 grants it and 0 releases it. build() would fail while it is held,
  // because no number is used up.
  screen_state.mode_change_state.store(1);
  refresh_display();
  EXPECT_EQ(screen_state.mode_change_state.load(), 2u);
  refresh_display();
  EXPECT_EQ(screen_state.mode_change_state.load(), 2u);
  EXPECT_EQ(d().next_frame_number.load(), 1u);
  EXPECT_EQ(count_state(SLOT_FREE), 3);

  // Released with a new screen: the first frame is of the new size.
  TestImage text;
  text.make_text(80, 25, 16);
  text.show();
  screen_state.mode_change_state.store(0);
  int slot = build();
  ASSERT_GE(slot, 0);
  EXPECT_EQ(d().frame_slots[slot].frame_width, 640);
  // 25 rows of 16 lines make 400.
  EXPECT_EQ(d().frame_slots[slot].frame_height, 400);
  screen.show();
  screen_state.frame_cache_valid.store(0);
  slot = build();
  ASSERT_GE(slot, 0);
  EXPECT_EQ(d().frame_slots[slot].frame_height, 480);
}

TEST_F(RefreshTest, OneMoreFrameDropsAutoDisplay) {
  screen_state.auto_display.store(-1);
  ASSERT_GE(build(), 0);
  EXPECT_EQ(screen_state.auto_display.load(), 0);
  screen_state.auto_display.store(1);
  refresh_display();
  EXPECT_EQ(screen_state.auto_display.load(), 1);
}

TEST_F(RefreshTest, NoSlotToTakeShowsTheAlertAndBuildsNothing) {
  // A shown or filling slot cannot be taken, and no slot is free or ready.
  set_slot(0, SLOT_SHOWN, 1);
  set_slot(1, SLOT_FILLING, 2);
  set_slot(2, SLOT_FILLING, 3);
  // A completed refresh would turn -1 into 0, so the value shows below whether the end was
  // reached.
  screen_state.auto_display.store(-1);
  refresh_display();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "Software frame buffer: Failed to find available frame");
  EXPECT_EQ(alerts[0].title, "Alert");
  EXPECT_EQ(alerts[0].style, platform::MB_OK);
  EXPECT_EQ(d().next_frame_number.load(), 1u);
  EXPECT_EQ(screen_state.auto_display.load(), -1);  // the iteration ended early
}

TEST_F(RefreshTest, ThirtyTwoBitImageIsCopiedUnchanged) {
  TestImage deep;
  deep.make_32bit(33, 7);
  // Fills the fourth byte of each pixel as well, so a build that forced alpha would fail the
  // comparison.
  for (size_t i = 0; i < deep.pixels.size(); ++i) deep.pixels[i] = static_cast<uint8_t>(i * 13 + 1);
  deep.show();
  int slot = build();
  ASSERT_GE(slot, 0);
  EXPECT_EQ(d().frame_slots[slot].frame_width, 33);
  EXPECT_EQ(std::memcmp(d().frame_slots[slot].pixels, deep.pixels.data(), deep.pixels.size()), 0);

  refresh_display();
  EXPECT_EQ(slot_with(2), -1);  // unchanged: compared with the newest frame
  // Flips one bit in the very last byte, offset 923, which a comparison stopping short would miss.
  deep.pixels[33 * 7 * 4 - 1] ^= 0x80;
  slot = build();
  ASSERT_GE(slot, 0);
  EXPECT_EQ(std::memcmp(d().frame_slots[slot].pixels, deep.pixels.data(), deep.pixels.size()), 0);
}

TEST_F(RefreshTest, Mode10PaletteFollowsTheMillisecondPhase) {
  uint32_t palette[256] = {};
  // These go into entries 4 to 7, and the resulting colours are read from entries 0 to 3. Only
  // level 6 blinks: white for 0 to 511 ms, black from 512, white again at 1027.
  const uint32_t levels[4] = {0, 4, 6, 8};
  ScreenImage image;
  image.palette = palette;
  const struct {
    int64_t ms;
    uint32_t expect[4];
  } cases[] = {
      {0, {0, 0x808080, 0xFFFFFF, 0xFFFFFF}},
      {511, {0, 0x808080, 0xFFFFFF, 0xFFFFFF}},
      {512, {0, 0x808080, 0, 0xFFFFFF}},
      {1024 + 3, {0, 0x808080, 0xFFFFFF, 0xFFFFFF}},
  };
  for (const auto& c : cases) {
    std::memcpy(palette + 4, levels, sizeof levels);
    apply_mode10_palette(&image, c.ms);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(palette[i], c.expect[i]) << c.ms << " entry " << i;
  }
}

}  // namespace
}  // namespace frames_test
