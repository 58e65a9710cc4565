// Frames of the real screens: the start-up text screen and the benchmark's
// mode-12 switch, made by the screen code, with the mode-change handshake
// run against a second thread as in the program.
#include <atomic>
#include <thread>

#include "runtime/core/core.h"
#include "tests/display/frames_fixture.h"

namespace frames_test {
namespace {

class ScreenFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_display_state();
    reset_core_state();
    reset_screen_state();
    prepare_screen_tables();
    load_palettes_and_glyphs();
    set_screen_mode(0, 0, 0, 0, 0, 1);
  }
  void TearDown() override {
    reset_display_state();
    reset_screen_state();
    reset_core_state();
  }
  // The frame of the newest finished slot.
  static const FrameSlot* newest() {
    const int32_t i = newest_finished_slot();
    return i < 0 ? nullptr : &display_state.frame_slots[i];
  }
};

TEST_F(ScreenFramesTest, StartUpTextScreenThenTheMode12Switch) {
  refresh_display();
  const FrameSlot* text = newest();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->frame_width, 640);
  EXPECT_EQ(text->frame_height, 400);
  size_t not_black = 0;
  for (size_t i = 0; i < 640u * 400u; ++i) not_black += text->pixels[i] != 0xFF000000u;
  EXPECT_EQ(not_black, 0u);  // blank cells, attribute 7, cursor hidden

  // The switch runs on another thread and waits for the grant, as the main
  // module does, while this thread keeps refreshing.
  core_state.threads_started.store(1);
  std::atomic<bool> switched{false};
  std::thread main_module([&] {
    set_screen_mode(12, 0, 0, 0, 0, 1);
    switched.store(true);
  });
  while (!switched.load()) refresh_display();
  main_module.join();
  EXPECT_EQ(screen_state.mode_change_state.load(), 0u);

  ScreenImage* screen = screen_state.display_image.image;
  ASSERT_NE(screen, nullptr);
  screen->pixels[0] = 11;
  screen->pixels[640 * 480 - 1] = 15;
  refresh_display();
  const FrameSlot* frame = newest();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->frame_width, 640);
  ASSERT_EQ(frame->frame_height, 480);
  EXPECT_EQ(frame->pixels[0], 0xFF55FFFFu);  // colour 11
  EXPECT_EQ(frame->pixels[1], 0xFF000000u);  // colour 0
  EXPECT_EQ(frame->pixels[640 * 480 - 1], 0xFFFFFFFFu);
}

// The main module starts before the display side and may find the threads
// not started yet when it switches the screen (the benchmark's first
// statements do); the display side, started just after, must still build
// no frame from the screen being replaced (ThreadSanitizer reports it).
TEST_F(ScreenFramesTest, ModeSwitchWhileTheDisplaySideStarts) {
  for (int round = 0; round < 20; ++round) {
    reset_display_state();
    core_state.threads_started.store(0);
    set_screen_mode(0, 0, 0, 0, 0, 1);
    std::atomic<bool> switched{false};
    std::thread main_module([&] {
      set_screen_mode(12, 0, 0, 0, 0, 1);
      switched.store(true);
    });
    core_state.threads_started.store(1);
    while (!switched.load()) refresh_display();
    main_module.join();
    ASSERT_EQ(screen_state.mode_change_state.load(), 0u);
    refresh_display();
    const FrameSlot* frame = newest();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->frame_height, 480);
  }
}

// A program holding thousands of images grows the image table, which moves
// the display image's slot while the display side builds frames from it:
// the old table must not be freed under the display side (AddressSanitizer
// and ThreadSanitizer report it), and frames keep showing the screen.
TEST_F(ScreenFramesTest, ImageTableGrowsWhileFramesAreBuilt) {
  set_screen_mode(12, 0, 0, 0, 0, 1);
  image_slot(screen_state.display_image.index)->pixels[0] = 11;
  const uint32_t capacity = screen_state.image_capacity;
  core_state.threads_started.store(1);
  std::atomic<bool> done{false};
  std::thread main_module([&] {
    for (uint32_t i = 0; i < 4 * capacity; ++i) alloc_image_slot();
    done.store(true);
  });
  while (!done.load()) refresh_display();
  main_module.join();
  EXPECT_GE(screen_state.image_capacity, 5 * capacity);
  EXPECT_EQ(screen_state.display_image.image, image_slot(screen_state.display_image.index));
  refresh_display();
  const FrameSlot* frame = newest();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->frame_width, 640);
  EXPECT_EQ(frame->pixels[0], 0xFF55FFFFu);  // colour 11
}

// Page flips and palette colour changes are not mode changes, so they run
// while the display side builds frames from the display image and its
// palette. Only the pixel bytes, the cursor and the palette entries may race
// (ThreadSanitizer reports anything else); the last frame shows the last
// page and colours.
TEST_F(ScreenFramesTest, PageFlipsAndPaletteChangesWhileFramesAreBuilt) {
  struct Case {
    int32_t mode;
    int32_t colours;  // 0: page flips; else background colours cycled through
    uint32_t expected_first_pixel;
  };
  // The last background set is 200 % colours: dark grey (colour 8) in mode 7,
  // attribute level 4 (grey in both blink phases, written with alpha 0) in
  // mode 10.
  for (const Case& c : {Case{0, 0, 0xFF000000u}, Case{12, 0, 0xFF000000u},
                        Case{7, 16, 0xFF555555u}, Case{10, 7, 0x00808080u}}) {
    SCOPED_TRACE(c.mode);
    reset_display_state();
    set_screen_mode(c.mode, 0, 0, 0, 0, 1);
    core_state.threads_started.store(1);
    std::atomic<bool> done{false};
    std::thread main_module([&] {
      for (int i = 1; i <= 200; ++i) {
        if (c.colours == 0) set_screen_mode(0, 0, 0, i % 4, 0, 8);
        else set_color(0, i % c.colours, 0, 2);
        std::this_thread::yield();
      }
      done.store(true);
    });
    while (!done.load()) refresh_display();
    main_module.join();
    core_state.threads_started.store(0);
    EXPECT_EQ(screen_state.display_image.index, screen_state.page_table[0]);
    screen_state.frame_cache_valid.store(0);
    refresh_display();
    const FrameSlot* frame = newest();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->pixels[0], c.expected_first_pixel);
  }
}

}  // namespace
}  // namespace frames_test
