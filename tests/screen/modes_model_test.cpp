// Screen modes and pages against models written out here: the screen every
// mode makes and the text grid it leaves for the next text screen, and
// sequences of page switches followed by a small model of which page is
// drawn on and shown and what a switch resets.
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "runtime/platform/platform.h"
#include "runtime/screen/screen_internal.h"
#include "tests/screen/screen_test_support.h"

namespace {

using screen_test::Mode12Test;
using screen_test::ScreenTest;

// Slots holding a live image.
int32_t live_images() {
  int32_t n = 0;
  for (uint32_t i = 0; i < screen_state.images_handed_out; ++i) n += screen_state.image_table[i].in_use;
  return n;
}

// Scribbles over the screen's pixels or cells and its text and colour state,
// none of which may reach the next screen.
void scribble_on_screen() {
  ScreenImage* d = destination();
  std::fill(d->pixels, d->pixels + size_t(d->width) * d->height * d->bytes_per_pixel, uint8_t{0x5A});
  d->foreground = 2;
  d->background = 1;
  d->cursor_row = 3;
  d->cursor_column = 4;
  d->text_view_top = 2;
}

TEST_F(ScreenTest, EveryModeMakesItsScreenAndLeavesItsGridToTheNextTextScreen) {
  struct Mode {
    int32_t mode, width, height, bits, font;
    uint32_t foreground;
    int32_t view_bottom;
    uint32_t entry1;  // palette entry 1
    // The text screen that follows: grid and font.
    int32_t columns, rows, text_font;
  };
  const Mode modes[] = {
      {1, 320, 200, 2, 8, 3, 24, 0xFF00AAAA, 40, 25, 17},
      {2, 640, 200, 1, 8, 1, 24, 0x00FFFFFF, 80, 25, 16},
      {7, 320, 200, 4, 8, 15, 24, 0xFF0000AA, 40, 25, 17},
      {8, 640, 200, 4, 8, 15, 24, 0xFF0000AA, 80, 25, 16},
      {9, 640, 350, 4, 14, 15, 24, 0xFF0000AA, 80, 25, 16},
      {10, 640, 350, 2, 14, 3, 24, 0x00000000, 80, 25, 16},
      {11, 640, 480, 1, 16, 1, 29, 0x00FFFFFF, 80, 25, 16},
      {12, 640, 480, 4, 16, 15, 29, 0xFF0000AA, 80, 25, 16},
      {13, 320, 200, 8, 8, 15, 24, 0xFF0000AA, 40, 25, 17},
  };
  // Twice round, so that every screen is made over the scribbles of an
  // earlier one.
  for (int round = 0; round < 2; ++round) {
    for (const Mode& m : modes) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " mode " << m.mode);
      scribble_on_screen();
      set_screen_mode(m.mode, 0, 0, 0, 0, 1);
      ASSERT_EQ(core_state.error_pending.load(), 0u);
      const int32_t screen = screen_state.page_table[0];
      const ScreenImage* d = image_slot(screen);
      EXPECT_EQ(screen_state.page_count, 1);
      EXPECT_EQ(screen_state.last_active_page, 0);
      EXPECT_EQ(screen_state.destination_image.index, screen);
      EXPECT_EQ(screen_state.source_image.index, screen);
      EXPECT_EQ(screen_state.display_image.index, screen);
      EXPECT_EQ(live_images(), 1);  // the eight text pages are gone
      EXPECT_EQ(d->mode, m.mode);
      EXPECT_EQ(d->is_text, 0);
      EXPECT_EQ(d->width, m.width);
      EXPECT_EQ(d->height, m.height);
      EXPECT_EQ(d->bits_per_pixel, m.bits);
      EXPECT_EQ(d->bytes_per_pixel, 1);
      EXPECT_EQ(d->colour_mask, (1u << m.bits) - 1);
      EXPECT_EQ(d->font, m.font);
      EXPECT_EQ(d->foreground, m.foreground);
      EXPECT_EQ(d->background, 0u);
      EXPECT_EQ(d->cursor_row, 1);
      EXPECT_EQ(d->cursor_column, 1);
      EXPECT_EQ(d->text_view_top, 1);
      EXPECT_EQ(d->text_view_bottom, m.view_bottom);
      EXPECT_EQ(d->gcursor_x, float(m.width) / 2);
      EXPECT_EQ(d->gcursor_y, float(m.height) / 2);
      EXPECT_EQ(d->clip_right, m.width - 1);
      EXPECT_EQ(d->clip_bottom, m.height - 1);
      ASSERT_NE(d->palette, nullptr);
      EXPECT_EQ(d->palette[1], m.entry1);
      // Mode 13 draws into the fixed buffer, which it owns not; the others
      // own theirs.
      EXPECT_EQ(d->image_flags, m.mode == 13 ? 1u | 2u : 1u | 2u | 4u);
      EXPECT_EQ(d->pixels == screen_state.mode13_buffer, m.mode == 13);
      const size_t bytes = size_t(m.width) * m.height;
      EXPECT_EQ(std::count(d->pixels, d->pixels + bytes, 0), ptrdiff_t(bytes));

      scribble_on_screen();
      set_screen_mode(0, 0, 0, 0, 0, 1);
      ASSERT_EQ(core_state.error_pending.load(), 0u);
      EXPECT_EQ(live_images(), 8);
      ASSERT_EQ(screen_state.page_count, 8);
      const ScreenImage* t = image_slot(screen_state.page_table[0]);
      EXPECT_EQ(screen_state.destination_image.index, screen_state.page_table[0]);
      EXPECT_EQ(screen_state.display_image.index, screen_state.page_table[0]);
      EXPECT_EQ(t->width, m.columns);
      EXPECT_EQ(t->height, m.rows);
      EXPECT_EQ(t->font, m.text_font);
      EXPECT_EQ(t->foreground, 7u);
      EXPECT_EQ(t->cursor_row, 1);
      EXPECT_EQ(t->text_view_top, 1);
      EXPECT_EQ(t->text_view_bottom, m.rows - 1);
      // The whole cell buffer is spaces in attribute 7 again.
      for (int i = 0; i < 65536; i += 2) {
        if (screen_state.text_cell_buffer[i] != 32 || screen_state.text_cell_buffer[i + 1] != 7) {
          ADD_FAILURE() << "cell byte " << i;
          break;
        }
      }
    }
  }
}

// A program's own image as the screen: its pages copy its size and kind and
// share its palette; the next switch releases them, leaves the image as it
// was (pixels, palette, live) and takes its text grid as the one to carry.
TEST_F(Mode12Test, AProgramImageScreenLendsItsPagesAndGridAndIsKeptIntact) {
  struct Case {
    int32_t kind, width, height;
    int32_t next_mode;
    // The next screen: its size, font and text view.
    int32_t width_after, height_after, font_after, view_bottom_after;
  };
  for (const Case& c : {Case{256, 320, 800, 0, 40, 50, 9, 49},    // 40x50 grid carried
                        Case{256, 320, 336, 0, 80, 25, 16, 24},   // 40x21: not carried
                        Case{32, 640, 688, 0, 80, 43, 8, 42},     // 80x43 carried
                        Case{32, 640, 688, 9, 640, 350, 8, 42},   // 80x43 kept by mode 9
                        Case{256, 640, 960, 12, 640, 480, 8, 59}, // 80x60 kept by mode 12
                        Case{12, 640, 200, 11, 640, 480, 16, 29}}) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " " << c.width << "x" << c.height << " then mode "
                                      << c.next_mode);
    screen_test::start_screen();
    set_screen_mode(12, 0, 0, 0, 0, 1);
    const int32_t own = create_image(c.width, c.height, c.kind);
    ASSERT_NE(own, 0);
    ScreenImage* im = image_slot(own);
    const size_t bytes = size_t(c.width) * c.height * im->bytes_per_pixel;
    std::fill(im->pixels, im->pixels + bytes, uint8_t{0x3C});
    im->figure_angle = 2.5;
    im->figure_scale = 3.0;
    uint32_t* palette = im->palette;
    std::vector<uint32_t> colours;
    if (palette != nullptr) {
      palette[200] = 0xFF123456;
      colours.assign(palette, palette + 256);
    }

    set_screen_mode(-own, 0, 0, 0, 0, 1);
    ASSERT_EQ(core_state.error_pending.load(), 0u);
    EXPECT_EQ(live_images(), 1);  // the mode-12 screen is gone
    EXPECT_EQ(screen_state.page_table[0], own);
    EXPECT_EQ(screen_state.destination_image.index, own);
    EXPECT_EQ(screen_state.source_image.index, own);
    EXPECT_EQ(screen_state.display_image.index, own);
    EXPECT_EQ(image_slot(own)->figure_angle, 0.0);
    EXPECT_EQ(image_slot(own)->figure_scale, 1.0);
    EXPECT_EQ(image_slot(own)->image_flags & 2u, 2u);

    set_screen_mode(0, 0, 2, 0, 0, 4);
    ASSERT_EQ(core_state.error_pending.load(), 0u);
    const int32_t page = screen_state.page_table[2];
    ASSERT_NE(page, 0);
    const ScreenImage* p = image_slot(page);
    EXPECT_EQ(p->width, c.width);
    EXPECT_EQ(p->height, c.height);
    EXPECT_EQ(p->mode, c.kind);
    EXPECT_EQ(p->palette, palette);
    EXPECT_EQ(p->image_flags, 2u | 4u);
    EXPECT_EQ(p->foreground, c.kind == 32 ? 0xFFFFFFFFu : 15u);
    EXPECT_EQ(p->background, c.kind == 32 ? 0xFF000000u : 0u);
    EXPECT_EQ(screen_state.display_image.index, page);

    set_screen_mode(c.next_mode, 0, 0, 0, 0, 1);
    ASSERT_EQ(core_state.error_pending.load(), 0u);
    EXPECT_EQ(live_images(), 1 + (c.next_mode == 0 ? 8 : 1));
    EXPECT_EQ(screen_state.screen_is_user_image, 0);
    EXPECT_EQ(image_slot(own)->in_use, 1);
    EXPECT_EQ(image_slot(own)->image_flags & 2u, 0u);
    EXPECT_EQ(image_slot(own)->palette, palette);
    if (palette != nullptr) {
      EXPECT_EQ(std::vector<uint32_t>(palette, palette + 256), colours);
    }
    EXPECT_EQ(std::count(image_slot(own)->pixels, image_slot(own)->pixels + bytes, 0x3C), ptrdiff_t(bytes));
    const ScreenImage* d = destination();
    EXPECT_EQ(d->mode, c.next_mode);
    EXPECT_EQ(d->width, c.width_after);
    EXPECT_EQ(d->height, c.height_after);
    EXPECT_EQ(d->font, c.font_after);
    EXPECT_EQ(d->text_view_bottom, c.view_bottom_after);
    release_image(own);
  }
}

// ---- page switches ---------------------------------------------------------

struct Step {
  int32_t mode, active, visual, passed;
};

// What the switches should do: which page is drawn on (destination and
// source) and which is shown, which page last became active, and how many
// pages the table holds.
struct PageModel {
  int32_t mode = 12;
  int32_t destination = 0;
  int32_t display = 0;
  int32_t last_active = 0;
  int32_t page_count = 1;
};

// What a page of each mode used here starts with.
struct ModeFacts {
  int32_t mode;
  uint32_t foreground;
  int32_t rows;
  float middle_x;  // the graphics cursor of a fresh page
};
constexpr ModeFacts kModeFacts[] = {
    {0, 7, 25, 0.0f}, {1, 3, 25, 160.0f}, {9, 15, 25, 320.0f}, {12, 15, 30, 320.0f}, {13, 15, 25, 160.0f}};

const ModeFacts& facts_of(int32_t mode) {
  for (const ModeFacts& f : kModeFacts) {
    if (f.mode == mode) return f;
  }
  ADD_FAILURE() << "no facts for mode " << mode;
  return kModeFacts[0];
}
uint32_t default_foreground_of(int32_t mode) { return facts_of(mode).foreground; }
int32_t rows_of(int32_t mode) { return facts_of(mode).rows; }
float marker(int step, int32_t page) { return float(1000 * step + page); }

void run_page_steps(const std::vector<Step>& steps) {
  PageModel m;
  m.mode = destination()->mode;
  m.page_count = screen_state.page_count;
  for (size_t n = 0; n < steps.size(); ++n) {
    const Step& st = steps[n];
    SCOPED_TRACE(::testing::Message() << "step " << n << ": mode " << st.mode << " active " << st.active
                                      << " visual " << st.visual << " passed " << st.passed);
    // Stamp every page: colours, a narrowed text view, the cursor and a
    // graphics cursor that names the page.
    std::set<int32_t> existed;
    for (int32_t p = 0; p < screen_state.page_count; ++p) {
      if (screen_state.page_table[p] == 0) continue;
      existed.insert(p);
      ScreenImage* im = image_slot(screen_state.page_table[p]);
      im->foreground = 9;
      im->background = 1;
      im->draw_colour = 9;
      im->text_view_top = 3;
      im->text_view_bottom = 20;
      im->cursor_row = 7;
      im->gcursor_x = marker(int(n), p);
    }
    screen_state.frame_cache_valid = 1;

    // The model.
    const bool mode_change = (st.passed & 1) != 0 && st.mode != m.mode;
    if (mode_change) {
      m = PageModel{};
      m.mode = st.mode;
      m.page_count = st.mode == 0 ? 8 : 1;
      existed.clear();
    }
    bool active_changed = false;
    int32_t copied_from = -1;
    if (st.passed & 4) {
      m.page_count = std::max(m.page_count, st.active + 1);
      if (st.active != m.destination) {
        active_changed = true;
        if (st.active != m.last_active) {
          copied_from = m.last_active;
          m.last_active = st.active;
        }
        m.destination = st.active;
      }
    }
    const int32_t visual = (st.passed & 8) ? st.visual : (st.passed & 4) ? st.active : -1;
    bool display_changed = false;
    if (visual >= 0) {
      m.page_count = std::max(m.page_count, visual + 1);
      display_changed = visual != m.display;
      m.display = visual;
    }
    const bool reset = active_changed || display_changed;
    const bool text = m.mode == 0;
    if (text) copied_from = -1;  // text pages have no drawing state

    set_screen_mode(st.mode, 0, st.active, st.visual, 0, st.passed);
    ASSERT_EQ(core_state.error_pending.load(), 0u);

    ASSERT_EQ(screen_state.page_count, m.page_count);
    const int32_t dest = screen_state.page_table[m.destination];
    ASSERT_NE(dest, 0);
    EXPECT_EQ(screen_state.destination_image.index, dest);
    EXPECT_EQ(screen_state.source_image.index, dest);
    EXPECT_EQ(screen_state.display_image.index, screen_state.page_table[m.display]);
    EXPECT_EQ(screen_state.last_active_page, m.last_active);
    EXPECT_EQ(screen_state.frame_cache_valid.load(), mode_change || reset ? 0u : 1u);

    const uint32_t fg = default_foreground_of(m.mode);
    for (int32_t p = 0; p < screen_state.page_count; ++p) {
      if (screen_state.page_table[p] == 0) continue;
      SCOPED_TRACE(::testing::Message() << "page " << p);
      const ScreenImage* im = image_slot(screen_state.page_table[p]);
      const bool stamped = existed.count(p) != 0;
      if (p == m.destination && reset) {
        // Default colours, the whole grid but its last row as text view;
        // row 7 lies inside it and stays.
        EXPECT_EQ(im->foreground, fg);
        EXPECT_EQ(im->background, 0u);
        EXPECT_EQ(im->draw_colour, fg);
        EXPECT_EQ(im->text_view_top, 1);
        EXPECT_EQ(im->text_view_bottom, rows_of(m.mode) - 1);
        EXPECT_EQ(im->cursor_row, stamped ? 7 : 1);
      } else if (stamped) {
        EXPECT_EQ(im->foreground, 9u);
        EXPECT_EQ(im->background, 1u);
        EXPECT_EQ(im->text_view_top, 3);
        EXPECT_EQ(im->text_view_bottom, 20);
      } else {
        EXPECT_EQ(im->foreground, fg);
        EXPECT_EQ(im->text_view_bottom, rows_of(m.mode) - 1);
      }
      if (text) continue;
      const float fresh_x = facts_of(m.mode).middle_x;
      float gx = fresh_x;
      if (p == m.destination && copied_from >= 0) {
        gx = existed.count(copied_from) != 0 ? marker(int(n), copied_from) : fresh_x;
      } else if (stamped) {
        gx = marker(int(n), p);
      }
      EXPECT_EQ(im->gcursor_x, gx);
    }
  }
}

TEST_F(Mode12Test, PageSwitchesFollowThePageModel) {
  run_page_steps({
      {0, 1, 0, 4},     // draw on and show a new page 1
      {0, 0, 1, 12},    // draw on page 0 while page 1 is shown
      {0, 0, 3, 8},     // show a new page 3: the drawn-on page's colours reset
      {0, 2, 3, 12},    // draw on a new page 2, page 3 still shown
      {0, 2, 2, 12},    // show page 2 as well
      {0, 2, 0, 4},     // the same again: nothing changes
      {0, 0, 0, 12},    // back to page 0
      {0, 0, 0, 4},     // nothing
      {0, 3, 0, 12},    // draw on page 3, show page 0
      {0, 1, 1, 12},    // both to page 1
      {12, 2, 2, 13},   // same mode with pages: a page switch only
      {12, 2, 2, 13},   // nothing
      {0, 3, 1, 13},    // text screen, drawing on page 3, showing page 1
      {0, 5, 0, 4},     // draw on and show text page 5
      {0, 9, 5, 12},    // a ninth text page of its own
      {12, 2, 0, 13},   // mode 12 again, drawing on a new page 2
      {0, 0, 2, 8},     // show page 2 as well
      {0, 0, 0, 4},     // draw on and show page 0
  });
}

TEST_F(Mode12Test, RandomModeAndPageSwitchesFollowThePageModel) {
  const uint32_t seed = std::random_device{}();
  std::printf("page model seed %u\n", seed);
  std::mt19937 rng(seed);
  std::vector<Step> steps;
  for (int i = 0; i < 300; ++i) {
    Step st{};
    st.mode = kModeFacts[rng() % std::size(kModeFacts)].mode;
    st.active = int32_t(rng() % 10);
    st.visual = int32_t(rng() % 10);
    // Mode switches now and then; page arguments mostly.
    st.passed = int32_t(rng() % 8 == 0 ? 1 : 0) | int32_t(rng() % 2 ? 4 : 0) | int32_t(rng() % 2 ? 8 : 0);
    steps.push_back(st);
  }
  run_page_steps(steps);
}

// A switch to a page puts the cursor on row 1 only when it lies below the
// page's grid; the view becomes the whole grid but its last row.
TEST_F(ScreenTest, APageSwitchKeepsTheCursorRowUnlessItLiesBelowTheGrid) {
  struct Case {
    int32_t mode, font;  // font 0: the mode's own
    int32_t rows;
    int32_t cursor_row, expected_row;
  };
  for (const Case& c : {Case{12, 0, 30, 30, 30}, Case{12, 0, 30, 31, 1}, Case{12, 0, 30, 1, 1},
                        Case{12, 8, 60, 60, 60}, Case{12, 8, 60, 61, 1}, Case{9, 0, 25, 26, 1},
                        Case{9, 8, 43, 43, 43}, Case{9, 8, 43, 44, 1}, Case{0, 0, 25, 25, 25},
                        Case{0, 0, 25, 26, 1}, Case{13, 0, 25, 25, 25}}) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " font " << c.font << " row " << c.cursor_row);
    screen_test::start_screen();
    if (c.mode != 0) set_screen_mode(c.mode, 0, 0, 0, 0, 1);
    if (c.font != 0) set_image_font(c.font, screen_state.page_table[0]);
    const int32_t page = get_page_image(1);
    ASSERT_NE(page, 0);
    ScreenImage* im = image_slot(page);
    // A new page takes page 0's font and its grid.
    EXPECT_EQ(im->font, image_slot(screen_state.page_table[0])->font);
    EXPECT_EQ(im->text_view_bottom, c.rows - 1);
    im->cursor_row = int16_t(c.cursor_row);
    im->text_view_top = 4;
    im->text_view_bottom = 9;
    for (const int32_t passed : {4, 8}) {
      SCOPED_TRACE(::testing::Message() << "passed " << passed);
      // Visual-only switches reset the page drawn on: draw on page 1 first.
      if (passed == 8) {
        set_screen_mode(0, 0, 1, 0, 0, 12);
        im = destination();
        im->cursor_row = int16_t(c.cursor_row);
        im->text_view_top = 4;
        im->text_view_bottom = 9;
      }
      set_screen_mode(0, 0, 1, 1, 0, passed);
      ASSERT_EQ(core_state.error_pending.load(), 0u);
      ASSERT_EQ(destination(), image_slot(page));
      EXPECT_EQ(im->cursor_row, c.expected_row);
      EXPECT_EQ(im->text_view_top, 1);
      EXPECT_EQ(im->text_view_bottom, c.rows - 1);
    }
  }
}

using ModesModelDeathTest = ScreenTest;

#ifndef VANTREL_TEST_SHADOW_MEMORY
// Takes every byte of address space the process may still have, in blocks
// of falling size, and keeps it.
void exhaust_memory() {
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = 1024ull << 20;  // 1 GiB of address space
  setrlimit(RLIMIT_AS, &limit);
  // Chained through their first bytes, so that none of them is unused.
  static void* chain = nullptr;
  for (size_t block = size_t{64} << 20; block >= 16; block /= 2) {
    for (void* p = std::malloc(block); p != nullptr; p = std::malloc(block)) {
      *static_cast<void**>(p) = chain;
      chain = p;
    }
  }
}

// With no memory left, a screen that cannot be made after the old one is
// gone, or a page that cannot be made, ends the program with the
// out-of-memory error instead of leaving no screen or a page of nothing.
TEST_F(ModesModelDeathTest, AScreenOrPageThatCannotBeMadeIsOutOfMemory) {
  platform::set_message_box_override(test_support::print_message_box);
  for (const int32_t mode : {12, 9, 1}) {
    SCOPED_TRACE(::testing::Message() << "mode " << mode);
    EXPECT_EXIT(
        {
          exhaust_memory();
          set_screen_mode(mode, 0, 0, 0, 0, 1);
          std::fprintf(stderr, "returned with error %u\n", core_state.error_pending.load());
          std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "box \\[Critical Error #2\\] \\[Out of memory\\]");
  }
  set_screen_mode(12, 0, 0, 0, 0, 1);
  ASSERT_EQ(core_state.error_pending.load(), 0u);
  EXPECT_EXIT(
      {
        exhaust_memory();
        set_screen_mode(0, 0, 1, 0, 0, 4);
        std::fprintf(stderr, "returned with error %u\n", core_state.error_pending.load());
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "box \\[Critical Error #2\\] \\[Out of memory\\]");
  platform::set_message_box_override(nullptr);
}
#endif

}  // namespace
