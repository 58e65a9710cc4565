// The benchmark routine observed at its statement ends: the screen of the
// first pass, the erase, further passes against hexagons computed here from
// the generator and the line rules, and the loop counters after the loops.
// The routine runs on the test thread with the runtime prepared as start-up
// does (without the worker threads); the observer leaves it by throwing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "benchmark/benchmark_main.h"
#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "tests/support/hexagon_model.h"
#include "tests/support/screen_pictures.h"
#include "tests/support/test_support.h"

namespace {

using test_support::Hexagon;
using test_support::IndexedPicture;
using test_support::PickModel;
using test_support::draw_model_line;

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

// A hundred passes, each seen when its hexagon is drawn and after its erase,
// against pictures built here: the banner, a progress line whose shorter
// numbers (100 -> 99, 10 -> 9) leave no digit behind, and the pass's hexagon
// from the generator's picks, including pass 53 (a corner at y = 480) and
// pass 84 (a corner at x = 640), whose edges are clipped at the screen's
// bottom and right edge.
TEST_F(BenchmarkRoutine, HundredPassesDrawAndEraseTheModelHexagonsWithClippedEdges) {
  constexpr int kPasses = 100;
  PickModel model;
  std::vector<Hexagon> hexagons;
  for (int i = 0; i < kPasses; ++i) hexagons.push_back(model.pick());
  ASSERT_EQ(hexagons[52].y[5], 480);  // the clipped cases this test is about
  ASSERT_EQ(hexagons[83].x[5], 640);
  benchmark_run.passes = kPasses;
  const auto progress = [](int count) { return "Progress:  " + std::to_string(count) + " "; };
  int pass = 0;  // 1-based pass being run
  int drawn_checked = 0;
  int erased_checked = 0;
  run_until([&](int32_t line) {
    const float index = *benchmark_run.variables.pass_index;
    if (line == 10 && pass > 0) {
      // The previous pass has been erased: only its progress line is left.
      EXPECT_EQ(differences(screen_now(), banner_with(progress(kPasses + 1 - pass))), 0)
          << "after the erase of pass " << pass;
      ++erased_checked;
    }
    if (line == 10) pass = kPasses + 1 - static_cast<int>(index);
    if (line == 52 && *benchmark_run.variables.inner_index == 1.0f) {
      const Hexagon& h = hexagons[static_cast<size_t>(pass - 1)];
      IndexedPicture expected = banner_with(progress(static_cast<int>(index)));
      test_support::draw_model_hexagon(expected, h);
      EXPECT_EQ(differences(screen_now(), expected), 0) << "pass " << pass;
      ++drawn_checked;
    }
    return line == 69;
  });
  EXPECT_EQ(drawn_checked, kPasses);
  EXPECT_EQ(erased_checked, kPasses - 1);
  EXPECT_EQ(differences(screen_now(), banner_with(progress(1))), 0) << "after the last erase";
}

int64_t fake_process_ms = 0;
int64_t fake_process_clock() { return fake_process_ms; }

// The result line for elapsed values made from chosen clock readings at the
// start (line 8) and the end (line 69) of a one-pass run, the clock
// calibrated to midnight. Each reading is a whole number of 1/18.2 s ticks
// held as a single; the difference is shown with up to 16 digits.
TEST_F(BenchmarkRoutine, ResultLineShowsTheElapsedTicksOfTheClockReadings) {
  const struct {
    int64_t start_ms;
    int64_t end_ms;
    const char* number;
  } cases[] = {
      {36000000, 36000000, " 0"},
      // 36001 s is 655218.2 ticks, 655218 ticks the single 36000.98828125.
      {36000000, 36001000, " .98828125"},
      {50000000, 50000300, " .2734375"},  // singles step by 1/256 s here
      {0, 3600000, " 3600"},
      // Near midnight a single holds a tick to 16 digits: 19 ticks - 18 ticks
      // is 1.0439560413360596 - 0.9890109896659851, too small for plain text.
      {1000, 1054, " 5.494505167007446D-02"},
      // 86399.99 s rounds to 86400 s; the clock then restarts at 0 (9 ticks,
      // 0.49450549483299255) and the difference is negative.
      {86399990, 86400500, "-86399.50549450517"},
      // 27 ms is under half a tick, 28 ms over it: the smallest non-zero
      // value, one tick as a single.
      {0, 27, " 0"},
      {0, 28, " 5.494505539536476D-02"},
      // 11 ticks, 0.6043956279754639: its sixteenth digit is 9, so it is
      // shown to fifteen digits.
      {0, 604, " .604395627975464"},
      // The longest run the clock can show, midnight to midnight, both ways.
      {0, 86399990, " 86400"},
      {86399990, 86400000, "-86400"},
  };
  for (const auto& c : cases) {
    SetUp();
    values_state.clock.clock_base_ms = 0;
    values_state.clock.midnight_offset_ms = 0;
    values_state.clock.process_clock = fake_process_clock;
    benchmark_run.passes = 1;
    int result_checks = 0;
    run_until([&](int32_t line) {
      if (line == 7) fake_process_ms = c.start_ms;
      if (line == 68) fake_process_ms = c.end_ms;
      return line == 70 && ++result_checks == 2;
    });
    values_state.clock.process_clock = nullptr;  // the real clock again
    const std::string result = std::string("Result: ") + c.number + " " + "       ";
    EXPECT_EQ(benchmark_run.record.result_text, result) << c.start_ms << " to " << c.end_ms;
    EXPECT_EQ(differences(screen_now(), banner_with(result)), 0) << c.start_ms << " to " << c.end_ms;
  }
}

// The statement ends of a two-pass run, in order, against the statement list
// applied to the generator's picks: every rejected set of twelve ends at the
// first failing corner test (x > 640, then y > 480, then y < 70, each in
// corner order) and restarts at line 12; every rejected colour ends at line
// 45 and restarts at 43; a test that passes has no check of its own. With
// no key waiting, the key wait goes round lines 71 to 73.
TEST_F(BenchmarkRoutine, StatementEndsFollowTheStatementListForThePicks) {
  std::vector<int32_t> expected = {1, 2, 2, 2, 3, 4, 5, 6, 7, 8, 9};
  const auto add_range = [&](int first, int last) {
    for (int line = first; line <= last; ++line) expected.push_back(line);
  };
  PickModel model;
  for (int pass = 0; pass < 2; ++pass) {
    add_range(10, 11);
    expected.push_back(11);
    for (;;) {
      int x[6] = {};
      int y[6] = {};
      for (int& v : x) v = model.whole(700.0f);
      for (int& v : y) v = model.whole(500.0f);
      add_range(12, 24);
      int failing = 0;
      for (int i = 0; i < 6 && failing == 0; ++i) failing = x[i] > 640 ? 25 + i : 0;
      for (int i = 0; i < 6 && failing == 0; ++i) failing = y[i] > 480 ? 31 + i : 0;
      for (int i = 0; i < 6 && failing == 0; ++i) failing = y[i] < 70 ? 37 + i : 0;
      if (failing == 0) break;
      expected.push_back(failing);
    }
    for (;;) {
      add_range(43, 44);
      const int colour = model.whole(100.0f);
      if (colour >= 1 && colour <= 15) break;
      expected.push_back(45);
    }
    add_range(46, 51);
    for (int i = 0; i < 100000; ++i) add_range(52, 61);
    add_range(63, 68);
  }
  add_range(69, 70);
  expected.push_back(70);
  for (int i = 0; i < 3; ++i) add_range(71, 73);

  benchmark_run.passes = 2;
  std::vector<int32_t> seen;
  seen.reserve(expected.size());
  run_until([&](int32_t line) {
    seen.push_back(line);
    return seen.size() == expected.size();
  });
  ASSERT_EQ(seen.size(), expected.size());
  const auto first_difference = std::mismatch(seen.begin(), seen.end(), expected.begin());
  EXPECT_TRUE(first_difference.first == seen.end())
      << "statement end " << (first_difference.first - seen.begin()) << ": line "
      << *first_difference.first << ", expected " << *first_difference.second;
}

std::vector<std::string> dialog_texts;
int answer_yes(const char* text, const char*, uint32_t) {
  dialog_texts.emplace_back(text);
  return platform::IDYES;
}

// An error pending when a statement starts (raised here after the previous
// statement's check) cuts that statement's work short as the error-pending
// rules say; the dialog names the statement, Yes goes on with the next one.
TEST_F(BenchmarkRoutine, PendingErrorShortcutsAndTheDialogsLine) {
  const struct {
    int32_t raise_after;  // the check after which the error is raised
    const char* dialog_line;
  } cases[] = {
      // The outer loop head skips its counter: one pass with the counter at
      // its allocated 0, which the advance takes to -1, ending the loop.
      {9, "Line: 10 "},
      // The progress print forms its first piece and prints nothing.
      {11, "Line: 11 "},
      // x1 draws 0 without advancing the generator; the set goes on from there.
      {12, "Line: 13 "},
      // A corner test jumps back to line 12 on the error: set 18 is dropped.
      {24, "Line: 25 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raise_after);
    SetUp();
    dialog_texts.clear();
    platform::set_message_box_override(answer_yes);
    benchmark_run.passes = 3;
    bool raised = false;
    int sets = 0;
    std::vector<float> first_hexagon;
    IndexedPicture after_progress;
    int passes_seen = 0;
    run_until([&](int32_t line) {
      if (line == 12) ++sets;
      if (line == 10) ++passes_seen;
      if (line == 11 && passes_seen == 1) after_progress = screen_now();
      if (line == 46 && first_hexagon.empty()) {
        for (const float* x : benchmark_run.variables.x) first_hexagon.push_back(*x);
        for (const float* y : benchmark_run.variables.y) first_hexagon.push_back(*y);
      }
      if (!raised && line == c.raise_after && (line != 24 || sets == 18)) {
        raised = true;
        raise_error(5);
      }
      return line == 69;
    });
    platform::set_message_box_override(nullptr);
    ASSERT_EQ(dialog_texts.size(), 1u);
    EXPECT_EQ(dialog_texts[0].rfind(c.dialog_line, 0), 0u) << dialog_texts[0];

    // The first hexagon from the generator, with the changes each case makes.
    PickModel model;
    Hexagon expected;
    for (int set = 1;; ++set) {
      const bool forced = c.raise_after == 12 && set == 1;
      for (int i = 0; i < 6; ++i) expected.x[i] = forced && i == 0 ? 0 : model.whole(700.0f);
      for (int& v : expected.y) v = model.whole(500.0f);
      bool ok = !(c.raise_after == 24 && set == 18);
      for (int i = 0; i < 6; ++i) {
        ok = ok && expected.x[i] <= 640 && expected.y[i] <= 480 && expected.y[i] >= 70;
      }
      if (ok) break;
    }
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(first_hexagon[static_cast<size_t>(i)], expected.x[i]) << "x" << i + 1;
      EXPECT_EQ(first_hexagon[static_cast<size_t>(6 + i)], expected.y[i]) << "y" << i + 1;
    }
    const std::string first_progress =
        c.raise_after == 11 ? "" : c.raise_after == 9 ? "Progress:  0 " : "Progress:  3 ";
    EXPECT_EQ(differences(after_progress, banner_with(first_progress)), 0);
    EXPECT_EQ(benchmark_run.record.passes_done, c.raise_after == 9 ? 1u : 3u);
    EXPECT_EQ(*benchmark_run.variables.pass_index, c.raise_after == 9 ? -1.0f : 0.0f);
  }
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
