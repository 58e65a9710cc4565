// The end-of-program prompt, run on a thread of its own in a child process
// (end_program never returns): the prompt's picture on the last row, keys
// typed ahead being discarded, the ending key, and the exit starting meanwhile.
#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "tests/support/screen_pictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr uint8_t kScreenFill = 9;

[[noreturn]] void fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  platform::end_process(1);
}

// Waits up to `ms` milliseconds for `condition`.
template <typename Condition>
bool wait_for(Condition condition, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A mode-12 screen filled with colour 9, display refresh off, one key typed
// ahead; then end_program on a thread of its own, until it has drained the
// keys and turned the display refresh on.
void start_prompt() {
  platform::select_backend(platform::Backend::headless);
  prepare_screen_tables();
  load_palettes_and_glyphs();
  init_string_storage();
  reset_core_state();
  reset_display_state();
  reset_keyboard_state();
  set_screen_mode(12, 0, 0, 0, 0, 1);
  ScreenImage* screen = image_slot(screen_state.display_image.index);
  if (screen->width != 640 || screen->height != 480) fail("mode 12 is not 640x480");
  std::memset(screen->pixels, kScreenFill, 640 * 480);
  screen_state.auto_display.store(0);
  key_down('x');  // typed before the prompt
  key_up('x');
  std::thread(end_program).detach();
  if (!wait_for([] { return screen_state.auto_display.load() == 1; }, 5000)) {
    fail("the prompt never turned the display refresh on");
  }
}

// The screen as it must be: rows 1-29 untouched, row 30 cleared to the
// background and "Press any key to continue" at its start in colour 15.
void check_prompt_picture() {
  test_support::IndexedPicture expected;
  std::memset(expected.pixels.data(), kScreenFill, 640 * 464);
  test_support::paint_text(expected, 30, 1, "Press any key to continue", 15, 0);
  const uint8_t* pixels = image_slot(screen_state.display_image.index)->pixels;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (pixels[y * 640 + x] != expected.at(x, y)) {
        fail("pixel (%d, %d) is %u, expected %u", x, y, pixels[y * 640 + x], expected.at(x, y));
      }
    }
  }
}

class ProgramEnd : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ProgramEnd, PromptWaitsForAFreshKeyAndRequestsTheStop) {
  EXPECT_EXIT(
      {
        start_prompt();
        check_prompt_picture();
        const KeyBuffer& b = keyboard_state.key_buffer;
        if (b.head.load() != b.tail.load()) fail("the typed-ahead key is still waiting");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (core_state.stop_requested.load() != 0) fail("ended without a fresh key");
        key_down(' ');
        if (!wait_for([] { return (core_state.stopped_threads.load() & 1) != 0; }, 3000)) {
          fail("the fresh key did not park the main module");
        }
        if (core_state.stop_requested.load() != 1) fail("stop_requested not set");
        if (b.head.load() != b.tail.load()) fail("the ending key was not taken");
        platform::end_process(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ProgramEnd, ExitStartingDuringThePromptParksTheThread) {
  EXPECT_EXIT(
      {
        start_prompt();
        core_state.exit_in_progress.store(1);
        if (!wait_for([] { return (core_state.stopped_threads.load() & 1) != 0; }, 3000)) {
          fail("the main module did not park");
        }
        if (core_state.stop_requested.load() != 0) fail("stop_requested set without a key");
        platform::end_process(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
