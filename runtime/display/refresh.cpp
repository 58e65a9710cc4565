// Display refresh: turns the image that display_image names into a 32-bit
// frame in one of the three frame slots and hands it to the window thread.
//
// Runs on the housekeeping thread about every 33 ms. A frame is built only
// when something visible changed: the indexed path compares the pixel bytes
// and the used palette entries with copies kept from the last frame, the
// 32-bit path compares with the newest frame, the text path (text_frames.cpp)
// repaints only changed cells. An unchanged screen still uses up a frame
// number so that the window thread redraws its frame.
//
// Slots move FREE -> FILLING -> READY -> SHOWN -> FREE. This side claims
// FREE and READY slots, the window thread claims READY ones; a READY slot is
// taken only by compare-and-exchange of its state, so only one side wins.
#include <cstdlib>
#include <cstring>

#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/display/frames_internal.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

DisplayState display_state;

namespace {

// Answers a pending mode-change request with a grant; the main module is
// then free to replace the screen image.
void grant_mode_change() {
  if (grant_display_hold()) platform::sleep_ms(0);
}

// Steps 4-8 of refresh_display for the display image. False when no slot
// could be had.
bool build_newest_frame(ScreenImage* image) {
  DisplayState& d = display_state;
  int32_t index = claim_fill_slot();
  if (index < 0) {
    show_display_alert("Software frame buffer: Failed to find available frame");
    return false;
  }
  FrameSlot& slot = d.frame_slots[index];
  // Taken, not just read: a request the window thread makes while this frame
  // is built (a frame it dropped, a full-screen change) must not be cleared
  // by this frame's end.
  d.forced_build = d.force_refresh.exchange(0);

  bool finished = false;
  if (image->mode == 0) {
    int32_t font = (image->font >= 0 && image->font < FONT_HANDLES) ? image->font : 16;
    int32_t width = image->width * font_width_of(font);
    int32_t height = image->height * font_height_of(font);
    finished = build_text_frame(image, slot, width, height);
  } else if (image->bits_per_pixel == 32) {
    finished = build_32bit_frame(image, slot);
  } else {
    finished = build_indexed_frame(image, slot);
  }

  uint64_t number = slot.frame_number.load(std::memory_order_relaxed);
  if (finished) {
    mark_frame_cache_valid();
    slot.state.store(SLOT_READY, std::memory_order_release);
  } else {
    slot.state.store(SLOT_FREE, std::memory_order_release);
  }
  d.latest_frame_number.store(number);
  return true;
}

}  // namespace

void* replace_buffer(void* old, size_t bytes) {
  std::free(old);
  void* fresh = std::malloc(bytes == 0 ? 1 : bytes);
  if (fresh == nullptr) raise_error(ERROR_OUT_OF_MEMORY);
  return fresh;
}

void reset_display_state() {
  DisplayState& d = display_state;
  for (FrameSlot& slot : d.frame_slots) std::free(slot.pixels);
  std::free(d.pixel_cache);
  std::free(d.cell_cache);
  std::free(d.cell_snapshot);
  rebuild_state(d);
}

void show_display_alert(const char* text) { platform::message_box(text, "Alert", platform::MB_OK); }

int32_t choose_fill_slot() {
  DisplayState& d = display_state;
  int32_t choice = -1;
  uint64_t lowest = 0;
  for (int32_t i = 0; i < FRAME_SLOTS; ++i) {
    if (d.frame_slots[i].state.load(std::memory_order_acquire) != SLOT_READY) continue;
    uint64_t number = d.frame_slots[i].frame_number.load();
    if (choice < 0 || number < lowest) {
      choice = i;
      lowest = number;
    }
  }
  for (int32_t i = 0; i < FRAME_SLOTS; ++i) {
    if (d.frame_slots[i].state.load(std::memory_order_acquire) == SLOT_FREE) choice = i;
  }
  return choice;
}

int32_t claim_fill_slot() {
  DisplayState& d = display_state;
  for (;;) {
    int32_t index = choose_fill_slot();
    if (index < 0) return -1;
    FrameSlot& slot = d.frame_slots[index];
    int32_t expected = slot.state.load(std::memory_order_acquire);
    if (expected != SLOT_FREE && expected != SLOT_READY) continue;
    // The window thread may take a READY slot at the same moment; the loser
    // of the exchange chooses again.
    if (!slot.state.compare_exchange_strong(expected, SLOT_FILLING, std::memory_order_acq_rel)) {
      continue;
    }
    uint64_t number = d.next_frame_number.load();
    slot.frame_number.store(number);
    d.next_frame_number.store(number + 1);
    return index;
  }
}

int32_t newest_finished_slot() {
  DisplayState& d = display_state;
  int32_t newest = -1;
  uint64_t highest = 0;
  for (int32_t i = 0; i < FRAME_SLOTS; ++i) {
    int32_t state = d.frame_slots[i].state.load(std::memory_order_acquire);
    if (state != SLOT_READY && state != SLOT_SHOWN) continue;
    uint64_t number = d.frame_slots[i].frame_number.load();
    if (newest < 0 || number > highest) {
      newest = i;
      highest = number;
    }
  }
  return newest;
}

void size_slot(FrameSlot& slot, int32_t width, int32_t height) {
  int64_t bytes = static_cast<int64_t>(width) * height * 4;
  if (slot.capacity < bytes) {
    slot.pixels = static_cast<uint32_t*>(replace_buffer(slot.pixels, static_cast<size_t>(bytes)));
    slot.capacity = static_cast<int32_t>(bytes);
  }
  slot.frame_width = width;
  slot.frame_height = height;
}

// The main module keeps drawing into the image while this copies it, with no
// lock: a frame may show a line or a character half drawn, which the next
// frame puts right. Kept out of line so that this single deliberate race can
// be named (and told apart from any other) by the race detector.
__attribute__((noinline)) bool refresh_display_pixels_copy(uint8_t* dest, const uint8_t* src,
                                                           size_t n, const uint8_t* compare_with) {
  if (compare_with != nullptr && std::memcmp(src, compare_with, n) == 0) return false;
  std::memcpy(dest, src, n);
  return true;
}

// The palette races with the colour statements the same way: a frame may
// show the colours of a moment ago, and the next frame puts them right.
__attribute__((noinline)) bool refresh_display_palette_copy(uint32_t* dest, const uint32_t* src,
                                                            size_t words,
                                                            const uint32_t* compare_with) {
  if (compare_with != nullptr && std::memcmp(src, compare_with, words * 4) == 0) return false;
  std::memcpy(dest, src, words * 4);
  return true;
}

// The cursor fields race with printing the same way: a frame may show the
// cursor where it was a moment ago (or with a column and a row from two
// moves), and the next frame puts it right. Out of line for the same reason.
__attribute__((noinline)) DisplayedCursor refresh_display_cursor_read(const ScreenImage* image) {
  DisplayedCursor cursor;
  cursor.column = image->cursor_column;
  cursor.row = image->cursor_row;
  cursor.wrap_pending = image->wrap_pending;
  cursor.visible = image->cursor_visible;
  cursor.start = image->cursor_start;
  cursor.stop = image->cursor_stop;
  return cursor;
}

// Reads the attribute levels (entries 4-7) that colour statements set and
// writes the blink colours (0-3) into the image's own palette, racing with
// the main module as the palette copy does. Out of line for the same reason.
__attribute__((noinline)) void apply_mode10_palette(ScreenImage* image, int64_t ms) {
  static constexpr uint32_t kLevels[18] = {
      0, 0, 0, 0x808080, 0x808080, 0x808080, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
      0, 0x808080, 0xFFFFFF, 0, 0x808080, 0xFFFFFF, 0, 0x808080, 0xFFFFFF};
  uint32_t phase = static_cast<uint32_t>(ms >> 9) & 1u;
  uint32_t* palette = image->palette;
  for (int i = 0; i < 4; ++i) {
    uint32_t attribute = palette[4 + i];
    // Entries 4-7 hold attribute levels 0-8; anything else is left alone
    // rather than read past the table.
    if (attribute <= 8) palette[i] = kLevels[phase * 9 + attribute];
  }
}

bool build_indexed_frame(ScreenImage* image, FrameSlot& slot) {
  DisplayState& d = display_state;
  if (image->mode == 10) apply_mode10_palette(image, process_milliseconds());

  uint32_t n = static_cast<uint32_t>(image->width) * image->height;
  uint32_t entries = image->bits_per_pixel >= 8 ? 256u : (1u << image->bits_per_pixel);
  bool must_build = false;
  if (n != d.pixel_cache_size || d.pixel_cache == nullptr) {
    d.pixel_cache = static_cast<uint8_t*>(replace_buffer(d.pixel_cache, n));
    d.pixel_cache_size = n;
    must_build = true;
  } else if (d.forced_build != 0 || !frame_cache_is_valid()) {
    must_build = true;
  }
  // Copies the palette entries when they differ (or the cache is new).
  if (refresh_display_palette_copy(d.palette_cache, image->palette, entries,
                                   must_build ? nullptr : d.palette_cache)) {
    must_build = true;
  }
  if (!refresh_display_pixels_copy(d.pixel_cache, image->pixels, n,
                                   must_build ? nullptr : d.pixel_cache)) {
    return false;
  }
  size_slot(slot, image->width, image->height);
  const uint8_t* in = d.pixel_cache;
  uint32_t* out = slot.pixels;
  const uint32_t* palette = d.palette_cache;
  for (uint32_t i = 0; i < n; ++i) out[i] = palette[in[i]];
  return true;
}

bool build_32bit_frame(ScreenImage* image, FrameSlot& slot) {
  DisplayState& d = display_state;
  size_t n = static_cast<size_t>(image->width) * image->height * 4;
  const uint8_t* previous = nullptr;
  int32_t newest = newest_finished_slot();
  if (d.forced_build == 0 && newest >= 0 && frame_cache_is_valid()) {
    const FrameSlot& last = d.frame_slots[newest];
    if (static_cast<size_t>(last.frame_width) * last.frame_height * 4 == n) {
      previous = reinterpret_cast<const uint8_t*>(last.pixels);
    }
  }
  // Sizing may replace only this slot's own buffer, never the one compared.
  size_slot(slot, image->width, image->height);
  return refresh_display_pixels_copy(reinterpret_cast<uint8_t*>(slot.pixels), image->pixels, n,
                                     previous);
}

void refresh_display() {
  grant_mode_change();
  if (!display_is_held()) {
    ScreenImage* image = shown_image();
    if (image != nullptr && image->pixels != nullptr) {
      if (!build_newest_frame(image)) return;
    }
  }
  grant_mode_change();
  // A request made after the grant above by a main module that still saw
  // -1 would wait for ever once refreshing stops: answer it.
  if (end_last_automatic_frame()) grant_mode_change();
}
