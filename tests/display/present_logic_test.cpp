// Presentation decisions without a window: which slot is shown, the
// window-size cycle and full-screen requests, the view rectangle with its
// letterbox bars, and the power-of-two padding of textures.
#include "tests/display/frames_fixture.h"

#include "runtime/display/keyboard_internal.h"

#include <cmath>
#include <string>

namespace frames_test {
namespace {

using PresentTest = FramesTest;

TEST_F(PresentTest, ShowsTheNewestReadyFrameAndFreesOlderOnes) {
  struct SlotSetup {
    int32_t state;
    uint64_t number;
  };
  const struct {
    const char* what;
    SlotSetup before[3];
    int chosen;
    bool is_new;
    int32_t after[3];
  } cases[] = {
      {"no frame yet", {{SLOT_FREE, 0}, {SLOT_FREE, 0}, {SLOT_FREE, 0}}, -1, false,
       {SLOT_FREE, SLOT_FREE, SLOT_FREE}},
      {"first frame", {{SLOT_FREE, 0}, {SLOT_FILLING, 2}, {SLOT_READY, 1}}, 2, true,
       {SLOT_FREE, SLOT_FILLING, SLOT_SHOWN}},
      {"only the shown frame", {{SLOT_SHOWN, 4}, {SLOT_FREE, 3}, {SLOT_FILLING, 5}}, 0, false,
       {SLOT_SHOWN, SLOT_FREE, SLOT_FILLING}},
      {"two newer ready", {{SLOT_READY, 7}, {SLOT_SHOWN, 5}, {SLOT_READY, 6}}, 0, true,
       {SLOT_SHOWN, SLOT_FREE, SLOT_FREE}},
      {"ready older than shown", {{SLOT_READY, 3}, {SLOT_SHOWN, 5}, {SLOT_FREE, 0}}, 1, false,
       {SLOT_READY, SLOT_SHOWN, SLOT_FREE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 3; ++i) set_slot(i, c.before[i].state, c.before[i].number);
    const PresentChoice choice = choose_presented_slot();
    EXPECT_EQ(choice.chosen, c.chosen);
    EXPECT_EQ(choice.is_new, c.is_new);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(state_of(i), c.after[i]) << "slot " << i;
  }
}

TEST_F(PresentTest, ViewRectangle) {
  const struct {
    const char* what;
    int sw, sh, ww, wh, mode;
    uint32_t smooth_asked;
    ViewRect expect;
  } cases[] = {
      {"window of the frame's size", 640, 480, 640, 480, 0, 0, {0, 0, 639, 479, 640, 480, 1.0f, 1.0f, 0, 0}},
      {"same size in full screen", 640, 480, 640, 480, 2, 1, {0, 0, 639, 479, 640, 480, 1.0f, 1.0f, 0, 0}},
      {"window not yet resized", 640, 480, 640, 400, 0, 0, {0, 0, 639, 479, 640, 480, 1.0f, 1.0f, 0, 0}},
      {"stretched", 640, 480, 1920, 1080, 1, 1, {0, 0, 1919, 1079, 1920, 1080, 3.0f, 2.25f, 0, 1}},
      {"kept, bars left and right", 640, 480, 1920, 1080, 2, 0,
       {240, 0, 1679, 1079, 1440, 1080, 2.25f, 2.25f, 1, 0}},
      {"kept, bars top and bottom", 640, 480, 1280, 1024, 2, 0,
       {0, 32, 1279, 991, 1280, 960, 2.0f, 2.0f, 2, 0}},
      {"kept, same proportions", 640, 480, 1280, 960, 2, 1, {0, 0, 1279, 959, 1280, 960, 2.0f, 2.0f, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ViewRect v = compute_view(c.sw, c.sh, c.ww, c.wh, c.mode, c.smooth_asked);
    EXPECT_EQ(v.left, c.expect.left);
    EXPECT_EQ(v.top, c.expect.top);
    EXPECT_EQ(v.right, c.expect.right);
    EXPECT_EQ(v.bottom, c.expect.bottom);
    EXPECT_EQ(v.width, c.expect.width);
    EXPECT_EQ(v.height, c.expect.height);
    EXPECT_FLOAT_EQ(v.scale_x, c.expect.scale_x);
    EXPECT_FLOAT_EQ(v.scale_y, c.expect.scale_y);
    EXPECT_EQ(v.letterbox, c.expect.letterbox);
    EXPECT_EQ(v.smooth, c.expect.smooth);
  }
}

// Window pixels covered by the frame and by the bars, clipped to the window.
TEST_F(PresentTest, LetterboxBarsCoverTheRestOfTheWindow) {
  const struct {
    int ww, wh;
    int frame[2];    // covered range across the bars' direction
    int bars[2][2];  // visible ranges of the two bars
  } cases[] = {
      {1920, 1080, {240, 1679}, {{0, 239}, {1680, 1919}}},
      {1280, 1024, {32, 991}, {{0, 31}, {992, 1023}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ww);
    const ViewRect v = compute_view(640, 480, c.ww, c.wh, 2, 0);
    const bool sideways = v.letterbox == 1;
    const int limit = (sideways ? c.ww : c.wh) - 1;
    const WindowRect f = map_frame_rect(0, 0, 639, 479, v);
    EXPECT_EQ(sideways ? f.x1 : f.y1, c.frame[0]);
    EXPECT_EQ(sideways ? f.x2 : f.y2, c.frame[1]);
    FrameRect bars[2];
    letterbox_bars(v, 640, 480, c.ww, c.wh, bars);
    for (int i = 0; i < 2; ++i) {
      const WindowRect b = map_frame_rect(bars[i].x1, bars[i].y1, bars[i].x2, bars[i].y2, v);
      EXPECT_EQ(std::max(sideways ? b.x1 : b.y1, 0), c.bars[i][0]) << "bar " << i;
      EXPECT_EQ(std::min(sideways ? b.x2 : b.y2, limit), c.bars[i][1]) << "bar " << i;
      // Along the bars they span the frame's whole extent.
      EXPECT_EQ(sideways ? b.y1 : b.x1, 0);
      EXPECT_EQ(sideways ? b.y2 : b.x2, sideways ? c.wh - 1 : c.ww - 1);
    }
  }
}

// A full-screen window that another client has made narrower than the
// frame's proportions can fill with one row still shows the frame in one
// row between two bars, with finite scales and bars in their order.
TEST_F(PresentTest, KeptProportionsInAWindowOnePixelWide) {
  const struct {
    int ww, wh;
  } windows[] = {{1, 1000}, {1, 480}, {1, 3}};
  for (const auto& w : windows) {
    SCOPED_TRACE(std::to_string(w.ww) + "x" + std::to_string(w.wh));
    const ViewRect v = compute_view(640, 480, w.ww, w.wh, 2, 0);
    ASSERT_EQ(v.letterbox, 2);
    EXPECT_GE(v.height, 1);
    EXPECT_TRUE(std::isfinite(v.scale_y) && v.scale_y > 0.0f) << v.scale_y;
    FrameRect bars[2];
    letterbox_bars(v, 640, 480, w.ww, w.wh, bars);
    EXPECT_LE(bars[0].y1, bars[0].y2);
    EXPECT_EQ(bars[0].y2, -1);
    EXPECT_EQ(bars[1].y1, 480);
    EXPECT_GE(bars[1].y2, bars[1].y1);
  }
}

TEST_F(PresentTest, WindowFollowsTheFrameAndFullScreenWaitsForTheReshape) {
  // First 640x480 frame in the 640x400 start-up window.
  d().source_width = 640;
  d().source_height = 480;
  d().resize_pending = 0;
  EXPECT_EQ(plan_window_change(), WindowAction::reshape_to_source);
  EXPECT_EQ(d().resize_pending, 1u);
  EXPECT_EQ(d().last_frame_height, 480);

  // A full-screen request waits while the resize is pending.
  d().full_screen_request = 2;
  EXPECT_EQ(plan_window_change(), WindowAction::none);
  EXPECT_EQ(d().full_screen_request, 2);

  on_window_reshape(640, 480);
  EXPECT_EQ(d().window_reshaped, 1u);
  EXPECT_EQ(plan_window_change(), WindowAction::enter_full_screen);
  EXPECT_EQ(d().full_screen_mode, 2);
  EXPECT_EQ(d().full_screen_request, -1);

  // Full screen gives the window the screen's size; no resize is asked.
  on_window_reshape(1920, 1080);
  EXPECT_EQ(plan_window_change(), WindowAction::none);
  d().full_screen_request = 1;  // stretched: no new switch
  EXPECT_EQ(plan_window_change(), WindowAction::none);
  EXPECT_EQ(d().full_screen_mode, 1);

  d().full_screen_request = 0;  // back to the window, at the frame's size
  EXPECT_EQ(plan_window_change(), WindowAction::reshape_to_source);
  EXPECT_EQ(d().full_screen_mode, 0);
  EXPECT_EQ(d().resize_pending, 1u);

  // A user's resize is undone by the next presentation.
  on_window_reshape(640, 480);
  EXPECT_EQ(plan_window_change(), WindowAction::none);
  on_window_reshape(800, 600);
  EXPECT_EQ(plan_window_change(), WindowAction::reshape_to_source);
}

// Full-screen switches back and forth against a window that, as the
// windowing library does, reports a reshape only when its size changes:
// every request is carried out, also on a screen of the frame's own size,
// where entering and leaving full screen change no size at all.
TEST_F(PresentTest, FullScreenSwitchesNeverWaitForAReshapeThatCannotCome) {
  const struct {
    int screen_width, screen_height;
  } screens[] = {{1920, 1080}, {640, 480}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::to_string(screen.screen_width) + "x" + std::to_string(screen.screen_height));
    reset_display_state();
    int32_t width = 640;
    int32_t height = 400;  // the window as it is made
    const auto resize = [&](int32_t w, int32_t h) {
      if (w == width && h == height) return;
      width = w;
      height = h;
      on_window_reshape(w, h);
    };
    on_window_reshape(width, height);
    // One presentation of a 640 x 480 frame, with what it asks of the window.
    const auto present = [&] {
      d().source_width = 640;
      d().source_height = 480;
      switch (plan_window_change()) {
        case WindowAction::reshape_to_source:
          resize(d().source_width, d().source_height);
          break;
        case WindowAction::enter_full_screen:
          resize(screen.screen_width, screen.screen_height);
          break;
        case WindowAction::none:
          break;
      }
    };
    present();
    present();
    for (const int32_t request : {1, 2, 0, 2, 1, 0, 1}) {
      d().full_screen_request = request;
      for (int i = 0; i < 4; ++i) present();
      EXPECT_EQ(d().full_screen_request, -1) << "request " << request;
      EXPECT_EQ(d().full_screen_mode, request);
      EXPECT_EQ(width, request == 0 ? 640 : screen.screen_width) << "request " << request;
    }
  }
}

// The window manager took the window out of the program's full screen: a
// settled full screen ends (either smoothing), and the next Alt+Enter goes
// full screen again instead of stepping to a mode not shown; a window, or a
// full-screen change still pending, is left alone.
TEST_F(PresentTest, FullScreenEndsWhenTheWindowManagerTookTheWindowOut) {
  const struct {
    int32_t mode, request;
    uint32_t smooth;
    bool ended;
    int32_t mode_after, request_after_alt_enter;
  } cases[] = {
      {1, -1, 0, true, 0, 1},
      {2, -1, 1, true, 0, 1},
      {1, -1, 1, true, 0, 1},
      {0, -1, 0, false, 0, 1},
      {2, 0, 0, false, 2, -1},
      {1, 2, 1, false, 1, -1},
  };
  for (const auto& c : cases) {
    reset_display_state();
    d().full_screen_mode = c.mode;
    d().full_screen_request = c.request;
    d().full_screen_smooth = c.smooth;
    EXPECT_EQ(leave_full_screen_for_window_manager(), c.ended) << c.mode << " " << c.request;
    EXPECT_EQ(d().full_screen_mode, c.mode_after) << c.mode << " " << c.request;
    EXPECT_EQ(d().full_screen_request, c.request) << "a pending request stays";
    if (c.ended) {
      EXPECT_EQ(d().full_screen_smooth, 0u);
      step_full_screen_cycle();
      EXPECT_EQ(d().full_screen_request, c.request_after_alt_enter);
    }
  }
}

TEST_F(PresentTest, PaddingRepeatsTheLastColumnAndRow) {
  EXPECT_EQ(next_power_of_two(1), 1);
  EXPECT_EQ(next_power_of_two(640), 1024);
  EXPECT_EQ(next_power_of_two(512), 512);
  const uint32_t frame[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2
  std::vector<uint32_t> out(16, 0);
  pad_frame(frame, 3, 2, out.data(), 4, 4);
  const std::vector<uint32_t> expect = {1, 2, 3, 3, 4, 5, 6, 6, 4, 5, 6, 6, 0, 0, 0, 0};
  EXPECT_EQ(out, expect);
}

TEST_F(PresentTest, TextureCoordinatesStayInsideTheirTexels) {
  // 640 pixels of a 1024-wide padded texture: from just inside texel 0 to
  // just inside texel 639.
  EXPECT_FLOAT_EQ(texture_coordinate_start(0, 1024), 0.01f / 1024.0f);
  EXPECT_FLOAT_EQ(texture_coordinate_end(639, 1024), 639.99f / 1024.0f);
  const WindowRect r = map_frame_rect(0, 0, 639, 479, compute_view(640, 480, 640, 480, 0, 0));
  EXPECT_EQ(r.x1, 0);
  EXPECT_EQ(r.y1, 0);
  EXPECT_EQ(r.x2, 639);
  EXPECT_EQ(r.y2, 479);
}

}  // namespace
}  // namespace frames_test
