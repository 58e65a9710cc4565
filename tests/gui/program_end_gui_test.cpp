// The end-of-program prompt in the real window: captures before and after
// the prompt (row 30 against a picture painted from the font file, rows
// 1-29 unchanged), keys typed ahead of the prompt, and the end by a key or
// by a close request. Driven by keyboard_probe's "prompt" scenario and by
// the benchmark itself.
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <string>

#include "tests/support/gui_support.h"
#include "tests/support/screen_pictures.h"

namespace {

using test_support::Capture;
using test_support::ChildProcess;
using test_support::XvfbSession;

constexpr const char* kPrompt = "Press any key to continue";
constexpr int kPromptTop = 29 * 16;  // first pixel row of text row 30

// A key or a close request ends the prompt within about 100 ms plus one
// housekeeping cycle. The bound only tells "ended by the key" from "hung":
// it allows for xdotool's start on a heavily loaded machine (CI runs the
// sanitizer builds next to it).
constexpr int kEndWithinMs = 5000;

using test_support::pause_ms;
using test_support::now_ms;

class ProgramEndGui : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(xvfb.running()) << "Xvfb did not start"; }

  // Captures the 640x480 window until `done` holds, at most timeout_ms;
  // width 0 on timeout.
  Capture wait_for_capture(unsigned long window, int timeout_ms,
                           const std::function<bool(const Capture&)>& done) {
    const int64_t end = now_ms() + timeout_ms;
    while (now_ms() < end) {
      Capture capture = test_support::capture_window(xvfb.display(), window);
      if (capture.width == 640 && capture.height == 480 && done(capture)) return capture;
      pause_ms(50);
    }
    return Capture{};
  }

  Capture wait_for_prompt(unsigned long window, uint32_t background) {
    return wait_for_capture(window, 10000, [&](const Capture& c) {
      return test_support::read_text_row(c, 30, background).rfind(kPrompt, 0) == 0;
    });
  }

  XvfbSession xvfb;
};

// Pixels of rows 1-29 that differ between two captures.
int changes_above_row_30(const Capture& before, const Capture& after) {
  int changed = 0;
  for (int y = 0; y < kPromptTop; ++y) {
    for (int x = 0; x < 640; ++x) changed += before.at(x, y) != after.at(x, y) ? 1 : 0;
  }
  return changed;
}

// Pixels of row 30 that differ from the prompt alone on a cleared row.
int prompt_row_differences(const Capture& capture, int foreground, int background) {
  test_support::IndexedPicture expected;
  const std::string row = std::string(kPrompt) + std::string(80 - 25, ' ');
  test_support::paint_text(expected, 30, 1, row, static_cast<uint8_t>(foreground),
                           static_cast<uint8_t>(background));
  int differences = 0;
  for (int y = kPromptTop; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint32_t want = test_support::standard_colour(expected.at(x, y));
      differences += capture.at(x, y) != want ? 1 : 0;
    }
  }
  return differences;
}

// keyboard_probe "prompt": rows 1-5, 29 and 30 painted, yellow on blue
// current; one key, then two keys typed ahead, then the prompt.
class ProbePrompt : public ProgramEndGui {
 protected:
  // Runs the probe up to its prompt; fills `before` with the screen as it was
  // before the first key and returns the capture showing the prompt.
  Capture reach_prompt(ChildProcess& child, unsigned long* window, Capture* before) {
    if (!child.wait_for_output("ready\n", 15000)) return Capture{};
    *window = test_support::find_window(xvfb.display(), "^Untitled$", 15000);
    if (*window == 0) return Capture{};
    *before = wait_for_capture(*window, 10000, [](const Capture& c) {
      return test_support::read_text_row(c, 30).rfind(
                 "Row 30 is cleared before the prompt: ########", 0) == 0 &&
             test_support::read_text_row(c, 29).rfind("Row 29 stays as it is", 0) == 0;
    });
    if (before->width == 0) return Capture{};
    test_support::send_keys(xvfb.display(), *window, {"x"});
    if (!child.wait_for_output("typing ahead\n", 5000)) return Capture{};
    test_support::send_keys(xvfb.display(), *window, {"a", "b"});
    if (!child.wait_for_output("prompting\n", 5000)) return Capture{};
    return wait_for_prompt(*window, test_support::standard_colour(1));
  }
};

TEST_F(ProbePrompt, PromptInTheCurrentColoursIgnoresTypedAheadKeysAndEndsOnTheNextKey) {
  ChildProcess child({test_support::built_program("keyboard_probe"), "prompt"}, xvfb.display());
  unsigned long window = 0;
  Capture before;
  const Capture prompt = reach_prompt(child, &window, &before);
  ASSERT_EQ(prompt.width, 640) << "no prompt seen\n" << child.out() << child.err();
  EXPECT_EQ(changes_above_row_30(before, prompt), 0);
  EXPECT_EQ(prompt_row_differences(prompt, 14, 1), 0);

  // The two keys typed ahead were waiting when the prompt appeared; the
  // prompt polls every 100 ms, so several polls pass here.
  pause_ms(500);
  ASSERT_TRUE(child.running()) << "keys typed before the prompt ended it";

  const int64_t sent = now_ms();
  test_support::send_keys(xvfb.display(), window, {"Return"});
  ASSERT_TRUE(child.wait_for_exit(kEndWithinMs + 3000));
  EXPECT_LE(now_ms() - sent, kEndWithinMs);
  EXPECT_EQ(child.exit_status(), 0);
}

TEST_F(ProbePrompt, CloseRequestDuringThePromptEndsTheProgram) {
  ChildProcess child({test_support::built_program("keyboard_probe"), "prompt"}, xvfb.display());
  unsigned long window = 0;
  Capture before;
  const Capture prompt = reach_prompt(child, &window, &before);
  ASSERT_EQ(prompt.width, 640) << "no prompt seen\n" << child.out() << child.err();

  const int64_t sent = now_ms();
  test_support::request_close(xvfb.display(), window);
  ASSERT_TRUE(child.wait_for_exit(kEndWithinMs + 3000));
  EXPECT_LE(now_ms() - sent, kEndWithinMs);
  EXPECT_EQ(child.exit_status(), 0);
}

TEST_F(ProgramEndGui, BenchmarkPromptIsWhiteOnRow30AndLeavesTheResultAlone) {
  ChildProcess child({test_support::built_program("vantrel-bench"), "--passes", "3"},
                     xvfb.display());
  const unsigned long window =
      test_support::find_window(xvfb.display(), "^Vantrel bench test$", 15000);
  ASSERT_NE(window, 0u) << child.err();
  // The result screen, once two captures in a row agree.
  Capture last;
  const Capture result = wait_for_capture(window, 60000, [&](const Capture& c) {
    const bool settled = test_support::read_text_row(c, 4).rfind("Result: ", 0) == 0 &&
                         last.pixels == c.pixels;
    last = c;
    return settled;
  });
  ASSERT_EQ(result.width, 640) << "no result seen";

  test_support::send_keys(xvfb.display(), window, {"space"});
  const Capture prompt = wait_for_prompt(window, 0);
  ASSERT_EQ(prompt.width, 640) << "no prompt seen";
  EXPECT_EQ(changes_above_row_30(result, prompt), 0);
  EXPECT_EQ(prompt_row_differences(prompt, 15, 0), 0);

  test_support::send_keys(xvfb.display(), window, {"x"});
  ASSERT_TRUE(child.wait_for_exit(kEndWithinMs + 3000));
  EXPECT_EQ(child.exit_status(), 0);
}

// Keys typed while the program could not run (stopped, or a machine too
// busy to keep up) reach it all at once when it goes on: the first ends the
// result wait, and the rest, typed before the prompt appeared, must not end
// the prompt.
TEST_F(ProgramEndGui, KeysTypedBeforeThePromptAppearedDoNotEndIt) {
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ChildProcess child({test_support::built_program("vantrel-bench"), "--passes", "3"},
                       xvfb.display());
    const unsigned long window =
        test_support::find_window(xvfb.display(), "^Vantrel bench test$", 15000);
    ASSERT_NE(window, 0u) << child.err();
    const Capture result = wait_for_capture(window, 60000, [](const Capture& c) {
      return test_support::read_text_row(c, 4).rfind("Result: ", 0) == 0;
    });
    ASSERT_EQ(result.width, 640) << "no result seen";

    kill(child.pid(), SIGSTOP);
    test_support::type_text(xvfb.display(), window, "abcdefghijklmnopqrst");
    pause_ms(300);
    kill(child.pid(), SIGCONT);
    ASSERT_EQ(wait_for_prompt(window, 0).width, 640) << "no prompt seen";
    pause_ms(1000);
    ASSERT_TRUE(child.running()) << "keys typed before the prompt ended it";

    test_support::send_keys(xvfb.display(), window, {"x"});
    ASSERT_TRUE(child.wait_for_exit(kEndWithinMs + 3000));
    EXPECT_EQ(child.exit_status(), 0);
  }
}

}  // namespace
