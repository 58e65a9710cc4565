// Screen clearing, colour selection and cursor placement on the destination
// image. Every argument is checked before anything changes, so a refused
// call leaves the image exactly as it was.
#include <algorithm>
#include <cstring>

#include "runtime/core/core.h"
#include "runtime/screen/screen_internal.h"

namespace {

// Rows count from 1 and both ends are included. They are clamped to the image, and a first row
// past the last one fills nothing.
void fill_cells(ScreenImage* d, int32_t first_row, int32_t last_row, uint8_t attr) {
  first_row = std::max(first_row, 1);
  last_row = std::min(last_row, static_cast<int32_t>(d->height));
  for (int32_t row = first_row; row <= last_row; ++row) {
    uint8_t* cell = d->pixels + static_cast<size_t>(row - 1) * d->width * 2;
    for (int32_t i = 0; i < d->width; ++i) {
      cell[2 * i] = 32;
      cell[2 * i + 1] = attr;
    }
  }
}

}  // namespace

// Bit 0 of passed marks clear_kind as given, bit 1 fill_colour. Without a kind, a text image
// clears its text view and last row, while a pixel image clears its view box or, without one,
// everything.
void clear_screen(int32_t clear_kind, uint32_t fill_colour, int32_t passed) {
  if (error_is_pending()) return;
  ScreenImage* d = destination();
  uint32_t fill = d->background;
  if (passed & 2) {
    // In 4-byte images every 32-bit value is a colour, so only the others have a limit, such as 15
    // for a 4-bit mode.
    if (d->bytes_per_pixel != 4 && fill_colour > d->colour_mask) {
      raise_error(5);
      return;
    }
    fill = fill_colour;
  }
  const bool kind_given = (passed & 1) != 0;
  if (kind_given && (clear_kind < 0 || clear_kind > 2)) {
    raise_error(5);
    return;
  }

  d->cursor_row = d->text_view_top;
  d->cursor_column = 1;
  d->figure_angle = 0.0;
  d->figure_scale = 1.0;

  if (d->is_text) {
    // Packs the low three fill bits into bits 4 to 6, foreground bit 4 into bit 7 and the rest of
    // the foreground into bits 0 to 3. Foreground 20 on fill 1 gives (2 + 16) * 8 + 4 = 148.
    const uint8_t attr = static_cast<uint8_t>((((fill & 7) * 2 + (d->foreground & 16)) * 8) + (d->foreground & 15));
    if (!kind_given) {
      fill_cells(d, d->text_view_top, d->text_view_bottom, attr);
      // The default text view stops one row short of the bottom, so the last row needs its own
      // fill.
      fill_cells(d, d->height, d->height, attr);
    } else if (clear_kind == 0) {
      fill_cells(d, 1, d->height, attr);
    } else if (clear_kind == 2) {
      // Kind 1 matches no branch on a text image: the cursor has moved home, but no cell changes.
      fill_cells(d, d->text_view_top, d->text_view_bottom, attr);
    }
    return;
  }

  if (kind_given && clear_kind == 2) {
    const int32_t h = font_height_of(d->font);
    // Text rows count from 1, pixel rows from 0: a view of rows 1 to 29 with a 16-high font covers
    // pixel rows 0 to 463. The graphics cursor keeps its place for this kind.
    fill_pixel_rows(d, (d->text_view_top - 1) * h, (d->text_view_bottom - d->text_view_top + 1) * h, fill);
    return;
  }
  if (!kind_given || clear_kind == 1) {
    if (d->coord_mode != 0) {
      fill_box(d->view_corners[0], d->view_corners[1], d->view_corners[2], d->view_corners[3], fill);
    } else {
      fill_pixel_rows(d, 0, d->height, fill);
    }
  } else {
    fill_pixel_rows(d, 0, d->height, fill);
  }

  // Clip limits are inclusive, hence the + 1: 0 to 319 spans 320 pixels and puts the cursor at
  // 160.
  const float span_x = static_cast<float>(d->clip_right - d->clip_left + 1);
  const float span_y = static_cast<float>(d->clip_bottom - d->clip_top + 1);
  if (d->coord_mode == 2) {
    // Converts the centre to window units: span 320, scale 2 and offset -10 give 320 / 2 / 2 - 10
    // = 70.
    d->gcursor_x = span_x / d->window_scale_x / 2.0f + d->window_offset_x;
    d->gcursor_y = span_y / d->window_scale_y / 2.0f + d->window_offset_y;
  } else {
    d->gcursor_x = span_x / 2.0f;
    d->gcursor_y = span_y / 2.0f;
  }
}

// Bits 0, 1 and 2 of passed mark foreground, background and border as given. All ranges are
// checked before the first write.
void set_color(uint32_t foreground, uint32_t background, uint32_t border, int32_t passed) {
  if (error_is_pending() || passed == 0) return;
  ScreenImage* d = destination();
  const bool fg_given = (passed & 1) != 0;
  const bool bg_given = (passed & 2) != 0;
  const bool border_given = (passed & 4) != 0;
  (void)border;

  // Allowed ranges per mode; the border argument is refused except in mode 0.
  uint32_t fg_max = 0;
  uint32_t bg_max = 0;
  bool border_allowed = false;
  switch (d->mode) {
    case 0: fg_max = 31; bg_max = 15; border_allowed = true; break;
    // Any background will do in mode 1, because only its lowest bit is used below.
    case 1: fg_max = 15; bg_max = 0xFFFFFFFFu; break;
    case 2: fg_max = 1; bg_max = 15; break;
    case 7:
    case 8:
    case 12: fg_max = 15; bg_max = 15; break;
    case 9: fg_max = 15; bg_max = 63; break;
    case 10: fg_max = 3; bg_max = 8; break;
    case 11: fg_max = 1; bg_max = 1; break;
    case 13:
    case 256: fg_max = 255; bg_max = 255; break;
    case 32: fg_max = 0xFFFFFFFFu; bg_max = 0xFFFFFFFFu; break;
    default: raise_error(5); return;
  }
  if ((fg_given && foreground > fg_max) || (bg_given && background > bg_max) ||
      (border_given && !border_allowed)) {
    raise_error(5);
    return;
  }

  const uint32_t* p256 = screen_state.palette_256;
  if (d->mode == 1) {
    // Foreground picks the background palette entry, background the colour set.
    if (fg_given) d->palette[0] = p256[foreground];
    if (bg_given) {
      // Odd backgrounds select colours 3, 5 and 7, the same set as the default palette; even ones
      // select 2, 4 and 6.
      const int first = (background & 1) ? 3 : 2;
      d->palette[1] = p256[first];
      d->palette[2] = p256[first + 2];
      d->palette[3] = p256[first + 4];
    }
    return;
  }
  if (fg_given) d->foreground = foreground;
  if (!bg_given) return;
  switch (d->mode) {
    // Values up to 15 are accepted but only three bits are kept, so 9 is stored as 1.
    case 0: d->background = background & 7; break;
    case 2:
    case 7:
    // Here the background recolours palette entry 0 and leaves d->background alone. Pages share
    // page 0's palette, so the change reaches all of them.
    case 8: d->palette[0] = p256[background]; break;
    case 9: d->palette[0] = screen_state.palette_ega64[background]; break;
    case 10: d->palette[4] = background; break;
    default: d->background = background; break;
  }
}

// Bits 0 to 4 of passed mark row, column, visible, start and stop, in that order.
void locate_cursor(int32_t row, int32_t column, int32_t visible, int32_t start, int32_t stop,
                   int32_t passed) {
  if (error_is_pending()) return;
  ScreenState& s = screen_state;
  ScreenImage* d = destination();
  const int32_t rows = text_rows(d);
  const int32_t columns = text_columns(d);
  const bool row_given = (passed & 1) != 0;
  const bool column_given = (passed & 2) != 0;
  const bool visible_given = (passed & 4) != 0;
  const bool start_given = (passed & 8) != 0;
  const bool stop_given = (passed & 16) != 0;

  bool tall_switch = false;
  if (row_given) {
    if (row < d->text_view_top) {
      raise_error(5);
      return;
    }
    // The last row is allowed although it lies below the default view: in 25 rows the view ends at
    // 24, yet row 25 is accepted.
    if (row > d->text_view_bottom && row != rows) {
      // Only the start-up text screen may grow to 50 rows, and only once.
      if (!s.tall_text_allowed || !d->is_text) {
        raise_error(5);
        return;
      }
      // Used up before the limit of 50 is tested, so a row above 50 spends it too.
      s.tall_text_allowed = 0;
      if (row > 50) {
        raise_error(5);
        return;
      }
      tall_switch = true;
    }
  }
  if ((column_given && (column < 1 || column > columns)) || (visible_given && (visible < 0 || visible > 1)) ||
      (start_given && (start < 0 || start > 31)) || (stop_given && (stop < 0 || stop > 31))) {
    raise_error(5);
    return;
  }

  if (tall_switch) {
    // Holds 80 x 25 cells of 2 bytes. The copy is needed because the switch releases the old pages
    // and blanks the shared cell buffer; the blanks cover whatever a smaller screen does not fill.
    uint8_t kept_cells[4000];
    for (size_t i = 0; i < sizeof kept_cells; i += 2) {
      kept_cells[i] = 32;
      kept_cells[i + 1] = 7;
    }
    std::memcpy(kept_cells, d->pixels, std::min<size_t>(sizeof kept_cells, static_cast<size_t>(d->width) * d->height * 2));
    const uint32_t foreground = d->foreground;
    const uint32_t background = d->background;
    switch_text_grid(80, 50, 8);
    // The old pointer refers to a released slot after the switch, so the destination is fetched
    // again.
    d = destination();
    std::memcpy(d->pixels, kept_cells, sizeof kept_cells);
    d->foreground = foreground;
    d->background = background;
  }

  if (row_given) {
    d->cursor_row = static_cast<int16_t>(row);
    d->wrap_pending = 0;
  }
  if (column_given) {
    d->cursor_column = static_cast<int16_t>(column);
    d->wrap_pending = 0;
  }
  // Giving a row or column cancels a pending wrap; giving neither keeps it, marked as 2.
  if (!row_given && !column_given && d->wrap_pending != 0) d->wrap_pending = 2;

  const bool screen_page = (d->image_flags & 2) != 0;
  if (visible_given) {
    d->cursor_visible = visible != 0 ? 1 : 0;
    if (screen_page) {
      for (int32_t p = 0; p < s.page_count; ++p) {
        // The cursor's look belongs to the whole screen, so every existing page gets it; an entry
        // of 0 is a page not created yet.
        if (s.page_table[p] != 0) image_slot(s.page_table[p])->cursor_visible = d->cursor_visible;
      }
    }
  }
  if (start_given || stop_given) {
    if (start_given) d->cursor_start = static_cast<uint8_t>(start);
    if (stop_given) d->cursor_stop = static_cast<uint8_t>(stop);
    if (screen_page) {
      for (int32_t p = 0; p < s.page_count; ++p) {
        if (s.page_table[p] == 0) continue;
        ScreenImage* page = image_slot(s.page_table[p]);
        // Both values are copied from the destination, so the pages agree even when only one was
        // given.
        page->cursor_start = d->cursor_start;
        page->cursor_stop = d->cursor_stop;
      }
    }
  }
}

void select_last_row_view() {
  select_destination_image(screen_state.display_image.index);
  ScreenImage* d = destination();
  const int16_t last_row = static_cast<int16_t>(text_rows(d));
  d->text_view_top = last_row;
  d->text_view_bottom = last_row;
  d->cursor_row = last_row;
  d->cursor_column = 1;
  d->wrap_pending = 0;
}
