// Screen images: the fields of a fresh 640x480 image, palettes, the image
// table's slot handling, and the single-pixel write.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

#include "runtime/screen/screen_internal.h"
#include "tests/screen/screen_test_support.h"

namespace {

using screen_test::ScreenTest;

// The sixteen text colours, 0xRRGGBB.
constexpr uint32_t kSixteen[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// One row of a field table. Every value is read as a double so that byte, integer and float fields
// can share one list; a double holds any 32-bit integer exactly, so even 0xFFFFFFFF compares
// without rounding.
struct FieldCheck {
  const char* name;
  std::function<double(const ScreenImage&)> value;
  double expected;
};

// The state of a fresh 640x480 sixteen-colour image.
const std::vector<FieldCheck>& fresh_mode12_fields() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid for
  // each caller.
  static const std::vector<FieldCheck> checks = {
      {"in_use", [](const ScreenImage& i) { return i.in_use; }, 1},
      {"is_text", [](const ScreenImage& i) { return i.is_text; }, 0},
      {"width", [](const ScreenImage& i) { return i.width; }, 640},
      {"height", [](const ScreenImage& i) { return i.height; }, 480},
      {"bytes_per_pixel", [](const ScreenImage& i) { return i.bytes_per_pixel; }, 1},
      {"bits_per_pixel", [](const ScreenImage& i) { return i.bits_per_pixel; }, 4},
      {"colour_mask", [](const ScreenImage& i) { return i.colour_mask; }, 15},
      {"mode", [](const ScreenImage& i) { return i.mode; }, 12},
      {"foreground", [](const ScreenImage& i) { return i.foreground; }, 15},
      {"background", [](const ScreenImage& i) { return i.background; }, 0},
      {"draw_colour", [](const ScreenImage& i) { return i.draw_colour; }, 15},
      {"font", [](const ScreenImage& i) { return i.font; }, 16},
      {"text_view_top", [](const ScreenImage& i) { return i.text_view_top; }, 1},
      {"text_view_bottom", [](const ScreenImage& i) { return i.text_view_bottom; }, 29},
      {"cursor_column", [](const ScreenImage& i) { return i.cursor_column; }, 1},
      {"cursor_row", [](const ScreenImage& i) { return i.cursor_row; }, 1},
      {"cursor_visible", [](const ScreenImage& i) { return i.cursor_visible; }, 0},
      {"cursor_start", [](const ScreenImage& i) { return i.cursor_start; }, 0},
      {"cursor_stop", [](const ScreenImage& i) { return i.cursor_stop; }, 0},
      {"is_console", [](const ScreenImage& i) { return i.is_console; }, 0},
      {"access_lock", [](const ScreenImage& i) { return i.access_lock[0] | i.access_lock[3]; }, 0},
      {"blend_off", [](const ScreenImage& i) { return i.blend_off; }, 0},
      {"transparent_colour", [](const ScreenImage& i) { return i.transparent_colour; }, 0xFFFFFFFFu},
      {"wrap_pending", [](const ScreenImage& i) { return i.wrap_pending; }, 0},
      {"print_mode", [](const ScreenImage& i) { return i.print_mode; }, 3},
      {"clip_left", [](const ScreenImage& i) { return i.clip_left; }, 0},
      {"clip_top", [](const ScreenImage& i) { return i.clip_top; }, 0},
      {"clip_right", [](const ScreenImage& i) { return i.clip_right; }, 639},
      {"clip_bottom", [](const ScreenImage& i) { return i.clip_bottom; }, 479},
      {"gcursor_x", [](const ScreenImage& i) { return i.gcursor_x; }, 320.0},
      {"gcursor_y", [](const ScreenImage& i) { return i.gcursor_y; }, 240.0},
      {"origin_x", [](const ScreenImage& i) { return i.origin_x; }, 0},
      {"origin_y", [](const ScreenImage& i) { return i.origin_y; }, 0},
      {"coord_mode", [](const ScreenImage& i) { return i.coord_mode; }, 0},
      {"window_offset_x", [](const ScreenImage& i) { return i.window_offset_x; }, 0.0},
      {"window_offset_y", [](const ScreenImage& i) { return i.window_offset_y; }, 0.0},
      {"view_corner_left", [](const ScreenImage& i) { return i.view_corners[0]; }, 0.0},
      {"view_corner_top", [](const ScreenImage& i) { return i.view_corners[1]; }, 0.0},
      {"window_scale_x", [](const ScreenImage& i) { return i.window_scale_x; }, 1.0},
      {"window_scale_y", [](const ScreenImage& i) { return i.window_scale_y; }, 1.0},
      {"view_corner_right", [](const ScreenImage& i) { return i.view_corners[2]; }, 639.0},
      {"view_corner_bottom", [](const ScreenImage& i) { return i.view_corners[3]; }, 479.0},
      {"figure_angle", [](const ScreenImage& i) { return i.figure_angle; }, 0.0},
      {"figure_scale", [](const ScreenImage& i) { return i.figure_scale; }, 1.0},
      {"nonzero pixels",
       [](const ScreenImage& i) { return double(640 * 480 - std::count(i.pixels, i.pixels + 640 * 480, 0)); }, 0},
  };
  return checks;
}

// The flags are passed in, not listed in the table, because they are the one checked field that
// differs between create_image and set_screen_mode.
void expect_fresh_mode12(const ScreenImage& im, uint32_t flags) {
  // The row's name goes into the message because the compared expressions read the same for every
  // field.
  for (const FieldCheck& c : fresh_mode12_fields()) EXPECT_EQ(c.value(im), c.expected) << c.name;
  EXPECT_EQ(im.image_flags, flags);
  // A failed assertion here leaves only this helper, which is enough to keep the loops below from
  // reading through a null palette.
  ASSERT_NE(im.palette, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(im.palette[i], kSixteen[i] | 0xFF000000u) << "entry " << i;
  // Entries a 4-bit pixel cannot reach are fully zero, without even the alpha byte.
  for (int i = 16; i < 256; ++i) EXPECT_EQ(im.palette[i], 0u) << "entry " << i;
}

TEST_F(ScreenTest, FreshImagesOfMode12HaveTheDocumentedFields) {
  // Made before the mode switch and kept live, so its slot is not on the free stack when the new
  // screen asks for one.
  const int32_t created = create_image(640, 480, 12);
  ASSERT_NE(created, 0);
  {
    SCOPED_TRACE("create_image");
    // Bit 1 comes with a palette and bit 4 with pixels the image allocated itself; an image laid
    // over a caller's buffer lacks the 4.
    expect_fresh_mode12(*image_slot(created), 1 | 4);
  }

  // Read before the switch, which replaces the entry in the page table.
  const int32_t text_page0 = screen_state.page_table[0];
  set_screen_mode(12, 0, 0, 0, 0, 1);
  ASSERT_EQ(take_error(), 0u);
  const int32_t screen = screen_state.page_table[0];
  {
    SCOPED_TRACE("set_screen_mode");
    // Bit 2 is set on the page that set_screen_mode makes, and not on the image from create_image.
    expect_fresh_mode12(*image_slot(screen), 1 | 2 | 4);
  }
  // The text screen's eight pages were released, page 0 last, so the new
  // screen reuses page 0's index.
  EXPECT_EQ(screen, text_page0);
  EXPECT_EQ(screen_state.page_count, 1);
  // All three selectors must move to the new page, since the pages they could have pointed at are
  // gone.
  EXPECT_EQ(screen_state.destination_image.index, screen);
  EXPECT_EQ(screen_state.source_image.index, screen);
  EXPECT_EQ(screen_state.display_image.index, screen);
  EXPECT_EQ(destination(), image_slot(screen));
}

TEST_F(ScreenTest, PalettesAreTheVgaAndEgaDefaultsWithOpaqueAlpha) {
  const uint32_t* p = screen_state.palette_256;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], kSixteen[i] | 0xFF000000u) << i;
  // Grey ramp: 6-bit levels widened as c * 255 / 63, rounded.
  const int levels[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) {
    // Level 5 gives 20.24, so 20 or 0x14, which is the 0x141414 sampled below as entry 17.
    // Rounding matters: level 11 gives 44.52 and must become 45, where truncation would give 44.
    const uint32_t c = uint32_t(std::lround(levels[i] * 255.0 / 63.0));
    EXPECT_EQ(p[16 + i], 0xFF000000u | c << 16 | c << 8 | c) << 16 + i;
  }
  // Samples carry no alpha; the checks add the opaque byte. The type serves both the 256-entry and
  // the EGA table.
  struct Sample {
    int index;
    uint32_t rgb;
  };
  // The documented samples, then well-known entries of the VGA default palette.
  for (const Sample& s : {Sample{17, 0x141414}, Sample{31, 0xFFFFFF}, Sample{32, 0x0000FF},
                          Sample{40, 0xFF0000}, Sample{104, 0x000071}, Sample{176, 0x000041},
                          Sample{36, 0xFF00FF}, Sample{44, 0xFFFF00}, Sample{48, 0x00FF00},
                          Sample{52, 0x00FFFF}, Sample{55, 0x0041FF}, Sample{56, 0x7D7DFF},
                          Sample{80, 0xB6B6FF}, Sample{247, 0x2D3141}, Sample{248, 0x000000},
                          Sample{255, 0x000000}}) {
    EXPECT_EQ(p[s.index], s.rgb | 0xFF000000u) << "entry " << s.index;
  }
  // An EGA index has six bits: 0-2 add 0xAA to blue, green and red, and 3-5 add 0x55 to the same
  // three. Entry 20 is 16 + 4, so red 0xAA and green 0x55 make 0xAA5500; entry 9 is 8 + 1, so blue
  // reaches 0xFF.
  const uint32_t* e = screen_state.palette_ega64;
  for (const Sample& s : {Sample{0, 0x000000}, Sample{1, 0x0000AA}, Sample{20, 0xAA5500},
                          Sample{7, 0xAAAAAA}, Sample{56, 0x555555}, Sample{63, 0xFFFFFF},
                          Sample{9, 0x0000FF}, Sample{36, 0xFF0000}}) {
    EXPECT_EQ(e[s.index], s.rgb | 0xFF000000u) << "ega entry " << s.index;
  }
}

TEST_F(ScreenTest, DefaultPalettesFollowTheMode) {
  const uint32_t* p256 = screen_state.palette_256;
  const uint32_t* ega = screen_state.palette_ega64;
  const uint32_t* im;
  // Mode 1 picks text colours 0, 3, 5 and 7 for its four pixel values, so entry 4 is the first one
  // left at zero.
  im = image_slot(create_image(8, 8, 1))->palette;
  EXPECT_EQ(im[1], p256[3]);
  EXPECT_EQ(im[3], p256[7]);
  EXPECT_EQ(im[4], 0u);
  // The two-colour modes store white without an alpha byte, unlike the other RGB palettes here.
  im = image_slot(create_image(8, 8, 11))->palette;
  EXPECT_EQ(im[0], 0x00000000u);
  EXPECT_EQ(im[1], 0x00FFFFFFu);
  // Mode 9 draws its sixteen colours from the EGA table, where brown sits at 20 and the bright
  // colours end at 63.
  im = image_slot(create_image(8, 8, 9))->palette;
  EXPECT_EQ(im[6], ega[20]);
  EXPECT_EQ(im[15], ega[63]);
  // A 2-bit pixel reaches only entries 0 to 3, yet the nonzero values of this mode lie at 5 to 7.
  im = image_slot(create_image(8, 8, 10))->palette;
  EXPECT_EQ(im[3], 0u);
  EXPECT_EQ(im[5], 4u);
  EXPECT_EQ(im[7], 8u);
  im = image_slot(create_image(8, 8, 13))->palette;
  EXPECT_TRUE(std::equal(im, im + 256, p256));
  // 32-bit pixels hold their colour directly, so there is no palette, the mask keeps all bits and
  // the default background has to carry its own opaque alpha.
  const ScreenImage* deep = image_slot(create_image(8, 8, 32));
  EXPECT_EQ(deep->palette, nullptr);
  EXPECT_EQ(deep->bytes_per_pixel, 4);
  EXPECT_EQ(deep->colour_mask, 0xFFFFFFFFu);
  EXPECT_EQ(deep->background, 0xFF000000u);
}

TEST_F(ScreenTest, InitImageRefusesEmptySizesUnknownModesAndHugeTextGridsWithoutTakingASlot) {
  // Taking a slot changes one of these two: a new index raises the counter, a reused one lowers
  // the stack top. Both are needed to show that a refusal took nothing.
  const uint32_t handed_out = screen_state.images_handed_out;
  const int32_t top = screen_state.free_slot_top;
  uint8_t buffer[16] = {};
  EXPECT_EQ(init_image(buffer, 0, 4, 12), 0);
  EXPECT_EQ(init_image(buffer, 4, 0, 12), 0);
  EXPECT_EQ(init_image(buffer, 4, 4, 3), 0);
  // Text grids the 16-bit cursor could not address (printing one would
  // write far outside the cells).
  EXPECT_EQ(init_image(buffer, 32767, 1, 0), 0);
  EXPECT_EQ(init_image(buffer, 40000, 1, 0), 0);
  EXPECT_EQ(init_image(buffer, 1, 32767, 0), 0);
  EXPECT_EQ(screen_state.images_handed_out, handed_out);
  EXPECT_EQ(screen_state.free_slot_top, top);
}

TEST_F(ScreenTest, FreeImageReleasesLiveSlotsOnlyAndTheLastFreedIsReusedFirst) {
  const int32_t a = create_image(4, 4, 12);
  const int32_t b = create_image(4, 4, 12);
  const int32_t top = screen_state.free_slot_top;
  EXPECT_EQ(free_image(1), 0);  // reserved, never in use
  // The capacity is the first index past the end of the table.
  EXPECT_EQ(free_image(int32_t(screen_state.image_capacity)), 0);
  EXPECT_EQ(free_image(-3), 0);
  EXPECT_EQ(screen_state.free_slot_top, top);

  // Callers release what the image owns first; free_image gives up the slot.
  for (int32_t index : {a, b}) {
    // The arrays go first because free_image clears the slot's fields, after which the image can
    // no longer be reached through it.
    delete[] image_slot(index)->pixels;
    delete[] image_slot(index)->palette;
  }
  EXPECT_EQ(free_image(a), 1);
  // A second release must be refused: pushing the index twice would later hand one slot to two
  // images.
  EXPECT_EQ(free_image(a), 0);
  EXPECT_EQ(image_slot(a)->in_use, 0);
  EXPECT_EQ(image_slot(a)->width, 0);
  EXPECT_EQ(free_image(b), 1);
  // a was pushed before b, so b comes off the stack first.
  EXPECT_EQ(alloc_image_slot(), b);
  EXPECT_EQ(alloc_image_slot(), a);
}

// Random makes and releases against a model of the slots: a never-used
// index counter and a stack of released indices, handed out last first. The
// runs pass 4096 released slots at once, so the stack grows while in use.
TEST_F(ScreenTest, SlotReuseFollowsTheFreeStackModelThroughItsGrowth) {
  // Printed so that a failing run can be repeated with the same seed.
  const uint32_t seed = std::random_device{}();
  std::printf("slot model seed %u\n", seed);
  std::mt19937 rng(seed);
  // Starts at the current count because start-up has already used some slots. The empty model
  // stack likewise relies on no slot having been released before the test.
  uint32_t next_new = screen_state.images_handed_out;
  std::vector<int32_t> freed;  // the model's stack, top at the back
  std::vector<int32_t> live;
  for (int round = 0; round < 3; ++round) {
    // Make enough that releasing them all overflows a 4096-entry stack.
    const size_t target = 4096 + 50 + rng() % 400;
    while (live.size() < target) {
      int32_t expected = 0;
      // The first round uses new indices throughout; later rounds drain the released ones first
      // and take new ones only if the target is larger than before.
      if (!freed.empty()) {
        expected = freed.back();
        freed.pop_back();
      } else {
        expected = int32_t(next_new++);
      }
      // Mixes a kind that has a palette with one that has none, so release_image meets both.
      const int32_t made = create_image(1, 1, rng() % 2 ? 13 : 32);
      // Stops at the first mismatch, since the model would be out of step from then on.
      ASSERT_EQ(made, expected) << "round " << round;
      live.push_back(made);
    }
    // Releasing in random order keeps the stack from being a plain run of indices, so a misplaced
    // entry shows.
    std::shuffle(live.begin(), live.end(), rng);
    while (!live.empty()) {
      const int32_t index = live.back();
      live.pop_back();
      release_image(index);
      freed.push_back(index);
      // The refused call must not push either; an extra entry would break the size check below.
      if (rng() % 8 == 0) {
        EXPECT_EQ(free_image(index), 0);  // already released
      }
    }
    // free_slot_top is the index of the top entry, not a count, so an empty stack has -1.
    EXPECT_EQ(screen_state.free_slot_top, int32_t(freed.size()) - 1);
    ASSERT_GT(screen_state.free_slot_capacity, 4096);
    // Compares the stack from the bottom up, which shows that entries pushed before the growth
    // survived it.
    for (size_t i = 0; i < freed.size(); ++i) {
      ASSERT_EQ(screen_state.free_slot_stack[i], freed[i]) << "stack entry " << i;
    }
  }
  // Reused slots do not count as handed out; only indices never used before raise the counter.
  EXPECT_EQ(screen_state.images_handed_out, next_new);
}

TEST_F(ScreenTest, TableGrowthKeepsSelectorsAndImagesValid) {
  const int32_t screen = screen_state.page_table[0];
  const uint32_t capacity = screen_state.image_capacity;
  ASSERT_EQ(capacity, 4096u);
  // The loop below ends with the first image that needs a larger table. With no released slots to
  // reuse, that image gets index 4096, the first of the new part.
  std::vector<int32_t> made;
  while (screen_state.image_capacity == capacity) made.push_back(create_image(2, 2, 13));
  EXPECT_EQ(screen_state.image_capacity, capacity + 4096);
  EXPECT_EQ(made.back(), int32_t(capacity));
  // A selector keeps a pointer beside its index, so growth that moves the table has to refresh the
  // pointer to match image_slot.
  for (const ImageSelector* s : {&screen_state.destination_image, &screen_state.source_image}) {
    EXPECT_EQ(s->index, screen);
    EXPECT_EQ(s->image, image_slot(screen));
  }
  // Checked apart from the loop because this selector's pointer is atomic and has to be loaded.
  EXPECT_EQ(screen_state.display_image.index, screen);
  EXPECT_EQ(screen_state.display_image.image.load(), image_slot(screen));
  // The start-up text screen is 80 columns wide, so its contents came through the growth.
  EXPECT_EQ(image_slot(screen)->width, 80);
  EXPECT_EQ(image_slot(made.front())->mode, 13);
  // New slots past the last handed out are zero.
  EXPECT_EQ(image_slot(int32_t(capacity) + 100)->in_use, 0);
  EXPECT_EQ(image_slot(int32_t(capacity) + 100)->pixels, nullptr);
}

TEST_F(ScreenTest, PlotPixelMasksToTheColourDepth) {
  set_screen_mode(12, 0, 0, 0, 0, 1);
  // Sixteen colours keep the low four bits: 18 & 15 is 2.
  plot_pixel(3, 2, 18);
  EXPECT_EQ(destination()->pixels[2 * 640 + 3], 2);
  const int32_t deep = create_image(4, 4, 32);
  // plot_pixel writes to the destination image, so the new image has to be selected first.
  select_destination_image(deep);
  plot_pixel(1, 1, 0x12345678);  // alpha 0x12: blended over black
  plot_pixel(2, 1, 0xFF345678);
  plot_pixel(3, 1, 0x00FFFFFF);  // alpha 0: nothing
  // The image is 4 pixels wide, so row 1 starts at element 4 and x = 1, 2 and 3 are elements 5, 6
  // and 7.
  const uint32_t* px = reinterpret_cast<const uint32_t*>(destination()->pixels);
  EXPECT_EQ(px[6], 0xFF345678u);
  EXPECT_EQ(px[7], 0u);
  // Blending over 0 leaves value * alpha / 255, rounded: 120 * 18 is 2160, plus 127 is 2287, which
  // divides to 8.
  EXPECT_EQ(px[5] & 0xFF, (0x78u * 0x12 + 127) / 255);
  // With blending off the same plot that did nothing before stores the colour as given, its zero
  // alpha included.
  destination()->blend_off = 1;
  plot_pixel(3, 1, 0x00FFFFFF);
  EXPECT_EQ(px[7], 0x00FFFFFFu);
}

TEST_F(ScreenTest, SetImageFontResetsCursorAndTextView) {
  set_screen_mode(12, 0, 0, 0, 0, 1);
  ScreenImage* d = destination();
  // Moved away from 1, 1 so that the reset by set_image_font can be seen.
  d->cursor_row = 12;
  d->cursor_column = 40;
  set_image_font(8, screen_state.destination_image.index);
  EXPECT_EQ(d->font, 8);
  EXPECT_EQ(d->cursor_row, 1);
  EXPECT_EQ(d->cursor_column, 1);
  // 480 / 8 is 60 text rows, and the view ends one row above the last.
  EXPECT_EQ(d->text_view_bottom, 59);
  const int32_t tiny = create_image(8, 8, 12);  // no whole text row: view stays 1
  // 8 / 16 is 0 rows, which would put the bottom at -1; it is held at 1. The image is named by
  // index and need not be the destination.
  set_image_font(16, tiny);
  EXPECT_EQ(image_slot(tiny)->text_view_bottom, 1);
}

}  // namespace

// Every built-in handle: its metrics and its glyph source against the raw
// glyph files (the 14-row handles take rows 1-14 of the 8x16 glyphs), so
// text output and the display's text frames, which both paint from it,
// draw the same glyphs. Other handles name no font.
TEST_F(ScreenTest, GlyphSourceOfEachHandleMatchesTheGlyphFiles) {
  const std::vector<uint8_t> f16 = test_support::read_file(test_support::glyph_file_path("font_8x16.bin"));
  const std::vector<uint8_t> f8 = test_support::read_file(test_support::glyph_file_path("font_8x8.bin"));
  struct Handle {
    int32_t font, width, height, file_rows, first_row;
  };
  const Handle handles[] = {{8, 8, 8, 8, 0},    {9, 16, 8, 8, 0},   {14, 8, 14, 16, 1},
                            {15, 16, 14, 16, 1}, {16, 8, 16, 16, 0}, {17, 16, 16, 16, 0}};
  for (const Handle& h : handles) {
    SCOPED_TRACE(testing::Message() << "font " << h.font);
    EXPECT_EQ(font_width_of(h.font), h.width);
    EXPECT_EQ(font_height_of(h.font), h.height);
    const GlyphSource source = glyph_source(h.font);
    ASSERT_NE(source.table, nullptr);
    EXPECT_EQ(source.rows, h.height);
    EXPECT_EQ(source.scale * 8, h.width);
    const std::vector<uint8_t>& file = h.file_rows == 16 ? f16 : f8;
    int wrong = 0;
    for (int code = 0; code < 256; ++code) {
      const uint8_t* glyph = source.table + size_t(code) * source.glyph_bytes;
      for (int r = 0; r < source.rows; ++r) {
        const uint8_t bits = file[size_t(code) * h.file_rows + h.first_row + r];
        for (int k = 0; k < 8; ++k) {
          const uint8_t expected = (bits & (0x80 >> k)) ? 0xFF : 0x00;
          if (glyph[r * 8 + k] != expected) ++wrong;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  for (const int32_t font : {-1, 0, 7, 10, 13, 18, 31, 32}) {
    SCOPED_TRACE(testing::Message() << "font " << font);
    EXPECT_EQ(glyph_source(font).table, nullptr);
    EXPECT_EQ(font_height_of(font), 0);
  }
}
