// The full-screen view over windows of many sizes, against what a viewer
// sees rather than the formulas: stretched, the frame covers the window
// exactly; with its proportions kept, it spans the window one way, is 4:3
// to within a pixel and centred to within a pixel the other way, and the
// two bars lie beside it without covering any of it. Besides the listed
// sizes, random ones; the seed is printed, VIEW_MODEL_SEED repeats a run.
#include "tests/display/frames_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace frames_test {
namespace {

using ViewModelTest = FramesTest;

TEST_F(ViewModelTest, FullScreenFrameAndBarsInWindowsOfManySizes) {
  std::vector<std::pair<int, int>> windows = {
      {1, 1},      {2, 2},      {639, 479},  {641, 481},  {640, 481}, {641, 480},
      {1023, 767}, {1366, 768}, {1920, 1080}, {1280, 1024}, {3000, 7}, {7, 3000},
      {4096, 1},   {1, 4096},   {321, 241},  {1000, 333}, {333, 1000}, {2560, 1440}};
  unsigned seed = std::random_device{}();
  if (const char* forced = std::getenv("VIEW_MODEL_SEED")) seed = static_cast<unsigned>(std::strtoul(forced, nullptr, 10));
  std::printf("view model seed %u\n", seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> side(1, 4000);
  for (int i = 0; i < 2000; ++i) windows.emplace_back(side(random), side(random));
  int failures = 0;
  for (const auto& [ww, wh] : windows) {
    if (failures > 10) break;
    const std::string where =
        std::to_string(ww) + "x" + std::to_string(wh) + " (seed " + std::to_string(seed) + ")";
    std::string problem;
    const WindowRect s = map_frame_rect(0, 0, 639, 479, compute_view(640, 480, ww, wh, 1, 0));
    if (s.x1 != 0 || s.y1 != 0 || s.x2 != ww - 1 || s.y2 != wh - 1) problem += " stretched";

    const ViewRect v = compute_view(640, 480, ww, wh, 2, 0);
    const WindowRect f = map_frame_rect(0, 0, 639, 479, v);
    if (v.letterbox == 0) {
      if (f.x1 != 0 || f.y1 != 0 || f.x2 != ww - 1 || f.y2 != wh - 1) problem += " kept, no bars";
    } else {
      const bool sideways = v.letterbox == 1;
      const int across = sideways ? ww : wh;  // the direction the bars lie in
      const int along = sideways ? wh : ww;
      const int first = sideways ? f.x1 : f.y1;
      const int last = sideways ? f.x2 : f.y2;
      if ((sideways ? f.y1 : f.x1) != 0 || (sideways ? f.y2 : f.x2) != along - 1) {
        problem += " frame short of the window";
      }
      const double wanted = sideways ? along * 4.0 / 3.0 : along * 3.0 / 4.0;
      if (std::abs(last - first + 1 - wanted) > 1.0 && last > first) problem += " proportions";
      if (std::abs(first - (across - 1 - last)) > 1) problem += " not centred";
      WindowRect bars[2];
      letterbox_bar_window_rects(v, 640, 480, ww, wh, bars);
      const int bar0_first = sideways ? bars[0].x1 : bars[0].y1;
      const int bar0_last = sideways ? bars[0].x2 : bars[0].y2;
      const int bar1_first = sideways ? bars[1].x1 : bars[1].y1;
      if (bar0_last != first - 1 || bar0_first > 0) {
        problem += " first bar " + std::to_string(bar0_first) + ".." + std::to_string(bar0_last);
      }
      if (bar1_first != last + 1) problem += " second bar from " + std::to_string(bar1_first);
      if (!problem.empty()) problem += " (frame " + std::to_string(first) + ".." + std::to_string(last) + ")";
    }
    if (!problem.empty()) {
      ++failures;
      ADD_FAILURE() << where << ":" << problem;
    }
  }
}

}  // namespace
}  // namespace frames_test
