// Expected pictures of the emulated screen, built independently of the
// runtime from the raw glyph file and the sixteen standard colours, and the
// reverse: reading text back from a picture by matching glyph cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/gui_support.h"

namespace test_support {

// The sixteen CGA/EGA/VGA colours as 0xRRGGBB.
uint32_t standard_colour(int index);

// An indexed 640x480 picture (one byte per pixel, colour numbers).
struct IndexedPicture {
  int width = 640;
  int height = 480;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 480, 0);
  uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Paints `text` in the 8x16 font at 1-based text row and column, glyph
// pixels in `fg`, the rest of each cell in `bg`.
void paint_text(IndexedPicture& picture, int row, int column, const std::string& text, uint8_t fg,
                uint8_t bg = 0);

// Reads the text of one 8x16 text row (1-based) of a capture: each cell is
// matched against every glyph, treating pixels equal to `background` as
// clear. Unmatched cells read as '?'.
std::string read_text_row(const Capture& capture, int row, uint32_t background = 0);

// Number of pixels in which the capture (its top-left 640x480) differs from
// the picture shown through the standard colours.
int count_differences(const Capture& capture, const IndexedPicture& picture);

}  // namespace test_support
