// The display path in a real window under Xvfb (Mesa software OpenGL): the
// start-up text screen painted from its cells with blinking and the cursor,
// then the switch to mode 12, after which the window's client area follows
// the screen to 640 x 480 and shows every pixel in its palette colour.
// Expected pictures are built here from the glyph file and the sixteen
// standard colours, from the primitives the probe program draws. The same
// pictures are expected when the driver refuses some uploads (see
// tests/interposer/gl_faults.cpp), and the failures it cannot recover from
// are reported in "Alert" boxes.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <utility>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gui_support.h"
#include "tests/support/screen_pictures.h"

namespace {

using test_support::Capture;
using test_support::ChildProcess;
using test_support::IndexedPicture;
using test_support::XvfbSession;

std::string probe() { return test_support::built_program("display_probe"); }

using test_support::pause_ms;

// What the probe leaves on the text screen; `blink_phase` 1 hides the
// blinking word and shows the cursor (both follow the same phase).
IndexedPicture text_screen_picture(int blink_phase) {
  IndexedPicture p;
  p.height = 400;
  test_support::paint_text(p, 2, 3, "Text screen", 14, 1);
  test_support::paint_text(p, 3, 5, "Blink", blink_phase == 1 ? 0 : 12, 0);
  test_support::paint_text(p, 4, 1, "plain grey", 7, 0);
  if (blink_phase == 1) {
    // Start = stop = 4 in a 16-row cell: row 14 only, in the cell's
    // foreground (a blank cell of attribute 7).
    for (int x = 72; x < 80; ++x) p.at(x, 4 * 16 + 14) = 7;
  }
  return p;
}

void line_pixels(IndexedPicture& p, int x1, int y1, int x2, int y2, uint8_t colour) {
  // Only horizontal, vertical and 45-degree lines: their pixels are exact.
  const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
  const int sx = (x2 > x1) - (x2 < x1);
  const int sy = (y2 > y1) - (y2 < y1);
  for (int i = 0; i <= steps; ++i) p.at(x1 + i * sx, y1 + i * sy) = colour;
}

// What the probe draws after switching to mode 12, in drawing order.
IndexedPicture mode12_picture() {
  IndexedPicture p;
  for (int i = 0; i < 16; ++i) {
    for (int y = 300; y <= 379; ++y) {
      for (int x = i * 40; x <= i * 40 + 39; ++x) p.at(x, y) = static_cast<uint8_t>(i);
    }
  }
  line_pixels(p, 0, 400, 639, 400, 15);
  line_pixels(p, 320, 390, 320, 470, 9);
  line_pixels(p, 10, 390, 89, 469, 12);
  line_pixels(p, 500, 410, 600, 410, 10);
  line_pixels(p, 600, 410, 600, 460, 10);
  line_pixels(p, 600, 460, 500, 460, 10);
  line_pixels(p, 500, 460, 500, 410, 10);
  test_support::paint_text(p, 1, 1, "Mode 12: sixteen colours", 15, 1);
  for (int i = 0; i < 16; ++i) {
    test_support::paint_text(p, 2, 3 + i, std::string(1, "0123456789ABCDEF"[i]),
                             static_cast<uint8_t>(i), static_cast<uint8_t>(15 - i));
  }
  return p;
}

// Starts the probe with its marker in place, so that it goes straight to
// mode 12, on `display`; `*window` is its window once the picture is drawn,
// 0 when that did not happen (the child's stderr says why).
std::unique_ptr<ChildProcess> start_in_mode_twelve(const std::string& display, const char* tag,
                                                   unsigned long* window) {
  const std::string marker =
      ::testing::TempDir() + "display_probe_marker_" + tag + "_" + std::to_string(getpid());
  { std::ofstream(marker) << "go\n"; }
  auto child = std::make_unique<ChildProcess>(std::vector<std::string>{probe(), "switch", marker},
                                              display);
  const bool drawn = child->wait_for_output("drawn", 15000);
  unlink(marker.c_str());
  *window = drawn ? test_support::find_window(display, "^Untitled$", 15000) : 0;
  return child;
}

class DisplayGui : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(xvfb.running()) << "Xvfb did not start"; }

  // Captures until the client area is `width` x `height` and equals
  // `expected` pixel for pixel; false after timeout_ms. Unless
  // `other_size_allowed` (a resize may still be under way), a capture of
  // another size fails at once.
  bool wait_for_picture(unsigned long window, const IndexedPicture& expected, int timeout_ms,
                        bool other_size_allowed, std::string* last_seen) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      const Capture c = test_support::capture_window(xvfb.display(), window);
      if (c.width == expected.width && c.height == expected.height) {
        const int differences = test_support::count_differences(c, expected);
        if (differences == 0) return true;
        *last_seen = std::to_string(differences) + " pixels differ";
      } else if (c.width == 0) {
        *last_seen = "no capture";
      } else {
        *last_seen = "client area " + std::to_string(c.width) + "x" + std::to_string(c.height);
        if (!other_size_allowed) return false;
      }
      pause_ms(30);
    }
    return false;
  }

  XvfbSession xvfb;
};

TEST_F(DisplayGui, TextScreenThenModeTwelveShownPixelForPixel) {
  const std::string marker =
      ::testing::TempDir() + "display_probe_marker_" + std::to_string(getpid());
  unlink(marker.c_str());
  ChildProcess child({probe(), "switch", marker}, xvfb.display());
  ASSERT_TRUE(child.wait_for_output("text-screen", 15000)) << child.err();
  const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 15000);
  ASSERT_NE(window, 0u) << child.err();

  // The text screen at 640 x 400, in both blink phases: the blinking word
  // shown without the cursor, then hidden with the cursor (or the reverse).
  std::string seen;
  for (int phase : {0, 1, 0}) {
    EXPECT_TRUE(wait_for_picture(window, text_screen_picture(phase), 10000, false, &seen))
        << "text screen, blink phase " << phase << ": " << seen;
  }
  EXPECT_FALSE(child.wait_for_output("drawn", 0));

  { std::ofstream(marker) << "go\n"; }
  ASSERT_TRUE(child.wait_for_output("drawn", 10000)) << child.err();
  unlink(marker.c_str());
  const IndexedPicture expected = mode12_picture();
  EXPECT_TRUE(wait_for_picture(window, expected, 10000, true, &seen)) << "mode 12: " << seen;
  // And it stays so: unchanged frames redraw the same picture at the same size.
  pause_ms(300);
  EXPECT_TRUE(wait_for_picture(window, expected, 1000, false, &seen)) << "mode 12 later: " << seen;

  test_support::request_close(xvfb.display(), window);
  ASSERT_TRUE(child.wait_for_exit(5000));
  EXPECT_EQ(child.exit_status(), 0);
}

// The display path with chosen GL, GLU and GLEW calls failing, through a
// preloaded library (tests/interposer/gl_faults.cpp) set up by environment
// variables; message boxes are logged by it as "title|text" lines.
class DisplayGuiFaults : public DisplayGui {
 protected:
  // Starts the probe's "switch" scenario with `faults` ("NAME=VALUE") set;
  // the marker exists from the start unless `text_screen_first`.
  void start(const std::vector<std::string>& faults, bool text_screen_first = false) {
    marker = ::testing::TempDir() + "display_probe_marker_faults_" + std::to_string(getpid());
    box_log = marker + ".boxes";
    unlink(box_log.c_str());
    if (text_screen_first) {
      unlink(marker.c_str());
    } else {
      std::ofstream(marker) << "go\n";
    }
    start_program(faults, {probe(), "switch", marker});
  }

  // Starts `program` (its path and arguments) with `faults` set.
  void start_program(const std::vector<std::string>& faults,
                     const std::vector<std::string>& program) {
    std::vector<std::string> argv = {"env", std::string("LD_PRELOAD=") + VANTREL_GL_FAULTS_LIBRARY,
                                      "ASAN_OPTIONS=verify_asan_link_order=0",
                                      "VANTREL_FAULT_BOX_LOG=" + box_log};
    argv.insert(argv.end(), faults.begin(), faults.end());
    argv.insert(argv.end(), program.begin(), program.end());
    child = std::make_unique<ChildProcess>(argv, xvfb.display());
  }

  // Captures until the window is `width` x `height` and `picture` holds
  // for it; false after 10 s.
  bool wait_for(unsigned long window, int width, int height,
                const std::function<bool(const Capture&)>& picture) {
    for (int waited = 0; waited < 10000; waited += 100) {
      last = test_support::capture_window(xvfb.display(), window);
      if (last.width == width && last.height == height && picture(last)) return true;
      pause_ms(100);
    }
    return false;
  }

  void TearDown() override {
    unlink(marker.c_str());
    unlink(box_log.c_str());
  }

  // The message boxes shown so far, as "title|text".
  std::vector<std::string> boxes() const {
    std::vector<std::string> lines;
    std::ifstream in(box_log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  bool wait_for_box_logged(size_t index, int timeout_ms) const {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
      if (boxes().size() > index) return true;
      pause_ms(50);
    }
    return false;
  }

  // Answers the box logged as number `index` with `key`, again while it is
  // there (it may miss a key sent before it listens). A box may reuse the
  // window of the one before, so the next box's log line also means that
  // this one was answered.
  bool answer_logged_box(size_t index, const std::string& key) {
    for (int tries = 0; tries < 50; ++tries) {
      const unsigned long box = test_support::find_window(xvfb.display(), "^Alert$", 200);
      if (boxes().size() > index + 1) return true;
      if (box == 0) return true;
      test_support::send_keys(xvfb.display(), box, {key});
      pause_ms(200);
    }
    return false;
  }

  // Ends the program through its close button; its exit status.
  int close(unsigned long window) {
    test_support::request_close(xvfb.display(), window);
    if (!child->wait_for_exit(5000)) return -2;
    return child->exit_status();
  }

  std::string marker;
  std::string box_log;
  std::unique_ptr<ChildProcess> child;
  Capture last;
};

// Memory that runs out on the window thread: as it records its first
// texture, or for the padded copy after a driver short of memory refused the
// frame's own size (as under ulimit -v 700000 with Mesa). Either is the
// critical error's box ("Out of memory") and the end with status 0, not an
// abort.
TEST_F(DisplayGuiFaults, WindowThreadWithoutMemoryIsTheCriticalOutOfMemory) {
  const struct {
    const char* name;
    std::vector<std::string> faults;
  } cases[] = {
      {"texture store", {"VANTREL_FAULT_NEW_AFTER_UPLOAD=1"}},
      {"padded copy", {"VANTREL_FAULT_TEX_IMAGE=npot", "VANTREL_FAULT_NEW_AFTER_UPLOAD=refused"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box_log = ::testing::TempDir() + "window_thread_memory_boxes_" + std::to_string(getpid());
    unlink(box_log.c_str());
    start_program(c.faults, {test_support::built_program("vantrel-bench"), "--passes", "1"});
    ASSERT_TRUE(wait_for_box_logged(0, 15000)) << child->err();
    EXPECT_EQ(boxes()[0], "Critical Error #1|Out of memory");
    const unsigned long box =
        test_support::find_window(xvfb.display(), "^Critical Error #1$", 10000);
    ASSERT_NE(box, 0u) << child->err();
    EXPECT_TRUE(test_support::answer_box(xvfb.display(), box, "Return"));
    ASSERT_TRUE(child->wait_for_exit(10000)) << child->err();
    EXPECT_EQ(child->exit_status(), 0) << child->err();
  }
}

// The texel that nearest filtering shows at window pixel i of a rectangle
// of `length` pixels from `start` that shows `texels` texels (texture
// coordinates from 0.01 to texels - 0.01): the two texels it may be when
// the pixel's centre falls within 0.02 texel of their edge, else twice the
// same one.
std::pair<int, int> nearest_texels(int i, int start, int length, int texels) {
  const double u = 0.01 + (i + 0.5 - start) * (texels - 0.02) / length;
  return {static_cast<int>(std::floor(u - 0.02)), static_cast<int>(std::floor(u + 0.02))};
}

// Pixels of `c` that differ from `p` shown with nearest filtering in the
// rectangle (left, top, width, height), black (the bars) around it.
int scaled_differences(const Capture& c, const IndexedPicture& p, int left, int top, int width,
                       int height) {
  int differences = 0;
  for (int y = 0; y < c.height; ++y) {
    const auto rows = nearest_texels(y, top, height, p.height);
    for (int x = 0; x < c.width; ++x) {
      if (y < top || y >= top + height || x < left || x >= left + width) {
        differences += c.at(x, y) != 0;
        continue;
      }
      const auto columns = nearest_texels(x, left, width, p.width);
      bool match = false;
      for (int row : {rows.first, rows.second}) {
        for (int column : {columns.first, columns.second}) {
          const int r = std::clamp(row, 0, p.height - 1);
          const int col = std::clamp(column, 0, p.width - 1);
          match = match || c.at(x, y) == test_support::standard_colour(
                                             p.pixels[static_cast<size_t>(r) * p.width + col]);
        }
      }
      differences += match ? 0 : 1;
    }
  }
  return differences;
}

// Fallbacks that must not change what is shown: the frame in a texture
// padded to powers of two (1024 x 512 for both the 640 x 400 text screen and
// the 640 x 480 mode-12 screen), a texture that cannot be updated in place,
// and a context without framebuffer objects. Every picture is exact, across
// the size change, no box is shown, and the end is the normal one.
TEST_F(DisplayGuiFaults, UploadFallbacksShowExactlyTheFrameAcrossASizeChange) {
  const std::vector<std::vector<std::string>> cases = {
      {"VANTREL_FAULT_TEX_IMAGE=npot"},
      {"VANTREL_FAULT_TEX_SUB_IMAGE=1"},
      {"VANTREL_FAULT_NO_FBO=1"},
      {"VANTREL_FAULT_TEX_IMAGE=npot", "VANTREL_FAULT_TEX_SUB_IMAGE=1", "VANTREL_FAULT_NO_FBO=1"},
  };
  for (const auto& faults : cases) {
    std::string name;
    for (const std::string& f : faults) name += f + " ";
    SCOPED_TRACE(name);
    start(faults, true);
    ASSERT_TRUE(child->wait_for_output("text-screen", 15000)) << child->err();
    const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 15000);
    ASSERT_NE(window, 0u) << child->err();
    std::string seen;
    for (int phase : {0, 1, 0}) {
      EXPECT_TRUE(wait_for_picture(window, text_screen_picture(phase), 10000, false, &seen))
          << "text screen, blink phase " << phase << ": " << seen;
    }
    { std::ofstream(marker) << "go\n"; }
    ASSERT_TRUE(child->wait_for_output("drawn", 10000)) << child->err();
    EXPECT_TRUE(wait_for_picture(window, mode12_picture(), 10000, true, &seen))
        << "mode 12: " << seen;
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_EQ(close(window), 0) << child->err();
  }
}

// The frame's own size and the padded 1024 x 512 refused, GLU's mipmaps
// (made at 512 x 256) taken: the texture covers the frame as it does the
// window, linearly filtered, so that the middle of each of the sixteen
// colour boxes shows its colour; no box is shown.
TEST_F(DisplayGuiFaults, MipmapTextureShowsTheWholeFrame) {
  start({"VANTREL_FAULT_TEX_IMAGE=above512"});
  const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 15000);
  ASSERT_NE(window, 0u) << child->err();
  std::string wrong;
  EXPECT_TRUE(wait_for(window, 640, 480, [&](const Capture& c) {
    wrong.clear();
    for (int i = 0; i < 16; ++i) {
      // Boxes of 40 x 80 pixels from (40 i, 300).
      if (c.at(i * 40 + 20, 340) != test_support::standard_colour(i)) wrong += std::to_string(i) + " ";
    }
    return wrong.empty();
  })) << "boxes not in their colour: " << wrong;
  EXPECT_EQ(boxes(), std::vector<std::string>{});
  EXPECT_EQ(close(window), 0) << child->err();
}

// Every upload refused, GLU's own included: the last fallback's failure is
// reported in two "Alert" boxes, its text and then GL's error code in
// decimal (GL_INVALID_VALUE, 1281), each answered with a real key; the
// program goes on and ends normally. Before, the failure inside
// gluBuild2DMipmaps (which still returned 0) went unreported and the window
// showed a white rectangle.
TEST_F(DisplayGuiFaults, EveryUploadRefusedIsReportedInAlertBoxes) {
  start({"VANTREL_FAULT_TEX_IMAGE=all"});
  const std::vector<std::string> expected = {"Alert|gluBuild2DMipmaps failed", "Alert|1281"};
  // A new frame is a new texture and a new pair of boxes, until the probe's
  // picture stands still. Each box is logged before it is shown.
  size_t answered = 0;
  while (answered < 40 && wait_for_box_logged(answered, answered == 0 ? 15000 : 3000)) {
    EXPECT_EQ(boxes()[answered], expected[answered % 2]) << "box " << answered;
    ASSERT_TRUE(answer_logged_box(answered, answered % 2 != 0 ? "Escape" : "Return"))
        << "box " << answered;
    ++answered;
  }
  EXPECT_GE(answered, 2u) << child->err();
  EXPECT_EQ(answered % 2, 0u) << "a pair of boxes cut short";
  EXPECT_EQ(boxes().size(), answered);
  ASSERT_TRUE(child->running()) << child->err();
  const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 5000);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(close(window), 0) << child->err();
}

// No texture name to be had: every presentation says so in an "Alert" box
// (the frame cannot be drawn); the program still ends normally.
TEST_F(DisplayGuiFaults, NoTextureNameIsReportedAtEachPresentation) {
  start({"VANTREL_FAULT_GEN_TEXTURES=1"});
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(wait_for_box_logged(i, 15000)) << child->err();
    EXPECT_EQ(boxes()[i], "Alert|Invalid software_screen_hardware_frame!!");
    ASSERT_TRUE(answer_logged_box(i, "Return")) << "box " << i;
  }
  // The close request is read once the box up now is answered.
  const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 5000);
  ASSERT_NE(window, 0u);
  test_support::request_close(xvfb.display(), window);
  for (size_t i = 2; i < 20 && !child->wait_for_exit(0); ++i) {
    if (wait_for_box_logged(i, 1000)) answer_logged_box(i, "Return");
  }
  ASSERT_TRUE(child->wait_for_exit(5000));
  EXPECT_EQ(child->exit_status(), 0) << child->err();
  // Answered unread on the way out: still only the alert (a critical
  // error's box would end the program with 0 too).
  for (const std::string& box : boxes()) {
    EXPECT_EQ(box, "Alert|Invalid software_screen_hardware_frame!!");
  }
}

// GLEW's initialisation failing: its text for the error (1, "Missing GL
// version") in an "Alert" box; start-up goes on after OK, the screen is
// shown pixel for pixel, and the program ends with status 0.
TEST_F(DisplayGuiFaults, GlewFailureShowsItsTextAndStartUpGoesOn) {
  start({"VANTREL_FAULT_GLEW_INIT=1"});
  const unsigned long box = test_support::find_window(xvfb.display(), "^Alert$", 15000);
  ASSERT_NE(box, 0u) << child->err();
  EXPECT_EQ(boxes(), std::vector<std::string>{"Alert|Missing GL version"});
  ASSERT_TRUE(test_support::answer_box(xvfb.display(), box, "Return"));
  const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 15000);
  ASSERT_NE(window, 0u) << child->err();
  std::string seen;
  EXPECT_TRUE(wait_for_picture(window, mode12_picture(), 10000, true, &seen)) << seen;
  EXPECT_EQ(boxes().size(), 1u);
  EXPECT_EQ(close(window), 0) << child->err();
}

// Full screen with the frame in a texture padded to 1024 x 512: stretched
// over the 1280 x 1024 screen, then with its proportions kept (1280 x 959,
// bars above and below), each shown as nearest filtering of the frame alone,
// with no padding in sight; then back to the window, pixel for pixel.
TEST_F(DisplayGuiFaults, PaddedTextureFillsTheFullScreenModesWithTheFrameOnly) {
  start({"VANTREL_FAULT_TEX_IMAGE=npot"});
  const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 15000);
  ASSERT_NE(window, 0u) << child->err();
  const IndexedPicture expected = mode12_picture();
  std::string seen;
  ASSERT_TRUE(wait_for_picture(window, expected, 10000, true, &seen)) << seen;

  // The view with the proportions kept, worked out in single precision.
  const float aspect = 640.0f / 480.0f;
  const int kept_height = static_cast<int>(1280.0f / aspect);
  const int kept_top = 512 - kept_height / 2;
  const int kept_rows = static_cast<int>(480.0f * (static_cast<float>(kept_height) / 480.0f) + 0.99f);
  struct Step {
    const char* name;
    int presses;
    int top;
    int height;
  };
  for (const Step& step : {Step{"stretched", 1, 0, 1024}, Step{"proportions kept", 2, kept_top, kept_rows}}) {
    for (int i = 0; i < step.presses; ++i) {
      test_support::send_keys(xvfb.display(), window, {"alt+Return"});
    }
    int differences = -1;
    EXPECT_TRUE(wait_for(window, 1280, 1024, [&](const Capture& c) {
      differences = scaled_differences(c, expected, 0, step.top, 1280, step.height);
      return differences == 0;
    })) << step.name << ": " << last.width << "x" << last.height << ", " << differences
        << " pixels differ";
  }
  test_support::send_keys(xvfb.display(), window, {"alt+Return", "alt+Return"});
  EXPECT_TRUE(wait_for_picture(window, expected, 10000, true, &seen)) << "window again: " << seen;
  EXPECT_EQ(boxes(), std::vector<std::string>{});
  EXPECT_EQ(close(window), 0) << child->err();
}

// The frame's size changing in full screen, the padded texture staying
// 1024 x 512: the 640 x 400 text screen stretched over the screen, then the
// 640 x 480 mode-12 screen; back in the window, the window has the new
// frame's size and shows it pixel for pixel.
TEST_F(DisplayGuiFaults, PaddedTextureFollowsAFrameSizeChangeInFullScreen) {
  start({"VANTREL_FAULT_TEX_IMAGE=npot"}, true);
  ASSERT_TRUE(child->wait_for_output("text-screen", 15000)) << child->err();
  const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 15000);
  ASSERT_NE(window, 0u) << child->err();
  std::string seen;
  ASSERT_TRUE(wait_for_picture(window, text_screen_picture(0), 10000, false, &seen)) << seen;

  test_support::send_keys(xvfb.display(), window, {"alt+Return"});
  int differences = -1;
  EXPECT_TRUE(wait_for(window, 1280, 1024, [&](const Capture& c) {
    for (int phase : {0, 1}) {
      differences = scaled_differences(c, text_screen_picture(phase), 0, 0, 1280, 1024);
      if (differences == 0) return true;
    }
    return false;
  })) << "text screen: " << last.width << "x" << last.height << ", " << differences << " pixels differ";

  { std::ofstream(marker) << "go\n"; }
  ASSERT_TRUE(child->wait_for_output("drawn", 10000)) << child->err();
  const IndexedPicture expected = mode12_picture();
  EXPECT_TRUE(wait_for(window, 1280, 1024, [&](const Capture& c) {
    differences = scaled_differences(c, expected, 0, 0, 1280, 1024);
    return differences == 0;
  })) << "mode 12: " << last.width << "x" << last.height << ", " << differences << " pixels differ";

  test_support::send_keys(xvfb.display(), window, {"alt+Return", "alt+Return"});
  test_support::send_keys(xvfb.display(), window, {"alt+Return", "alt+Return"});
  EXPECT_TRUE(wait_for_picture(window, expected, 10000, true, &seen)) << "window again: " << seen;
  EXPECT_EQ(boxes(), std::vector<std::string>{});
  EXPECT_EQ(close(window), 0) << child->err();
}

// Smoothed full screen with the frame in a padded texture: the padding
// repeats the frame's last column and row, so linear filtering at the edges
// blends nothing from outside the frame; a screen filled with blue stays
// blue to its last pixel in both full-screen modes, beside black bars.
TEST_F(DisplayGuiFaults, SmoothedFullScreenOfAPaddedTextureTakesNothingFromThePadding) {
  start_program({"VANTREL_FAULT_TEX_IMAGE=npot"},
                {test_support::built_program("keyboard_probe"), "keys", "--screen12"});
  ASSERT_TRUE(child->wait_for_output("ready", 15000)) << child->err();
  const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 15000);
  ASSERT_NE(window, 0u) << child->err();
  const uint32_t blue = test_support::standard_colour(1);
  int off = -1;
  // Pixels off blue in rows [top, bottom], and off black elsewhere.
  const auto blue_rows = [&](int top, int bottom) {
    return [&, top, bottom](const Capture& c) {
      off = 0;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) off += c.at(x, y) != (y >= top && y <= bottom ? blue : 0u);
      }
      return off == 0;
    };
  };
  ASSERT_TRUE(wait_for(window, 640, 480, blue_rows(0, 479)));
  const float aspect = 640.0f / 480.0f;
  const int kept_height = static_cast<int>(1280.0f / aspect);
  const int kept_top = 512 - kept_height / 2;
  const int kept_rows = static_cast<int>(480.0f * (static_cast<float>(kept_height) / 480.0f) + 0.99f);
  // Presses 2 and 4 of the cycle: stretched and smoothed, kept and smoothed.
  test_support::send_keys(xvfb.display(), window, {"alt+Return", "alt+Return"});
  EXPECT_TRUE(wait_for(window, 1280, 1024, blue_rows(0, 1023)))
      << "stretched: " << last.width << "x" << last.height << ", " << off << " pixels off";
  test_support::send_keys(xvfb.display(), window, {"alt+Return", "alt+Return"});
  EXPECT_TRUE(wait_for(window, 1280, 1024, blue_rows(kept_top, kept_top + kept_rows - 1)))
      << "proportions kept: " << last.width << "x" << last.height << ", " << off << " pixels off";
  EXPECT_EQ(boxes(), std::vector<std::string>{});
  EXPECT_EQ(close(window), 0) << child->err();
}

// The window's client-area size; 0 x 0 when unknown.
std::pair<int, int> window_size(const std::string& display, unsigned long window) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return {0, 0};
  XWindowAttributes attributes{};
  const bool known = XGetWindowAttributes(x, window, &attributes) != 0;
  XCloseDisplay(x);
  return known ? std::make_pair(attributes.width, attributes.height) : std::make_pair(0, 0);
}

// Resizes the window as another client can, moving it in the same request
// when `move`; returns once the server has done it.
void resize_from_outside(const std::string& display, unsigned long window, bool move, int left,
                         int top, unsigned width, unsigned height) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return;
  if (move) {
    XMoveResizeWindow(x, window, left, top, width, height);
  } else {
    XResizeWindow(x, window, width, height);
  }
  XSync(x, False);
  XCloseDisplay(x);
}

// Another client (or the user) can give the window any size. The program
// asks for the frame's size again and shows the frame pixel for pixel; it
// never stretches it. Up to 32767 pixels square is more than GL can draw
// into: the buffer swap at that size aborted the program in the X library.
// Made tiny where none of it can be seen (off the screen's top-left corner,
// where another client can move it), the window is drawn by no
// display callback of the windowing library, and the size was given back
// only while drawing: unless a drawing slipped in first, it stayed 1 x 1 for
// good (repeated, since that slip happens now and then).
TEST_F(DisplayGui, WindowResizedFromOutsideComesBackWithItsPicture) {
  unsigned long window = 0;
  const auto child = start_in_mode_twelve(xvfb.display(), "sizes", &window);
  ASSERT_NE(window, 0u) << child->err();
  const IndexedPicture expected = mode12_picture();
  std::string seen;
  ASSERT_TRUE(wait_for_picture(window, expected, 10000, true, &seen)) << "before: " << seen;

  const struct {
    bool off_the_screen;  // moved to (-20, -20) in the same request
    unsigned width, height;
  } sizes[] = {{false, 32767, 32767}, {false, 1, 1},    {false, 639, 479}, {false, 641, 481},
               {false, 1, 480},       {false, 640, 1},  {false, 3000, 20}, {false, 20, 2000},
               {false, 1001, 333},    {true, 1, 1},     {true, 1, 1},      {true, 1, 1},
               {true, 1, 1}};
  for (const auto& size : sizes) {
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height) +
                             (size.off_the_screen ? " off the screen" : "");
    SCOPED_TRACE(name);
    resize_from_outside(xvfb.display(), window, size.off_the_screen, -20, -20, size.width,
                        size.height);
    std::pair<int, int> now{0, 0};
    for (int waited_ms = 0; waited_ms < 5000; waited_ms += 50) {
      now = window_size(xvfb.display(), window);
      if (now == std::make_pair(640, 480)) break;
      pause_ms(50);
    }
    ASSERT_EQ(now, std::make_pair(640, 480)) << child->err();
    // Captured where the whole client area is seen: back at the top-left
    // corner, as another client moves it (the program keeps its place).
    if (size.off_the_screen) resize_from_outside(xvfb.display(), window, true, 0, 0, 640, 480);
    EXPECT_TRUE(wait_for_picture(window, expected, 10000, false, &seen)) << seen;
  }
  EXPECT_TRUE(child->running()) << "the program ended: " << child->err();

  test_support::request_close(xvfb.display(), window);
  ASSERT_TRUE(child->wait_for_exit(5000));
  EXPECT_EQ(child->exit_status(), 0) << child->err();
}

// Full screen on screens of odd sizes, larger and smaller than the frame:
// stretched over the whole screen, then with the proportions kept between
// two black bars, each the frame by nearest filtering. On 1366 x 768 the
// frame is 1024 pixels wide from column 171 at a scale of 1.6, and the
// rounding of the left bar's width reaches column 171: the frame's first
// column must still show there (the bar, drawn after the frame, blacked it
// out). Kept rectangles worked out by hand: left, top, width, height.
TEST(DisplayGuiOddScreen, FullScreenModesOnOddScreenSizes) {
  const struct {
    int width, height;
    int kept[4];
  } screens[] = {
      {1366, 768, {171, 0, 1024, 768}},
      {641, 481, {0, 0, 641, 480}},
      {401, 301, {0, 0, 401, 300}},
      {1200, 300, {400, 0, 400, 300}},
  };
  const IndexedPicture expected = mode12_picture();
  for (const auto& screen : screens) {
    const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height);
    SCOPED_TRACE(size);
    XvfbSession xvfb(size + "x24");
    ASSERT_TRUE(xvfb.running());
    unsigned long window = 0;
    const auto child = start_in_mode_twelve(xvfb.display(), "odd", &window);
    ASSERT_NE(window, 0u) << child->err();
    // Without a window manager the program puts the window at the screen's
    // corner, which the windowing library's full screen keeps the window's
    // offset from.
    if (screen.width >= 640 && screen.height >= 480) {
      const Capture windowed = test_support::capture_until(
          xvfb.display(), window, 10000, [](const Capture& c) { return c.width == 640 && c.height == 480; });
      ASSERT_EQ(windowed.width, 640);
    } else {
      pause_ms(1000);  // a window larger than the screen cannot be captured whole
    }

    const struct {
      const char* name;
      int presses;  // from the mode before: stretched; smoothed; kept
      int rect[4];
    } steps[] = {{"stretched", 1, {0, 0, screen.width, screen.height}},
                 {"proportions kept", 2, {screen.kept[0], screen.kept[1], screen.kept[2], screen.kept[3]}}};
    for (const auto& step : steps) {
      for (int i = 0; i < step.presses; ++i) {
        test_support::send_keys(xvfb.display(), window, {"alt+Return"});
        pause_ms(300);
      }
      int differences = -1;
      const Capture shown = test_support::capture_until(xvfb.display(), window, 10000, [&](const Capture& c) {
        if (c.width != screen.width || c.height != screen.height) return false;
        differences = scaled_differences(c, expected, step.rect[0], step.rect[1], step.rect[2], step.rect[3]);
        return differences == 0;
      });
      EXPECT_EQ(shown.width, screen.width) << step.name << ": " << differences << " pixels differ";
    }
    test_support::request_close(xvfb.display(), window);
    ASSERT_TRUE(child->wait_for_exit(5000));
    EXPECT_EQ(child->exit_status(), 0) << child->err();
  }
}

}  // namespace

namespace {

// Where the window's client area is on the root window, and the screen's
// size; false when the window is not known.
struct ClientArea {
  int left = 0, top = 0, width = 0, height = 0;
  int screen_width = 0, screen_height = 0;
};
bool client_area(const std::string& display, unsigned long window, ClientArea* area) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  XWindowAttributes attributes{};
  Window child = 0;
  const bool known = XGetWindowAttributes(x, window, &attributes) != 0 &&
                     XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &area->left,
                                           &area->top, &child) != 0;
  area->width = attributes.width;
  area->height = attributes.height;
  area->screen_width = DisplayWidth(x, DefaultScreen(x));
  area->screen_height = DisplayHeight(x, DefaultScreen(x));
  XCloseDisplay(x);
  return known;
}

// Without a window manager the program places its window with the whole
// client area on the screen, so that it is seen (and captured) where it is,
// the top row and the left column included; with one (openbox), the window
// manager places it: the program asks for no position of its own.
TEST_F(DisplayGui, PlacedOnTheScreenWithoutAWindowManagerAndByTheWindowManagerOtherwise) {
  std::unique_ptr<test_support::WindowManagerSession> window_manager;
  for (const bool with_window_manager : {false, true}) {
    SCOPED_TRACE(with_window_manager ? "openbox" : "no window manager");
    if (with_window_manager) {
      window_manager = std::make_unique<test_support::WindowManagerSession>(xvfb.display());
      ASSERT_TRUE(window_manager->running()) << "openbox did not start";
    }
    unsigned long window = 0;
    const auto child = start_in_mode_twelve(xvfb.display(), "placement", &window);
    ASSERT_NE(window, 0u) << child->err();
    // The picture as the window first shows it: no capture moves it.
    std::string seen;
    EXPECT_TRUE(wait_for_picture(window, mode12_picture(), 10000, true, &seen)) << seen;
    ClientArea area;
    ASSERT_TRUE(client_area(xvfb.display(), window, &area));
    EXPECT_EQ(area.width, 640);
    EXPECT_EQ(area.height, 480);
    EXPECT_GE(area.left, 0);
    EXPECT_GE(area.top, 0);
    EXPECT_LE(area.left + area.width, area.screen_width);
    EXPECT_LE(area.top + area.height, area.screen_height);
    const std::string hints =
        test_support::run_command({"xprop", "-id", std::to_string(window), "WM_NORMAL_HINTS"},
                                  xvfb.display())
            .out;
    if (with_window_manager) {
      EXPECT_EQ(hints.find("specified location"), std::string::npos) << hints;
      const std::string frame =
          test_support::run_command({"xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS"},
                                    xvfb.display())
              .out;
      EXPECT_NE(frame.find(" = "), std::string::npos) << "openbox did not manage it: " << frame;
    } else {
      EXPECT_NE(hints.find("user specified location: 0, 0"), std::string::npos) << hints;
      EXPECT_EQ(area.left, 0);
      EXPECT_EQ(area.top, 0);
    }
  }
}

}  // namespace
