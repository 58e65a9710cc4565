// Helpers of the screen tests: a fresh screen as after start-up, texts as
// ManagedString records, and expected pictures built straight from the raw
// glyph files (not from the runtime's expanded tables).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/core.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "tests/support/test_support.h"

namespace screen_test {

// Fresh tables, palettes and glyphs and the mode-0 start-up text screen.
inline void start_screen() {
  reset_core_state();
  reset_screen_state();
  prepare_screen_tables();
  load_palettes_and_glyphs();
  set_screen_mode(0, 0, 0, 0, 0, 1);
}

// Start-up screen, then the benchmark's mode-12 switch.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { start_screen(); }
  void TearDown() override {
    reset_core_state();
    reset_screen_state();
  }
  // Reads and clears the pending error.
  static uint32_t take_error() {
    const uint32_t e = core_state.error_pending.load();
    core_state.error_pending = 0;
    core_state.event_pending = 0;
    return e;
  }
};

class Mode12Test : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    set_screen_mode(12, 0, 0, 0, 0, 1);
    ASSERT_EQ(core_state.error_pending.load(), 0u);
  }
};

// A text as the runtime's string record; the bytes live in the object.
class Text {
 public:
  explicit Text(std::string bytes) : bytes_(std::move(bytes)) {
    record_.data = reinterpret_cast<uint8_t*>(bytes_.data());
    record_.length = static_cast<int32_t>(bytes_.size());
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  const ManagedString* get() const { return &record_; }

 private:
  std::string bytes_;
  ManagedString record_;
};

inline void print(const std::string& s, int32_t add_newline = 0) {
  Text t(s);
  print_string(t.get(), add_newline);
}

// One byte per pixel, row after row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  Picture(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }

  static Picture of(const ScreenImage* im) {
    Picture p(im->width, im->height);
    p.pixels.assign(im->pixels, im->pixels + p.pixels.size());
    return p;
  }
};

// The raw 8x16 glyph file: one bit per pixel, leftmost pixel in bit 7.
class FontFile {
 public:
  FontFile() : bits_(test_support::read_file(test_support::glyph_file_path("font_8x16.bin"))) {}
  bool set(uint8_t code, int row, int column) const {
    return (bits_.at(size_t(code) * 16 + row) >> (7 - column)) & 1;
  }
  // Paints `text` from text row `row`, column `column` (1-based) with 8x16
  // cells; print_mode 3 paints both colours, 1 only the set pixels.
  void paint(Picture& p, int row, int column, const std::string& text, uint8_t fg, uint8_t bg,
             int print_mode = 3) const {
    for (size_t i = 0; i < text.size(); ++i) {
      const int x0 = (column - 1 + int(i)) * 8;
      const int y0 = (row - 1) * 16;
      for (int r = 0; r < 16; ++r) {
        for (int k = 0; k < 8; ++k) {
          const bool on = set(uint8_t(text[i]), r, k);
          if (on) p.at(x0 + k, y0 + r) = fg;
          else if (print_mode == 3) p.at(x0 + k, y0 + r) = bg;
        }
      }
    }
  }

 private:
  std::vector<uint8_t> bits_;
};

// Pixel-exact comparison that names the first differing pixel.
inline ::testing::AssertionResult same_picture(const Picture& expected, const ScreenImage* im) {
  if (im->width != expected.width || im->height != expected.height || im->bytes_per_pixel != 1) {
    return ::testing::AssertionFailure() << "image is " << im->width << "x" << im->height;
  }
  size_t differing = 0;
  size_t first = 0;
  for (size_t i = 0; i < expected.pixels.size(); ++i) {
    if (im->pixels[i] != expected.pixels[i]) {
      if (differing++ == 0) first = i;
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << differing << " pixels differ; first at (" << first % expected.width << ", "
         << first / expected.width << "): " << int(im->pixels[first]) << " instead of "
         << int(expected.pixels[first]);
}

}  // namespace screen_test
