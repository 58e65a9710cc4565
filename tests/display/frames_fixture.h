// Test fixture of the display tests: screen images made by hand (pixels,
// palette and fields set directly), the screen's font tables and glyphs
// expanded from the raw font files, and message boxes captured instead of
// shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/display/display.h"
#include "runtime/display/frames_internal.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "tests/support/test_support.h"

namespace frames_test {

// The sixteen VGA colours, opaque.
inline constexpr uint32_t kVga16[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA,
    0xFFAA5500, 0xFFAAAAAA, 0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
    0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};

struct Alert {
  std::string text;
  std::string title;
  uint32_t style = 0;
};
inline std::vector<Alert> alerts;

inline int capture_box(const char* text, const char* title, uint32_t style) {
  alerts.push_back({text, title, style});
  return platform::IDOK;
}

// A screen image owning its buffers; pixels are bytes (indexed), cells (text)
// or 32-bit words (bits_per_pixel 32).
struct TestImage {
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> palette = std::vector<uint32_t>(256, 0);
  ScreenImage image;

  void make_indexed(int width, int height, int mode, int bits) {
    pixels.assign(static_cast<size_t>(width) * height, 0);
    for (int i = 0; i < 16; ++i) palette[i] = kVga16[i];
    image.in_use = 1;
    image.width = static_cast<uint16_t>(width);
    image.height = static_cast<uint16_t>(height);
    image.bytes_per_pixel = 1;
    image.bits_per_pixel = static_cast<uint8_t>(bits);
    image.mode = static_cast<uint16_t>(mode);
    image.font = 16;
    image.pixels = pixels.data();
    image.palette = palette.data();
  }
  void make_32bit(int width, int height) {
    pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    image.in_use = 1;
    image.width = static_cast<uint16_t>(width);
    image.height = static_cast<uint16_t>(height);
    image.bytes_per_pixel = 4;
    image.bits_per_pixel = 32;
    image.mode = 32;
    image.font = 16;
    image.pixels = pixels.data();
    image.palette = palette.data();
  }
  // Cells of character 32, attribute 7, cursor hidden at 1,1.
  void make_text(int columns, int rows, int font) {
    pixels.resize(static_cast<size_t>(columns) * rows * 2);
    for (size_t i = 0; i < pixels.size(); i += 2) {
      pixels[i] = 32;
      pixels[i + 1] = 7;
    }
    for (int i = 0; i < 16; ++i) palette[i] = kVga16[i];
    image.in_use = 1;
    image.is_text = 1;
    image.width = static_cast<uint16_t>(columns);
    image.height = static_cast<uint16_t>(rows);
    image.bytes_per_pixel = 2;
    image.bits_per_pixel = 16;
    image.mode = 0;
    image.font = font;
    image.cursor_column = 1;
    image.cursor_row = 1;
    image.cursor_start = 4;
    image.cursor_stop = 4;
    image.pixels = pixels.data();
    image.palette = palette.data();
  }
  void set_cell(int column, int row, uint8_t ch, uint8_t at) {
    size_t at_cell = (static_cast<size_t>(row) * image.width + column) * 2;
    pixels[at_cell] = ch;
    pixels[at_cell + 1] = at;
  }
  void show() {
    screen_state.display_image.index = 2;
    screen_state.display_image.image = &image;
  }
};

// Raw glyph rows of a font file: one byte per row, leftmost pixel in bit 7.
inline const std::vector<uint8_t>& font_file(int rows) {
  static const std::vector<uint8_t> f16 = test_support::read_file(test_support::glyph_file_path("font_8x16.bin"));
  static const std::vector<uint8_t> f8 = test_support::read_file(test_support::glyph_file_path("font_8x8.bin"));
  return rows == 16 ? f16 : f8;
}

// Resets the display state and the screen fields the display side reads.
class FramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_display_state();
    alerts.clear();
    platform::set_message_box_override(capture_box);
    ScreenState& s = screen_state;
    s.mode_change_state.store(0);
    s.auto_display.store(1);
    s.frame_cache_valid.store(0);
    s.display_image.index = 0;
    s.display_image.image.store(nullptr);
    const int handles[6][3] = {{8, 8, 8}, {9, 16, 8}, {14, 8, 14},
                               {15, 16, 14}, {16, 8, 16}, {17, 16, 16}};
    for (const auto& h : handles) {
      s.font_width[h[0]] = h[1];
      s.font_height[h[0]] = h[2];
    }
    const std::vector<uint8_t>& f16 = font_file(16);
    const std::vector<uint8_t>& f8 = font_file(8);
    for (size_t i = 0; i < 32768 && i / 8 < f16.size(); ++i) {
      s.font_8x16[i] = (f16[i / 8] & (0x80 >> (i % 8))) ? 0xFF : 0x00;
    }
    for (size_t i = 0; i < 16384 && i / 8 < f8.size(); ++i) {
      s.font_8x8[i] = (f8[i / 8] & (0x80 >> (i % 8))) ? 0xFF : 0x00;
    }
  }
  void TearDown() override {
    platform::set_message_box_override(nullptr);
    screen_state.display_image.index = 0;
    screen_state.display_image.image.store(nullptr);
    reset_display_state();
  }

  static DisplayState& d() { return display_state; }
  static int32_t state_of(int slot) { return display_state.frame_slots[slot].state.load(); }
  static uint64_t number_of(int slot) { return display_state.frame_slots[slot].frame_number.load(); }
  // The slot holding frame `number` in a finished state, -1 none.
  static int slot_with(uint64_t number) {
    for (int i = 0; i < 3; ++i) {
      int32_t s = state_of(i);
      if ((s == SLOT_READY || s == SLOT_SHOWN) && number_of(i) == number) return i;
    }
    return -1;
  }
  static int count_state(int32_t state) {
    int n = 0;
    for (int i = 0; i < 3; ++i) n += state_of(i) == state ? 1 : 0;
    return n;
  }
  static void set_slot(int slot, int32_t state, uint64_t number) {
    display_state.frame_slots[slot].state.store(state);
    display_state.frame_slots[slot].frame_number.store(number);
  }
};

}  // namespace frames_test
