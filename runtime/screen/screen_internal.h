// Internals shared by the screen modules (images, text, lines, modes).
// Main module thread only, like everything in screen.h.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/screen/screen.h"

// The stored colour tables, 0x00RRGGBB; start-up copies them into
// screen_state with the alpha byte set.
extern const std::array<uint32_t, 256> stored_palette_256;
extern const std::array<uint32_t, 64> stored_palette_ega64;

// Default foreground of an image kind (the mode table's column).
uint32_t default_foreground(uint32_t mode);

// Text grid of a pixel image: columns and rows of the current font. A font
// width of 0 counts as 1 pixel; an unknown font height counts as 1.
int32_t text_columns(const ScreenImage* image);
int32_t text_rows(const ScreenImage* image);

// The display side builds frames from the display image while the main
// module runs; holding the display (the mode-change handshake) keeps it off
// the screen's images while they change, until release_display. hold_display
// always makes the request; it blocks until the display side grants only
// once the workers run and the display is automatic (and parks the thread
// instead once the program is ending).
void hold_display();
void release_display();

// Releases what the image owns (pixels when flag bit 2, palette when bit 0),
// then its slot.
void release_image(int32_t index);

// Copies the drawing state (clip_left through figure_scale) between images.
void copy_drawing_state(ScreenImage* to, const ScreenImage* from);

// ---- pixels ----

// Stores a 32-bit colour into a 4-byte pixel honouring its alpha
// (0xFF: store, 0: keep, otherwise blend).
void store_pixel_32(ScreenImage* image, uint32_t* pixel, uint32_t colour);

// Fills `row_count` whole pixel rows starting at pixel row `first_row` with
// `colour` (1-byte: the low byte; 4-byte: the whole value, no blending).
// Rows are clipped to the image.
void fill_pixel_rows(ScreenImage* image, int32_t first_row, int32_t row_count, uint32_t colour);

// ---- line drawing internals ----

// Maps a drawing coordinate to a whole pixel under the image's coordinate
// mode, ties to even. Results beyond 32 bits (also after adding the origin)
// are held at its ends, so a far point stays on its own side; a NaN rounds
// to INT32_MIN before the origin is added.
int32_t map_x(const ScreenImage* image, float x);
int32_t map_y(const ScreenImage* image, float y);

struct ClippedSegment {
  bool visible = false;
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
  int32_t style_phase = 0;
};

ClippedSegment clip_segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left,
                            int32_t top, int32_t right, int32_t bottom);
void draw_segment(float x1, float y1, float x2, float y2, uint32_t colour, uint32_t pattern);
void fill_box(float x1, float y1, float x2, float y2, uint32_t colour);

// ---- modes ----

// Rebuilds the text screen as mode 0 with the pending grid (used by the
// 80x50 switch of locate_cursor). Same as set_screen_mode(0, ..., 1).
void switch_text_grid(int32_t columns, int32_t rows, int32_t font);
