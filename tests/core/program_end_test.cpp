// The end-of-program prompt, run on a thread of its own in a child process
// (end_program never returns): the prompt's picture on the last row, keys
// typed ahead being discarded, the ending key, the exit starting meanwhile,
// and the prompt on text screens, other fonts and other pages.
#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "tests/support/screen_pictures.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint8_t kScreenFill = 9;

using test_support::kChildPassed;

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
  reset_values_state();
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
        platform::end_process(kChildPassed);
      },
      ::testing::ExitedWithCode(kChildPassed), "");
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
        platform::end_process(kChildPassed);
      },
      ::testing::ExitedWithCode(kChildPassed), "");
}

// Where the prompt goes on other screens, against a model of the screen
// built from the raw glyph files: the last text row of the image shown
// (its rows for a text screen, height / font height otherwise), cleared
// to the background, the prompt at its start, nothing else changed on any
// page, and the one-row view left at that row.
struct PromptCase {
  const char* name;
  int32_t mode;
  int32_t active_page;   // the page drawn on before the prompt
  int32_t visual_page;   // the page shown
  int32_t last_row;      // by hand: 25 rows of 80x25 cells, 200/8, 350/14, 480/16
  int32_t glyph_height;  // 0 for a text screen
  int32_t first_glyph_row;  // the 14-row font skips the 8x16 glyph's first row
};

constexpr PromptCase kPromptCases[] = {
    {"text screen", 0, 0, 0, 25, 0, 0},
    {"8x8 font", 13, 0, 0, 25, 8, 0},
    {"14-row font", 9, 0, 0, 25, 14, 1},
    {"drawing on page 1, showing page 0", 12, 1, 0, 30, 16, 0},
    {"drawing on page 0, showing page 1", 12, 0, 1, 30, 16, 0},
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

constexpr char kPrompt[] = "Press any key to continue";

size_t image_bytes(const ScreenImage* image) {
  return image->is_text ? size_t{image->width} * image->height * 2
                        : size_t{image->width} * image->height * image->bytes_per_pixel;
}

// The shown image as the prompt must leave it, from its bytes before.
std::vector<uint8_t> expected_after_prompt(const PromptCase& c, const ScreenImage* shown,
                                           std::vector<uint8_t> bytes) {
  const uint32_t f = shown->foreground;
  const uint32_t b = shown->background;
  const int len = static_cast<int>(sizeof kPrompt - 1);
  if (c.glyph_height == 0) {
    // Cleared cells: blank with b in bits 4-6; prompt cells: f low bits, 2b from bit 4.
    const uint8_t clear_attr = static_cast<uint8_t>(((b * 16) & 0x70) | (f & 15) | ((f & 16) << 3));
    const uint8_t text_attr = static_cast<uint8_t>((((f & 16) + 2 * b) * 8) | (f & 15));
    uint8_t* row = bytes.data() + size_t(c.last_row - 1) * shown->width * 2;
    for (int col = 0; col < shown->width; ++col) {
      row[2 * col] = col < len ? static_cast<uint8_t>(kPrompt[col]) : 32;
      row[2 * col + 1] = col < len ? text_attr : clear_attr;
    }
    return bytes;
  }
  const bool tall = c.glyph_height > 8;
  const std::vector<uint8_t> font = test_support::read_file(
      test_support::glyph_file_path(tall ? "font_8x16.bin" : "font_8x8.bin"));
  const int stride = tall ? 16 : 8;
  const int y0 = (c.last_row - 1) * c.glyph_height;
  for (int y = y0; y < y0 + c.glyph_height; ++y) {
    for (int x = 0; x < shown->width; ++x) {
      uint8_t colour = static_cast<uint8_t>(b);
      const int cell = x / 8;
      if (cell < len) {
        const uint8_t bits = font[size_t(static_cast<uint8_t>(kPrompt[cell])) * stride +
                                  size_t(c.first_glyph_row + y - y0)];
        if (bits & (0x80 >> (x % 8))) colour = static_cast<uint8_t>(f);
      }
      bytes[size_t(y) * shown->width + x] = colour;
    }
  }
  return bytes;
}

class ProgramEndScreens : public ::testing::TestWithParam<PromptCase> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Runs the case in a child process: sets up the pages, prompts, compares
// every page with its model and ends the child with status 0.
[[noreturn]] void prompt_on_screen(const PromptCase& c) {
  platform::select_backend(platform::Backend::headless);
  reset_display_state();
  test_support::prepare_runtime(c.mode);
  if (c.active_page != 0 || c.visual_page != 0) {
    set_screen_mode(c.mode, 0, c.active_page, c.visual_page, 0, 1 | 4 | 8);
  }
  if (error_is_pending()) fail("the pages could not be set up");
  ScreenImage* shown = image_slot(screen_state.display_image.index);
  ScreenImage* drawn = destination();
  if ((shown == drawn) != (c.active_page == c.visual_page)) fail("pages not as asked");
  shown->foreground = 14;
  shown->background = 1;
  // Distinct contents on every page, so that a stray write shows.
  std::vector<std::vector<uint8_t>> before;
  for (int32_t p = 0; p < screen_state.page_count; ++p) {
    if (screen_state.page_table[p] == 0) continue;
    ScreenImage* page = image_slot(screen_state.page_table[p]);
    for (size_t i = 0; i < image_bytes(page); ++i) {
      page->pixels[i] = static_cast<uint8_t>(page->is_text ? (i % 2 ? 0x07 : 'a' + p) : 9 - p);
    }
    before.emplace_back(page->pixels, page->pixels + image_bytes(page));
  }
  screen_state.auto_display.store(0);
  std::thread(end_program).detach();
  if (!wait_for([] { return screen_state.auto_display.load() == 1; }, 5000)) {
    fail("the prompt never turned the display refresh on");
  }
  size_t k = 0;
  for (int32_t p = 0; p < screen_state.page_count; ++p) {
    if (screen_state.page_table[p] == 0) continue;
    const ScreenImage* page = image_slot(screen_state.page_table[p]);
    const std::vector<uint8_t> expected =
        page == shown ? expected_after_prompt(c, shown, before[k]) : before[k];
    ++k;
    for (size_t i = 0; i < expected.size(); ++i) {
      if (page->pixels[i] != expected[i]) {
        fail("page %d byte %zu (row %zu) is %u, expected %u", p, i,
             i / (page->is_text ? page->width * 2u : page->width), page->pixels[i],
             expected[i]);
      }
    }
  }
  if (destination() != shown) fail("printing does not go to the image shown");
  if (shown->text_view_top != c.last_row || shown->text_view_bottom != c.last_row ||
      shown->cursor_row != c.last_row ||
      shown->cursor_column != static_cast<int16_t>(sizeof kPrompt)) {
    fail("view %d-%d, cursor row %d column %d", shown->text_view_top,
         shown->text_view_bottom, shown->cursor_row, shown->cursor_column);
  }
  platform::end_process(kChildPassed);
}

TEST_P(ProgramEndScreens, PromptIsOnTheLastRowOfTheImageShown) {
  EXPECT_EXIT(prompt_on_screen(GetParam()), ::testing::ExitedWithCode(kChildPassed), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, ProgramEndScreens, ::testing::ValuesIn(kPromptCases),
                         [](const ::testing::TestParamInfo<PromptCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != 0; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

}  // namespace
