// Window, display and input: 32-bit frames built from the emulated screen,
// their presentation in the OpenGL window, the window's events as the
// display handles them, the keyboard and the key buffer. Platform-free: the
// window itself is the platform's window backend (runtime/platform/), which
// calls the handlers of window.cpp; the GL drawing is present_gl.cpp's.
//
// Threads:
//   housekeeping thread - refresh_display (builds frames into frame_slots),
//                         sync_lock_keys
//   window thread       - present_frame, redisplay_tick, on_window_reshape,
//                         the key events (key_down / key_up)
//   main module thread  - inkey, set_window_title
// The frame slots pass frames from the housekeeping thread to the window
// thread through their atomic state words; a SLOT_READY slot is claimed by
// compare-and-exchange, so only one of the two threads can take it. No lock
// is taken, except the small ones that guard held_keys and window_title.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct ManagedString;

// ---- frame slots ---------------------------------------------------------------

inline constexpr int32_t SLOT_FREE = 1;
inline constexpr int32_t SLOT_FILLING = 2;
inline constexpr int32_t SLOT_READY = 3;
inline constexpr int32_t SLOT_SHOWN = 4;

struct FrameSlot {
  std::atomic<int32_t> state{SLOT_FREE};
  std::atomic<uint64_t> frame_number{0};
  uint32_t* pixels = nullptr;  // frame_width x frame_height words, 0xAARRGGBB
  int32_t frame_width = 0;
  int32_t frame_height = 0;
  int32_t capacity = 0;        // bytes allocated for pixels; only grows
};

// One texture made by the presentation (window thread). Its handle is its
// index in texture_store plus 1; 0 names no texture.
struct TextureRecord {
  uint32_t gl_name = 0;
  int32_t image_width = 0;
  int32_t image_height = 0;
  int32_t texture_build = 0;   // 0 own size, 1 padded to powers of two, 2 mipmaps
  int32_t texture_width = 0;   // the texture's own size (texture coordinates)
  int32_t texture_height = 0;
  int32_t filter = 0;          // GL filter last set on it; 0 none yet
  uint8_t wrap_set = 0;        // clamp-to-edge wrapping set on it
  uint8_t in_use = 0;
};

// OpenGL state as last set by the presentation, so that only changes are
// made. -1: unknown.
struct GlStateCache {
  int32_t window_is_destination = 0;
  int32_t in_2d = 0;
  int64_t bound_texture = -1;  // GL name, -1 none known
  int32_t blend = -1;
  int32_t depth_test = -1;
  int32_t alpha_always = -1;
  int32_t cull_face = -1;
};

struct DisplayState {
  FrameSlot frame_slots[3];
  std::atomic<uint64_t> next_frame_number{1};
  std::atomic<uint64_t> latest_frame_number{0};
  std::atomic<uint64_t> presented_frame_number{0};

  // refresh state (housekeeping thread)
  uint8_t* pixel_cache = nullptr;
  uint32_t pixel_cache_size = 1;
  uint32_t palette_cache[256] = {};
  std::atomic<uint32_t> force_refresh{0};
  // force_refresh as taken (and cleared) when the frame being built was
  // begun; a request made during the build stays for the next one.
  uint32_t forced_build = 0;
  std::atomic<uint32_t> display_tick{0};

  // text build state (housekeeping thread)
  uint8_t* cell_cache = nullptr;
  uint32_t cell_cache_size = 1;
  uint8_t* cell_snapshot = nullptr;  // the image's cells as read for this frame
  uint32_t cell_snapshot_size = 0;
  int32_t last_cursor_column = -1;
  int32_t last_cursor_row = -1;
  uint32_t last_text_blink = 0;
  uint32_t last_cursor_blink = 0;
  uint32_t blink_enabled = 1;

  // presentation state (window thread; the full-screen words are also
  // written by the keyboard handling on the window thread)
  double refresh_rate = 60.0;
  int32_t window_width = 640;
  int32_t window_height = 400;
  int32_t last_frame_width = 640;
  int32_t last_frame_height = 400;
  uint32_t resize_pending = 1;
  uint32_t auto_resize = 1;
  uint32_t window_reshaped = 0;
  // Set when another client destroyed the window (or the connection to
  // the display was lost); read by the window backend on any thread.
  std::atomic<uint32_t> window_destroyed{0};
  // Set by the window backend when part of the window must be drawn
  // again (it was mapped again or uncovered); the next presentation swaps
  // even while paused, since the window kept nothing to show.
  std::atomic<uint32_t> window_exposed{0};
  // Set while the window is fully covered, or off the screen, as the
  // windowing library reports it (window thread). The library then calls
  // no display callback, so redisplay_tick presents the frame itself: a
  // window made tiny off the screen must still be given its size back.
  uint32_t window_covered = 0;
  int32_t full_screen_mode = 0;
  int32_t full_screen_request = -1;
  uint32_t full_screen_smooth = 0;
  uint32_t has_framebuffer_objects = 0;
  // The largest window GL can draw into (GL_MAX_VIEWPORT_DIMS), read when
  // the window is made; 0 = not known, no limit.
  int32_t max_window_width = 0;
  int32_t max_window_height = 0;
  int32_t screen_texture = 0;  // texture handle of the presented frame; 0 none
  int32_t bar_texture = 0;     // 1 x 1 texture of the letterbox bars; 0 none yet
  int32_t source_width = 0;
  int32_t source_height = 0;
  int32_t view_left = 0, view_top = 0, view_right = 0, view_bottom = 0;
  int32_t view_width = 640, view_height = 400;
  float scale_x = 1.0f, scale_y = 1.0f;
  int32_t letterbox = 0;
  uint32_t smooth = 0;
  uint32_t presenting = 0;     // re-entry guard of present_frame

  // presentation internals (window thread)
  std::vector<TextureRecord> texture_store;
  std::vector<uint32_t> pad_buffer;  // power-of-two copy of a frame; only grows
  std::vector<float> vertex_positions;  // x, y per batched vertex; grows by doubling
  std::vector<float> vertex_texcoords;  // s, t per batched vertex
  size_t vertex_count = 0;
  GlStateCache gl_cache;

  // Tests only: called on the window thread right after the window is made
  // and before its events are hooked (a probe waits there so that events
  // arrive in that gap). Null in the program.
  void (*window_made_hook)() = nullptr;
};

extern DisplayState display_state;
// Releases the frame buffers and caches and starts over as at process start.
// Tests only; no other thread may be running. GL textures are not deleted.
void reset_display_state();

// Builds the newest frame from display_image into a frame slot. Housekeeping
// thread only, while auto_display is non-zero.
void refresh_display();

// The window's display callback: shows the newest ready frame. Window thread.
void present_frame();
// Timer callback: posts a redisplay about every 16 ms. Window thread.
void redisplay_tick(int value);
// Reshape callback. Window thread.
void on_window_reshape(int width, int height);

// ---- window ---------------------------------------------------------------------

// Start-up steps 11-18 on the calling (initial) thread: has the platform's
// window backend make the window and run its event loop (platform::run_window)
// with the display's handling of the window's events. Returns 1 when the
// display cannot be had (after a line on stderr), before any window exists,
// and 0 if the loop should ever end; headless, it does not return.
int run_window(int argc, char** argv);

// The window manager took the window out of the program's full screen: a
// settled full screen (no request pending) ends, and the next Alt+Enter
// goes full screen again. Returns whether it did. Window thread.
bool leave_full_screen_for_window_manager();

// ---- keyboard -------------------------------------------------------------------

// The BIOS-style key ring: head and tail are byte offsets 30, 32, ..., 60.
// One writer (window thread: entries, then tail) and one reader (main
// module: head).
struct KeyBuffer {
  std::atomic<uint16_t> head{30};
  std::atomic<uint16_t> tail{30};
  uint8_t entries[32] = {};  // entry at offset o: entries[o - 30], entries[o - 29]
};

struct KeyboardState {
  KeyBuffer key_buffer;
  std::mutex held_keys_lock;
  std::vector<int32_t> held_keys;  // codes held, in order of arrival
  std::mutex title_lock;           // guards window_title between main module and window thread
  char* window_title = nullptr;    // title bytes and a zero byte; null: none
  std::atomic<uint32_t> title_changed{0};  // a new title waits for the window thread
  ManagedString* title_zero_byte = nullptr;
  ManagedString* title_joined = nullptr;
  // Keys typed ahead of a prompt: the main module asks (1), the window
  // thread marks every key press the server has sent so far and answers (2).
  std::atomic<uint32_t> typed_ahead_fence{0};
  bool dispatching_typed_ahead = false;  // window thread only: queue nothing
};
extern KeyboardState keyboard_state;
void reset_keyboard_state();  // start-up (before the workers exist) and tests

void set_window_title(ManagedString* title);  // main module thread
ManagedString* inkey();                        // main module thread
// Window thread and start-up; sync_lock_keys also calls key_down and key_up
// with the lock key codes on the housekeeping thread (they queue nothing).
void key_down(int32_t code);
void key_up(int32_t code);
bool is_held(int32_t code);
void read_initial_key_states();  // start-up, before the workers exist
// Main module thread: makes every key typed until now a key typed ahead.
// Those still count as held keys and still pause or end the program, but
// queue nothing; the caller then empties the key buffer. Blocks until the
// window thread has marked them (at most about a second; parks the thread
// when the program is ending). Returns at once without a window.
void discard_typed_ahead_keys();
void sync_lock_keys();           // housekeeping thread

// The window's key events (window thread), as platform::WindowEvents has
// them: `modifiers` as the key was translated with, `taken` the modifier
// bits taken off the event before that, `typed_ahead` a press typed ahead
// of a prompt (it queues nothing).
void on_character_key(unsigned char key, int modifiers, int taken, bool pressed,
                      bool typed_ahead);
void on_special_key(int32_t code, int modifiers, int taken, bool pressed, bool typed_ahead);
