// Text screen frames: the frame of a text image (mode 0) painted from its
// character cells with the built-in glyphs, blinking characters and the
// text cursor.
//
// Only cells that changed, blink or carry the cursor (now or in the last
// frame) are painted; the rest of the frame is copied from the newest
// earlier frame. Runs on the housekeeping thread as part of refresh_display.
#include <cstring>

#include "runtime/display/display.h"
#include "runtime/display/frames_internal.h"
#include "runtime/screen/screen.h"

namespace {

void paint_glyph(uint32_t* origin, int32_t stride, const GlyphSource& source, uint8_t ch,
                 int32_t cell_width, int32_t cell_height, uint32_t fg, uint32_t bg) {
  if (source.table == nullptr) {
    for (int32_t y = 0; y < cell_height; ++y) {
      uint32_t* row = origin + static_cast<size_t>(y) * stride;
      for (int32_t x = 0; x < cell_width; ++x) row[x] = bg;
    }
    return;
  }
  const uint8_t* glyph = source.table + static_cast<size_t>(ch) * source.glyph_bytes;
  for (int32_t y = 0; y < cell_height; ++y) {
    uint32_t* row = origin + static_cast<size_t>(y) * stride;
    const uint8_t* bits = glyph + y * 8;
    if (source.scale == 2) {
      for (int32_t x = 0; x < 8; ++x) row[2 * x] = row[2 * x + 1] = bits[x] ? fg : bg;
    } else {
      for (int32_t x = 0; x < 8; ++x) row[x] = bits[x] ? fg : bg;
    }
  }
}

}  // namespace

CursorRows cursor_rows(int32_t start, int32_t stop, int32_t font_height) {
  const int32_t s = start;
  const int32_t e = stop;
  const int32_t h = font_height;
  // "From the bottom" counts upward from the last row, except that a 16-row
  // cell keeps its bottom row free.
  const int32_t bottom = (h - 1 == 15) ? 14 : h - 1;
  auto first_count = [h](int32_t first, int32_t count) {
    if (first >= h) return CursorRows{};
    return CursorRows{first, count};
  };
  auto to_end = [h](int32_t first) {
    if (first >= h) return CursorRows{};
    return CursorRows{first, h - first};
  };
  auto from_bottom = [bottom](int32_t count) { return CursorRows{bottom - count + 1, count}; };

  if (e == 0) return s != 0 ? CursorRows{} : first_count(0, 1);
  if (e < s) return to_end(e);
  if (s == e) return s <= 3 ? first_count(s, 1) : from_bottom(1);
  if (s >= 3) {
    if (e == s + 1) return from_bottom(2);
    if (e == s + 2) return from_bottom(3);
    return CursorRows{h - 1 - h / 2 + 1, h / 2};
  }
  if (s <= 1) return e <= 3 ? first_count(s, e - s + 1) : to_end(s);
  // s == 2
  if (e == 3) return first_count(2, 2);
  if (e == 4) return from_bottom(3);
  return to_end(2);
}

bool build_text_frame(ScreenImage* image, FrameSlot& slot, int32_t frame_width,
                      int32_t frame_height) {
  DisplayState& d = display_state;
  const int32_t columns = image->width;
  const int32_t rows = image->height;
  const uint32_t n = static_cast<uint32_t>(columns) * rows * 2;

  // A forced refresh (a frame lost to the presenter, a full-screen change)
  // repaints every cell: the cell cache may describe a frame never shown.
  bool cells_valid = frame_cache_is_valid() && d.forced_build == 0;
  if (n != d.cell_cache_size || d.cell_cache == nullptr) {
    d.cell_cache = static_cast<uint8_t*>(replace_buffer(d.cell_cache, n));
    d.cell_cache_size = n;
    cells_valid = false;
  }
  if (d.cell_snapshot_size < n) {
    d.cell_snapshot = static_cast<uint8_t*>(replace_buffer(d.cell_snapshot, n));
    d.cell_snapshot_size = n;
  }
  if (refresh_display_palette_copy(d.palette_cache, image->palette, 256,
                                   cells_valid ? d.palette_cache : nullptr)) {
    cells_valid = false;
  }
  refresh_display_pixels_copy(d.cell_snapshot, image->pixels, n, nullptr);
  const uint8_t* cells = d.cell_snapshot;
  bool changed = cells_valid && std::memcmp(cells, d.cell_cache, n) != 0;

  const uint32_t text_blink = (d.display_tick.load() >> 3) & 1u;
  const uint32_t cursor_blink = text_blink;
  const DisplayedCursor shown = refresh_display_cursor_read(image);
  int32_t cursor_column = shown.column - 1;
  int32_t cursor_row = shown.row - 1;
  if (shown.wrap_pending == 2 && cursor_row < rows - 1) {
    cursor_column = 0;
    cursor_row += 1;
  }
  const bool cursor_moved =
      cursor_column != d.last_cursor_column || cursor_row != d.last_cursor_row;
  if (!cells_valid || text_blink != d.last_text_blink || cursor_blink != d.last_cursor_blink ||
      cursor_moved) {
    changed = true;
  }
  if (!changed) return false;

  size_slot(slot, frame_width, frame_height);
  if (cells_valid) {
    int32_t previous = newest_finished_slot();
    if (previous < 0) {
      show_display_alert(
          "Text Screen Update: Failed to locate previous frame's data for comparison");
      cells_valid = false;
    } else {
      const FrameSlot& last = d.frame_slots[previous];
      if (last.frame_width == frame_width && last.frame_height == frame_height) {
        std::memcpy(slot.pixels, last.pixels, static_cast<size_t>(frame_width) * frame_height * 4);
      } else {
        cells_valid = false;  // nothing of that frame can be reused
      }
    }
  }

  const int32_t font = (image->font >= 0 && image->font < FONT_HANDLES) ? image->font : 16;
  const int32_t cell_width = font_width_of(font);
  const int32_t cell_height = font_height_of(font);
  const GlyphSource source = glyph_source(font);
  const CursorRows cursor = cursor_rows(shown.start, shown.stop, cell_height);
  const bool cursor_shown = shown.visible != 0 && cursor_blink == 1;
  const bool blink_on = d.blink_enabled != 0;

  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const size_t at_cell = (static_cast<size_t>(r) * columns + c) * 2;
      const uint8_t ch = cells[at_cell];
      const uint8_t at = cells[at_cell + 1];
      const bool is_cursor = c == cursor_column && r == cursor_row;
      bool keep = cells_valid && ch == d.cell_cache[at_cell] && at == d.cell_cache[at_cell + 1] &&
                  (at < 128 || text_blink == d.last_text_blink);
      // The cursor's cell is repainted when its phase changes or it arrives
      // there; the cell it left is repainted to remove it.
      if (keep && is_cursor && (cursor_blink != d.last_cursor_blink || cursor_moved)) keep = false;
      if (keep && cursor_moved && c == d.last_cursor_column && r == d.last_cursor_row) keep = false;
      if (keep) continue;

      d.cell_cache[at_cell] = ch;
      d.cell_cache[at_cell + 1] = at;
      uint32_t fg = at & 15u;
      uint32_t bg = blink_on ? (at >> 4) & 7u : at >> 4u;
      if (blink_on && at >= 128 && text_blink == 1) fg = bg;
      uint32_t* origin = slot.pixels + static_cast<size_t>(r) * cell_height * frame_width +
                         static_cast<size_t>(c) * cell_width;
      paint_glyph(origin, frame_width, source, ch, cell_width, cell_height, d.palette_cache[fg],
                  d.palette_cache[bg]);
      if (is_cursor && cursor_shown) {
        const uint32_t colour = d.palette_cache[at & 15u];
        for (int32_t y = cursor.first; y < cursor.first + cursor.count; ++y) {
          if (y < 0 || y >= cell_height) continue;
          uint32_t* row = origin + static_cast<size_t>(y) * frame_width;
          for (int32_t x = 0; x < cell_width; ++x) row[x] = colour;
        }
      }
    }
  }

  d.last_text_blink = text_blink;
  d.last_cursor_blink = cursor_blink;
  d.last_cursor_column = cursor_column;
  d.last_cursor_row = cursor_row;
  return true;
}
