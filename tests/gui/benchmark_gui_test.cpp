// The benchmark program end to end: headless runs, bad options, and real
// runs under Xvfb read back from window captures.
#include <gtest/gtest.h>

#include <functional>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/gui_support.h"
#include "tests/support/hexagon_model.h"
#include "tests/support/screen_pictures.h"

namespace {

using test_support::Capture;
using test_support::ChildProcess;
using test_support::XvfbSession;

std::string bench() { return test_support::built_program("vantrel-bench"); }

using test_support::pause_ms;

// Strips trailing blanks only, on its own copy, so leading spaces and the caller's string stay as
// they are. An all-blank row becomes empty, and the empty() test must come first because back() on
// an empty string is undefined.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(BenchmarkProgram, HeadlessRunPrintsTheBannerAndTheResult) {
  const auto r = test_support::run_command({bench(), "--headless", "--passes", "20"}, "", 120000);
  ASSERT_EQ(r.status, 0) << r.err;
  // regex_match has to consume the whole of stdout, so one extra line or a missing final newline
  // fails the test. The brackets are escaped because a bare [Windows] would match a single letter.
  // The timing line is looked for on stderr instead.
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex(std::string("Vantrel bench test \\[Windows\\]\nWritten by Kestrow\n\nResult: ") +
                        test_support::result_number_pattern + "\n")))
      << r.out;
  EXPECT_NE(r.err.find("timed section: "), std::string::npos) << r.err;
}

TEST(BenchmarkProgram, BadArgumentsExitWithStatusTwo) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--frobnicate"}, "unknown argument: --frobnicate"},
      {{"--passes", "0"}, "--passes takes a whole number from 1 to 2000000: 0"},
      {{"--passes", "2000001"}, "--passes takes a whole number from 1 to 2000000: 2000001"},
      {{"--passes", "12x"}, "--passes takes a whole number from 1 to 2000000: 12x"},
      {{"--passes", " 2"}, "--passes takes a whole number from 1 to 2000000:  2"},
      {{"--passes", "+3"}, "--passes takes a whole number from 1 to 2000000: +3"},
      {{"--passes", ""}, "--passes takes a whole number from 1 to 2000000: (empty)\n"},
      {{""}, "unknown argument: (empty)\n"},
      {{"--passes"}, "--passes needs a number"},
      {{"--headless", "--screenshot"}, "vantrel-bench: --screenshot needs a file path"},
      {{"--screenshot", "", "--headless"}, "vantrel-bench: --screenshot needs a file path"},
      {{"--runs", "0"}, "--runs takes a whole number from 1 to 1000: 0"},
      {{"--runs", "1001"}, "--runs takes a whole number from 1 to 1000: 1001"},
      {{"--runs"}, "--runs needs a number"},
      {{"--warmup", "101"}, "--warmup takes a whole number from 0 to 100: 101"},
      {{"--warmup", "-1"}, "--warmup takes a whole number from 0 to 100: -1"},
      {{"--compare"}, "vantrel-bench: --compare needs a result file"},
      {{"--export-markdown", ""}, "vantrel-bench: --export-markdown needs a file path"},
      {{"--runs", "2", "--screenshot", "x.png"},
       "--screenshot cannot be combined with a series of runs or a comparison"},
      {{"--compare", "a.json", "--compare", "b.json", "--json"},
       "--json needs runs to report (give --passes or --runs with --compare)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {bench()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = test_support::run_command(argv, "");
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage: vantrel-bench"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'vantrel-bench --help' for more information.\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "") << c.message;
  }
}

// GoogleTest builds a new fixture object for each test, so every test here has its own X server. A
// ChildProcess local to a test body is destroyed before the fixture, and so before the server it
// draws on.
class BenchmarkWindow : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies can use the
  // display without checking it again.
  void SetUp() override { ASSERT_TRUE(xvfb.running()); }

  // Captures until `done` holds for row texts, at most timeout_ms.
  Capture wait_for_capture(unsigned long window, int timeout_ms,
                           const std::function<bool(const Capture&)>& done) {
    return test_support::capture_until(xvfb.display(), window, timeout_ms, [&](const Capture& c) {
      // The size is compared first, so `done` never reads rows from a capture of another size.
      // Callers then take a returned width other than 640 to mean that the awaited picture never
      // came.
      return c.width == 640 && c.height == 480 && done(c);
    });
  }

  XvfbSession xvfb;
};

TEST_F(BenchmarkWindow, RunCountsDownShowsTheResultAndEndsOnTheSecondKey) {
  // Enough passes to watch the count for a few seconds.
  ChildProcess child({bench(), "--passes", "150"}, xvfb.display());
  const unsigned long window =
      test_support::find_window(xvfb.display(), "^Vantrel bench test$", 15000);
  ASSERT_NE(window, 0u) << child.err();
  EXPECT_EQ(test_support::window_name(xvfb.display(), window), "Vantrel bench test");

  // Watch row 4 until the result replaces the progress line.
  std::vector<int> counts;
  // Declared outside the lambda so that the last row read outlives the wait: it goes into the
  // failure messages and is compared with the prompt screen later.
  std::string row4;
  // The predicate also records what it sees: progress counts are collected on each call, and only
  // a result line ends the wait.
  const Capture result = wait_for_capture(window, 120000, [&](const Capture& c) {
    row4 = test_support::read_text_row(c, 4);
    std::smatch m;
    if (std::regex_match(row4, m, std::regex("Progress:  ([0-9]+) +"))) {
      const int count = std::stoi(m[1]);
      // Several captures can fall within one pass, so repeats are dropped: 150, 150, 149 is stored
      // as 150, 149.
      if (counts.empty() || counts.back() != count) counts.push_back(count);
      EXPECT_EQ(trimmed(test_support::read_text_row(c, 1)), "Vantrel bench test [Windows]");
      EXPECT_EQ(trimmed(test_support::read_text_row(c, 2)), "Written by Kestrow");
    }
    return row4.rfind("Result: ", 0) == 0;
  });
  ASSERT_EQ(result.width, 640) << "no result line seen; last row 4: [" << row4 << "]";
  ASSERT_GE(counts.size(), 2u) << "the progress count was not seen moving";
  // Captures may miss passes, so gaps are fine (150, 147, 146) but a rise is not. With fewer than
  // two counts this loop would check nothing, hence the assertion before it.
  for (size_t i = 1; i < counts.size(); ++i) EXPECT_LT(counts[i], counts[i - 1]);
  EXPECT_LE(counts.front(), 150);
  // Anchored at the start only: the number must be followed by eight blanks, and the rest of the
  // row is free.
  EXPECT_TRUE(std::regex_search(
      row4, std::regex(std::string("^Result: ") + test_support::result_number_pattern + " {8}")))
      << "[" << row4 << "]";
  EXPECT_TRUE(child.running());

  test_support::send_keys(xvfb.display(), window, {"space"});
  const Capture prompt = wait_for_capture(window, 10000, [](const Capture& c) {
    return test_support::read_text_row(c, 30).rfind("Press any key to continue", 0) == 0;
  });
  ASSERT_EQ(prompt.width, 640) << "no prompt seen";
  // The prompt appears on row 30 and must leave the result on row 4 untouched.
  EXPECT_EQ(test_support::read_text_row(prompt, 4), row4);
  EXPECT_TRUE(child.running());

  test_support::send_keys(xvfb.display(), window, {"x"});
  ASSERT_TRUE(child.wait_for_exit(3000));
  EXPECT_EQ(child.exit_status(), 0);
}

// The window during the run: a capture that shows a whole pass is the
// banner, that pass's progress line and its hexagon from the generator's
// picks, in the hexagon's colour, pixel for pixel. Captures caught between
// passes (an edge half drawn or half erased) are skipped.
TEST_F(BenchmarkWindow, WindowShowsEachPassWithItsModelHexagon) {
  constexpr int kPasses = 400;
  test_support::PickModel model;
  std::vector<test_support::Hexagon> hexagons;
  // Picks are drawn in order, one per pass, so index 0 belongs to the first pass. Having them all
  // beforehand lets a capture of any pass be checked, even when earlier ones were missed.
  for (int i = 0; i < kPasses; ++i) hexagons.push_back(model.pick());
  ChildProcess child({bench(), "--passes", std::to_string(kPasses)}, xvfb.display());
  const unsigned long window =
      test_support::find_window(xvfb.display(), "^Vantrel bench test$", 15000);
  ASSERT_NE(window, 0u) << child.err();
  std::vector<int> matched;
  int with_hexagon = 0;
  const Capture last = wait_for_capture(window, 120000, [&](const Capture& c) {
    std::smatch m;
    const std::string row4 = test_support::read_text_row(c, 4);
    if (!std::regex_match(row4, m, std::regex("Progress:  ([0-9]+) +"))) return false;
    const int count = std::stoi(m[1]);
    // Keeps the index below within the vector: a count of 0 would give 400, one past the end, and
    // 401 would give -1, which wraps to a huge size_t.
    if (count < 1 || count > kPasses) return false;
    test_support::IndexedPicture expected;
    test_support::paint_text(expected, 1, 1, "Vantrel bench test [Windows]", 11);
    test_support::paint_text(expected, 2, 1, "Written by Kestrow", 11);
    test_support::paint_text(expected, 4, 1, "Progress:  " + std::to_string(count) + " ", 15);
    const test_support::IndexedPicture text_only = expected;
    // The count runs down while the picks run up: count 400 takes index 0, count 399 index 1, and
    // count 1 index 399.
    test_support::draw_model_hexagon(expected, hexagons[static_cast<size_t>(kPasses - count)]);
    // Used only in the failure message. It counts any difference from the bare text, so a
    // half-drawn hexagon is included.
    if (test_support::count_differences(c, text_only) != 0) ++with_hexagon;
    // A second capture of the pass matched last is not counted again, so a window stuck on one
    // picture cannot reach the three matches.
    if (test_support::count_differences(c, expected) == 0 &&
        (matched.empty() || matched.back() != count)) {
      matched.push_back(count);
    }
    return matched.size() >= 3;
  });
  EXPECT_GE(matched.size(), 3u) << "captures with more than the text: " << with_hexagon;
}

TEST_F(BenchmarkWindow, KeysTypedDuringTheRunEndTheKeyWaitButNotThePrompt) {
  ChildProcess child({bench(), "--passes", "150"}, xvfb.display());
  const unsigned long window =
      test_support::find_window(xvfb.display(), "^Vantrel bench test$", 15000);
  ASSERT_NE(window, 0u) << child.err();
  // Waiting for the progress line makes sure the keys are typed while the passes are running, not
  // before.
  const Capture running = wait_for_capture(window, 30000, [](const Capture& c) {
    return test_support::read_text_row(c, 4).rfind("Progress: ", 0) == 0;
  });
  ASSERT_EQ(running.width, 640);
  test_support::type_text(xvfb.display(), window, "ab");
  // No further key is sent before this wait, so only the typed "ab" can have brought up the
  // prompt.
  const Capture prompt = wait_for_capture(window, 120000, [](const Capture& c) {
    return test_support::read_text_row(c, 30).rfind("Press any key to continue", 0) == 0;
  });
  ASSERT_EQ(prompt.width, 640) << "the typed keys did not end the key wait";
  EXPECT_EQ(test_support::read_text_row(prompt, 4).rfind("Result: ", 0), 0u);
  // Gives the program time to end wrongly: if a typed key were left over for the prompt, the
  // process would be gone by the check that follows.
  pause_ms(500);
  EXPECT_TRUE(child.running()) << "typed-ahead keys must not end the prompt";
  test_support::send_keys(xvfb.display(), window, {"Return"});
  ASSERT_TRUE(child.wait_for_exit(3000));
  EXPECT_EQ(child.exit_status(), 0);
}

}  // namespace

namespace {

// The whole default run, as a user starts it: 2000 passes. Its result line is
// written to the test log.
TEST_F(BenchmarkWindow, FullDefaultRunCompletes) {
  ChildProcess child({bench()}, xvfb.display());
  const unsigned long window =
      test_support::find_window(xvfb.display(), "^Vantrel bench test$", 15000);
  ASSERT_NE(window, 0u) << child.err();
  std::string row4;
  // 900000 ms is the 15 minutes named in the failure message.
  const Capture result = wait_for_capture(window, 900000, [&](const Capture& c) {
    row4 = test_support::read_text_row(c, 4);
    return row4.rfind("Result: ", 0) == 0;
  });
  ASSERT_EQ(result.width, 640) << "no result within 15 minutes; row 4: [" << row4 << "]";
  std::printf("full default run: [%s]\n", trimmed(row4).c_str());
  // GoogleTest puts this property in its XML or JSON report, so the result can be read without
  // searching the printed log.
  RecordProperty("result_line", trimmed(row4));
  EXPECT_TRUE(std::regex_search(
      row4, std::regex(std::string("^Result: ") + test_support::result_number_pattern + " {8}"))) << row4;
  test_support::send_keys(xvfb.display(), window, {"space"});
  const Capture prompt = wait_for_capture(window, 10000, [](const Capture& c) {
    return test_support::read_text_row(c, 30).rfind("Press any key to continue", 0) == 0;
  });
  ASSERT_EQ(prompt.width, 640) << "no prompt seen";
  test_support::send_keys(xvfb.display(), window, {"space"});
  ASSERT_TRUE(child.wait_for_exit(3000));
  EXPECT_EQ(child.exit_status(), 0);
}

}  // namespace
