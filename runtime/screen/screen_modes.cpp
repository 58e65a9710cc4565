// Screen modes and pages: the page table, switching the screen to a fresh
// image of a numbered mode, making pages active or visible, and the
// handshake that holds the display side off while the screen image is
// replaced.
#include <algorithm>
#include <cstdint>
#include <new>

#include "runtime/core/core.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen_internal.h"

namespace {

struct Grid {
  int32_t columns = 0;
  int32_t rows = 0;
};

// The most pages the table may hold: its size in bytes stays within what a
// 32-bit process could ever allocate, so an absurd page number is an
// out-of-memory error instead of gigabytes of table.
constexpr int64_t MAX_PAGE_COUNT = INT32_MAX / static_cast<int64_t>(sizeof(int32_t));

bool ensure_page_capacity(int64_t count) {
  ScreenState& s = screen_state;
  if (count <= s.page_table_capacity) return true;
  if (count > MAX_PAGE_COUNT) return false;
  const int32_t capacity =
      static_cast<int32_t>(std::min(std::max(count, int64_t{s.page_table_capacity} * 2), MAX_PAGE_COUNT));
  int32_t* table = new (std::nothrow) int32_t[capacity]();
  if (table == nullptr) return false;
  std::copy(s.page_table, s.page_table + s.page_count, table);
  delete[] s.page_table;
  s.page_table = table;
  s.page_table_capacity = capacity;
  return true;
}

void select_all(int32_t index) {
  select_destination_image(index);
  select_source_image(index);
  select_display_image(index);
}

Grid current_grid() {
  const int32_t screen = screen_state.page_table[0];
  if (screen == 0) return {};
  const ScreenImage* im = image_slot(screen);
  return {text_columns(im), text_rows(im)};
}

void release_pages() {
  ScreenState& s = screen_state;
  for (int32_t p = 1; p < s.page_count; ++p) {
    if (s.page_table[p] != 0) release_image(s.page_table[p]);
    s.page_table[p] = 0;
  }
  const int32_t screen = s.page_table[0];
  if (screen != 0) {
    if (s.screen_is_user_image) {
      image_slot(screen)->image_flags &= ~2u;  // the program keeps its image
    } else {
      release_image(screen);
    }
  }
  s.screen_is_user_image = 0;
  s.page_count = 1;
  s.page_table[0] = 0;
}

// The eight mode-0 pages of the chosen grid, in the fixed cell buffer as far
// as they fit.
bool build_text_screen(Grid remembered) {
  ScreenState& s = screen_state;
  int32_t columns = 80;
  int32_t rows = 25;
  int32_t font = 16;
  if (s.pending_text_columns != -1 && s.pending_text_rows != -1 && s.pending_text_font != -1) {
    columns = s.pending_text_columns;
    rows = s.pending_text_rows;
    font = s.pending_text_font;
    s.pending_text_columns = s.pending_text_rows = s.pending_text_font = -1;
  } else if (s.pending_text_columns != -1) {
    columns = s.pending_text_columns;
    s.pending_text_columns = -1;
    if (remembered.rows == 43) {
      rows = 43;
      font = 14;
    } else if (remembered.rows == 50) {
      rows = 50;
      font = 8;
    }
    if (columns == 40) font += 1;
  } else if (s.pending_text_rows != -1) {
    rows = s.pending_text_rows;
    s.pending_text_rows = -1;
    font = rows == 43 ? 14 : rows == 50 ? 8 : 16;
    if (remembered.columns == 40) {
      columns = 40;
      font += 1;
    }
  } else {
    struct Carried {
      int32_t columns, rows, font;
    };
    for (const Carried& g : {Carried{80, 50, 8}, Carried{40, 50, 9}, Carried{80, 43, 8},
                             Carried{40, 43, 9}, Carried{40, 25, 17}}) {
      if (remembered.columns == g.columns && remembered.rows == g.rows) {
        columns = g.columns;
        rows = g.rows;
        font = g.font;
      }
    }
  }
  int32_t page_size = columns * rows * 2;
  if (columns == 80 && rows == 25) {
    page_size = 4096;
    font = 16;
  } else if (columns == 40 && rows == 25) {
    page_size = 2048;
    font = 17;
  }
  const int32_t fitting = page_size > 0 ? std::min(65536 / page_size, 8) : 0;
  if (!ensure_page_capacity(8)) return false;
  for (int32_t k = 0; k < 8; ++k) {
    const int32_t index = k < fitting ? init_image(s.text_cell_buffer + k * page_size, columns, rows, 0)
                                      : create_image(columns, rows, 0);
    if (index == 0) return false;
    set_image_font(font, index);
    image_slot(index)->image_flags |= 2;
    s.page_table[k] = index;
  }
  s.page_count = std::max(s.page_count, 8);
  for (int32_t i = 0; i < 65536; i += 2) {
    s.text_cell_buffer[i] = 32;
    s.text_cell_buffer[i + 1] = 7;
  }
  select_all(s.page_table[0]);
  return true;
}

// Builds the screen of mode `mode` (>= 0) as page 0; false when out of memory.
bool build_screen(int32_t mode, Grid remembered) {
  ScreenState& s = screen_state;
  if (mode == 0) return build_text_screen(remembered);
  int32_t index = 0;
  switch (mode) {
    case 13:
      index = init_image(s.mode13_buffer, 320, 200, 13);
      if (index != 0) std::fill(s.mode13_buffer, s.mode13_buffer + 64000, uint8_t{0});
      break;
    case 12:
    case 11:
      index = create_image(640, 480, mode);
      if (index != 0 && remembered.columns == 80 && remembered.rows == 60) set_image_font(8, index);
      break;
    case 10:
    case 9:
      index = create_image(640, 350, mode);
      if (index != 0 && remembered.columns == 80 && remembered.rows == 43) set_image_font(8, index);
      break;
    case 8: index = create_image(640, 200, 8); break;
    case 7: index = create_image(320, 200, 7); break;
    case 2: index = create_image(640, 200, 2); break;
    case 1: index = create_image(320, 200, 1); break;
    default: break;
  }
  if (index == 0) return false;
  s.page_table[0] = index;
  image_slot(index)->image_flags |= 2;
  select_all(index);
  return true;
}

// The text view of a freshly selected page: the whole grid but its last row.
void reset_text_view(ScreenImage* d) {
  d->text_view_top = 1;
  d->text_view_bottom = static_cast<int16_t>(text_rows(d));
  if (d->cursor_row > d->text_view_bottom) d->cursor_row = 1;
  d->text_view_bottom = static_cast<int16_t>(std::max(d->text_view_bottom - 1, 1));
}

}  // namespace

// The request is made first, and only then is it decided whether to wait
// for the grant. A display side that starts after that decision (the main
// module may run before threads_started is set) finds the request and builds
// nothing until it is withdrawn; one that drops auto_display from -1 answers
// a request it finds after doing so.
// Once the program is ending the display side grants nothing any more (its
// thread runs the exit sequence, which waits for this one): the main
// module's thread parks here instead.
void hold_display() {
  uint32_t idle = 0;
  screen_state.mode_change_state.compare_exchange_strong(idle, 1);
  if (screen_state.auto_display.load() == 0 || core_state.threads_started.load() == 0) return;
  while (screen_state.mode_change_state.load() != 2) {
    park_if_exiting();
    platform::sleep_ms(0);
  }
}

void release_display() { screen_state.mode_change_state.store(0); }

int32_t get_page_image(int32_t page) {
  ScreenState& s = screen_state;
  if (page >= s.page_count) {
    if (!ensure_page_capacity(int64_t{page} + 1)) {
      raise_error(502);
      return 0;
    }
    std::fill(s.page_table + s.page_count, s.page_table + page + 1, 0);
    s.page_count = page + 1;
  }
  if (s.page_table[page] != 0) return s.page_table[page];
  const ScreenImage* screen = image_slot(s.page_table[0]);
  const int32_t index = create_image(screen->width, screen->height, screen->mode);
  if (index == 0) {
    raise_error(502);
    return 0;
  }
  ScreenImage* im = image_slot(index);
  screen = image_slot(s.page_table[0]);  // the table may have moved
  if (im->bytes_per_pixel != 4) {
    // All pages of a screen share page 0's palette.
    delete[] im->palette;
    im->image_flags &= ~1u;
    im->palette = screen->palette;
  }
  im->image_flags |= 2;
  set_image_font(screen->font, index);
  s.page_table[page] = index;
  return index;
}

void reset_page_colours() {
  ScreenImage* d = destination();
  d->foreground = default_foreground(d->mode);
  d->background = d->mode == 32 ? 0xFF000000u : 0;
  d->draw_colour = d->foreground;
}

void switch_text_grid(int32_t columns, int32_t rows, int32_t font) {
  screen_state.pending_text_columns = columns;
  screen_state.pending_text_rows = rows;
  screen_state.pending_text_font = font;
  set_screen_mode(0, 0, 0, 0, 0, 1);
}

void set_screen_mode(int32_t mode, int32_t colour_switch, int32_t active_page, int32_t visual_page,
                     int32_t reserved, int32_t passed) {
  (void)colour_switch;
  (void)reserved;
  if (error_is_pending()) return;
  ScreenState& s = screen_state;
  if (s.tall_text_allowed && !(passed == 1 && mode == 0)) s.tall_text_allowed = 0;

  // Check every argument before anything changes.
  if (passed & 1) {
    if (mode < 0) {
      const int64_t own = -static_cast<int64_t>(mode);
      bool refused = own >= s.images_handed_out || !image_slot(static_cast<int32_t>(own))->in_use;
      // A page of the current screen is released by the switch, so it cannot
      // become the screen.
      for (int32_t p = 1; p < s.page_count && !refused; ++p) refused = s.page_table[p] == own;
      if (refused) {
        raise_error(258);
        return;
      }
    } else if ((mode >= 3 && mode <= 6) || mode > 13) {
      raise_error(5);
      return;
    }
  }
  if (passed & 4) {
    if (active_page < 0) {
      raise_error(5);
      return;
    }
    if (!(passed & 8)) {
      visual_page = active_page;
      passed |= 8;
    }
  }
  if ((passed & 8) && visual_page < 0) {
    raise_error(5);
    return;
  }

  const int32_t current = s.page_table[0];
  bool mode_change = false;
  if (passed & 1) {
    if (mode < 0) {
      mode_change = current != -mode;
    } else {
      mode_change = current == 0 || image_slot(current)->mode != mode || s.pending_text_columns != -1 ||
                    s.pending_text_rows != -1 || s.pending_text_font != -1;
    }
  }
  bool page_change = false;
  if ((passed & 4) && !mode_change) {
    const int32_t page = get_page_image(active_page);
    if (page == 0) return;
    page_change = page != s.destination_image.index || page != s.source_image.index;
  }
  if ((passed & 8) && !mode_change) {
    const int32_t page = get_page_image(visual_page);
    if (page == 0) return;
    page_change = page_change || page != s.display_image.index;
  }
  if (!mode_change && !page_change) return;

  if (mode_change) hold_display();
  s.frame_cache_valid.store(0);

  if (mode_change) {
    const Grid remembered = current_grid();
    release_pages();
    if (mode < 0) {
      s.page_table[0] = -mode;
      image_slot(-mode)->image_flags |= 2;
      select_all(-mode);
      s.screen_is_user_image = 1;
    } else if (!build_screen(mode, remembered)) {
      raise_error(502);  // out of memory with the old screen gone: critical
      return;
    }
    destination()->figure_angle = 0.0;
    destination()->figure_scale = 1.0;
    s.last_active_page = 0;
  }

  if (passed & 4) {
    const int32_t page = get_page_image(active_page);
    if (page != s.destination_image.index || page != s.source_image.index) {
      select_destination_image(page);
      select_source_image(page);
      reset_page_colours();
      reset_text_view(destination());
      if (active_page != s.last_active_page) {
        if (!destination()->is_text) {
          const int32_t previous = get_page_image(s.last_active_page);
          copy_drawing_state(destination(), image_slot(previous));
        }
        s.last_active_page = active_page;
      }
    }
  }
  if (passed & 8) {
    const int32_t page = get_page_image(visual_page);
    if (page != s.display_image.index) {
      select_display_image(page);
      reset_page_colours();
      reset_text_view(destination());
    }
  }

  if (mode_change) release_display();
}
