// The window backends' platform-free decisions (runtime/platform/
// window_events.h) and the FreeGLUT half's key numbers, without a window
// system.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/platform/freeglut/glut_window.h"
#include "runtime/platform/key_codes.h"
#include "runtime/platform/window_events.h"

namespace {

using platform::CarriedKeyFacts;

// Pause and Break as a PC keyboard has them (one key, Ctrl turns Pause into
// Break), as an X keyboard may (two keys), and any other key.
TEST(WindowEvents, PauseAndBreakAreRecognised) {
  const struct {
    bool pause_key, break_key, ctrl;
    int32_t code;
  } cases[] = {
      {true, false, false, KEY_PAUSE},  {true, false, true, KEY_BREAK},
      {false, true, false, KEY_BREAK},  {false, true, true, KEY_BREAK},
      {true, true, false, KEY_PAUSE},   {true, true, true, KEY_BREAK},
      {false, false, false, 0},         {false, false, true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::pause_or_break(c.pause_key, c.break_key, c.ctrl), c.code)
        << c.pause_key << c.break_key << c.ctrl;
  }
}

// Ctrl goes off character keys (Tab is one), Shift off Tab only; nothing
// off other keys, and nothing the event does not have.
TEST(WindowEvents, CtrlAndShiftAreTakenOffTheKeysTheKeyTableTranslates) {
  const struct {
    bool character_key, tab_key, ctrl, shift;
    int taken;
  } cases[] = {
      {true, false, true, false, KEY_MOD_CTRL},
      {true, false, true, true, KEY_MOD_CTRL},
      {true, false, false, true, 0},
      {true, true, true, true, KEY_MOD_CTRL | KEY_MOD_SHIFT},
      {true, true, false, true, KEY_MOD_SHIFT},
      {true, true, false, false, 0},
      {false, false, true, true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::modifiers_to_take(c.character_key, c.tab_key, c.ctrl, c.shift), c.taken)
        << c.character_key << c.tab_key << c.ctrl << c.shift;
  }
}

// What a backend carries on a key event through the pointer position comes
// back as it went in, whatever the position (16-bit, negative ones
// included): a position folded with nothing to carry reads as nothing.
TEST(WindowEvents, FactsCarriedInThePointerPositionComeBack) {
  const int positions[] = {0, 17, 0xFFFF, -1, -32768, 32767};
  const std::vector<CarriedKeyFacts> facts = {
      {0, false, 0},
      {KEY_MOD_CTRL, false, 0},
      {KEY_MOD_SHIFT, false, 0},
      {KEY_MOD_CTRL | KEY_MOD_SHIFT, true, 0},
      {0, true, 0},
      {0, false, KEY_PAUSE},
      {0, false, KEY_BREAK},
  };
  for (const int x : positions) {
    for (const CarriedKeyFacts& f : facts) {
      const CarriedKeyFacts back = platform::carried_key_facts(
          platform::carry_in_pointer_x(x, f), platform::carry_in_pointer_y(5, f));
      EXPECT_EQ(back.taken, f.taken) << x;
      EXPECT_EQ(back.typed_ahead, f.typed_ahead) << x;
      EXPECT_EQ(back.hooked_key, f.hooked_key) << x;
    }
  }
}

// Typing ahead marks a key press on top of what it carries; a carried Pause
// or Break stays a Pause or Break, not a typed-ahead key.
TEST(WindowEvents, TypedAheadMarkKeepsWhatTheKeyCarries) {
  const std::vector<CarriedKeyFacts> facts = {
      {0, false, 0}, {KEY_MOD_CTRL, false, 0}, {KEY_MOD_SHIFT, false, 0}, {0, false, KEY_PAUSE},
      {0, false, KEY_BREAK}};
  for (const int x : {0, 17, 0xFFFF, -1}) {
    for (const CarriedKeyFacts& f : facts) {
      const int marked = platform::mark_typed_ahead(platform::carry_in_pointer_x(x, f));
      const CarriedKeyFacts back =
          platform::carried_key_facts(marked, platform::carry_in_pointer_y(3, f));
      EXPECT_EQ(back.typed_ahead, f.hooked_key == 0) << x << " " << f.hooked_key;
      EXPECT_EQ(back.taken, f.taken) << x;
      EXPECT_EQ(back.hooked_key, f.hooked_key) << x;
      // Marking twice is marking once.
      EXPECT_EQ(platform::mark_typed_ahead(marked), marked) << x;
    }
  }
}

// The program's full screen asked of a window manager ends when the window
// is smaller than the screen and the window manager has dropped its state,
// or has ended (a framed window put back on the root window); not while it
// holds it, not for a full screen of the windowing library's own, and not
// for a destroyed window.
TEST(WindowEvents, FullScreenEndsWhenTheWindowManagerTakesTheWindowOut) {
  const struct {
    platform::WindowManagerFullScreenFacts facts;
    bool ended;
  } cases[] = {
      // asked, destroyed, smaller, in its state, framed when asked, framed now
      {{true, false, true, false, false, false}, true},
      {{true, false, true, false, true, true}, true},
      {{true, false, true, true, true, false}, true},
      {{true, false, true, true, true, true}, false},
      {{true, false, true, true, false, false}, false},
      {{true, false, false, false, false, false}, false},
      {{false, false, true, false, false, false}, false},
      {{true, true, true, false, false, false}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(platform::window_manager_ended_full_screen(cases[i].facts), cases[i].ended)
        << "case " << i;
  }
}

TEST(WindowEvents, WithoutAWindowManagerTheWindowGoesToTheTopLeftCorner) {
  const platform::WindowPlacement own = platform::initial_window_placement(false);
  EXPECT_TRUE(own.chosen);
  EXPECT_EQ(own.x, 0);
  EXPECT_EQ(own.y, 0);
  EXPECT_FALSE(platform::initial_window_placement(true).chosen);
}

TEST(WindowEvents, SpecialKeyNumbersMapToKeyCodes) {
  const std::vector<std::pair<int, int32_t>> map = {
      {1, 0x3B00},   {10, 0x4400},  {11, 0x8500},  {12, 0x8600},       {100, 0x4B00},
      {103, 0x5000}, {105, 0x5100}, {106, 0x4700}, {108, 0x5200},      {112, KEY_LEFT_SHIFT},
      {113, KEY_RIGHT_SHIFT},       {114, KEY_LEFT_CTRL},             {117, KEY_RIGHT_ALT},
      {0, 0},        {13, 0},       {109, 0},      {118, 0},
  };
  for (const auto& [glut_key, code] : map) {
    EXPECT_EQ(platform::special_key_code(glut_key), code) << glut_key;
  }
}

}  // namespace
