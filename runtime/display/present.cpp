// Frame presentation: present_frame, the window's display callback, shows
// the newest finished frame in the window.
//
// It takes the newest ready slot (claimed by compare-and-exchange against
// refresh_display), keeps the window's size in step with the frame, carries
// out full-screen requests, works out where the frame goes (1:1, stretched or
// letterboxed) and draws it as a textured rectangle. The decisions are plain
// functions over display_state; the OpenGL calls are in present_gl.cpp and
// the window's requests go to the platform layer. Window thread only.
#include <algorithm>
#include <cmath>

#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/display/frames_internal.h"
#include "runtime/platform/platform.h"

namespace {

constexpr int32_t kSlotCount = 3;

// Steps 5-12 of present_frame (the guard is the caller's).
void present_newest_frame() {
  DisplayState& d = display_state;
  const PresentChoice choice = choose_presented_slot();
  if (choice.chosen < 0) return;
  const uint64_t latest = d.latest_frame_number.load();
  if (!presentation_needed(choice, latest)) return;
  // A SHOWN slot is never written by refresh_display, so it can be read here.
  const FrameSlot& slot = d.frame_slots[choice.chosen];
  d.source_width = slot.frame_width;
  d.source_height = slot.frame_height;
  d.window_reshaped = 0;

  switch (plan_window_change()) {
    case WindowAction::reshape_to_source:
      platform::request_client_size(d.source_width, d.source_height);
      platform::post_redisplay();
      break;
    case WindowAction::enter_full_screen:
      platform::request_full_screen();
      break;
    case WindowAction::none:
      break;
  }

  const ViewRect view = compute_view(d.source_width, d.source_height, d.window_width,
                                     d.window_height, d.full_screen_mode, d.full_screen_smooth);
  d.view_left = view.left;
  d.view_top = view.top;
  d.view_right = view.right;
  d.view_bottom = view.bottom;
  d.view_width = view.width;
  d.view_height = view.height;
  d.scale_x = view.scale_x;
  d.scale_y = view.scale_y;
  d.letterbox = view.letterbox;
  d.smooth = view.smooth;

  // Pass 0: the window as destination, cleared.
  begin_window_pass();

  // Pass 1: the frame. A new frame of the texture's size is written into
  // it; any other new frame gets a texture of its own.
  if (d.screen_texture != 0 && choice.is_new &&
      !update_texture(d.screen_texture, slot.pixels, slot.frame_width, slot.frame_height)) {
    delete_texture(d.screen_texture);
    d.screen_texture = 0;
  }
  if (d.screen_texture == 0) {
    d.screen_texture = create_texture(slot.pixels, slot.frame_width, slot.frame_height);
  }
  if (d.screen_texture == 0) {
    show_display_alert("Invalid software_screen_hardware_frame!!");
  } else if (const TextureRecord* texture = texture_record(d.screen_texture)) {
    draw_texture_rect(d.screen_texture, 0, 0, d.source_width - 1, d.source_height - 1, 0, 0,
                      texture->image_width - 1, texture->image_height - 1, d.smooth != 0);
  } else {
    show_display_alert("Invalid software_screen_hardware_frame!");
  }

  // Passes 2-4 draw nothing. Pass 5: the letterbox bars.
  if (d.letterbox != 0) {
    if (d.bar_texture == 0) {
      const uint32_t black = 0;
      d.bar_texture = create_texture(&black, 1, 1);
    }
    WindowRect bars[2];
    letterbox_bar_window_rects(view, d.source_width, d.source_height, d.window_width,
                               d.window_height, bars);
    for (const WindowRect& r : bars) {
      if (r.x2 >= r.x1 && r.y2 >= r.y1) draw_texture_window_rect(d.bar_texture, r, 0, 0, 0, 0, false);
    }
  }
  flush_vertex_batch();

  d.presented_frame_number.store(latest);
  // While paused the window keeps its last image; one it lost (hidden and
  // shown again) is drawn again, and the program, held at a statement end,
  // has not changed it meanwhile.
  const bool exposed = d.window_exposed.exchange(0) != 0;
  if (core_state.suspended.load() == 0 || exposed) platform::swap_buffers();
}

}  // namespace

PresentChoice choose_presented_slot() {
  DisplayState& d = display_state;
  for (;;) {
    int32_t shown = -1;
    uint64_t base = 0;
    for (int32_t i = 0; i < kSlotCount; ++i) {
      if (d.frame_slots[i].state.load(std::memory_order_acquire) == SLOT_SHOWN) {
        shown = i;
        base = d.frame_slots[i].frame_number.load();
      }
    }
    int32_t chosen = -1;
    uint64_t highest = base;
    for (int32_t i = 0; i < kSlotCount; ++i) {
      if (d.frame_slots[i].state.load(std::memory_order_acquire) != SLOT_READY) continue;
      uint64_t number = d.frame_slots[i].frame_number.load();
      if (number > highest) {
        chosen = i;
        highest = number;
      }
    }
    if (chosen < 0) return PresentChoice{shown, false};

    // refresh_display may be taking the same READY slot to overwrite it;
    // whoever loses the exchange chooses again.
    int32_t expected = SLOT_READY;
    if (!d.frame_slots[chosen].state.compare_exchange_strong(expected, SLOT_SHOWN,
                                                             std::memory_order_acq_rel)) {
      continue;
    }
    // The slot may have been refilled between the look and the claim; its
    // number now is the one that counts.
    const uint64_t chosen_number = d.frame_slots[chosen].frame_number.load();
    for (int32_t i = 0; i < kSlotCount; ++i) {
      if (i == chosen) continue;
      FrameSlot& slot = d.frame_slots[i];
      int32_t state = slot.state.load(std::memory_order_acquire);
      if (state == SLOT_SHOWN) {
        if (slot.frame_number.load() < chosen_number) slot.state.store(SLOT_FREE, std::memory_order_release);
      } else if (state == SLOT_READY && slot.frame_number.load() < chosen_number) {
        int32_t ready = SLOT_READY;
        if (slot.state.compare_exchange_strong(ready, SLOT_FREE, std::memory_order_acq_rel) &&
            slot.frame_number.load() > chosen_number) {
          // refresh_display refilled this slot with a newer frame between the
          // look and the release, and that frame is now gone: have the next
          // refresh build the screen again rather than lose it.
          d.force_refresh.store(1);
        }
      }
    }
    return PresentChoice{chosen, true};
  }
}

bool presentation_needed(const PresentChoice& choice, uint64_t latest) {
  const DisplayState& d = display_state;
  return choice.is_new || latest != d.presented_frame_number.load() ||
         d.full_screen_request != -1 || d.window_reshaped != 0;
}

WindowAction plan_window_change() {
  DisplayState& d = display_state;
  WindowAction action = WindowAction::none;
  if (d.full_screen_mode == 0 && d.full_screen_request == -1) {
    const bool size_changed =
        d.source_width != d.last_frame_width || d.source_height != d.last_frame_height;
    d.last_frame_width = d.source_width;
    d.last_frame_height = d.source_height;
    if ((d.source_width != d.window_width || d.source_height != d.window_height) &&
        (d.auto_resize != 0 || size_changed)) {
      d.resize_pending = 1;
      action = WindowAction::reshape_to_source;
    }
  }
  if (d.resize_pending == 0 && d.full_screen_request != -1) {
    const int32_t request = d.full_screen_request;
    if (request == 0) {
      if (d.full_screen_mode != 0) {
        // A window that already has the frame's size (full screen on a
        // screen of that size) gets no reshape: nothing is then pending.
        if (d.source_width != d.window_width || d.source_height != d.window_height) {
          d.resize_pending = 1;
        }
        action = WindowAction::reshape_to_source;  // also leaves full screen
      }
      d.full_screen_mode = 0;
    } else {
      if (d.full_screen_mode == 0) action = WindowAction::enter_full_screen;
      d.full_screen_mode = request;
    }
    d.full_screen_request = -1;
  }
  return action;
}

ViewRect compute_view(int32_t source_width, int32_t source_height, int32_t window_width,
                      int32_t window_height, int32_t full_screen_mode,
                      uint32_t full_screen_smooth) {
  ViewRect v;
  bool stretch = false;
  bool keep = false;
  if (full_screen_mode >= 1) {
    stretch = true;
    keep = full_screen_mode == 2;
    v.smooth = full_screen_smooth;
  }
  if (source_width == window_width && source_height == window_height) {
    v.right = source_width - 1;
    v.bottom = source_height - 1;
    v.width = source_width;
    v.height = source_height;
    v.smooth = 0;
    return v;
  }
  // A window with no area (minimised) cannot be stretched into.
  if (window_width < 1 || window_height < 1 || source_width < 1 || source_height < 1) {
    stretch = false;
  }
  const float window_aspect =
      static_cast<float>(window_width) / static_cast<float>(window_height);
  const float source_aspect =
      static_cast<float>(source_width) / static_cast<float>(source_height);
  if (!stretch) {
    v.right = source_width - 1;
    v.bottom = source_height - 1;
  } else if (keep && window_aspect != source_aspect) {
    if (window_aspect > source_aspect) {
      // At least one pixel each way: a view of none gives a scale of 0 and
      // bars computed from 0 / 0.
      const int32_t w = std::max(
          1, static_cast<int32_t>(static_cast<float>(window_height) * source_aspect));
      v.left = window_width / 2 - w / 2;
      v.right = v.left + w - 1;
      v.top = 0;
      v.bottom = window_height - 1;
      v.letterbox = 1;
    } else {
      const int32_t h =
          std::max(1, static_cast<int32_t>(static_cast<float>(window_width) / source_aspect));
      v.top = window_height / 2 - h / 2;
      v.bottom = v.top + h - 1;
      v.left = 0;
      v.right = window_width - 1;
      v.letterbox = 2;
    }
  } else {
    v.right = window_width - 1;
    v.bottom = window_height - 1;
  }
  v.width = v.right - v.left + 1;
  v.height = v.bottom - v.top + 1;
  if (source_width > 0 && source_height > 0) {
    v.scale_x = static_cast<float>(v.width) / static_cast<float>(source_width);
    v.scale_y = static_cast<float>(v.height) / static_cast<float>(source_height);
  }
  return v;
}

WindowRect map_frame_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ViewRect& view) {
  WindowRect r;
  // nearbyint rounds half-way cases to even in the default rounding mode.
  r.x1 = static_cast<int32_t>(std::nearbyint(static_cast<float>(x1) * view.scale_x)) + view.left;
  r.y1 = static_cast<int32_t>(std::nearbyint(static_cast<float>(y1) * view.scale_y)) + view.top;
  const auto width = static_cast<int32_t>(static_cast<float>(x2 - x1 + 1) * view.scale_x + 0.99f);
  const auto height = static_cast<int32_t>(static_cast<float>(y2 - y1 + 1) * view.scale_y + 0.99f);
  r.x2 = r.x1 + width - 1;
  r.y2 = r.y1 + height - 1;
  return r;
}

void letterbox_bars(const ViewRect& view, int32_t source_width, int32_t source_height,
                    int32_t window_width, int32_t window_height, FrameRect bars[2]) {
  if (view.letterbox == 1) {
    const float left = static_cast<float>(view.left);
    bars[0] = {static_cast<int32_t>(-left / view.scale_x - 1.0f), 0, -1, source_height - 1};
    bars[1] = {source_width, 0,
               static_cast<int32_t>((static_cast<float>(window_width) - left - 1.0f) / view.scale_x +
                                    1.0f),
               source_height - 1};
  } else {
    const float top = static_cast<float>(view.top);
    bars[0] = {0, static_cast<int32_t>(-top / view.scale_y - 1.0f), source_width - 1, -1};
    bars[1] = {0, source_height, source_width - 1,
               static_cast<int32_t>((static_cast<float>(window_height) - top - 1.0f) / view.scale_y +
                                    1.0f)};
  }
}

void letterbox_bar_window_rects(const ViewRect& view, int32_t source_width,
                                int32_t source_height, int32_t window_width,
                                int32_t window_height, WindowRect bars[2]) {
  FrameRect frame_bars[2];
  letterbox_bars(view, source_width, source_height, window_width, window_height, frame_bars);
  const WindowRect frame = map_frame_rect(0, 0, source_width - 1, source_height - 1, view);
  for (int i = 0; i < 2; ++i) {
    const FrameRect& r = frame_bars[i];
    bars[i] = map_frame_rect(r.x1, r.y1, r.x2, r.y2, view);
  }
  if (view.letterbox == 1) {
    bars[0].x2 = std::min(bars[0].x2, frame.x1 - 1);
    bars[1].x1 = std::max(bars[1].x1, frame.x2 + 1);
  } else {
    bars[0].y2 = std::min(bars[0].y2, frame.y1 - 1);
    bars[1].y1 = std::max(bars[1].y1, frame.y2 + 1);
  }
}

int32_t next_power_of_two(int32_t n) {
  int32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

void pad_frame(const uint32_t* pixels, int32_t w, int32_t h, uint32_t* out, int32_t W, int32_t H) {
  const bool extra_column = W > w;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* in = pixels + static_cast<size_t>(y) * w;
    uint32_t* row = out + static_cast<size_t>(y) * W;
    for (int32_t x = 0; x < w; ++x) row[x] = in[x];
    if (extra_column) row[w] = in[w - 1];
  }
  if (H > h) {
    const uint32_t* last = out + static_cast<size_t>(h - 1) * W;
    uint32_t* row = out + static_cast<size_t>(h) * W;
    for (int32_t x = 0; x < w + (extra_column ? 1 : 0); ++x) row[x] = last[x];
  }
}

void append_rect_vertices(const WindowRect& r, float s1, float t1, float s2, float t2) {
  DisplayState& d = display_state;
  const size_t needed = (d.vertex_count + 6) * 2;
  if (d.vertex_positions.size() < needed) {
    size_t grown = d.vertex_positions.empty() ? 48 : d.vertex_positions.size();
    while (grown < needed) grown *= 2;
    d.vertex_positions.resize(grown);
    d.vertex_texcoords.resize(grown);
  }
  const auto X1 = static_cast<float>(r.x1);
  const auto Y1 = static_cast<float>(r.y1);
  const auto X2 = static_cast<float>(r.x2 + 1);
  const auto Y2 = static_cast<float>(r.y2 + 1);
  const float positions[12] = {X1, Y1, X2, Y1, X1, Y2, X1, Y2, X2, Y1, X2, Y2};
  const float coords[12] = {s1, t1, s2, t1, s1, t2, s1, t2, s2, t1, s2, t2};
  float* p = d.vertex_positions.data() + d.vertex_count * 2;
  float* t = d.vertex_texcoords.data() + d.vertex_count * 2;
  for (int i = 0; i < 12; ++i) {
    p[i] = positions[i];
    t[i] = coords[i];
  }
  d.vertex_count += 6;
}

TextureRecord* texture_record(int32_t handle) {
  DisplayState& d = display_state;
  if (handle < 1 || static_cast<size_t>(handle) > d.texture_store.size()) return nullptr;
  TextureRecord& record = d.texture_store[static_cast<size_t>(handle) - 1];
  return record.in_use != 0 ? &record : nullptr;
}

void present_frame() {
  DisplayState& d = display_state;
  if (d.presenting != 0) return;
  d.presenting = 1;
  present_newest_frame();
  d.presenting = 0;
}

void on_window_reshape(int width, int height) {
  DisplayState& d = display_state;
  d.window_width = width;
  d.window_height = height;
  d.resize_pending = 0;
  d.window_reshaped = 1;
  // Leave 2-D mode so that the next draw sets projection and viewport for
  // the new size.
  d.gl_cache.in_2d = 0;
}
