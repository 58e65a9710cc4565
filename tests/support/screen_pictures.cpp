#include "tests/support/screen_pictures.h"

#include <array>

#include "tests/support/test_support.h"

namespace test_support {

namespace {

const std::vector<uint8_t>& font_8x16() {
  static const std::vector<uint8_t> font = read_file(glyph_file_path("font_8x16.bin"));
  return font;
}

}  // namespace

uint32_t standard_colour(int index) {
  static constexpr std::array<uint32_t, 16> colours = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  // Only the low four bits count, so 17 gives colour 1.
  return colours[static_cast<size_t>(index & 15)];
}

void paint_text(IndexedPicture& picture, int row, int column, const std::string& text, uint8_t fg,
                uint8_t bg) {
  const std::vector<uint8_t>& font = font_8x16();
  for (size_t i = 0; i < text.size(); ++i) {
    const int code = static_cast<uint8_t>(text[i]);
    // Column 3 puts the second character (i = 1) at x = (3 - 1 + 1) * 8 = 24. Nothing wraps or
    // clips, so the text must fit the picture.
    const int x0 = (column - 1 + static_cast<int>(i)) * 8;
    const int y0 = (row - 1) * 16;
    for (int r = 0; r < 16; ++r) {
      const uint8_t bits = font[static_cast<size_t>(code) * 16 + r];
      for (int k = 0; k < 8; ++k) picture.at(x0 + k, y0 + r) = (bits & (0x80 >> k)) ? fg : bg;
    }
  }
}

std::string read_text_row(const Capture& capture, int row, uint32_t background) {
  const std::vector<uint8_t>& font = font_8x16();
  std::string text;
  const int columns = capture.width / 8;
  for (int c = 0; c < columns; ++c) {
    uint8_t cell[16] = {};
    for (int r = 0; r < 16; ++r) {
      for (int k = 0; k < 8; ++k) {
        if (capture.at(c * 8 + k, (row - 1) * 16 + r) != background) cell[r] |= 0x80 >> k;
      }
    }
    char found = '?';
    // Prefer printable codes: blank cells match both 0 and 32.
    for (int code = 32; code < 32 + 256; ++code) {
      // Codes 256 to 287 wrap to 0 to 31, so control codes are tried last.
      const int g = code & 255;
      bool same = true;
      for (int r = 0; r < 16 && same; ++r) same = font[static_cast<size_t>(g) * 16 + r] == cell[r];
      if (same) {
        found = static_cast<char>(g);
        break;
      }
    }
    text += found;
  }
  return text;
}

int count_differences(const Capture& capture, const IndexedPicture& picture) {
  // A failed capture has width 0 and so counts as wholly different, 307200 pixels at 640x480,
  // rather than as a match.
  if (capture.width < picture.width || capture.height < picture.height) {
    return picture.width * picture.height;
  }
  int differences = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (capture.at(x, y) != standard_colour(picture.pixels[static_cast<size_t>(y) * 640 + x])) {
        ++differences;
      }
    }
  }
  return differences;
}

}  // namespace test_support
