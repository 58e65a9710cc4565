// The window and the keyboard with real key events: xdotool types into the
// real window of keyboard_probe under Xvfb, and the probe prints what inkey
// returned, a heartbeat per loop, and its title changes. Covers the key
// table through the window callbacks and the X event hook (keypad keys
// included), Pause and its swallowed resume key, Break (also as the window
// is being made) and Alt+F4, modifiers released while another window has the
// focus, a keyboard layout changed while the program runs, the Alt+Enter
// full-screen cycle, and the window title set before and after the window
// exists.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gui_support.h"
#include "tests/support/screen_pictures.h"

namespace {

using test_support::Capture;
using test_support::ChildProcess;
using test_support::XvfbSession;

std::string probe() { return test_support::built_program("keyboard_probe"); }

using test_support::pause_ms;

// Polls `done` every 20 ms for at most timeout_ms; true when it held.
bool poll_until(int timeout_ms, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    pause_ms(20);
  }
  return done();
}

// The probe's "key ..." lines, in order.
std::vector<std::string> key_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("key ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// The last heartbeat number printed; 0 before the first.
long last_beat(const std::string& out) {
  const size_t at = out.rfind("beat ");
  if (at == std::string::npos) return 0;
  return std::stol(out.substr(at + 5));
}

// Rows of a capture all of one colour, from `first` to `last` inclusive.
bool rows_are(const Capture& c, int first, int last, uint32_t colour) {
  for (int y = first; y <= last; ++y) {
    for (int x = 0; x < c.width; ++x) {
      if (c.at(x, y) != colour) return false;
    }
  }
  return true;
}

class KeyboardGui : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(xvfb.running()) << "Xvfb did not start"; }

  // Starts the probe's key loop and finds its window by title.
  unsigned long start(ChildProcess& child, const std::string& title) {
    if (!child.wait_for_output("ready\n", 15000)) return 0;
    return test_support::find_window(xvfb.display(), title, 15000);
  }

  // One xdotool command on the session's display.
  void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::run_command(argv, xvfb.display());
  }

  void keys(unsigned long window, const std::vector<std::string>& names, int delay_ms = 30) {
    test_support::send_keys(xvfb.display(), window, names, delay_ms);
  }

  // True when the heartbeat stays still for 300 ms within `timeout_ms`.
  bool heartbeat_stops(ChildProcess& child, int timeout_ms) {
    long beat = last_beat(child.out());
    int still_ms = 0;
    return poll_until(timeout_ms, [&] {
      const long now = last_beat(child.out());
      still_ms = now == beat ? still_ms + 20 : 0;
      beat = now;
      return still_ms >= 300;
    });
  }

  // Another client's window to move the focus to: an xmessage box that
  // lives until the test ends. Returns its window, 0 when none appeared.
  unsigned long open_other_window() {
    other_window = std::make_unique<ChildProcess>(
        std::vector<std::string>{"xmessage", "-geometry", "+700+500", "another window"},
        xvfb.display());
    return test_support::find_window(xvfb.display(), "^xmessage$", 10000);
  }

  XvfbSession xvfb;
  std::unique_ptr<ChildProcess> other_window;  // ends before the server
};

TEST_F(KeyboardGui, TypedKeysReachInkeyThroughTheKeyTable) {
  ChildProcess child({probe(), "keys"}, xvfb.display());
  const unsigned long window = start(child, "^Untitled$");
  ASSERT_NE(window, 0u) << child.err();

  const struct {
    const char* key;
    const char* read;
  } cases[] = {
      {"a", "key 97"},          {"shift+a", "key 65"},      {"ctrl+a", "key 1"},
      {"alt+a", "key 0 30"},    {"F1", "key 0 59"},         {"Up", "key 0 72"},
      {"Down", "key 0 80"},     {"Left", "key 0 75"},       {"Right", "key 0 77"},
      {"Delete", "key 0 83"},   {"shift+Tab", "key 0 15"},  {"ctrl+2", "key 0 3"},
      {"ctrl+Return", "key 10"}, {"alt+Tab", nullptr},      {"ctrl+1", nullptr},
      {"z", "key 122"},
  };
  std::vector<std::string> sent;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    sent.push_back(c.key);
    if (c.read != nullptr) expected.push_back(c.read);
  }
  keys(window, sent);
  // "z" comes last: once it is read, every earlier key has been.
  ASSERT_TRUE(child.wait_for_output("key 122\n", 10000)) << child.out();
  EXPECT_EQ(key_lines(child.out()), expected);
  EXPECT_TRUE(child.running());
}

// A layout changed while the program runs (setxkbmap): keys that typed no
// character in the old one (a dead key of "de", a Cyrillic letter's key of
// "ru") type one now, and Ctrl with them means what it means with that
// character. Ctrl+grave accent has no Ctrl result in the key table, so it
// queues nothing; read with the old layout's keys, it reached the program
// as X's control code for the grave accent, the NUL character.
TEST_F(KeyboardGui, KeysFollowALayoutChangedWhileTheProgramRuns) {
  for (const char* first_layout : {"de", "ru"}) {
    SCOPED_TRACE(first_layout);
    ASSERT_EQ(test_support::run_command({"setxkbmap", first_layout}, xvfb.display()).status, 0);
    ChildProcess child({probe(), "keys"}, xvfb.display());
    const unsigned long window = start(child, "^Untitled$");
    ASSERT_NE(window, 0u) << child.err();
    ASSERT_EQ(test_support::run_command({"setxkbmap", "us"}, xvfb.display()).status, 0);
    pause_ms(300);  // the program reads the new mapping between two events
    keys(window, {"ctrl+grave", "ctrl+bracketleft", "z"});
    ASSERT_TRUE(child.wait_for_output("key 122\n", 10000)) << child.out();
    EXPECT_EQ(key_lines(child.out()), (std::vector<std::string>{"key 27", "key 122"}));
  }
}

// Keypad keys with Num Lock on type their characters, and Ctrl with them
// means what it means with those characters: X must not have turned them
// into control codes first (Ctrl+keypad 3 into Escape, Ctrl+keypad 8 into
// Delete, Ctrl+keypad Enter into 13).
TEST_F(KeyboardGui, CtrlWithKeypadKeysActsOnTheirCharacters) {
  ChildProcess child({probe(), "keys"}, xvfb.display());
  const unsigned long window = start(child, "^Untitled$");
  ASSERT_NE(window, 0u) << child.err();
  const struct {
    const char* keypad;
    bool ctrl;
    const char* read;  // what the main keyboard's twin gives
  } cases[] = {
      {"KP_8", false, "key 56"}, {"KP_8", true, nullptr},      {"KP_3", true, nullptr},
      {"KP_2", true, "key 0 3"}, {"KP_Enter", true, "key 10"}, {"KP_4", true, nullptr},
  };
  std::vector<std::string> sent = {"Num_Lock"};
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    // By key code: with Num Lock on, the key types its level-two keysym.
    const int code = test_support::keycode_of(xvfb.display(), c.keypad);
    ASSERT_NE(code, 0) << c.keypad;
    sent.push_back((c.ctrl ? "ctrl+" : "") + std::to_string(code));
    if (c.read != nullptr) expected.push_back(c.read);
  }
  // Num Lock off again: keypad 8 is Up, and Ctrl still counts with it.
  sent.push_back("Num_Lock");
  sent.push_back("ctrl+" + std::to_string(test_support::keycode_of(xvfb.display(), "KP_8")));
  expected.push_back("key 0 141");
  sent.push_back("z");
  expected.push_back("key 122");
  keys(window, sent);
  ASSERT_TRUE(child.wait_for_output("key 122\n", 10000)) << child.out();
  EXPECT_EQ(key_lines(child.out()), expected);
}

TEST_F(KeyboardGui, PauseHoldsTheProgramUntilTheNextKeyWhichIsSwallowed) {
  ChildProcess child({probe(), "keys"}, xvfb.display());
  const unsigned long window = start(child, "^Untitled$");
  ASSERT_NE(window, 0u) << child.err();
  ASSERT_TRUE(poll_until(5000, [&] { return last_beat(child.out()) >= 3; }));

  keys(window, {"Pause"});
  // The heartbeat (one per 20 ms statement) stops: no new beat for 300 ms.
  ASSERT_TRUE(heartbeat_stops(child, 5000)) << "the heartbeat did not stop after Pause";
  const long beat = last_beat(child.out());
  pause_ms(700);
  EXPECT_EQ(last_beat(child.out()), beat) << "the program ran on while paused";
  EXPECT_TRUE(child.running());

  keys(window, {"b"});
  ASSERT_TRUE(poll_until(5000, [&] { return last_beat(child.out()) > beat + 2; }))
      << "the key after Pause did not resume the program";
  keys(window, {"c"});
  ASSERT_TRUE(child.wait_for_output("key 99\n", 5000));
  // The resuming "b" went before "c" and never reached inkey.
  EXPECT_EQ(key_lines(child.out()), std::vector<std::string>{"key 99"});
}

// While paused the window keeps showing its picture, also after it was
// hidden and shown again (X keeps no copy of a hidden window's contents).
TEST_F(KeyboardGui, PausedWindowShownAgainStillShowsItsPicture) {
  ChildProcess child({probe(), "keys", "--screen12"}, xvfb.display());
  const unsigned long window = start(child, "^Untitled$");
  ASSERT_NE(window, 0u) << child.err();
  const uint32_t blue = test_support::standard_colour(1);
  const auto shows_blue = [&] {
    const Capture c = test_support::capture_window(xvfb.display(), window);
    return c.width == 640 && c.height == 480 && rows_are(c, 0, 479, blue);
  };
  ASSERT_TRUE(poll_until(10000, shows_blue)) << "no blue screen before the pause";
  keys(window, {"Pause"});
  ASSERT_TRUE(heartbeat_stops(child, 5000)) << "the heartbeat did not stop after Pause";
  xdotool({"windowunmap", "--sync", std::to_string(window)});
  xdotool({"windowmap", "--sync", std::to_string(window)});
  pause_ms(500);
  EXPECT_TRUE(poll_until(3000, shows_blue)) << "the paused window lost its picture";
  EXPECT_EQ(key_lines(child.out()).size(), 0u);
  EXPECT_TRUE(child.running());
}

// Keys sent back to back arrive in one read of the connection; Pause still
// takes effect in its place among them: the key before it is queued, the key
// after it resumes and is swallowed.
TEST_F(KeyboardGui, PauseTakesItsPlaceAmongKeysArrivingTogether) {
  ChildProcess child({probe(), "keys"}, xvfb.display());
  const unsigned long window = start(child, "^Untitled$");
  ASSERT_NE(window, 0u) << child.err();
  ASSERT_TRUE(poll_until(5000, [&] { return last_beat(child.out()) >= 3; }));

  std::vector<std::string> expected;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    keys(window, {"b", "Pause"}, 0);
    ASSERT_TRUE(heartbeat_stops(child, 3000)) << "the key before Pause resumed the program";
    const long beat = last_beat(child.out());
    keys(window, {"c", "d"}, 0);
    // "b" waited in the key buffer (or was read just before the pause).
    expected.push_back("key 98");
    expected.push_back("key 100");
    ASSERT_TRUE(poll_until(5000, [&] { return key_lines(child.out()).size() >= expected.size(); }))
        << child.out();
    EXPECT_GT(last_beat(child.out()), beat);
    EXPECT_EQ(key_lines(child.out()), expected);
  }
  EXPECT_TRUE(child.running());
}

TEST_F(KeyboardGui, BreakAndAltF4EndTheProgramWithStatusZero) {
  for (const char* combination : {"ctrl+Pause", "alt+F4"}) {
    SCOPED_TRACE(combination);
    ChildProcess child({probe(), "keys"}, xvfb.display());
    const unsigned long window = start(child, "^Untitled$");
    ASSERT_NE(window, 0u) << child.err();
    keys(window, {combination});
    ASSERT_TRUE(child.wait_for_exit(3000));
    EXPECT_EQ(child.exit_status(), 0);
    EXPECT_TRUE(key_lines(child.out()).empty()) << child.out();
  }
}

// Break pressed while the window is being made, before its events are
// hooked, still ends the program (status 0).
TEST_F(KeyboardGui, BreakAsTheWindowIsMadeEndsTheProgram) {
  ChildProcess child({probe(), "keys", "--hold-events", "1500"}, xvfb.display());
  ASSERT_TRUE(child.wait_for_output("window made\n", 15000)) << child.err();
  const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 5000);
  ASSERT_NE(window, 0u) << child.err();
  keys(window, {"ctrl+Pause"});
  ASSERT_TRUE(child.wait_for_exit(10000)) << "Break was lost";
  EXPECT_EQ(child.exit_status(), 0) << child.err();
}

// A modifier released while another window has the focus sends the
// program no release: the next keys pressed without it must not count as
// modified (F4 alone would end the program after a stale Alt; a stale Ctrl
// would turn letters into control codes). Ctrl on letters and Shift on Tab
// are the cases where the event hook takes the modifier off the event.
TEST_F(KeyboardGui, ModifierReleasedElsewhereIsNoLongerHeld) {
  struct Case {
    const char* modifier;
    std::vector<std::string> then_typed;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Alt_L", {"F4", "z"}, {"key 0 62", "key 122"}},
      {"Shift_L", {"z", "Tab", "F1"}, {"key 122", "key 9", "key 0 59"}},
      {"Shift_R", {"Tab"}, {"key 9"}},
      {"Control_L", {"z", "F1"}, {"key 122", "key 0 59"}},
      {"Control_R", {"F1", "z"}, {"key 0 59", "key 122"}},
  };
  const unsigned long elsewhere = open_other_window();
  ASSERT_NE(elsewhere, 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modifier);
    ChildProcess child({probe(), "keys"}, xvfb.display());
    const unsigned long window = start(child, "^Untitled$");
    ASSERT_NE(window, 0u) << child.err();
    xdotool({"windowfocus", "--sync", std::to_string(window)});
    xdotool({"keydown", c.modifier});
    xdotool({"windowfocus", "--sync", std::to_string(elsewhere)});
    xdotool({"keyup", c.modifier});
    std::vector<std::string> typed = c.then_typed;
    typed.push_back("x");  // the end mark
    keys(window, typed);  // focuses the probe's window again first
    ASSERT_TRUE(child.wait_for_output("key 120\n", 10000)) << child.out();
    EXPECT_TRUE(child.running()) << "the keys ended the program";
    std::vector<std::string> expected = c.expected;
    expected.push_back("key 120");
    EXPECT_EQ(key_lines(child.out()), expected);
  }
}

// A modifier pressed while another window has the focus and still held
// when keys are typed into the program's window counts with them (Ctrl
// and Alt would otherwise be lost on letters, Shift on Tab and F1).
TEST_F(KeyboardGui, ModifierPressedElsewhereCountsWithKeysTypedHere) {
  struct Case {
    const char* modifier;
    std::vector<std::string> typed;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Control_L", {"a", "Tab"}, {"key 1", "key 0 148"}},
      {"Control_R", {"F1"}, {"key 0 94"}},
      {"Shift_L", {"Tab", "F1"}, {"key 0 15", "key 0 84"}},
      {"Alt_L", {"a", "F1"}, {"key 0 30", "key 0 104"}},
  };
  const unsigned long elsewhere = open_other_window();
  ASSERT_NE(elsewhere, 0u);
  ChildProcess child({probe(), "keys"}, xvfb.display());
  const unsigned long window = start(child, "^Untitled$");
  ASSERT_NE(window, 0u) << child.err();
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modifier);
    xdotool({"windowfocus", "--sync", std::to_string(elsewhere)});
    xdotool({"keydown", c.modifier});
    xdotool({"windowfocus", "--sync", std::to_string(window)});
    std::vector<std::string> typed = {"key", "--delay", "30"};
    typed.insert(typed.end(), c.typed.begin(), c.typed.end());
    xdotool(typed);  // with the modifier still down
    xdotool({"keyup", c.modifier});
    keys(window, {"x"});  // the end mark
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.push_back("key 120");
    ASSERT_TRUE(poll_until(5000, [&] { return key_lines(child.out()).size() >= expected.size(); }))
        << child.out();
    EXPECT_EQ(key_lines(child.out()), expected);
  }
}

// Ctrl released in another window, and Num Lock then turned on there: the
// program sees Num Lock come on, but not with Ctrl, so it does not pause
// (the next key typed into its window is read, not swallowed as the key
// that resumes).
TEST_F(KeyboardGui, NumLockTurnedOnElsewhereAfterCtrlWasReleasedThereDoesNotPause) {
  const unsigned long elsewhere = open_other_window();
  ASSERT_NE(elsewhere, 0u);
  ChildProcess child({probe(), "keys"}, xvfb.display());
  const unsigned long window = start(child, "^Untitled$");
  ASSERT_NE(window, 0u) << child.err();
  xdotool({"windowfocus", "--sync", std::to_string(window)});
  xdotool({"keydown", "Control_L"});
  xdotool({"windowfocus", "--sync", std::to_string(elsewhere)});
  xdotool({"keyup", "Control_L"});
  keys(elsewhere, {"Num_Lock"});
  pause_ms(300);  // several lock-key checks
  keys(window, {"z"});
  const bool read = child.wait_for_output("key 122\n", 5000);
  keys(elsewhere, {"Num_Lock"});
  EXPECT_TRUE(read) << "the program paused: " << child.out();
  EXPECT_EQ(key_lines(child.out()), std::vector<std::string>{"key 122"});
}

TEST_F(KeyboardGui, AltEnterCyclesThroughTheFullScreenModesAndBack) {
  // The 640x480 screen filled with blue, so that the letterbox bars show.
  ChildProcess child({probe(), "keys", "--screen12"}, xvfb.display());
  const unsigned long window = start(child, "^Untitled$");
  ASSERT_NE(window, 0u) << child.err();
  const uint32_t blue = test_support::standard_colour(1);
  Capture capture;
  auto shows = [&](int width, int height, const std::function<bool(const Capture&)>& picture) {
    return poll_until(10000, [&] {
      capture = test_support::capture_window(xvfb.display(), window);
      return capture.width == width && capture.height == height && picture(capture);
    });
  };
  // (Without a window manager the window sits at the screen's corner, where
  // its full-screen window lines up with the screen.)
  ASSERT_TRUE(shows(640, 480, [&](const Capture& c) { return rows_are(c, 0, 479, blue); }))
      << "window " << capture.width << "x" << capture.height;

  // 1: full screen, stretched over the whole 1280x1024 screen.
  keys(window, {"alt+Return"});
  EXPECT_TRUE(shows(1280, 1024, [&](const Capture& c) { return rows_are(c, 0, 1023, blue); }))
      << "after one press: " << capture.width << "x" << capture.height;
  // 2: the same, smoothed. 3: proportions kept: a 640x480 picture scaled to
  // 1280x960, centred, with black bars of 32 rows above and below.
  keys(window, {"alt+Return"});
  keys(window, {"alt+Return"});
  EXPECT_TRUE(shows(1280, 1024, [&](const Capture& c) {
    return rows_are(c, 0, 29, 0) && rows_are(c, 34, 989, blue) && rows_are(c, 994, 1023, 0);
  })) << "no letterbox after three presses";
  // 4: the same, smoothed. 5: back to the window.
  keys(window, {"alt+Return"});
  keys(window, {"alt+Return"});
  EXPECT_TRUE(shows(640, 480, [&](const Capture& c) { return rows_are(c, 0, 479, blue); }))
      << "after five presses: " << capture.width << "x" << capture.height;

  // Alt+Enter queues nothing.
  keys(window, {"z"});
  ASSERT_TRUE(child.wait_for_output("key 122\n", 5000));
  EXPECT_EQ(key_lines(child.out()), std::vector<std::string>{"key 122"});
}

// The same under a reparenting window manager, with the probe's 640x480
// screen filled with blue.
class KeyboardGuiUnderWindowManager : public KeyboardGui {
 protected:
  void SetUp() override {
    KeyboardGui::SetUp();
    ASSERT_TRUE(window_manager.running()) << "openbox did not start";
    window = start(child, "^Untitled$");
    ASSERT_NE(window, 0u) << child.err();
    ASSERT_TRUE(all_blue(640, 480)) << "window " << capture.width << "x" << capture.height;
  }

  // True when the window comes to width x height, all of it blue.
  bool all_blue(int width, int height) {
    return poll_until(10000, [&] {
      capture = test_support::capture_window(xvfb.display(), window);
      return capture.width == width && capture.height == height &&
             rows_are(capture, 0, height - 1, test_support::standard_colour(1));
    });
  }

  // Changes the window's state as the user does through the window manager.
  void window_states(bool add, const std::vector<std::string>& states) {
    test_support::change_window_states(xvfb.display(), window, add, states);
    pause_ms(500);  // the window manager's resize, and the program's answer
  }

  test_support::WindowManagerSession window_manager{xvfb.display()};
  ChildProcess child{{probe(), "keys", "--screen12"}, xvfb.display()};
  unsigned long window = 0;
  Capture capture;
};

// The window maximised or made full screen by the window manager (not by
// the program) comes back to the frame's size, and Alt+Enter then still
// goes full screen and back. Held at another size, the window showed the
// frame in its top-left corner with black around it, and a full-screen
// request waited for the frame's size forever.
TEST_F(KeyboardGuiUnderWindowManager, WindowHeldAtAnotherSizeFollowsTheFrameAgain) {
  const struct {
    const char* name;
    std::vector<std::string> states;
  } cases[] = {
      {"maximised", {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}},
      {"full screen", {"_NET_WM_STATE_FULLSCREEN"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window_states(true, c.states);
    EXPECT_TRUE(all_blue(640, 480)) << "window " << capture.width << "x" << capture.height;
    keys(window, {"alt+Return"});
    EXPECT_TRUE(all_blue(1280, 1024)) << "after Alt+Enter: " << capture.width << "x"
                                      << capture.height;
    keys(window, {"alt+Return", "alt+Return", "alt+Return", "alt+Return"});
    EXPECT_TRUE(all_blue(640, 480)) << "back: " << capture.width << "x" << capture.height;
  }
  EXPECT_TRUE(child.running());
}

// Full screen left through the window manager (its key binding or menu)
// makes the window a window again for the program too: the next Alt+Enter
// goes full screen, rather than stepping through modes that are not shown.
TEST_F(KeyboardGuiUnderWindowManager, FullScreenLeftThroughTheWindowManagerIsAWindowAgain) {
  keys(window, {"alt+Return"});
  ASSERT_TRUE(all_blue(1280, 1024)) << capture.width << "x" << capture.height;
  window_states(false, {"_NET_WM_STATE_FULLSCREEN"});
  ASSERT_TRUE(all_blue(640, 480)) << capture.width << "x" << capture.height;
  keys(window, {"alt+Return"});
  EXPECT_TRUE(all_blue(1280, 1024)) << "after Alt+Enter: " << capture.width << "x"
                                    << capture.height;
  keys(window, {"alt+Return", "alt+Return", "alt+Return", "alt+Return"});
  EXPECT_TRUE(all_blue(640, 480)) << "back: " << capture.width << "x" << capture.height;
}

// A window manager that starts after the window was made, or ends while
// the program runs (in order, or killed and so leaving its properties on
// the root window): Alt+Enter still covers exactly the whole screen with
// the frame and comes back. Looked for once, as the window was made, the
// window manager that had ended was still asked for full screen and the
// window stayed as it was; one started later saw the window's own move and
// resize and kept its frame around it, the window one pixel off the left
// edge. One that ends while it shows the window full screen makes it a
// window again, and its full-screen state, left on the window, kept the
// program in full screen: the next four presses showed nothing. Each case
// has a server of its own: a window manager that ended leaves a stale check
// property behind.
TEST(KeyboardGuiWindowManagerChanges, FullScreenCoversTheScreenAfterAWindowManagerCameOrWent) {
  const struct {
    const char* name;
    bool at_start;     // runs as the window is made, then ends
    int end_signal;    // how it ends
    bool full_screen;  // ends while it shows the window full screen
  } cases[] = {
      {"started later", false, 0, false},
      {"ended", true, SIGTERM, false},
      {"killed", true, SIGKILL, false},
      {"ended in full screen", true, SIGTERM, true},
  };
  const uint32_t blue = test_support::standard_colour(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XvfbSession xvfb;
    ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
    std::unique_ptr<test_support::WindowManagerSession> window_manager;
    if (c.at_start) {
      window_manager = std::make_unique<test_support::WindowManagerSession>(xvfb.display());
      ASSERT_TRUE(window_manager->running()) << "openbox did not start";
    }
    ChildProcess child({probe(), "keys", "--screen12"}, xvfb.display());
    ASSERT_TRUE(child.wait_for_output("ready\n", 15000)) << child.err();
    const unsigned long window = test_support::find_window(xvfb.display(), "^Untitled$", 15000);
    ASSERT_NE(window, 0u) << child.err();
    Capture capture;
    const auto all_blue = [&](int width, int height) {
      return poll_until(10000, [&] {
        capture = test_support::capture_window(xvfb.display(), window);
        return capture.width == width && capture.height == height &&
               rows_are(capture, 0, height - 1, blue);
      });
    };
    if (c.at_start) {
      ASSERT_TRUE(all_blue(640, 480)) << "window " << capture.width << "x" << capture.height;
      if (c.full_screen) {
        test_support::send_keys(xvfb.display(), window, {"alt+Return"});
        ASSERT_TRUE(all_blue(1280, 1024)) << capture.width << "x" << capture.height;
      }
      window_manager->end(c.end_signal);
      // Ending, it gives the window back its size from before full screen.
      if (c.full_screen) {
        ASSERT_TRUE(all_blue(640, 480)) << "ended: " << capture.width << "x" << capture.height;
      }
    } else {
      // Started on the window where the program put it.
      window_manager = std::make_unique<test_support::WindowManagerSession>(xvfb.display());
      ASSERT_TRUE(window_manager->running()) << "openbox did not start";
      // Managed once it has put its frame around the window.
      ASSERT_TRUE(poll_until(10000, [&] {
        const std::string frame = test_support::run_command(
            {"xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS"}, xvfb.display()).out;
        return frame.find(" = ") != std::string::npos;
      })) << "openbox did not manage the window";
      ASSERT_TRUE(all_blue(640, 480)) << "managed: " << capture.width << "x" << capture.height;
    }
    test_support::send_keys(xvfb.display(), window, {"alt+Return"});
    EXPECT_TRUE(all_blue(1280, 1024)) << "after Alt+Enter: " << capture.width << "x"
                                      << capture.height;
    test_support::send_keys(xvfb.display(), window,
                            {"alt+Return", "alt+Return", "alt+Return", "alt+Return"});
    EXPECT_TRUE(all_blue(640, 480)) << "back: " << capture.width << "x" << capture.height;
    EXPECT_TRUE(child.running());
  }
}

// A key held down repeats its press; only a fresh press of Insert toggles
// the insert mode, so every repeat of a held Insert leaves it on, and the
// next separate press turns it off.
TEST_F(KeyboardGui, HeldInsertRepeatsWithoutTogglingTheInsertModeAgain) {
  ChildProcess child({probe(), "keys"}, xvfb.display());
  const unsigned long window = start(child, "^Untitled$");
  ASSERT_NE(window, 0u) << child.err();
  xdotool({"windowfocus", "--sync", std::to_string(window)});
  xdotool({"keydown", "Insert"});
  pause_ms(1500);  // past the server's repeat delay
  xdotool({"keyup", "Insert"});
  pause_ms(500);  // every repeat read before the next press
  keys(window, {"Insert", "z"});
  ASSERT_TRUE(child.wait_for_output("key 122\n", 10000)) << child.out();
  std::vector<std::string> modes;
  std::istringstream in(child.out());
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("insert mode ", 0) == 0) modes.push_back(line.substr(12));
  }
  ASSERT_GE(modes.size(), 3u) << "the held Insert did not repeat: " << child.out();
  for (size_t i = 0; i + 1 < modes.size(); ++i) EXPECT_EQ(modes[i], "on") << "press " << i;
  EXPECT_EQ(modes.back(), "off");
}

TEST_F(KeyboardGui, TitleSetBeforeTheWindowExistsAndReplacedAfterwards) {
  ChildProcess child(
      {probe(), "keys", "--title", "Probe early title", "--late-title", "Probe late title"},
      xvfb.display());
  const unsigned long window = start(child, "^Probe early title$");
  ASSERT_NE(window, 0u) << child.err();
  // The main routine's first statement runs while the window is being made.
  EXPECT_NE(child.out().find("title before window\n"), std::string::npos) << child.out();
  EXPECT_EQ(test_support::window_name(xvfb.display(), window), "Probe early title");

  keys(window, {"t"});
  ASSERT_TRUE(child.wait_for_output("late title set, window_created 1\n", 5000)) << child.out();
  EXPECT_TRUE(poll_until(3000, [&] {
    return test_support::window_name(xvfb.display(), window) == "Probe late title";
  })) << test_support::window_name(xvfb.display(), window);
}

}  // namespace
