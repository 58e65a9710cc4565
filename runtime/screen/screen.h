// Emulated graphics screen: screen images and their table, palettes and
// font metrics, screen modes and pages, text output in the built-in fonts,
// line drawing.
//
// Library vantrel_screen: links vantrel_core (errors, stop protocol) and
// vantrel_values (the strings its text operations take); used by the display
// and the start-up above it. The display side reads the screen's state only
// through "the display side's view" and the fonts below (and the fields of
// the image shown_image hands it).
// Its other headers (screen_internal.h, font_data.h) are private to
// runtime/screen/.
//
// Everything here runs on the main module thread (and on the start-up thread
// before the workers exist). The display side (housekeeping thread) reads
// display_image (an atomic slot) and the image's pixels, palette and cursor
// fields without a lock while the main module draws; the only guard is the
// mode-change handshake in set_screen_mode (mode_change_state), taken when
// the screen image is replaced or image_table moves. Images are named by
// their index in image_table; index 0 means "no image".
#pragma once

#include <atomic>
#include <cstdint>

struct ManagedString;

struct ScreenImage {
  uint32_t access_lock[4] = {0, 0, 0, 0};
  uint8_t in_use = 0;
  uint8_t is_text = 0;
  uint8_t is_console = 0;
  uint16_t width = 0;        // pixels; columns for a text image
  uint16_t height = 0;       // pixels; rows for a text image
  uint8_t bytes_per_pixel = 0;
  uint8_t bits_per_pixel = 0;
  uint32_t colour_mask = 0;
  uint16_t mode = 0;
  uint32_t foreground = 0;
  uint32_t background = 0;
  uint32_t draw_colour = 0;
  int32_t font = 0;
  int16_t text_view_top = 0;
  int16_t text_view_bottom = 0;
  int16_t cursor_column = 0;
  int16_t cursor_row = 0;
  uint8_t cursor_visible = 0;
  uint8_t cursor_start = 0;
  uint8_t cursor_stop = 0;
  uint8_t* pixels = nullptr;
  uint32_t image_flags = 0;  // bit 0 owns palette, bit 1 screen page, bit 2 owns pixels
  uint32_t* palette = nullptr;  // 256 entries, 0xAARRGGBB
  uint32_t transparent_colour = 0;
  uint8_t blend_off = 0;
  uint8_t wrap_pending = 0;
  uint8_t print_mode = 0;
  // From here to figure_scale: the drawing state copied between pages.
  int32_t clip_left = 0;
  int32_t clip_top = 0;
  int32_t clip_right = 0;
  int32_t clip_bottom = 0;
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  float gcursor_x = 0.0f;
  float gcursor_y = 0.0f;
  uint8_t coord_mode = 0;
  float window_scale_x = 0.0f;
  float window_scale_y = 0.0f;
  float window_offset_x = 0.0f;
  float window_offset_y = 0.0f;
  float view_corners[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  double figure_angle = 0.0;
  double figure_scale = 0.0;
};

// An image index together with a direct reference to its slot; the
// reference is refreshed whenever image_table moves.
struct ImageSelector {
  int32_t index = 0;
  ScreenImage* image = nullptr;
};

// The image the display side shows. A page change moves it while the
// display side builds frames (only a mode change holds the display side),
// so the slot is published with release and read with acquire: a newly
// created page is seen with its fields set.
struct DisplaySelector {
  int32_t index = 0;  // main module only
  std::atomic<ScreenImage*> image{nullptr};
};

inline constexpr int FONT_HANDLES = 32;

struct ScreenState {
  // ---- image table ----
  ScreenImage* image_table = nullptr;
  uint32_t image_capacity = 0;     // slots allocated
  uint32_t images_handed_out = 0;  // never-used indices start here
  int32_t* free_slot_stack = nullptr;
  int32_t free_slot_capacity = 0;
  int32_t free_slot_top = -1;
  ImageSelector destination_image;
  ImageSelector source_image;
  DisplaySelector display_image;

  // ---- palettes and fonts ----
  uint32_t palette_256[256] = {};
  uint32_t palette_ega64[64] = {};
  int32_t font_width[FONT_HANDLES] = {};
  int32_t font_height[FONT_HANDLES] = {};
  int32_t font_flags[FONT_HANDLES] = {};
  uint8_t font_8x16[32768] = {};  // one byte per pixel, 0x00 or 0xFF
  uint8_t font_8x8[16384] = {};
  uint8_t control_codes_off = 0;

  // ---- modes and pages ----
  int32_t* page_table = nullptr;
  int32_t page_count = 1;
  int32_t page_table_capacity = 0;
  int32_t last_active_page = 0;
  uint8_t screen_is_user_image = 0;
  int32_t pending_text_columns = -1;
  int32_t pending_text_rows = -1;
  int32_t pending_text_font = -1;
  uint8_t tall_text_allowed = 1;
  uint8_t* text_cell_buffer = nullptr;    // fixed 65536 bytes for mode-0 pages
  uint8_t* mode13_buffer = nullptr;       // fixed 64000 bytes

  // ---- display handshake (shared with the housekeeping thread) ----
  std::atomic<uint32_t> mode_change_state{0};  // 0 idle, 1 requested, 2 granted
  std::atomic<int32_t> auto_display{1};        // 1 on, 0 off, -1 one more frame
  std::atomic<uint32_t> frame_cache_valid{0};
};

extern ScreenState screen_state;

// Start-up step 1: the image table with its two reserved slots, the free-slot
// stack, the font tables and the page table.
void prepare_screen_tables();
// Start-up step 8: palettes (alpha made opaque) and the glyph tables
// expanded to one byte per pixel.
void load_palettes_and_glyphs();
// Releases everything and starts over as at process start (tests only).
void reset_screen_state();

// ---- fonts ----
// Fixed once prepare_screen_tables and load_palettes_and_glyphs have run
// (start-up, before the workers exist); any thread may read them after.

// Cell size in pixels of a font handle; 0 for a handle outside the table or
// one that names no built-in font.
inline int32_t font_width_of(int32_t font) {
  return font >= 0 && font < FONT_HANDLES ? screen_state.font_width[font] : 0;
}
inline int32_t font_height_of(int32_t font) {
  return font >= 0 && font < FONT_HANDLES ? screen_state.font_height[font] : 0;
}

// Where a built-in font's glyphs lie in the expanded glyph tables (8 pixel
// bytes a glyph row, 0x00 or 0xFF): glyph 0's first painted row, the bytes
// from one glyph to the next, the rows painted, and the horizontal scale
// (2 for the double-width handles). `table` is null for a handle that names
// no built-in font. The one description of the font handles: text output
// and the display's text frames both paint from it.
struct GlyphSource {
  const uint8_t* table = nullptr;
  int32_t glyph_bytes = 0;
  int32_t rows = 0;
  int32_t scale = 1;
};
GlyphSource glyph_source(int32_t font);

// ---- the display side's view (housekeeping thread) ----
// What frame building reads of the screen, and its half of the mode-change
// handshake (the main module's half is hold_display / release_display).

// The image the window shows; null before the first mode is set.
inline ScreenImage* shown_image() {
  return screen_state.display_image.image.load(std::memory_order_acquire);
}
// True while the main module holds the display (a mode change requested or
// granted): no frame may then be built from the screen's images.
inline bool display_is_held() { return screen_state.mode_change_state.load() != 0; }
// Answers a pending hold request with the grant; true when there was one.
inline bool grant_display_hold() {
  uint32_t requested = 1;
  return screen_state.mode_change_state.compare_exchange_strong(requested, 2);
}
// Whether the newest frame built still describes the shown image: a mode
// change clears it, the display side marks it after finishing a frame.
inline bool frame_cache_is_valid() { return screen_state.frame_cache_valid.load() != 0; }
inline void mark_frame_cache_valid() { screen_state.frame_cache_valid.store(1); }
// Automatic display: frames are built while it is on (1) or for one more
// frame (-1); off (0) the screen is shown as it was. This ends the
// one-more-frame state (-1 -> 0) once that frame is built; true when it did.
inline bool end_last_automatic_frame() {
  int32_t one_more = -1;
  return screen_state.auto_display.compare_exchange_strong(one_more, 0);
}
// Turns automatic display on again. Main module thread.
inline void resume_auto_display() { screen_state.auto_display.store(1); }

// The slot of an image index (no checks).
inline ScreenImage* image_slot(int32_t index) { return &screen_state.image_table[index]; }
inline ScreenImage* destination() { return screen_state.destination_image.image; }

// Sets a selector to an image index (refreshing its slot reference).
void select_destination_image(int32_t index);
void select_source_image(int32_t index);
void select_display_image(int32_t index);

// ---- images ----
// Main module thread (or start-up before the workers exist) for everything
// below. None of these blocks except where noted.

// The text cursor's fields are signed 16-bit and pass one cell beyond the
// last column while printing, so a text image's grid stays below 32767.
inline constexpr int32_t MAX_TEXT_GRID = 32766;

// Next free slot (most recently released first), marked in use; the table
// grows by 4096 slots when full (critical error 502 when it cannot). Growing
// moves the table under the display side, so it holds the display as a mode
// change does: once the workers run, a call that grows the table (and so
// init_image, create_image, get_page_image) may wait for the display side's
// grant, and parks the thread when the program is ending.
int32_t alloc_image_slot();
// A new image of kind `mode` (0, 1, 2, 7-13, 32, 256) drawing into `buffer`,
// which it does not own; 0 for an empty size, a width or height above 65535
// (the fields are 16-bit), an unknown kind, no memory, or a text image
// (kind 0) wider or taller than MAX_TEXT_GRID cells.
int32_t init_image(uint8_t* buffer, int32_t width, int32_t height, int32_t mode);
// As init_image with a zeroed buffer of its own (text cells: spaces,
// attribute 7); 0 on failure.
int32_t create_image(int32_t width, int32_t height, int32_t mode);
// Releases the slot (not its pixels or palette); 0 when it was not live.
int32_t free_image(int32_t index);
void set_default_palette(int32_t image);
// Sets the font; cursor to row 1, column 1; text view to all rows but the last.
void set_image_font(int32_t font, int32_t image);
// One pixel of the destination image; the caller has clipped x and y.
void plot_pixel(int32_t x, int32_t y, uint32_t colour);

// ---- text output (destination image) ----
// Texts are read during the call only, never kept or released. Errors go
// through raise_error; every operation but fit_text_on_line, draw_glyph and
// new_line does nothing while an error is pending (those three have no error
// test: fit_text_on_line still breaks the line).
void draw_glyph(uint32_t code);
void new_line();
void fit_text_on_line(const ManagedString* text);
// Blocks 250 ms for each bell code (7) in the text (a control code unless
// control_codes_off).
void print_string(const ManagedString* text, int32_t add_newline);
void clear_screen(int32_t clear_kind, uint32_t fill_colour, int32_t passed);
void set_color(uint32_t foreground, uint32_t background, uint32_t border, int32_t passed);
void locate_cursor(int32_t row, int32_t column, int32_t visible, int32_t start, int32_t stop,
                   int32_t passed);
// Makes the image shown in the window the destination and narrows its text
// view to its last text row, the cursor at that row's first column with no
// line break deferred: the view the end-of-program prompt prints in (a line
// end there scrolls nothing and clears the row). Other images and fields are
// left as they are.
void select_last_row_view();

// ---- line drawing (destination image) ----
void draw_line(float x1, float y1, float x2, float y2, uint32_t colour, int32_t draw_kind,
               int32_t line_style, int32_t passed);

// ---- screen modes and pages ----
// Replacing the screen image (a mode change) while the worker threads run
// and auto_display is on waits, yielding, until the display side grants
// mode_change_state; it never returns before the new screen is in place.
void set_screen_mode(int32_t mode, int32_t colour_switch, int32_t active_page,
                     int32_t visual_page, int32_t reserved, int32_t passed);
// Image of page `page` (>= 0), made with page 0's size, kind, font and
// palette when it does not exist yet.
int32_t get_page_image(int32_t page);
void reset_page_colours();
