// The start-up text screen end to end: printing, colours, cursor placement
// and shape, clearing, page flips, the 80x50 switch and switches to mode 12
// and back, made by the screen code and shown by refresh_display, against a
// second model written here. After every step the cells (or pixels), cursor
// and colours of every page and the newest frame must equal the model's,
// the frame painted from the raw glyph files. The cursor shape a frame shows
// is the one its cell was last repainted with (a new shape shows at the next
// blink phase). The seed is printed; TEXT_SCREEN_SEED runs another one.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/core.h"
#include "runtime/values/values.h"
#include "tests/display/frames_fixture.h"

namespace frames_test {
namespace {

// ---- the model ----------------------------------------------------------

struct Page {
  bool text = true;
  int columns = 80;
  int rows = 25;
  int cell_height = 16;           // pixel pages: glyph rows per text row
  int width = 0;                  // pixel pages: size in pixels
  int height = 0;
  uint32_t mask = 15;             // pixel pages: colour bits
  std::vector<uint8_t> data;      // text: character, attribute; pixels: one byte each
  int row = 1, column = 1, wrap = 0;
  uint32_t fg = 7, bg = 0;
  int top = 1, bottom = 24;
  int visible = 0, start = 4, stop = 4;  // the cursor's shape
};

struct Shape {
  int visible = 0, start = 0, stop = 0;
};

// Rows of a cell of height h covered by cursor lines s..e: first, count.
void cursor_span(int s, int e, int h, int* first, int* count) {
  const int low = h - 1 == 15 ? 14 : h - 1;  // where "from the bottom" starts
  auto span = [&](int f, int k) {
    *first = f;
    *count = f >= h ? 0 : k;
  };
  if (e == 0) return span(0, s == 0 ? 1 : 0);
  if (e < s) return span(e, h - e);
  if (s == e) return s <= 3 ? span(s, 1) : span(low, 1);
  if (s >= 3) {
    if (e == s + 1) return span(low - 1, 2);
    if (e == s + 2) return span(low - 2, 3);
    return span(h - h / 2, h / 2);
  }
  if (s <= 1) return e <= 3 ? span(s, e - s + 1) : span(s, h - s);
  if (e == 3) return span(2, 2);
  if (e == 4) return span(low - 2, 3);
  span(2, h - 2);
}

class Model {
 public:
  int mode = 0;
  int columns = 80, rows = 25, font = 16;  // the text grid and font of every page
  std::map<int, Page> pages;
  int page_count = 8;
  int active = 0, visual = 0, last_active = 0;
  bool tall_allowed = true;
  uint32_t error = 0;

  // Frame-building state: a full repaint is due; the cells, phase and
  // cursor cell of the last text frame; the cursor shape its cursor cell
  // was last painted with.
  bool full = true;
  std::vector<uint8_t> last_cells;
  int last_phase = -1, last_cursor_column = -1, last_cursor_row = -1;
  Shape painted;

  Model() { build(0, 80, 25, 16); }

  Page& dest() { return pages.at(active); }

  Page fresh_page() const {
    Page p;
    p.text = mode == 0;
    p.columns = columns;
    p.rows = rows;
    p.bottom = std::max(rows - 1, 1);
    if (p.text) {
      p.data.resize(size_t(columns) * rows * 2);
      for (size_t i = 0; i < p.data.size(); i += 2) {
        p.data[i] = 32;
        p.data[i + 1] = 7;
      }
      p.fg = 7;
      p.start = p.stop = 4;
    } else {
      p.cell_height = font;
      p.width = columns * 8;
      p.height = rows * font;
      p.mask = mode == 13 ? 255 : 15;
      p.data.assign(size_t(p.width) * p.height, 0);
      p.fg = 15;
      p.start = p.stop = 0;
    }
    return p;
  }

  void build(int new_mode, int new_columns, int new_rows, int new_font) {
    mode = new_mode;
    columns = new_columns;
    rows = new_rows;
    font = new_font;
    pages.clear();
    const int made = mode == 0 ? 8 : 1;
    for (int k = 0; k < made; ++k) pages[k] = fresh_page();
    page_count = made;
    active = visual = last_active = 0;
    full = true;
  }

  void ensure_page(int p) {
    page_count = std::max(page_count, p + 1);
    if (pages.count(p) == 0) pages[p] = fresh_page();
  }

  // A switched-to page: default colours, the whole grid but its last row
  // as text view, the cursor row kept when it lies inside the grid.
  void reset_page(Page& p) {
    p.fg = mode == 0 ? 7 : 15;
    p.bg = 0;
    p.top = 1;
    if (p.row > rows) p.row = 1;
    p.bottom = std::max(rows - 1, 1);
  }

  // ---- text output ----

  // Cell attribute: foreground bits 0-3, background bits 4-6, foreground
  // bit 4 in bit 7.
  static uint8_t attribute(uint32_t fg, uint32_t bg) {
    return uint8_t((fg & 15) | ((bg & 7) << 4) | ((fg & 16) << 3));
  }

  void fill_text_rows(Page& p, int first, int last, uint8_t at) {
    for (int r = std::max(first, 1); r <= std::min(last, p.rows); ++r) {
      for (int c = 0; c < p.columns; ++c) {
        p.data[(size_t(r - 1) * p.columns + c) * 2] = 32;
        p.data[(size_t(r - 1) * p.columns + c) * 2 + 1] = at;
      }
    }
  }
  void fill_pixel_rows(Page& p, int first, int count, uint8_t colour) {
    for (int y = std::max(first, 0); y < std::min(first + count, p.height); ++y) {
      std::fill(p.data.begin() + y * p.width, p.data.begin() + (y + 1) * p.width, colour);
    }
  }

  void line_end(Page& p) {
    p.row += 1;
    p.column = 1;
    if (p.row <= p.bottom) return;
    if (p.text) {
      const size_t row_bytes = size_t(p.columns) * 2;
      for (int r = p.top + 1; r <= p.bottom; ++r) {
        std::copy_n(p.data.begin() + (r - 1) * row_bytes, row_bytes, p.data.begin() + (r - 2) * row_bytes);
      }
      fill_text_rows(p, p.bottom, p.bottom, attribute(p.fg, p.bg));
    } else {
      const int h = p.cell_height;
      for (int y = p.top * h; y < p.bottom * h; ++y) {
        std::copy_n(p.data.begin() + y * p.width, p.width, p.data.begin() + (y - h) * p.width);
      }
      fill_pixel_rows(p, (p.bottom - 1) * h, h, uint8_t(p.bg));
    }
    p.row = p.bottom;
  }

  void paint(Page& p, uint8_t c) {
    if (p.text) {
      const size_t at = (size_t(p.row - 1) * p.columns + (p.column - 1)) * 2;
      p.data[at] = c;
      p.data[at + 1] = attribute(p.fg, p.bg);
      return;
    }
    const int h = p.cell_height;
    const std::vector<uint8_t>& glyphs = font_file(h);
    for (int y = 0; y < h; ++y) {
      const uint8_t bits = glyphs[size_t(c) * h + y];
      for (int x = 0; x < 8; ++x) {
        p.data[size_t((p.row - 1) * h + y) * p.width + (p.column - 1) * 8 + x] =
            uint8_t((bits & (0x80 >> x)) ? p.fg & p.mask : p.bg & p.mask);
      }
    }
  }

  // Paints c and moves on; true when that broke the line.
  bool put(Page& p, uint8_t c, bool last, bool add_newline) {
    paint(p, c);
    p.column += 1;
    if (p.column <= p.columns) return false;
    if (add_newline || !last) {
      line_end(p);
      return true;
    }
    p.column = p.columns;
    p.wrap = 1;
    return false;
  }

  void fit(const std::string& s) {
    Page& p = dest();
    if (p.wrap != 0 || p.column == 1) return;
    if (p.column - 1 + int(s.size()) > p.columns) line_end(p);
  }

  void print(const std::string& s, bool add_newline) {
    if (error != 0) return;
    Page& p = dest();
    if (p.wrap != 0) {
      if (!s.empty()) {
        p.wrap = 0;
        line_end(p);
      } else if (add_newline) {
        p.wrap = 0;
      }
    }
    bool broke = false;
    for (size_t i = 0; i < s.size(); ++i) {
      Page& q = dest();  // a form feed keeps the page
      const uint8_t c = uint8_t(s[i]);
      const bool last = i + 1 == s.size();
      broke = false;
      switch (c) {
        case 28:
          if (q.row < q.bottom || q.column < q.columns) {
            if (++q.column > q.columns) {
              q.column = 1;
              q.row += 1;
            }
          }
          break;
        case 29:
          if (q.column == 1 && (q.row == q.top || q.row > q.bottom)) break;
          if (--q.column == 0) {
            q.row -= 1;
            q.column = q.columns;
          }
          break;
        case 30:
          if (q.top < q.row && q.row <= q.bottom) q.row -= 1;
          break;
        case 31:
          if (q.top <= q.row && q.row < q.bottom) q.row += 1;
          break;
        case 12: clear(0, 0, 0); break;
        case 11:
          q.column = 1;
          q.row = q.top;
          break;
        case 7: break;
        case 10:
        case 13: line_end(q); break;
        case 9:
          for (;;) {
            const bool more = (q.column & 7) != 0;
            broke = put(q, 32, last && !more, add_newline);
            if (!more) break;
          }
          break;
        default: broke = put(q, c, last, add_newline);
      }
    }
    if (add_newline && !broke) line_end(dest());
  }

  // ---- statements ----

  void clear(int kind, uint32_t fill_colour, int passed) {
    if (error != 0) return;
    Page& p = dest();
    uint32_t fill = p.bg;
    if (passed & 2) {
      if (fill_colour > (p.text ? 0xFFFFu : p.mask)) return fail();
      fill = fill_colour;
    }
    const bool given = (passed & 1) != 0;
    if (given && (kind < 0 || kind > 2)) return fail();
    p.row = p.top;
    p.column = 1;
    if (p.text) {
      const uint8_t at = uint8_t(((fill & 7) * 2 + (p.fg & 16)) * 8 + (p.fg & 15));
      if (!given) {
        fill_text_rows(p, p.top, p.bottom, at);
        fill_text_rows(p, p.rows, p.rows, at);
      } else if (kind == 0) {
        fill_text_rows(p, 1, p.rows, at);
      } else if (kind == 2) {
        fill_text_rows(p, p.top, p.bottom, at);
      }
      return;
    }
    if (given && kind == 2) {
      fill_pixel_rows(p, (p.top - 1) * p.cell_height, (p.bottom - p.top + 1) * p.cell_height, uint8_t(fill));
    } else {
      fill_pixel_rows(p, 0, p.height, uint8_t(fill));
    }
  }

  void color(uint32_t fg, uint32_t bg, int passed) {
    if (error != 0 || passed == 0) return;
    const uint32_t fg_max = mode == 0 ? 31 : mode == 13 ? 255 : 15;
    const uint32_t bg_max = mode == 13 ? 255 : 15;
    if (((passed & 1) && fg > fg_max) || ((passed & 2) && bg > bg_max) || ((passed & 4) && mode != 0)) return fail();
    Page& p = dest();
    if (passed & 1) p.fg = fg;
    if (passed & 2) p.bg = mode == 0 ? (bg & 7) : bg;
  }

  void locate(int row, int column, int visible, int start, int stop, int passed) {
    if (error != 0) return;
    bool tall_switch = false;
    {
      const Page& p = dest();
      if (passed & 1) {
        if (row < p.top) return fail();
        if (row > p.bottom && row != rows) {
          if (!tall_allowed) return fail();
          tall_allowed = false;
          if (row > 50) return fail();
          tall_switch = true;
        }
      }
      if (((passed & 2) && (column < 1 || column > columns)) || ((passed & 4) && (visible < 0 || visible > 1)) ||
          ((passed & 8) && (start < 0 || start > 31)) || ((passed & 16) && (stop < 0 || stop > 31))) {
        return fail();
      }
    }
    if (tall_switch) {
      // A fresh 80x50 screen keeping the first 25 rows of cells and the colours.
      const Page old = dest();
      build(0, 80, 50, 8);
      Page& p = dest();
      std::copy_n(old.data.begin(), 4000, p.data.begin());
      p.fg = old.fg;
      p.bg = old.bg;
    }
    Page& p = dest();
    if (passed & 1) {
      p.row = row;
      p.wrap = 0;
    }
    if (passed & 2) {
      p.column = column;
      p.wrap = 0;
    }
    if (!(passed & 3) && p.wrap != 0) p.wrap = 2;
    for (auto& [k, q] : pages) {
      if (passed & 4) q.visible = visible;
    }
    if (passed & 8) p.start = start;
    if (passed & 16) p.stop = stop;
    if (passed & 24) {
      for (auto& [k, q] : pages) {
        q.start = p.start;
        q.stop = p.stop;
      }
    }
  }

  void screen(int new_mode, int active_page, int visual_page, int passed) {
    if (error != 0) return;
    if (tall_allowed && !(passed == 1 && new_mode == 0)) tall_allowed = false;
    if ((passed & 1) && ((new_mode >= 3 && new_mode <= 6) || new_mode > 13 || new_mode < 0)) return fail();
    if (passed & 4) {
      if (active_page < 0) return fail();
      if (!(passed & 8)) {
        visual_page = active_page;
        passed |= 8;
      }
    }
    if ((passed & 8) && visual_page < 0) return fail();
    const bool mode_change = (passed & 1) && new_mode != mode;
    bool page_change = false;
    if ((passed & 4) && !mode_change) {
      ensure_page(active_page);
      page_change = active_page != active;
    }
    if ((passed & 8) && !mode_change) {
      ensure_page(visual_page);
      page_change = page_change || visual_page != visual;
    }
    if (!mode_change && !page_change) return;
    full = true;
    if (mode_change) {
      if (new_mode == 12) {
        build(12, 80, 30, 16);
      } else if (new_mode == 13) {
        build(13, 40, 25, 8);
      } else if (columns == 40 && rows == 25) {
        build(0, 40, 25, 17);  // a 40-column grid carries over
      } else {
        build(0, 80, 25, 16);
      }
    }
    if (passed & 4) {
      ensure_page(active_page);
      if (active_page != active) {
        active = active_page;
        reset_page(dest());
        if (active_page != last_active) last_active = active_page;
      }
    }
    if (passed & 8) {
      ensure_page(visual_page);
      if (visual_page != visual) {
        visual = visual_page;
        reset_page(dest());
      }
    }
  }

  void fail() { error = 5; }

  // ---- frames ----

  // The cursor cell of the shown page (0-based); a deferred break that
  // the cursor placement has seen shows the cursor on the next row.
  void cursor_cell(const Page& v, int* c, int* r) const {
    *c = v.column - 1;
    *r = v.row - 1;
    if (v.wrap == 2 && *r < v.rows - 1) {
      *c = 0;
      *r += 1;
    }
  }

  // What refresh_display at blink phase `phase` does to the text state.
  void refresh(int phase) {
    const Page& v = pages.at(visual);
    if (!v.text) {
      full = false;
      return;
    }
    int c = 0, r = 0;
    cursor_cell(v, &c, &r);
    const bool moved = c != last_cursor_column || r != last_cursor_row;
    const bool cells_changed = v.data != last_cells;
    if (!full && !cells_changed && phase == last_phase && !moved) return;  // no frame
    const size_t at = (size_t(r) * v.columns + c) * 2;
    const bool cursor_cell_changed =
        last_cells.size() != v.data.size() || v.data[at] != last_cells[at] || v.data[at + 1] != last_cells[at + 1];
    if (full || phase != last_phase || moved || cursor_cell_changed) painted = {v.visible, v.start, v.stop};
    last_cells = v.data;
    last_phase = phase;
    last_cursor_column = c;
    last_cursor_row = r;
    full = false;
  }

  // A pixel's frame colour: the sixteen colours, and entry 16 of the
  // 256-colour table (grey level 0) in mode 13.
  static uint32_t colour(uint8_t index) {
    if (index < 16) return kVga16[index];
    EXPECT_EQ(index, 16) << "no colour in the model";
    return 0xFF000000u;
  }

  // The frame of the shown page as the newest frame must show it.
  std::vector<uint32_t> frame(int phase, int* width, int* height) const {
    const Page& v = pages.at(visual);
    if (!v.text) {
      *width = v.width;
      *height = v.height;
      std::vector<uint32_t> out(v.data.size());
      for (size_t i = 0; i < out.size(); ++i) out[i] = colour(v.data[i]);
      return out;
    }
    const int h = font == 8 ? 8 : 16;
    const int scale = font == 17 ? 2 : 1;  // 40-column grids: every glyph column twice
    const int w = 8 * scale;
    const std::vector<uint8_t>& glyphs = font_file(h);
    *width = v.columns * w;
    *height = v.rows * h;
    std::vector<uint32_t> out(size_t(*width) * *height);
    int cc = 0, cr = 0;
    cursor_cell(v, &cc, &cr);
    int first = 0, count = 0;
    cursor_span(painted.start, painted.stop, h, &first, &count);
    for (int r = 0; r < v.rows; ++r) {
      for (int c = 0; c < v.columns; ++c) {
        const uint8_t ch = v.data[(size_t(r) * v.columns + c) * 2];
        const uint8_t at = v.data[(size_t(r) * v.columns + c) * 2 + 1];
        const uint32_t bg = kVga16[(at >> 4) & 7];
        const uint32_t fg = (at & 0x80) && phase == 1 ? bg : kVga16[at & 15];
        const bool cursor_here = painted.visible != 0 && phase == 1 && c == cc && r == cr;
        for (int y = 0; y < h; ++y) {
          const uint8_t bits = glyphs[size_t(ch) * h + y];
          const bool in_cursor = cursor_here && y >= first && y < first + count;
          for (int x = 0; x < w; ++x) {
            uint32_t colour = (bits & (0x80 >> (x / scale))) ? fg : bg;
            if (in_cursor) colour = kVga16[at & 15];
            out[size_t(r * h + y) * *width + c * w + x] = colour;
          }
        }
      }
    }
    return out;
  }
};

// ---- steps ----------------------------------------------------------------

enum class Op { print, fit_print, color, locate, clear, screen, tick };

struct Step {
  Op op = Op::tick;
  std::string text;
  int32_t a = 0, b = 0, c = 0, d = 0, e = 0, passed = 0;
};

Step print_step(std::string text, int add_newline, bool fit = false) {
  Step s;
  s.op = fit ? Op::fit_print : Op::print;
  s.text = std::move(text);
  s.a = add_newline;
  return s;
}
Step color_step(int fg, int bg, int passed) { return {Op::color, "", fg, bg, 0, 0, 0, passed}; }
Step locate_step(int row, int column, int visible, int start, int stop, int passed) {
  return {Op::locate, "", row, column, visible, start, stop, passed};
}
Step clear_step(int kind, int fill, int passed) { return {Op::clear, "", kind, fill, 0, 0, 0, passed}; }
Step screen_step(int mode, int active, int visual, int passed) {
  return {Op::screen, "", mode, active, visual, 0, 0, passed};
}
Step tick_step(int ticks) { return {Op::tick, "", ticks}; }

class TextScreenModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    alerts.clear();
    platform::set_message_box_override(capture_box);
    reset_display_state();
    reset_core_state();
    reset_screen_state();
    prepare_screen_tables();
    load_palettes_and_glyphs();
    reset_values_state();
    init_string_storage();
    set_screen_mode(0, 0, 0, 0, 0, 1);
  }
  void TearDown() override {
    platform::set_message_box_override(nullptr);
    reset_display_state();
    reset_screen_state();
    reset_core_state();
  }

  Model model;
  uint32_t tick = 0;

  void run(const Step& s) {
    ManagedString text;
    text.data = reinterpret_cast<uint8_t*>(const_cast<char*>(s.text.data()));
    text.length = int32_t(s.text.size());
    switch (s.op) {
      case Op::fit_print:
        fit_text_on_line(&text);
        model.fit(s.text);
        [[fallthrough]];
      case Op::print:
        print_string(&text, s.a);
        model.print(s.text, s.a != 0);
        break;
      case Op::color:
        set_color(uint32_t(s.a), uint32_t(s.b), 0, s.passed);
        model.color(uint32_t(s.a), uint32_t(s.b), s.passed);
        break;
      case Op::locate:
        locate_cursor(s.a, s.b, s.c, s.d, s.e, s.passed);
        model.locate(s.a, s.b, s.c, s.d, s.e, s.passed);
        break;
      case Op::clear:
        clear_screen(s.a, uint32_t(s.b), s.passed);
        model.clear(s.a, uint32_t(s.b), s.passed);
        break;
      case Op::screen:
        set_screen_mode(s.a, 0, s.b, s.c, 0, s.passed);
        model.screen(s.a, s.b, s.c, s.passed);
        break;
      case Op::tick: tick += uint32_t(s.a); break;
    }
    ASSERT_EQ(core_state.error_pending.load(), model.error);
    core_state.error_pending = 0;
    core_state.event_pending = 0;
    model.error = 0;
    display_state.display_tick.store(tick);
    refresh_display();
    const int phase = int(tick >> 3) & 1;
    model.refresh(phase);
    ASSERT_NO_FATAL_FAILURE(compare(phase));
  }

  void compare(int phase) {
    const ScreenState& st = screen_state;
    ASSERT_EQ(st.page_count, model.page_count);
    ASSERT_EQ(st.last_active_page, model.last_active);
    ASSERT_EQ(st.destination_image.index, st.page_table[model.active]);
    ASSERT_EQ(st.display_image.index, st.page_table[model.visual]);
    for (int p = 0; p < st.page_count; ++p) {
      SCOPED_TRACE(testing::Message() << "page " << p);
      ASSERT_EQ(st.page_table[p] != 0, model.pages.count(p) != 0);
      if (st.page_table[p] == 0) continue;
      const ScreenImage* im = image_slot(st.page_table[p]);
      const Page& m = model.pages.at(p);
      ASSERT_EQ(im->mode, model.mode);
      ASSERT_EQ(int(im->is_text), int(m.text));
      ASSERT_EQ(im->font, model.font);
      ASSERT_EQ(im->cursor_row, m.row);
      ASSERT_EQ(im->cursor_column, m.column);
      ASSERT_EQ(im->wrap_pending, m.wrap);
      ASSERT_EQ(im->foreground, m.fg);
      ASSERT_EQ(im->background, m.bg);
      ASSERT_EQ(im->text_view_top, m.top);
      ASSERT_EQ(im->text_view_bottom, m.bottom);
      ASSERT_EQ(im->cursor_visible, m.visible);
      ASSERT_EQ(im->cursor_start, m.start);
      ASSERT_EQ(im->cursor_stop, m.stop);
      const size_t bytes = size_t(im->width) * im->height * im->bytes_per_pixel;
      ASSERT_EQ(bytes, m.data.size());
      const size_t differ =
          std::mismatch(m.data.begin(), m.data.end(), im->pixels).first - m.data.begin();
      ASSERT_EQ(differ, m.data.size()) << "first differing byte";
    }
    const int newest = newest_finished_slot();
    ASSERT_GE(newest, 0);
    const FrameSlot& slot = display_state.frame_slots[newest];
    int width = 0, height = 0;
    const std::vector<uint32_t> expected = model.frame(phase, &width, &height);
    ASSERT_EQ(slot.frame_width, width);
    ASSERT_EQ(slot.frame_height, height);
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      if (slot.pixels[i] != expected[i] && wrong++ == 0) first = i;
    }
    ASSERT_EQ(wrong, 0u) << "frame pixels differ, first at (" << first % width << ", " << first / width << ")";
    ASSERT_TRUE(alerts.empty());
  }

  void run_all(const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "step " << i);
      ASSERT_NO_FATAL_FAILURE(run(steps[i]));
    }
  }
};

std::string repeated(char c, int n) { return std::string(size_t(n), c); }

// Hand-chosen edges: the last column and row, the deferred break seen by the
// cursor, every control code, blinking colours, cursor shapes, the 80x50
// switch, drawing on one page while another is shown, and mode switches in
// the middle of a line.
TEST_F(TextScreenModelTest, EdgeSequencesMatchTheModel) {
  run_all({
      print_step("Hello", 0),
      locate_step(0, 0, 1, 0, 31, 28),            // visible, block from line 0
      tick_step(8),                                // phase 1: the cursor shows
      print_step(repeated('x', 75), 0),            // exactly to column 80: break deferred
      locate_step(0, 0, 0, 0, 0, 0),               // cursor shown on the next row
      print_step("", 1),                           // one break, not two
      color_step(30, 5, 3),                        // blinking yellow on magenta
      print_step("blink", 0),
      tick_step(8),                                // phase 0: shown
      tick_step(8),                                // phase 1: hidden
      locate_step(0, 0, 0, 6, 7, 24),              // new shape shows at the next phase
      tick_step(1),
      tick_step(7),
      tick_step(8),
      locate_step(25, 80, 0, 0, 0, 3),             // last row, outside the view
      print_step("Z", 0),                          // last cell of the screen
      print_step("Y", 0),                          // deferred break below the view
      locate_step(24, 78, 0, 0, 0, 3),
      print_step(std::string("ab\x1C\x1C\x1D\x1E\x1F\x0B", 8), 0),
      print_step(std::string("\t|\x1C\x1C\x1C\x1C\x1C\x1C\t|", 10), 0),
      print_step(std::string("\r\n", 2), 1),       // two breaks from codes, one more asked
      print_step(std::string("\x07", 1), 0),       // bell: nothing painted
      print_step(repeated('q', 200), 1),           // long text scrolls the view
      print_step("", 0),
      clear_step(0, 3, 2),                         // view and last row in colour 3
      print_step("\f", 0),                         // form feed
      locate_step(40, 0, 0, 0, 0, 1),              // the 80x50 switch
      print_step("tall", 1),
      locate_step(50, 77, 0, 0, 0, 3),
      print_step("last", 0),
      tick_step(8),
      locate_step(0, 0, 1, 4, 4, 28),              // bottom-row cursor in the 8-row font
      locate_step(51, 1, 0, 0, 0, 3),              // refused
      screen_step(0, 1, 0, 12),                    // draw on page 1, show page 0
      print_step("on page one", 1),
      color_step(17, 2, 3),
      print_step("blue blink", 0),
      tick_step(8),
      screen_step(0, 1, 1, 8),                     // show page 1
      screen_step(0, 9, 1, 12),                    // a tenth page
      print_step("page nine", 0),
      screen_step(0, 9, 9, 8),
      screen_step(0, 0, 0, 4),
      print_step("half a li", 0),
      screen_step(12, 0, 0, 1),                    // mode switch mid-line
      print_step("ne", 0),
      print_step(repeated('m', 85), 0),
      screen_step(12, 0, 0, 1),                    // the same mode: nothing
      screen_step(0, 2, 0, 12),                    // mode-12 page 2, page 0 shown
      print_step("pixels on page 2", 1),
      screen_step(0, 2, 2, 8),
      clear_step(2, 4, 3),
      print_step(repeated('z', 20), 1),
      screen_step(0, 0, 0, 1),                     // back to an 80x25 text screen
      print_step("back", 0),
      screen_step(13, 0, 0, 1),                    // 320x200, 40x25 in the 8-row font
      print_step(repeated('w', 45), 0),
      clear_step(0, 16, 3),
      print_step("mode 13", 1),
      screen_step(0, 0, 0, 1),                     // a 40-column text screen
      print_step(repeated('d', 41), 0),
      locate_step(0, 0, 1, 2, 5, 28),
      tick_step(8),
      print_step(std::string("\t\t\t\t\t|", 6), 0),  // tab stops on 40 columns
      locate_step(26, 1, 0, 0, 0, 1),              // no more 80x50 switch
      screen_step(4, 0, 0, 1),                     // unsupported mode
      screen_step(0, -1, 0, 4),                    // negative page
      clear_step(3, 0, 1),
      color_step(32, 0, 1),
  });
}

// Random statements, kept short enough to run quickly.
TEST_F(TextScreenModelTest, RandomSequencesMatchTheModel) {
  uint64_t seed = 20261214;  // fixed, so every run is the same; the variable tries others
  if (const char* forced = std::getenv("TEXT_SCREEN_SEED")) seed = std::strtoull(forced, nullptr, 10);
  std::printf("text screen model seed %llu\n", static_cast<unsigned long long>(seed));
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937_64 rng(seed);
  auto pick = [&](int n) { return int(rng() % uint64_t(n)); };
  auto random_text = [&]() {
    static const uint8_t controls[] = {9, 10, 11, 12, 13, 28, 29, 30, 31};
    int length = pick(12);
    if (pick(8) == 0) length = 60 + pick(120);
    if (pick(8) == 0) length = 0;
    std::string s;
    for (int i = 0; i < length; ++i) {
      const int kind = pick(16);
      if (kind == 0) s += char(controls[pick(9)]);
      else if (kind == 1) s += char(128 + pick(128));
      else if (kind == 2) s += char(pick(2) ? pick(7) : 14 + pick(14));  // glyphs of low codes
      else s += char(32 + pick(95));
    }
    return s;
  };
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const int rows = model.rows;
    const int columns = model.columns;
    Step s;
    const int what = pick(20);
    if (what < 9) {
      s = print_step(random_text(), pick(3) == 0, pick(2) == 0);
    } else if (what < 11) {
      // Colours the model can show; one past the range now and then.
      const int fg_limit = model.mode == 0 ? 32 : 16;
      const int too_high = model.mode == 13 ? 256 : fg_limit;
      s = color_step(pick(8) == 0 ? too_high : pick(fg_limit), pick(8) == 0 ? 256 : pick(16), 1 + pick(7));
    } else if (what < 14) {
      int row = 1 + pick(rows);
      if (pick(10) == 0) row = rows + 1 + pick(30);
      s = locate_step(row, 1 + pick(columns + (pick(10) == 0)), pick(2), pick(17), pick(17), pick(32));
    } else if (what < 15) {
      s = clear_step(pick(4), pick(17), pick(4));
    } else if (what < 17) {
      static const int modes[] = {0, 12, 13};
      const int passed = (pick(4) == 0 ? 1 : 0) | (pick(2) ? 4 : 0) | (pick(2) ? 8 : 0);
      s = screen_step((passed & 1) ? modes[pick(3)] : 0, pick(10), pick(10), passed);
    } else {
      s = tick_step(pick(10));
    }
    ASSERT_NO_FATAL_FAILURE(run(s));
  }
}

}  // namespace
}  // namespace frames_test
