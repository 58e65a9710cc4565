// Internals of frame building and presentation, shared by refresh.cpp,
// text_frames.cpp, present.cpp and present_gl.cpp (and their tests).
// Nothing here includes GL; the GL calls live in present_gl.cpp, the
// window's requests in the platform layer (platform.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/display/display.h"

struct ScreenImage;

// ---- refresh side (housekeeping thread) -------------------------------------

// Shows an "Alert" box with one OK button, owned by no window; returns when
// it is closed. Any thread.
void show_display_alert(const char* text);

// The slot refresh_display would fill next: the oldest SLOT_READY slot, or a
// SLOT_FREE one (highest index) in its place; -1 when none qualifies.
// Reads states only; claims nothing.
int32_t choose_fill_slot();
// Chooses a slot and claims it for filling by compare-and-exchange of its
// state (SLOT_FREE or SLOT_READY -> SLOT_FILLING); a lost claim chooses again.
// Gives the slot the next frame number. -1 when no slot qualifies.
int32_t claim_fill_slot();
// The SLOT_READY or SLOT_SHOWN slot with the highest frame number, -1 none.
int32_t newest_finished_slot();
// Grows the slot's buffer to width x height words when it is too small and
// sets its frame size. Raises the critical out-of-memory error on failure.
void size_slot(FrameSlot& slot, int32_t width, int32_t height);

// Copies n bytes of the screen image (src) to dest, unless compare_with is
// given and its n bytes equal src: then copies nothing and returns false.
// The one place where the display side reads the image's pixel bytes.
bool refresh_display_pixels_copy(uint8_t* dest, const uint8_t* src, size_t n,
                                 const uint8_t* compare_with);

// Copies `words` palette entries of the screen image (src) to dest, unless
// compare_with is given and its entries equal src: then copies nothing and
// returns false. Where the display side reads an image's palette, which the
// main module changes (colour statements) without a lock; the mode-10 blink
// step below is the only other place.
bool refresh_display_palette_copy(uint32_t* dest, const uint32_t* src, size_t words,
                                  const uint32_t* compare_with);

// The text cursor of a text image as the display side reads it.
struct DisplayedCursor {
  int32_t column = 0;  // 1-based, as in the image
  int32_t row = 0;
  uint8_t wrap_pending = 0;
  uint8_t visible = 0;
  uint8_t start = 0;
  uint8_t stop = 0;
};
// Reads the image's cursor fields, which the main module changes as it
// prints; the one place where the display side reads them.
DisplayedCursor refresh_display_cursor_read(const ScreenImage* image);

// Mode 10: entries 0-3 of the image's palette from the blink phase of the
// millisecond counter `ms` (bit 9).
void apply_mode10_palette(ScreenImage* image, int64_t ms);

// The builds: each returns true when it finished a frame into `slot`, false
// when nothing changed (the slot is untouched apart from its size).
bool build_indexed_frame(ScreenImage* image, FrameSlot& slot);
bool build_32bit_frame(ScreenImage* image, FrameSlot& slot);
bool build_text_frame(ScreenImage* image, FrameSlot& slot, int32_t frame_width,
                      int32_t frame_height);

// Rows of a text cell covered by the cursor: rows first .. first + count - 1.
struct CursorRows {
  int32_t first = 0;
  int32_t count = 0;
};
CursorRows cursor_rows(int32_t start, int32_t stop, int32_t font_height);

// ---- presentation side (window thread) -------------------------------------

// Steps 2-4 of present_frame: the shown slot, the newest newer ready slot
// claimed as SLOT_SHOWN (compare-and-exchange; a lost claim chooses again)
// and older ready or shown slots released. chosen is -1 when there is no
// frame at all; is_new when chosen differs from the slot shown before.
struct PresentChoice {
  int32_t chosen = -1;
  bool is_new = false;
};
PresentChoice choose_presented_slot();
// Step 5: whether the chosen frame must be drawn (and swapped): a new frame,
// a frame number used up since the last presentation (`latest` against
// presented_frame_number), a full-screen request or a reshape.
bool presentation_needed(const PresentChoice& choice, uint64_t latest);

// What the window has to be asked for (steps 7 and 8 of present_frame).
enum class WindowAction { none, reshape_to_source, enter_full_screen };
// Applies the window-size cycle and a pending full-screen request to
// display_state (source size already set) and says what to ask the window.
// A reshape is always followed by a posted redisplay.
WindowAction plan_window_change();

// Where the frame goes in the window.
struct ViewRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width = 0, height = 0;
  float scale_x = 1.0f, scale_y = 1.0f;
  int32_t letterbox = 0;  // 0 none, 1 bars left and right, 2 top and bottom
  uint32_t smooth = 0;
};
ViewRect compute_view(int32_t source_width, int32_t source_height, int32_t window_width,
                      int32_t window_height, int32_t full_screen_mode,
                      uint32_t full_screen_smooth);

// A rectangle of frame pixels (inclusive corners) mapped to window pixels.
struct WindowRect {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // inclusive
};
WindowRect map_frame_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ViewRect& view);

// The letterbox bars in frame pixels: two rectangles (x1, y1, x2, y2 each,
// inclusive), as used by pass 5. Only meaningful when view.letterbox != 0.
struct FrameRect {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
void letterbox_bars(const ViewRect& view, int32_t source_width, int32_t source_height,
                    int32_t window_width, int32_t window_height, FrameRect bars[2]);
// The two bars of letterbox_bars mapped to window pixels, as pass 5 draws
// them: the mapping's rounding can carry the first bar one pixel into the
// frame's first column (row), which the bar would black out; each bar ends
// where the frame begins or ends.
void letterbox_bar_window_rects(const ViewRect& view, int32_t source_width,
                                int32_t source_height, int32_t window_width,
                                int32_t window_height, WindowRect bars[2]);

// Texture coordinates of texture pixels p1..p2 (inclusive) in a texture
// `size` pixels wide.
inline float texture_coordinate_start(int32_t p, int32_t size) {
  return (static_cast<float>(p) + 0.01f) / static_cast<float>(size);
}
inline float texture_coordinate_end(int32_t p, int32_t size) {
  return (static_cast<float>(p) + 0.99f) / static_cast<float>(size);
}

// The smallest power of two >= n (n >= 1).
int32_t next_power_of_two(int32_t n);
// Copies a w x h frame into a W x H buffer (W >= w, H >= h), repeating the
// last column once into column w and the last row once into row h when
// there is room. Other padding is left as it was.
void pad_frame(const uint32_t* pixels, int32_t w, int32_t h, uint32_t* out, int32_t W, int32_t H);

// Appends the two triangles of a textured rectangle to the vertex batch.
void append_rect_vertices(const WindowRect& r, float s1, float t1, float s2, float t2);

// Texture store: the record of a handle, or null when it names none.
TextureRecord* texture_record(int32_t handle);

// ---- GL (present_gl.cpp) -----------------------------------------------------

// Makes a texture from w x h pixel words (creation with its fallbacks);
// returns its handle, 0 when no texture name could be had. No memory for
// the padded copy or the store's record is the critical out-of-memory error.
int32_t create_texture(const uint32_t* pixels, int32_t w, int32_t h);
void delete_texture(int32_t handle);
// Replaces the pixels of texture `handle` in place when it was made at its
// own size (kind 0) of exactly w x h; false when it cannot (nothing done).
// Saves the driver a fresh allocation for every new frame of the same size.
bool update_texture(int32_t handle, const uint32_t* pixels, int32_t w, int32_t h);
// Makes the window the drawing destination and clears it (pass 0).
void begin_window_pass();
// Draws frame rectangle (x1, y1)-(x2, y2) of texture `handle`'s rectangle
// (p1, q1)-(p2, q2), blending off, linear filtering when `smooth`; batched.
void draw_texture_rect(int32_t handle, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2, int32_t p1, int32_t q1, int32_t p2, int32_t q2, bool smooth);
// The same for a rectangle already in window pixels.
void draw_texture_window_rect(int32_t handle, const WindowRect& r, int32_t p1, int32_t q1,
                              int32_t p2, int32_t q2, bool smooth);
// Draws what is batched.
void flush_vertex_batch();
// Steps 15-16 of the start-up, once the window's context is current:
// GLEW, whether framebuffer objects are offered, the largest viewport.
void prepare_window_gl();
