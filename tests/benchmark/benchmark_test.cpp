// The benchmark routine observed at its statement ends: the screen of the
// first pass, the erase, further passes against hexagons computed here from
// the generator and the line rules, and the loop counters after the loops.
// The routine runs on the test thread with the runtime prepared as start-up
// does (without the worker threads); the observer leaves it by throwing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "benchmark/benchmark_main.h"
#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "tests/support/hexagon_model.h"
#include "tests/support/screen_pictures.h"
#include "tests/support/test_support.h"

namespace {

using test_support::Hexagon;
using test_support::IndexedPicture;
using test_support::PickModel;

struct LeaveRoutine {};

std::function<void(int32_t)> on_statement_end;
void observe(int32_t line) { on_statement_end(line); }

class BenchmarkRoutine : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::prepare_runtime(0);
    benchmark_run = BenchmarkRun{};
    benchmark_run.observer = observe;
  }

  // Runs the routine until `stop` returns true at a statement end.
  void run_until(const std::function<bool(int32_t)>& stop) {
    on_statement_end = [&](int32_t line) {
      if (stop(line)) throw LeaveRoutine{};
    };
    try {
      run_observed_benchmark(0);
    } catch (const LeaveRoutine&) {
    }
  }

  static IndexedPicture screen_now() {
    IndexedPicture picture;
    const ScreenImage* image = screen_state.display_image.image;
    std::memcpy(picture.pixels.data(), image->pixels, picture.pixels.size());
    return picture;
  }
};

// The line rules for segments inside the screen: whole-pixel end points,
// single-precision stepping along the major axis, half away from zero.
void draw_model_line(IndexedPicture& picture, int x1, int y1, int x2, int y2, uint8_t colour) {
  const int dx = std::abs(x1 - x2);
  const int dy = std::abs(y1 - y2);
  auto half_away = [](float t) {
    return static_cast<int>(t >= 0 ? std::trunc(t + 0.5f) : std::trunc(t - 0.5f));
  };
  if (dx > dy) {
    float t = static_cast<float>(y1);
    const float slope = static_cast<float>(static_cast<double>(y2 - y1) / dx);
    const int step = x2 >= x1 ? 1 : -1;
    for (int i = 0, x = x1; i <= dx; ++i, x += step, t = t + slope) picture.at(x, half_away(t)) = colour;
  } else {
    float t = static_cast<float>(x1);
    const float slope = dy != 0 ? static_cast<float>(static_cast<double>(x2 - x1) / dy) : 0.0f;
    const int step = y2 >= y1 ? 1 : -1;
    for (int i = 0, y = y1; i <= dy; ++i, y += step, t = t + slope) picture.at(half_away(t), y) = colour;
  }
}

IndexedPicture banner_with(const std::string& row4) {
  IndexedPicture picture;
  test_support::paint_text(picture, 1, 1, "Vantrel bench test [Windows]", 11);
  test_support::paint_text(picture, 2, 1, "Written by Kestrow", 11);
  if (!row4.empty()) test_support::paint_text(picture, 4, 1, row4, 15);
  return picture;
}

int differences(const IndexedPicture& a, const IndexedPicture& b) {
  int n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

TEST_F(BenchmarkRoutine, FirstPassShowsBannerProgressAndTheFirstHexagon) {
  IndexedPicture during;
  run_until([&](int32_t line) {
    if (line != 52) return false;
    during = screen_now();
    return true;
  });
  IndexedPicture expected = banner_with("Progress:  2000 ");
  const int xs[6] = {296, 380, 570, 378, 299, 356};
  const int ys[6] = {113, 309, 244, 340, 443, 185};
  for (int i = 0; i < 6; ++i) {
    draw_model_line(expected, xs[i], ys[i], xs[(i + 1) % 6], ys[(i + 1) % 6], 15);
  }
  EXPECT_EQ(differences(during, expected), 0);
  EXPECT_EQ(*benchmark_run.variables.edge_colour, 15.0f);
  EXPECT_EQ(*benchmark_run.variables.pass_index, 2000.0f);
  EXPECT_EQ(screen_state.display_image.image.load()->cursor_row, 5);
  EXPECT_EQ(screen_state.display_image.image.load()->cursor_column, 1);
}

TEST_F(BenchmarkRoutine, EraseLeavesOnlyTheTextAndLaterPassesDrawTheModelHexagons) {
  PickModel model;
  std::vector<Hexagon> hexagons;
  for (int i = 0; i < 4; ++i) hexagons.push_back(model.pick());
  benchmark_run.passes = 4;
  int outer_heads = 0;
  int inner_heads_seen = 0;
  int checked_hexagons = 0;
  run_until([&](int32_t line) {
    if (line == 10) {
      ++outer_heads;
      if (outer_heads == 2) {  // after the first pass's erase
        EXPECT_EQ(differences(screen_now(), banner_with("Progress:  4 ")), 0);
      }
      return outer_heads == 4;
    }
    if (line == 52 && *benchmark_run.variables.inner_index == 1.0f) {
      const Hexagon& h = hexagons[static_cast<size_t>(inner_heads_seen++)];
      bool inside = true;
      for (int i = 0; i < 6; ++i) inside = inside && h.x[i] < 640 && h.y[i] < 480;
      if (!inside) return false;  // clipped edges are covered by the line tests
      const std::string count = std::to_string(static_cast<int>(*benchmark_run.variables.pass_index));
      IndexedPicture expected = banner_with("Progress:  " + count + " ");
      for (int i = 0; i < 6; ++i) {
        draw_model_line(expected, h.x[i], h.y[i], h.x[(i + 1) % 6], h.y[(i + 1) % 6],
                        static_cast<uint8_t>(h.colour));
      }
      EXPECT_EQ(differences(screen_now(), expected), 0) << "pass " << count;
      ++checked_hexagons;
    }
    return false;
  });
  EXPECT_EQ(outer_heads, 4);
  EXPECT_GE(checked_hexagons, 2);
}

TEST_F(BenchmarkRoutine, CountersAfterTheLoopsAndTheResultLine) {
  benchmark_run.passes = 2;
  int result_checks = 0;
  run_until([&](int32_t line) {
    if (line == 69) {
      EXPECT_EQ(*benchmark_run.variables.pass_index, 0.0f);
      EXPECT_EQ(*benchmark_run.variables.inner_index, 100001.0f);
    }
    if (line == 70 && ++result_checks == 2) return true;
    return false;
  });
  ASSERT_EQ(result_checks, 2);
  const double elapsed = static_cast<double>(static_cast<long double>(*benchmark_run.variables.end_time) -
                                             static_cast<long double>(*benchmark_run.variables.start_time));
  ManagedString* text = string_from_double(elapsed);
  const std::string number(reinterpret_cast<const char*>(text->data), static_cast<size_t>(text->length));
  // "Result: ", the number, its space and seven spaces over the old progress text.
  const std::string result = "Result: " + number + " " + "       ";
  EXPECT_EQ(differences(screen_now(), banner_with(result)), 0);
  // What the reports are made from: the text as printed, the work done.
  const RunRecord& record = benchmark_run.record;
  EXPECT_EQ(record.result_text, result);
  EXPECT_EQ(record.elapsed, elapsed);
  EXPECT_EQ(record.passes_done, 2u);
  EXPECT_EQ(record.inner_iterations, 200000u);
  EXPECT_EQ(record.checksum, test_support::model_checksum(2));
  EXPECT_NE(record.checksum, test_support::model_checksum(1));
  EXPECT_EQ(screen_state.display_image.image.load()->cursor_row, 5);
  // The elapsed value is a difference of two multiples of 1/18.2 s.
  const double ticks = std::round(*benchmark_run.variables.start_time * 18.2);
  EXPECT_NEAR(*benchmark_run.variables.start_time, ticks / 18.2, 0.01);
}

}  // namespace
