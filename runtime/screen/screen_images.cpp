// Screen images: the image table and its free-slot stack, the three current
// selectors, the palettes and font metrics, making and releasing images, and
// the single-pixel write that text output and line drawing use.
//
// The table only grows (in steps of 4096 slots) and slots are reused through
// the free-slot stack, so an image index stays valid for the image's life;
// the selectors' slot references are refreshed whenever the table moves.
#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/core/core.h"
#include "runtime/screen/font_data.h"
#include "runtime/screen/screen_internal.h"

// Holds the one global screen state and runs the life of the images in its table.
// prepare_screen_tables has to come first, and load_palettes_and_glyphs before any image whose
// default palette matters, because set_default_palette copies from the loaded colours. A new image
// passes from alloc_image_slot through init_image, which sets the fields that depend on the mode,
// to create_image, which adds pixels of its own; release_image undoes this by the ownership bits
// in image_flags. A slot pointer is good only until the next allocation, which may move the table,
// so lasting references are kept as indices.
ScreenState screen_state;

namespace {

constexpr uint32_t kTableStep = 4096;
constexpr int32_t kFreeStackStep = 4096;

// Rebuilds each cached pointer from its index, which is why every selector stores both.
void refresh_selectors() {
  ScreenState& s = screen_state;
  for (ImageSelector* sel : {&s.destination_image, &s.source_image}) {
    sel->image = &s.image_table[sel->index];
  }
  s.display_image.image.store(&s.image_table[s.display_image.index], std::memory_order_release);
}

// Grows the image table by one step; false when memory is exhausted. The
// display side reads the display image's slot, so the old table goes only
// with the display held (unless an outer change holds it already).
bool grow_image_table() {
  ScreenState& s = screen_state;
  const uint32_t capacity = s.image_capacity + kTableStep;
  ScreenImage* table = new (std::nothrow) ScreenImage[capacity];  // all fields zero
  if (table == nullptr) return false;
  // Inside a mode change the display side is held already.
  const bool held = s.mode_change_state.load() == 0;
  if (held) hold_display();
  if (s.image_table != nullptr) {
    // Slots past the old capacity keep their zero fields, so in_use reads 0 until alloc_image_slot
    // sets it.
    std::copy(s.image_table, s.image_table + s.image_capacity, table);
    delete[] s.image_table;
  }
  s.image_table = table;
  s.image_capacity = capacity;
  // Until this call the selectors still point into the deleted table, so it has to come before the
  // display is released.
  refresh_selectors();
  // Only a hold taken here is given back. Releasing an outer one would reset mode_change_state to
  // 0 while set_screen_mode is still replacing images.
  if (held) release_display();
  return true;
}

// Returns false with the old stack untouched when memory runs out, so the caller can still refuse
// the operation.
bool grow_free_slot_stack() {
  ScreenState& s = screen_state;
  const int32_t capacity = s.free_slot_capacity + kFreeStackStep;
  int32_t* stack = new (std::nothrow) int32_t[capacity]();
  if (stack == nullptr) return false;
  if (s.free_slot_stack != nullptr) {
    std::copy(s.free_slot_stack, s.free_slot_stack + s.free_slot_capacity, stack);
    delete[] s.free_slot_stack;
  }
  s.free_slot_stack = stack;
  s.free_slot_capacity = capacity;
  return true;
}

// The built-in font handles: 8 or 16 pixels wide (the 16-pixel handles paint
// each glyph column twice), from the 8x8 glyphs or from rows of the 8x16
// ones (the 14-row handles skip the first row).
struct BuiltinFont {
  int32_t handle = 0;
  int32_t scale = 1;
  int32_t rows = 0;
  int32_t first_row = 0;
  bool tall_glyphs = false;  // from the 8x16 table
};
constexpr BuiltinFont kBuiltinFonts[] = {
    {8, 1, 8, 0, false},  {9, 2, 8, 0, false},  {14, 1, 14, 1, true},
    {15, 2, 14, 1, true}, {16, 1, 16, 0, true}, {17, 2, 16, 0, true},
};

// Accepts more than set_screen_mode does: 32 and 256 are image kinds only and cannot be asked for
// as numbered screen modes. Modes 3 to 6 are refused by both.
bool is_known_kind(int32_t mode) {
  return mode == 0 || mode == 1 || mode == 2 || (mode >= 7 && mode <= 13) || mode == 32 ||
         mode == 256;
}

}  // namespace

// ---- start-up and reset ------------------------------------------------------

void prepare_screen_tables() {
  ScreenState& s = screen_state;
  for (const BuiltinFont& f : kBuiltinFonts) {
    s.font_width[f.handle] = 8 * f.scale;
    s.font_height[f.handle] = f.rows;
    s.font_flags[f.handle] = 16;
  }
  if (!grow_image_table() || !grow_free_slot_stack()) {
    raise_error(502);
    return;
  }
  // Slots 0 and 1 are never handed out: index 0 means "no image".
  alloc_image_slot();
  alloc_image_slot();
  s.image_table[0].in_use = 0;
  s.image_table[1].in_use = 0;

  s.page_table = new (std::nothrow) int32_t[8]();
  s.text_cell_buffer = new (std::nothrow) uint8_t[65536]();
  s.mode13_buffer = new (std::nothrow) uint8_t[64000]();
  if (s.page_table == nullptr || s.text_cell_buffer == nullptr || s.mode13_buffer == nullptr) {
    raise_error(502);
    return;
  }
  s.page_table_capacity = 8;
  s.page_count = 1;
}

void load_palettes_and_glyphs() {
  ScreenState& s = screen_state;
  for (int i = 0; i < 256; ++i) s.palette_256[i] = stored_palette_256[i] | 0xFF000000u;
  for (int i = 0; i < 64; ++i) s.palette_ega64[i] = stored_palette_ega64[i] | 0xFF000000u;
  for (int i = 0; i < 4096; ++i) {
    // Expands one bit per pixel to one byte per pixel, highest bit first: a row of 0x81 becomes
    // 0xFF, six zeros, 0xFF.
    for (int k = 0; k < 8; ++k) s.font_8x16[i * 8 + k] = (font_8x16_bits[i] & (0x80 >> k)) ? 0xFF : 0x00;
  }
  for (int i = 0; i < 2048; ++i) {
    for (int k = 0; k < 8; ++k) s.font_8x8[i * 8 + k] = (font_8x8_bits[i] & (0x80 >> k)) ? 0xFF : 0x00;
  }
}

GlyphSource glyph_source(int32_t font) {
  for (const BuiltinFont& f : kBuiltinFonts) {
    if (f.handle != font) continue;
    const uint8_t* table = f.tall_glyphs ? screen_state.font_8x16 : screen_state.font_8x8;
    return {table + f.first_row * 8, f.tall_glyphs ? 128 : 64, f.rows, f.scale};
  }
  return {};
}

void reset_screen_state() {
  ScreenState& s = screen_state;
  for (uint32_t i = 0; i < s.images_handed_out && s.image_table != nullptr; ++i) {
    if (s.image_table[i].in_use) release_image(static_cast<int32_t>(i));
  }
  delete[] s.image_table;
  delete[] s.free_slot_stack;
  delete[] s.page_table;
  delete[] s.text_cell_buffer;
  delete[] s.mode13_buffer;
  rebuild_state(s);
}

// ---- selectors ---------------------------------------------------------------

void select_destination_image(int32_t index) {
  screen_state.destination_image = {index, image_slot(index)};
}
void select_source_image(int32_t index) { screen_state.source_image = {index, image_slot(index)}; }
void select_display_image(int32_t index) {
  screen_state.display_image.index = index;
  // The release store makes the slot's earlier writes visible to a thread that loads this pointer
  // with acquire ordering.
  screen_state.display_image.image.store(image_slot(index), std::memory_order_release);
}

// ---- helpers shared by the modules ---------------------------------------------

uint32_t default_foreground(uint32_t mode) {
  switch (mode) {
    case 0: return 7;
    case 1:
    case 10: return 3;
    case 2:
    case 11: return 1;
    case 32: return 0xFFFFFFFFu;
    default: return 15;
  }
}

int32_t text_columns(const ScreenImage* image) {
  // A text image already keeps its size in cells. A pixel image divides: 640 pixels with an 8-wide
  // font give 80 columns.
  if (image->is_text) return image->width;
  const int32_t fw = font_width_of(image->font);
  return image->width / (fw != 0 ? fw : 1);
}

int32_t text_rows(const ScreenImage* image) {
  if (image->is_text) return image->height;
  const int32_t fh = font_height_of(image->font);
  return image->height / (fh != 0 ? fh : 1);
}

void release_image(int32_t index) {
  ScreenImage* image = image_slot(index);
  // A clear bit means the memory is borrowed: text pages may lie in text_cell_buffer, and further
  // pages use page 0's palette. Deleting those here would break their owner.
  if (image->image_flags & 4) delete[] image->pixels;
  if (image->image_flags & 1) delete[] image->palette;
  // Cleared before free_image, which can fail and leave the slot in use; a second release then
  // deletes null pointers.
  image->pixels = nullptr;
  image->palette = nullptr;
  free_image(index);
}

// Lets clipping, window and view settings follow the program to another pixel page. Colours, font
// and text view are left out; set_screen_mode resets colours and text view itself.
void copy_drawing_state(ScreenImage* to, const ScreenImage* from) {
  to->clip_left = from->clip_left;
  to->clip_top = from->clip_top;
  to->clip_right = from->clip_right;
  to->clip_bottom = from->clip_bottom;
  to->origin_x = from->origin_x;
  to->origin_y = from->origin_y;
  to->gcursor_x = from->gcursor_x;
  to->gcursor_y = from->gcursor_y;
  to->coord_mode = from->coord_mode;
  to->window_scale_x = from->window_scale_x;
  to->window_scale_y = from->window_scale_y;
  to->window_offset_x = from->window_offset_x;
  to->window_offset_y = from->window_offset_y;
  std::copy(from->view_corners, from->view_corners + 4, to->view_corners);
  to->figure_angle = from->figure_angle;
  to->figure_scale = from->figure_scale;
}

// ---- images --------------------------------------------------------------------

int32_t alloc_image_slot() {
  ScreenState& s = screen_state;
  int32_t index = 0;
  // free_slot_top is the index of the top entry, so a negative value means an empty stack. The
  // slot released last is reused first.
  if (s.free_slot_top >= 0) {
    index = s.free_slot_stack[s.free_slot_top--];
  } else {
    // Runs only when no released slot is waiting. With 4096 slots handed out, the next request
    // grows the table to 8192.
    if (s.images_handed_out >= s.image_capacity && !grow_image_table()) {
      raise_error(502);
      return 0;
    }
    index = static_cast<int32_t>(s.images_handed_out++);
  }
  // Nothing else needs clearing: a slot is zero either from the table's allocation or from
  // free_image.
  s.image_table[index].in_use = 1;
  return index;
}

// Returns 0 for a bad size, an unknown mode or lack of memory. The buffer stays the caller's,
// since flag 4 is not set here, and it must hold width x height pixels or cells of the mode's
// size.
int32_t init_image(uint8_t* buffer, int32_t width, int32_t height, int32_t mode) {
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF || !is_known_kind(mode)) {
    return 0;
  }
  if (mode == 0 && (width > MAX_TEXT_GRID || height > MAX_TEXT_GRID)) return 0;
  const int32_t index = alloc_image_slot();
  if (index == 0) return 0;
  // Looked up only after the allocation, which may have moved the table.
  ScreenImage* im = image_slot(index);
  im->pixels = buffer;
  im->width = static_cast<uint16_t>(width);
  im->height = static_cast<uint16_t>(height);
  im->bytes_per_pixel = 1;
  im->font = 16;
  im->mode = static_cast<uint16_t>(mode);
  im->print_mode = 3;
  im->figure_angle = 0.0;
  im->figure_scale = 1.0;
  im->foreground = default_foreground(static_cast<uint32_t>(mode));
  switch (mode) {
    case 0:
      im->bits_per_pixel = 16;
      im->bytes_per_pixel = 2;
      im->is_text = 1;
      im->cursor_visible = 0;
      im->cursor_start = 4;
      im->cursor_stop = 4;
      break;
    case 1: im->bits_per_pixel = 2; im->font = 8; break;
    case 10: im->bits_per_pixel = 2; im->font = 14; break;
    case 2: im->bits_per_pixel = 1; im->font = 8; break;
    case 11: im->bits_per_pixel = 1; break;
    case 7:
    case 8: im->bits_per_pixel = 4; im->font = 8; break;
    case 9: im->bits_per_pixel = 4; im->font = 14; break;
    case 12: im->bits_per_pixel = 4; break;
    case 13: im->bits_per_pixel = 8; im->font = 8; break;
    case 256: im->bits_per_pixel = 8; break;
    case 32:
      im->bits_per_pixel = 32;
      im->bytes_per_pixel = 4;
      im->background = 0xFF000000u;
      break;
    default: break;
  }
  im->draw_colour = im->foreground;
  if (mode != 32) {
    im->palette = new (std::nothrow) uint32_t[256]();
    if (im->palette == nullptr) {
      free_image(index);
      return 0;
    }
    im->image_flags |= 1;
    set_default_palette(index);
    im->transparent_colour = 0xFFFFFFFFu;
  }
  // Shifting a 32-bit value by 32 is undefined, hence the separate case. Four bits give (1 << 4) -
  // 1 = 15.
  im->colour_mask = im->bits_per_pixel >= 32 ? 0xFFFFFFFFu : (1u << im->bits_per_pixel) - 1;
  im->cursor_column = 1;
  im->cursor_row = 1;
  im->text_view_top = 1;
  // The last row stays outside the view: 480 pixel rows with the 16-high font make 30 text rows,
  // so the view ends at 29.
  im->text_view_bottom = static_cast<int16_t>(std::max(text_rows(im) - 1, 1));
  if (mode == 0) return index;
  // Only pixel images get this far. A 320x200 image starts with its graphics cursor at 160, 100
  // and inclusive clip limits of 319 and 199.
  im->gcursor_x = static_cast<float>(width) / 2.0f;
  im->gcursor_y = static_cast<float>(height) / 2.0f;
  im->clip_right = width - 1;
  im->clip_bottom = height - 1;
  im->window_scale_x = 1.0f;
  im->window_scale_y = 1.0f;
  im->view_corners[2] = static_cast<float>(im->clip_right);
  im->view_corners[3] = static_cast<float>(im->clip_bottom);
  return index;
}

int32_t create_image(int32_t width, int32_t height, int32_t mode) {
  const int32_t index = init_image(nullptr, width, height, mode);
  if (index == 0) return 0;
  ScreenImage* im = image_slot(index);
  // Widened before multiplying, because 65535 x 65535 cells no longer fit in int32_t.
  const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t bytes = cells * im->bytes_per_pixel;
  im->pixels = new (std::nothrow) uint8_t[bytes]();
  if (im->pixels == nullptr) {
    // Flag 4 is not set yet, so this frees only the palette and the slot.
    release_image(index);
    return 0;
  }
  if (mode == 0) {
    // A cell is a character byte followed by an attribute byte; blank means a space with attribute
    // 7.
    for (size_t i = 0; i < cells; ++i) {
      im->pixels[2 * i] = 32;
      im->pixels[2 * i + 1] = 7;
    }
  }
  im->image_flags |= 4;
  return index;
}

int32_t free_image(int32_t index) {
  ScreenState& s = screen_state;
  // The in_use test makes a second free return 0, so no index can lie on the stack twice and be
  // given to two images.
  if (index < 0 || static_cast<uint32_t>(index) >= s.image_capacity || !s.image_table[index].in_use) {
    return 0;
  }
  // Room on the stack is secured before the slot is wiped, so a failure leaves the slot as it was.
  if (s.free_slot_top + 1 >= s.free_slot_capacity && !grow_free_slot_stack()) {
    raise_error(503);
    return 0;
  }
  // access_lock bookkeeping is never taken by images of this runtime.
  s.image_table[index] = ScreenImage{};
  s.free_slot_stack[++s.free_slot_top] = index;
  return 1;
}

void set_default_palette(int32_t index) {
  ScreenImage* im = image_slot(index);
  if (im->bytes_per_pixel == 4 || im->palette == nullptr) return;
  const uint32_t* p256 = screen_state.palette_256;
  uint32_t* p = im->palette;
  switch (im->mode) {
    case 1:
      p[0] = p256[0];
      p[1] = p256[3];
      p[2] = p256[5];
      p[3] = p256[7];
      break;
    case 2:
    case 11:
      p[0] = 0x00000000u;
      p[1] = 0x00FFFFFFu;
      break;
    case 9: {
      // Entry 6 takes colour 20 and entries 8 to 15 take 56 to 63, the usual EGA default
      // assignment.
      static constexpr int kEgaPick[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
      for (int i = 0; i < 16; ++i) p[i] = screen_state.palette_ega64[kEgaPick[i]];
      break;
    }
    case 10:
      // Entries 4 to 7 hold small numbers here, not colours; set_color later overwrites entry 4
      // with its background argument.
      p[4] = 0;
      p[5] = 4;
      p[6] = 6;
      p[7] = 8;
      break;
    case 13:
    case 256: std::copy(p256, p256 + 256, p); break;
    default: std::copy(p256, p256 + 16, p); break;
  }
}

// Also homes the cursor, since the row count may change: 480 pixel rows hold 30 rows of font 16
// but 60 of font 8.
void set_image_font(int32_t font, int32_t index) {
  ScreenImage* im = image_slot(index);
  im->font = font;
  im->cursor_column = 1;
  im->cursor_row = 1;
  im->text_view_top = 1;
  im->text_view_bottom = static_cast<int16_t>(std::max(text_rows(im) - 1, 1));
}

// ---- pixels --------------------------------------------------------------------

void store_pixel_32(ScreenImage* image, uint32_t* pixel, uint32_t colour) {
  const uint32_t alpha = colour >> 24;
  // With blending off, even a colour of alpha 0 is stored, alpha byte included.
  if (image->blend_off || alpha == 0xFF) {
    *pixel = colour;
    return;
  }
  if (alpha == 0) return;
  // Source-over blending, each channel rounded to the nearest level.
  const uint32_t old = *pixel;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t src = (colour >> shift) & 0xFF;
    const uint32_t dst = (old >> shift) & 0xFF;
    // Adding 127 before dividing rounds to nearest: 200 at alpha 128 over 100 gives (25600 + 12700
    // + 127) / 255 = 150.
    out |= ((src * alpha + dst * (255 - alpha) + 127) / 255) << shift;
  }
  const uint32_t old_alpha = old >> 24;
  // An opaque pixel stays opaque: alpha 128 over 255 gives 128 + 127 = 255.
  out |= (alpha + (old_alpha * (255 - alpha) + 127) / 255) << 24;
  *pixel = out;
}

// The caller must have clipped x and y to the image already. A text image, with 2 bytes per cell,
// matches neither branch and is left alone.
void plot_pixel(int32_t x, int32_t y, uint32_t colour) {
  ScreenImage* im = destination();
  const size_t offset = static_cast<size_t>(y) * im->width + static_cast<size_t>(x);
  if (im->bytes_per_pixel == 1) {
    im->pixels[offset] = static_cast<uint8_t>(colour & im->colour_mask);
  } else if (im->bytes_per_pixel == 4) {
    store_pixel_32(im, reinterpret_cast<uint32_t*>(im->pixels) + offset, colour);
  }
}

void fill_pixel_rows(ScreenImage* image, int32_t first_row, int32_t row_count, uint32_t colour) {
  const int32_t begin = std::max(first_row, 0);
  const int32_t end = std::min(first_row + row_count, static_cast<int32_t>(image->height));
  // Also catches a zero or negative row_count, which would otherwise turn into a huge unsigned
  // count. Starting at -2 with 5 rows fills rows 0 to 2.
  if (begin >= end) return;
  const size_t count = static_cast<size_t>(end - begin) * image->width;
  if (image->bytes_per_pixel == 4) {
    uint32_t* p = reinterpret_cast<uint32_t*>(image->pixels) + static_cast<size_t>(begin) * image->width;
    std::fill(p, p + count, colour);
  } else {
    std::memset(image->pixels + static_cast<size_t>(begin) * image->width * image->bytes_per_pixel,
                static_cast<uint8_t>(colour), count * image->bytes_per_pixel);
  }
}
