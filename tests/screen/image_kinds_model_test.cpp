// Images of every kind and size: the fields, palette and cells a fresh image
// starts with, taken from a table of the kinds written out here, and the
// size and kind arguments that are refused.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/platform/platform.h"
#include "runtime/screen/screen_internal.h"
#include "tests/screen/screen_test_support.h"

namespace {

using screen_test::ScreenTest;

// The sixteen text colours, 0xRRGGBB.
constexpr uint32_t kSixteen[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55,
                                   0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

enum class Palette { kNone, kSixteen, kCga, kMono, kEgaMono, kAll256 };

struct Kind {
  int32_t mode;
  uint8_t bits;
  uint8_t bytes;
  uint32_t mask;
  uint32_t foreground;
  uint32_t background;
  int32_t font;
  int32_t cell_height;  // pixel rows of one text row; 0 for text images
  Palette palette;
};

// One row per kind: colour depth, storage, default colours and font.
constexpr Kind kKinds[] = {
    {0, 16, 2, 0xFFFF, 7, 0, 16, 0, Palette::kSixteen},
    {1, 2, 1, 3, 3, 0, 8, 8, Palette::kCga},
    {2, 1, 1, 1, 1, 0, 8, 8, Palette::kMono},
    {7, 4, 1, 15, 15, 0, 8, 8, Palette::kSixteen},
    {8, 4, 1, 15, 15, 0, 8, 8, Palette::kSixteen},
    // The EGA entries 0-5, 20, 7 and 56-63 are the sixteen text colours again.
    {9, 4, 1, 15, 15, 0, 14, 14, Palette::kSixteen},
    {10, 2, 1, 3, 3, 0, 14, 14, Palette::kEgaMono},
    {11, 1, 1, 1, 1, 0, 16, 16, Palette::kMono},
    {12, 4, 1, 15, 15, 0, 16, 16, Palette::kSixteen},
    {13, 8, 1, 255, 15, 0, 8, 8, Palette::kAll256},
    {256, 8, 1, 255, 15, 0, 16, 16, Palette::kAll256},
    {32, 32, 4, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 16, 16, Palette::kNone},
};

// The 256 entries a fresh image of the kind starts with.
std::vector<uint32_t> expected_palette(Palette p) {
  std::vector<uint32_t> out(256, 0);
  switch (p) {
    case Palette::kNone: return {};
    case Palette::kSixteen:
      for (int i = 0; i < 16; ++i) out[i] = kSixteen[i] | 0xFF000000u;
      break;
    case Palette::kCga: {
      constexpr int kPick[4] = {0, 3, 5, 7};
      for (int i = 0; i < 4; ++i) out[i] = kSixteen[kPick[i]] | 0xFF000000u;
      break;
    }
    case Palette::kMono: out[1] = 0x00FFFFFF; break;  // no alpha byte
    case Palette::kEgaMono:
      out[5] = 4;
      out[6] = 6;
      out[7] = 8;
      break;
    case Palette::kAll256:
      std::copy(screen_state.palette_256, screen_state.palette_256 + 256, out.begin());
      for (int i = 0; i < 16; ++i) out[i] = kSixteen[i] | 0xFF000000u;
      break;
  }
  return out;
}

void expect_fresh(const Kind& k, int32_t index, int32_t w, int32_t h, uint32_t flags) {
  const ScreenImage& im = *image_slot(index);
  const bool text = k.mode == 0;
  EXPECT_EQ(im.in_use, 1);
  EXPECT_EQ(im.is_text, text ? 1 : 0);
  EXPECT_EQ(im.width, w);
  EXPECT_EQ(im.height, h);
  EXPECT_EQ(im.mode, k.mode);
  EXPECT_EQ(im.bits_per_pixel, k.bits);
  EXPECT_EQ(im.bytes_per_pixel, k.bytes);
  EXPECT_EQ(im.colour_mask, k.mask);
  EXPECT_EQ(im.foreground, k.foreground);
  EXPECT_EQ(im.background, k.background);
  EXPECT_EQ(im.draw_colour, k.foreground);
  EXPECT_EQ(im.font, k.font);
  EXPECT_EQ(im.image_flags, flags);
  EXPECT_EQ(im.cursor_row, 1);
  EXPECT_EQ(im.cursor_column, 1);
  EXPECT_EQ(im.cursor_visible, 0);
  EXPECT_EQ(im.cursor_start, text ? 4 : 0);
  EXPECT_EQ(im.cursor_stop, text ? 4 : 0);
  EXPECT_EQ(im.print_mode, 3);
  EXPECT_EQ(im.wrap_pending, 0);
  EXPECT_EQ(im.transparent_colour, k.palette == Palette::kNone ? 0u : 0xFFFFFFFFu);
  const int32_t rows = text ? h : h / k.cell_height;
  EXPECT_EQ(im.text_view_top, 1);
  EXPECT_EQ(im.text_view_bottom, std::max(rows - 1, 1));
  // Text images keep the drawing state at zero, all but the figure scale.
  EXPECT_EQ(im.clip_left, 0);
  EXPECT_EQ(im.clip_top, 0);
  EXPECT_EQ(im.clip_right, text ? 0 : w - 1);
  EXPECT_EQ(im.clip_bottom, text ? 0 : h - 1);
  EXPECT_EQ(im.gcursor_x, text ? 0.0f : float(w) / 2);
  EXPECT_EQ(im.gcursor_y, text ? 0.0f : float(h) / 2);
  EXPECT_EQ(im.window_scale_x, text ? 0.0f : 1.0f);
  EXPECT_EQ(im.window_scale_y, text ? 0.0f : 1.0f);
  EXPECT_EQ(im.view_corners[0], 0.0f);
  EXPECT_EQ(im.view_corners[1], 0.0f);
  EXPECT_EQ(im.view_corners[2], text ? 0.0f : float(w - 1));
  EXPECT_EQ(im.view_corners[3], text ? 0.0f : float(h - 1));
  EXPECT_EQ(im.coord_mode, 0);
  EXPECT_EQ(im.figure_angle, 0.0);
  EXPECT_EQ(im.figure_scale, 1.0);
  const std::vector<uint32_t> palette = expected_palette(k.palette);
  if (palette.empty()) {
    EXPECT_EQ(im.palette, nullptr);
  } else {
    ASSERT_NE(im.palette, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(im.palette, im.palette + 256), palette);
  }
}

TEST_F(ScreenTest, FreshImagesOfEveryKindAndSizeFollowTheKindTable) {
  for (const Kind& k : kKinds) {
    // Sizes of one pixel, odd sizes, and heights either side of whole text rows.
    const int32_t cell = k.cell_height != 0 ? k.cell_height : 1;
    struct Size {
      int32_t w, h;
    };
    for (const Size& s : {Size{1, 1}, Size{5, 3}, Size{7, 2 * cell - 1}, Size{9, 3 * cell},
                          Size{3, 3 * cell + 1}, Size{17, 30 * cell}}) {
      SCOPED_TRACE(::testing::Message() << "kind " << k.mode << " size " << s.w << "x" << s.h);
      const size_t bytes = size_t(s.w) * s.h * k.bytes;

      const int32_t made = create_image(s.w, s.h, k.mode);
      ASSERT_NE(made, 0);
      expect_fresh(k, made, s.w, s.h, k.palette == Palette::kNone ? 4u : 1u | 4u);
      const uint8_t* px = image_slot(made)->pixels;
      ASSERT_NE(px, nullptr);
      for (size_t i = 0; i < bytes; ++i) {
        // Text cells are spaces in attribute 7; pixels are 0.
        const uint8_t want = k.mode != 0 ? 0 : (i % 2 == 0 ? 32 : 7);
        if (px[i] != want) {
          ADD_FAILURE() << "byte " << i << " is " << int(px[i]);
          break;
        }
      }

      // Over a caller's buffer: used as it is, not owned, not written.
      std::vector<uint8_t> buffer(bytes, 0xAB);
      const int32_t over = init_image(buffer.data(), s.w, s.h, k.mode);
      ASSERT_NE(over, 0);
      expect_fresh(k, over, s.w, s.h, k.palette == Palette::kNone ? 0u : 1u);
      EXPECT_EQ(image_slot(over)->pixels, buffer.data());
      EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xAB), ptrdiff_t(bytes));

      release_image(over);
      release_image(made);
    }
  }
}

TEST_F(ScreenTest, OnlyTheKnownKindsAndPositive16BitSizesAreMade) {
  const std::vector<int32_t> known = {0, 1, 2, 7, 8, 9, 10, 11, 12, 13, 32, 256};
  std::vector<int32_t> kinds;
  for (int32_t m = -3; m <= 300; ++m) kinds.push_back(m);
  for (int32_t m : {511, 512, 1024, 65536 + 12, INT32_MAX, INT32_MIN, -12, -256}) kinds.push_back(m);
  struct Size {
    int32_t w, h;
  };
  const std::vector<Size> sizes = {{1, 1},     {0, 1},     {1, 0},     {-1, 5},    {5, -1},
                                   {INT32_MIN, 1},         {32766, 1}, {1, 32766}, {32767, 1},
                                   {1, 32767}, {65535, 1}, {1, 65535}, {65536, 1}, {1, 65536},
                                   {INT32_MAX, 1},         {1, INT32_MAX}};
  for (int32_t m : kinds) {
    const bool is_known = std::find(known.begin(), known.end(), m) != known.end();
    // Sizes are 16-bit; a text grid stays within what its 16-bit cursor reaches.
    const int32_t largest = m == 0 ? 32766 : 65535;
    for (const Size& s : sizes) {
      const bool fits = s.w >= 1 && s.h >= 1 && s.w <= largest && s.h <= largest;
      SCOPED_TRACE(::testing::Message() << "kind " << m << " size " << s.w << "x" << s.h);
      const uint32_t handed_out = screen_state.images_handed_out;
      const int32_t top = screen_state.free_slot_top;
      // No pixel is touched here, so the buffer only has to exist.
      uint8_t buffer[4] = {};
      const int32_t index = init_image(buffer, s.w, s.h, m);
      if (is_known && fits) {
        ASSERT_NE(index, 0);
        EXPECT_EQ(image_slot(index)->width, s.w);
        EXPECT_EQ(image_slot(index)->height, s.h);
        release_image(index);
      } else {
        EXPECT_EQ(index, 0);
        EXPECT_EQ(screen_state.images_handed_out, handed_out);
        EXPECT_EQ(screen_state.free_slot_top, top);
      }
      EXPECT_EQ(core_state.error_pending.load(), 0u);
    }
  }
}

using ImageKindsDeathTest = ScreenTest;

#ifndef VANTREL_TEST_SHADOW_MEMORY
// Pixels (and, for a palette kind, the palette taken before them) that
// cannot be had: create_image gives 0, raises nothing, and the slot it took
// is free again and handed out next.
TEST_F(ImageKindsDeathTest, AnImageWhosePixelsCannotBeHadGivesItsSlotBack) {
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 1024ull << 20;  // 1 GiB of address space
        setrlimit(RLIMIT_AS, &limit);
        bool ok = true;
        // 65535 x 65535 pixels: 16 GiB of 4-byte pixels, 4 GiB of 1-byte ones.
        for (int32_t kind : {32, 12}) {
          const int32_t top = screen_state.free_slot_top;
          const int32_t slot =
              top >= 0 ? screen_state.free_slot_stack[top] : int32_t(screen_state.images_handed_out);
          const int32_t index = create_image(65535, 65535, kind);
          const bool given_back = index == 0 && core_state.error_pending.load() == 0 &&
                                  screen_state.free_slot_top >= 0 &&
                                  screen_state.free_slot_stack[screen_state.free_slot_top] == slot &&
                                  image_slot(slot)->in_use == 0 && image_slot(slot)->palette == nullptr;
          std::fprintf(stderr, "kind %d index %d slot %d given back %d\n", kind, index, slot, given_back);
          ok = ok && given_back;
        }
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "kind 32 index 0 slot [0-9]+ given back 1\nkind 12 index 0 slot [0-9]+ given back 1");
}
#endif

}  // namespace
