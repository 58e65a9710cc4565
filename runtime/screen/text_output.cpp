// Text output into the destination image: painting glyphs of the built-in
// fonts (or storing character cells on text images), line ends with
// scrolling of the text view, the control codes, and the deferred line
// break that lets a text fill a row exactly without an extra blank line.
#include <algorithm>
#include <cstring>

#include "runtime/core/core.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen_internal.h"
#include "runtime/values/values.h"

namespace {

// The last text column of the image (the cursor's right limit).
int32_t last_column(const ScreenImage* d) { return text_columns(d); }

void paint_glyph_pixels(ScreenImage* d, uint32_t code, uint32_t f, uint32_t b) {
  const GlyphSource src = glyph_source(d->font);
  if (src.table == nullptr) return;
  const int32_t fw = font_width_of(d->font);
  const int32_t x0 = (d->cursor_column - 1) * (fw != 0 ? fw : 1);
  const int32_t y0 = (d->cursor_row - 1) * font_height_of(d->font);
  // Clip the cell to the image once; inside it no pixel is tested.
  const int32_t cell_width = std::min(8 * src.scale, static_cast<int32_t>(d->width) - x0);
  const int32_t cell_rows = std::min(src.rows, static_cast<int32_t>(d->height) - y0);
  if (x0 < 0 || y0 < 0 || cell_width <= 0 || cell_rows <= 0) return;

  const uint8_t* glyph = src.table + (code & 0xFF) * src.glyph_bytes;
  const bool paint_set = (d->print_mode & 1) != 0;    // modes 1 and 3
  const bool paint_clear = (d->print_mode & 2) != 0;  // modes 2 and 3
  if (d->bytes_per_pixel == 1) {
    const uint8_t fb = static_cast<uint8_t>(f & d->colour_mask);
    const uint8_t bb = static_cast<uint8_t>(b & d->colour_mask);
    if (src.scale == 1 && paint_set && paint_clear) {
      // The common case: every pixel of the cell, one select each.
      for (int32_t r = 0; r < cell_rows; ++r) {
        uint8_t* out = d->pixels + static_cast<size_t>(y0 + r) * d->width + x0;
        const uint8_t* bits = glyph + r * 8;
        for (int32_t k = 0; k < cell_width; ++k) out[k] = bits[k] != 0 ? fb : bb;
      }
      return;
    }
    for (int32_t r = 0; r < cell_rows; ++r) {
      uint8_t* out = d->pixels + static_cast<size_t>(y0 + r) * d->width + x0;
      const uint8_t* bits = glyph + r * 8;
      for (int32_t k = 0; k < cell_width; ++k) {
        const bool set = bits[k / src.scale] != 0;
        if (set ? paint_set : paint_clear) out[k] = set ? fb : bb;
      }
    }
  } else if (d->bytes_per_pixel == 4) {
    for (int32_t r = 0; r < cell_rows; ++r) {
      uint32_t* out = reinterpret_cast<uint32_t*>(d->pixels) + static_cast<size_t>(y0 + r) * d->width + x0;
      const uint8_t* bits = glyph + r * 8;
      for (int32_t k = 0; k < cell_width; ++k) {
        const bool set = bits[k / src.scale] != 0;
        if (set ? paint_set : paint_clear) store_pixel_32(d, out + k, set ? f : b);
      }
    }
  }
}

}  // namespace

void draw_glyph(uint32_t code) {
  ScreenImage* d = destination();
  const uint32_t f = d->foreground;
  const uint32_t b = d->background;
  if (d->is_text) {
    uint8_t* cell = d->pixels + (static_cast<size_t>(d->cursor_row - 1) * d->width + (d->cursor_column - 1)) * 2;
    cell[0] = static_cast<uint8_t>(code);
    cell[1] = static_cast<uint8_t>((((f & 16) + 2 * b) * 8) | (f & 15));
    return;
  }
  paint_glyph_pixels(d, code, f, b);
}

void new_line() {
  ScreenImage* d = destination();
  d->cursor_row += 1;
  d->cursor_column = 1;
  if (d->cursor_row <= d->text_view_bottom) return;

  const int32_t top = d->text_view_top;
  const int32_t bottom = d->text_view_bottom;
  if (d->is_text) {
    const size_t row_bytes = static_cast<size_t>(d->width) * 2;
    if (bottom > top) {
      std::memmove(d->pixels + (top - 1) * row_bytes, d->pixels + top * row_bytes, (bottom - top) * row_bytes);
    }
    const uint32_t f = d->foreground;
    const uint8_t attr = static_cast<uint8_t>(((d->background * 16) & 0x70) | (f & 15) | ((f & 16) << 3));
    uint8_t* row = d->pixels + (bottom - 1) * row_bytes;
    for (int32_t i = 0; i < d->width; ++i) {
      row[2 * i] = 32;
      row[2 * i + 1] = attr;
    }
  } else {
    const int32_t h = font_height_of(d->font);
    const size_t pixel_row_bytes = static_cast<size_t>(d->width) * d->bytes_per_pixel;
    // Pixel rows top*h .. bottom*h-1 move up by h rows (kept inside the image).
    const int32_t source_end = std::min(bottom * h, static_cast<int32_t>(d->height));
    const int32_t moved_rows = source_end - top * h;
    if (moved_rows > 0) {
      std::memmove(d->pixels + static_cast<size_t>((top - 1) * h) * pixel_row_bytes,
                   d->pixels + static_cast<size_t>(top * h) * pixel_row_bytes,
                   static_cast<size_t>(moved_rows) * pixel_row_bytes);
    }
    fill_pixel_rows(d, (bottom - 1) * h, h, d->background);
  }
  d->cursor_row = static_cast<int16_t>(bottom);
}

void fit_text_on_line(const ManagedString* text) {
  ScreenImage* d = destination();
  if (d->wrap_pending != 0 || d->cursor_column == 1) return;
  if (d->is_text) {
    if (d->cursor_column + text->length - 1 > d->width) new_line();
    return;
  }
  const int32_t font_w = font_width_of(d->font);
  const int64_t w = static_cast<int64_t>(text->length) * font_w;
  const int32_t fw = font_w != 0 ? font_w : 1;
  if (static_cast<int64_t>(d->cursor_column - 1) * fw + w > d->width) new_line();
}

namespace {

// Acts on control code c; false when c is not a control code and must be
// painted. `tab` is set for a tab, which is painted as spaces.
bool control_code(ScreenImage* d, uint8_t c, bool* tab) {
  const int32_t last = last_column(d);
  switch (c) {
    case 28:  // cursor right, no scrolling
      if (d->cursor_row < d->text_view_bottom || d->cursor_column < last) {
        d->cursor_column += 1;
        if (d->cursor_column > last) {
          d->cursor_column = 1;
          d->cursor_row += 1;
        }
      }
      return true;
    case 29:  // cursor left
      if (d->cursor_column == 1 &&
          (d->cursor_row == d->text_view_top || d->cursor_row > d->text_view_bottom)) {
        return true;
      }
      d->cursor_column -= 1;
      if (d->cursor_column == 0) {
        d->cursor_row -= 1;
        d->cursor_column = static_cast<int16_t>(last);
      }
      return true;
    case 30:  // cursor up
      if (d->text_view_top < d->cursor_row && d->cursor_row <= d->text_view_bottom) d->cursor_row -= 1;
      return true;
    case 31:  // cursor down
      if (d->text_view_top <= d->cursor_row && d->cursor_row < d->text_view_bottom) d->cursor_row += 1;
      return true;
    case 12:  // form feed
      clear_screen(0, 0, 0);
      return true;
    case 11:  // home
      d->cursor_column = 1;
      d->cursor_row = d->text_view_top;
      return true;
    case 7:  // bell: a pause only, no sound
      platform::sleep_ms(250);
      return true;
    case 10:
    case 13:
      new_line();
      return true;
    case 9:
      *tab = true;
      return false;
    default: return false;
  }
}

}  // namespace

void print_string(const ManagedString* text, int32_t add_newline) {
  if (error_is_pending()) return;
  ScreenImage* d = destination();
  const int32_t length = std::max(text->length, 0);
  if (d->wrap_pending != 0) {
    if (length > 0) {
      d->wrap_pending = 0;
      new_line();
    } else if (add_newline != 0) {
      d->wrap_pending = 0;
    }
  }

  bool broke = false;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t c = text->data[i];
    bool again = true;  // a tab repeats until the cursor passes a multiple of 8
    while (again) {
      again = false;
      broke = false;
      uint8_t paint = c;
      if (screen_state.control_codes_off == 0) {
        bool tab = false;
        if (control_code(d, c, &tab)) break;
        if (tab) {
          again = (d->cursor_column & 7) != 0;
          paint = 32;
        }
      }
      draw_glyph(paint);
      d->cursor_column += 1;
      // A repeating tab is never the last character: it still has spaces to paint.
      const bool last = (i == length - 1) && !again;
      if (d->is_text) {
        if (d->cursor_column > d->width) {
          if (add_newline != 0 || !last) {
            new_line();
            broke = true;
          } else {
            d->cursor_column -= 1;
            d->wrap_pending = 1;
          }
        }
      } else {
        const int32_t font_w = font_width_of(d->font);
        const int32_t fw = font_w != 0 ? font_w : 1;
        if (d->width - fw < fw * (d->cursor_column - 1)) {
          if (add_newline != 0 || !last) {
            new_line();
            broke = true;
          } else {
            d->cursor_column = static_cast<int16_t>(d->width / fw);
            d->wrap_pending = 1;
          }
        }
      }
      // On a grid narrower than one tab stop the cursor never reaches a
      // multiple of 8: the tab ends at its line break instead of filling
      // rows for ever.
      if (again && broke && last_column(d) < 8) again = false;
    }
  }
  if (add_newline != 0 && !broke) new_line();
}
