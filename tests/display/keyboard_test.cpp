// Key events into the key buffer and out through inkey, without a window:
// the key table's translations, the ring's limits, the special combinations
// (pause, break, full screen), the held-key state and the window title.
#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/display/frames_internal.h"
#include "runtime/display/keyboard_internal.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int NO_CALLBACK = -1;

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    init_string_storage();
    reset_core_state();
    reset_display_state();
    reset_keyboard_state();
    mark_ = temp_top();
  }

  // The next key's text from inkey ("" when none waits).
  std::string next_key() {
    ManagedString* s = inkey();
    std::string text(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
    cleanup_temporaries(mark_, 0);
    return text;
  }

  uint32_t mark_ = 0;
};

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

struct KeyCase {
  const char* name;
  std::vector<int32_t> held;  // modifier codes pressed first
  int32_t code;
  int callback_modifiers;  // NO_CALLBACK: key_down(code); else the character callback
  std::string expected;    // what inkey returns; "" when nothing is queued
};

TEST_F(Keyboard, KeysBecomeTheirTableEntries) {
  const std::vector<KeyCase> cases = {
      {"a", {}, 97, NO_CALLBACK, "a"},
      {"Shift+A", {KEY_LEFT_SHIFT}, 65, NO_CALLBACK, "A"},
      {"Ctrl+a", {KEY_RIGHT_CTRL}, 97, NO_CALLBACK, bytes({1})},
      {"Alt+a", {KEY_LEFT_ALT}, 97, NO_CALLBACK, bytes({0, 30})},
      {"Alt beats Ctrl", {KEY_LEFT_CTRL, KEY_LEFT_ALT}, 97, NO_CALLBACK, bytes({0, 30})},
      {"Ctrl beats Shift", {KEY_LEFT_SHIFT, KEY_LEFT_CTRL}, 97, NO_CALLBACK, bytes({1})},
      {"F1", {}, 0x3B00, NO_CALLBACK, bytes({0, 59})},
      {"Shift+F1", {KEY_RIGHT_SHIFT}, 0x3B00, NO_CALLBACK, bytes({0, 84})},
      {"Ctrl+F11", {KEY_LEFT_CTRL}, 0x8500, NO_CALLBACK, bytes({0, 137})},
      {"Alt+Delete", {KEY_RIGHT_ALT}, 0x5300, NO_CALLBACK, bytes({0, 163})},
      {"Shift+Tab", {KEY_LEFT_SHIFT}, 9, NO_CALLBACK, bytes({0, 15})},
      {"Ctrl+2", {KEY_LEFT_CTRL}, 50, NO_CALLBACK, bytes({0, 3})},
      {"Ctrl+6", {KEY_LEFT_CTRL}, 54, NO_CALLBACK, bytes({30})},
      {"Ctrl+Backspace", {KEY_LEFT_CTRL}, 8, NO_CALLBACK, bytes({127})},
      {"Alt+Backspace", {KEY_LEFT_ALT}, 8, NO_CALLBACK, bytes({0, 14})},
      {"code 0", {}, 0, NO_CALLBACK, bytes({0})},
      {"code 200 has no scan code", {KEY_LEFT_ALT}, 200, NO_CALLBACK, bytes({200})},
      {"extended code not in the table", {}, 0x1000, NO_CALLBACK, bytes({0, 16})},
      {"Alt+Tab queues nothing", {KEY_LEFT_ALT}, 9, NO_CALLBACK, ""},
      {"Alt+Esc queues nothing", {KEY_LEFT_ALT}, 27, NO_CALLBACK, ""},
      {"Ctrl+1 queues nothing", {KEY_LEFT_CTRL}, 49, NO_CALLBACK, ""},
      {"lock keys queue nothing", {}, KEY_CAPS_LOCK, NO_CALLBACK, ""},
      // The character callback: the library reports Ctrl+letter as its control
      // code and Ctrl+Enter as 10.
      {"Ctrl+A reported as 1", {KEY_LEFT_CTRL}, 1, KEY_MOD_CTRL, bytes({1})},
      {"Ctrl+Shift+A reported as 1", {KEY_LEFT_CTRL, KEY_LEFT_SHIFT}, 1,
       KEY_MOD_CTRL | KEY_MOD_SHIFT, bytes({1})},
      {"Ctrl+Enter reported as 10", {KEY_LEFT_CTRL}, 10, KEY_MOD_CTRL, bytes({10})},
      {"Ctrl+M reported as 13", {KEY_LEFT_CTRL}, 13, KEY_MOD_CTRL, bytes({13})},
      {"10 without Ctrl", {}, 10, 0, bytes({10})},
      {"Delete reported as 127", {}, 127, 0, bytes({0, 83})},
      {"Ctrl+Delete reported as 127", {KEY_LEFT_CTRL}, 127, KEY_MOD_CTRL, bytes({0, 147})},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (int32_t m : c.held) key_down(m);
    if (c.callback_modifiers == NO_CALLBACK) {
      key_down(c.code);
    } else {
      character_key_event(static_cast<unsigned char>(c.code), c.callback_modifiers, true);
    }
    EXPECT_EQ(next_key(), c.expected);
    EXPECT_EQ(next_key(), "");
  }
}

TEST_F(Keyboard, KeyTableRowsMatchTheKeyboardLayout) {
  struct Cell {
    int row, column, value;
  };
  const std::vector<Cell> cells = {
      {65, KEY_COL_BASE, 97},        {90, KEY_COL_BASE, 122},      {122, KEY_COL_BASE, 122},
      {122, KEY_COL_SCAN, 44},       {90, KEY_COL_CTRL, 26},       {109, KEY_COL_ALT, 50 << 8},
      {33, KEY_COL_SHIFT, 33},       {64, KEY_COL_CTRL, 3 << 8},   {126, KEY_COL_SCAN, 41},
      {124, KEY_COL_CTRL, 28},       {32, KEY_COL_ALT, 0},         {13, KEY_COL_CTRL, 10},
      {256 + 68, KEY_COL_ALT, 113 << 8},                           {256 + 133, KEY_COL_SCAN, 87},
      {256 + 134, KEY_COL_SCAN, 88}, {256 + 134, KEY_COL_ALT, 140 << 8},
      {256 + 73, KEY_COL_CTRL, 132 << 8},
      // rows with no key: scan code 0 and no results
      {127, KEY_COL_SCAN, 0},        {127, KEY_COL_PLAIN, 0},      {256 + 16, KEY_COL_PLAIN, 0},
      {256 + 135, KEY_COL_SCAN, 0},
  };
  for (const Cell& c : cells) {
    EXPECT_EQ(key_table[c.row][c.column], c.value) << "row " << c.row << " column " << c.column;
  }
  // Every result column of the character and extended rows is a character
  // (queued with the row's scan code) or an extended code, never both.
  for (int row = 0; row < KEY_KEYPAD_ROW; ++row) {
    for (int col = KEY_COL_PLAIN; col <= KEY_COL_ALT; ++col) {
      const int32_t r = key_table[row][col];
      EXPECT_TRUE(r >= 0 && (r <= 255 || (r & 0xFF) == 0) && r <= 0xFF00) << row << "/" << col;
    }
  }
}

TEST_F(Keyboard, SixteenthKeyIsLostUntilOneIsRead) {
  for (int i = 0; i < 16; ++i) key_down('a' + i);  // 'p' is lost
  EXPECT_EQ(next_key(), "a");
  key_down('q');  // room for one more
  key_down('r');  // lost
  std::string read;
  for (std::string k = next_key(); !k.empty(); k = next_key()) read += k;
  EXPECT_EQ(read, "bcdefghijklmnoq");
}

TEST_F(Keyboard, HeadAndTailWrapAfterSixteenKeys) {
  const KeyBuffer& b = keyboard_state.key_buffer;
  for (int i = 0; i < 16; ++i) {
    key_down('a' + i);
    const uint16_t expected = i == 15 ? 30 : static_cast<uint16_t>(32 + 2 * i);
    EXPECT_EQ(b.tail.load(), expected) << "key " << i;
    EXPECT_EQ(next_key(), std::string(1, static_cast<char>('a' + i)));
    EXPECT_EQ(b.head.load(), expected) << "read " << i;
  }
  EXPECT_EQ(b.entries[30], 'p');  // the sixteenth key sat at offset 60
}

TEST_F(Keyboard, InsertTogglesInsertModeOnFreshUnmodifiedPresses) {
  key_down(KEY_INSERT);
  EXPECT_TRUE(is_held(STATE_INSERT_MODE));
  key_down(KEY_INSERT);  // auto-repeat
  EXPECT_TRUE(is_held(STATE_INSERT_MODE));
  key_up(KEY_INSERT);
  key_down(KEY_INSERT);
  key_up(KEY_INSERT);
  EXPECT_FALSE(is_held(STATE_INSERT_MODE));
  key_down(KEY_LEFT_SHIFT);
  key_down(KEY_INSERT);
  key_up(KEY_INSERT);
  EXPECT_FALSE(is_held(STATE_INSERT_MODE));
  // Every press is queued, repeat or not.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(next_key(), bytes({0, 82})) << i;
  EXPECT_EQ(next_key(), "");
}

TEST_F(Keyboard, PauseHoldsTheProgramAndTheNextKeyResumesUnseen) {
  for (bool by_num_lock : {false, true}) {
    SCOPED_TRACE(by_num_lock ? "Ctrl+Num Lock" : "Pause");
    SetUp();
    if (by_num_lock) {
      key_down(KEY_LEFT_CTRL);
      key_down(KEY_NUM_LOCK);
      key_up(KEY_LEFT_CTRL);
    } else {
      key_down(KEY_PAUSE);
    }
    EXPECT_EQ(core_state.suspended.load(), 1);
    EXPECT_EQ(core_state.event_pending.load(), 1u);
    key_down('x');
    EXPECT_EQ(core_state.suspended.load(), 0);
    key_down('y');
    EXPECT_EQ(next_key(), "y");
    EXPECT_EQ(next_key(), "");
    EXPECT_EQ(core_state.stop_requested.load(), 0);
  }
}

TEST_F(Keyboard, BreakAndAltF4RequestTheStop) {
  const std::vector<std::pair<std::vector<int32_t>, int32_t>> stops = {
      {{}, KEY_BREAK},
      {{KEY_RIGHT_CTRL}, KEY_SCROLL_LOCK},
      {{KEY_LEFT_ALT}, KEY_F4},
  };
  for (const auto& [held, code] : stops) {
    SCOPED_TRACE(code);
    SetUp();
    for (int32_t m : held) key_down(m);
    key_down(code);
    EXPECT_EQ(core_state.stop_requested.load(), 1);
    EXPECT_EQ(next_key(), "");
  }
  // Without the modifier: F4 is a key, Scroll Lock toggles its state.
  SetUp();
  key_down(KEY_F4);
  key_down(KEY_SCROLL_LOCK);
  EXPECT_EQ(core_state.stop_requested.load(), 0);
  EXPECT_EQ(next_key(), bytes({0, 62}));
  EXPECT_TRUE(is_held(STATE_SCROLL_LOCK_ON));
  key_down(KEY_SCROLL_LOCK);  // repeat
  EXPECT_TRUE(is_held(STATE_SCROLL_LOCK_ON));
  key_up(KEY_SCROLL_LOCK);
  key_down(KEY_SCROLL_LOCK);
  EXPECT_FALSE(is_held(STATE_SCROLL_LOCK_ON));
}

TEST_F(Keyboard, AltEnterStepsThroughTheFullScreenModes) {
  // (mode, smooth) once each request has been carried out.
  const std::vector<std::pair<int32_t, uint32_t>> expected = {
      {1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 1}, {1, 0}};
  key_down(KEY_LEFT_ALT);
  for (size_t i = 0; i < expected.size(); ++i) {
    display_state.force_refresh.store(0);
    key_down(13);
    key_up(13);
    EXPECT_EQ(display_state.force_refresh.load(), 1u) << i;
    // What present_frame does with a request.
    if (display_state.full_screen_request != -1) {
      display_state.full_screen_mode = display_state.full_screen_request;
      display_state.full_screen_request = -1;
    }
    EXPECT_EQ(display_state.full_screen_mode, expected[i].first) << i;
    EXPECT_EQ(display_state.full_screen_smooth, expected[i].second) << i;
  }
  EXPECT_EQ(next_key(), "");
  // A second press before the first request is carried out builds on it.
  reset_display_state();
  key_down(13);
  key_down(13);
  EXPECT_EQ(display_state.full_screen_request, 1);
  EXPECT_EQ(display_state.full_screen_smooth, 1u);
}

// Presses that come before the presentation has carried out the first one
// (a batch of key events, or a window still waiting for its reshape) end in
// the same state as the same presses carried out one by one.
TEST_F(Keyboard, AltEnterPressesBeforeThePresentationEndWhereOneByOneWould) {
  const auto carry_out = [] {
    DisplayState& d = display_state;
    d.source_width = d.window_width;
    d.source_height = d.window_height;
    d.last_frame_width = d.window_width;
    d.last_frame_height = d.window_height;
    d.resize_pending = 0;
    plan_window_change();
  };
  for (int presses = 1; presses <= 7; ++presses) {
    SCOPED_TRACE(std::to_string(presses) + " presses");
    reset_display_state();
    key_down(KEY_LEFT_ALT);
    for (int i = 0; i < presses; ++i) {
      key_down(13);
      key_up(13);
      carry_out();
    }
    const int32_t one_by_one_mode = display_state.full_screen_mode;
    const uint32_t one_by_one_smooth = display_state.full_screen_smooth;

    reset_display_state();
    for (int i = 0; i < presses; ++i) {
      key_down(13);
      key_up(13);
    }
    carry_out();
    EXPECT_EQ(display_state.full_screen_mode, one_by_one_mode);
    if (one_by_one_mode != 0) {
      EXPECT_EQ(display_state.full_screen_smooth, one_by_one_smooth);
    }
    key_up(KEY_LEFT_ALT);
  }
}

TEST_F(Keyboard, HeldKeysKeepArrivalOrderAndReleaseThroughTheCallbacks) {
  key_down(KEY_LEFT_SHIFT);
  key_down(0);
  character_key_event(1, KEY_MOD_CTRL, true);  // Ctrl+A: held as 'a'
  key_down(KEY_LEFT_SHIFT);
  EXPECT_EQ(keyboard_state.held_keys, (std::vector<int32_t>{KEY_LEFT_SHIFT, KEY_CODE_ZERO, 97}));
  character_key_event(1, KEY_MOD_CTRL, false);
  key_up(0);
  character_key_event(127, 0, true);
  EXPECT_EQ(keyboard_state.held_keys, (std::vector<int32_t>{KEY_LEFT_SHIFT, KEY_DELETE}));
  character_key_event(127, 0, false);
  key_up(KEY_LEFT_SHIFT);
  EXPECT_TRUE(keyboard_state.held_keys.empty());
  character_key_event(10, KEY_MOD_CTRL, true);  // Ctrl+Enter is held as Enter
  EXPECT_EQ(keyboard_state.held_keys, (std::vector<int32_t>{13}));
}

// A held modifier the key event's own state lacks was released elsewhere
// and is dropped; one the state has stays, also when the window backend
// took it off the event before the library translated the key.
TEST_F(Keyboard, ModifiersMissingFromAKeysStateAreDropped) {
  const std::vector<int32_t> all = {KEY_LEFT_SHIFT, KEY_RIGHT_CTRL, KEY_LEFT_ALT, 97};
  const struct {
    int modifiers;
    int taken;
    std::vector<int32_t> left;
  } cases[] = {
      {0, 0, {97}},
      {KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT, 0, all},
      {KEY_MOD_ALT, 0, {KEY_LEFT_ALT, 97}},
      {0, KEY_MOD_CTRL, {KEY_RIGHT_CTRL, 97}},
      {0, KEY_MOD_SHIFT, {KEY_LEFT_SHIFT, 97}},
      {KEY_MOD_ALT, KEY_MOD_CTRL | KEY_MOD_SHIFT, all},
  };
  for (const auto& c : cases) {
    SetUp();
    for (int32_t code : all) key_down(code);
    on_character_key('a', c.modifiers, c.taken, true, false);
    EXPECT_EQ(keyboard_state.held_keys, c.left) << c.modifiers << " " << c.taken;
  }
}

// A modifier the key event's state has but no held key stands for was
// pressed elsewhere: it is held from now on, without resuming a paused
// program, and the key counts as modified.
TEST_F(Keyboard, ModifiersInAKeysStateButNotHeldAreHeld) {
  const struct {
    std::vector<int32_t> held;
    int modifiers;
    int taken;
    std::vector<int32_t> after;
    std::string a_gives;  // what key 'a' then queues
  } cases[] = {
      {{}, KEY_MOD_CTRL, 0, {KEY_LEFT_CTRL}, bytes({1})},
      {{}, 0, KEY_MOD_CTRL, {KEY_LEFT_CTRL}, bytes({1})},
      {{}, KEY_MOD_SHIFT | KEY_MOD_ALT, 0, {KEY_LEFT_SHIFT, KEY_LEFT_ALT}, bytes({0, 30})},
      {{KEY_RIGHT_CTRL}, KEY_MOD_CTRL, 0, {KEY_RIGHT_CTRL}, bytes({1})},
      {{KEY_RIGHT_SHIFT}, KEY_MOD_SHIFT | KEY_MOD_CTRL, 0, {KEY_RIGHT_SHIFT, KEY_LEFT_CTRL},
       bytes({1})},
      {{}, 0, 0, {}, "a"},
  };
  for (const auto& c : cases) {
    SetUp();
    for (int32_t code : c.held) key_down(code);
    core_state.suspended.store(1);
    hold_missing_modifiers(c.modifiers | c.taken);
    EXPECT_EQ(keyboard_state.held_keys, c.after) << c.modifiers << " " << c.taken;
    EXPECT_EQ(core_state.suspended.load(), 1) << "resumed: " << c.modifiers << " " << c.taken;
    core_state.suspended.store(0);
    key_down('a');
    EXPECT_EQ(next_key(), c.a_gives) << c.modifiers << " " << c.taken;
  }
}

// A key typed ahead of a prompt queues nothing, but is held as any key and
// its modifiers count; Pause typed ahead still pauses (the backend hands it
// on untouched), and a fresh key afterwards queues again.
TEST_F(Keyboard, KeysTypedAheadAreHeldButQueueNothing) {
  const struct {
    bool special;
    int32_t code;
    int modifiers, taken;
    std::vector<int32_t> held;
  } cases[] = {
      {false, 'a', 0, 0, {97}},
      {false, 'a', 0, KEY_MOD_CTRL, {KEY_LEFT_CTRL, 97}},
      {true, 0x4800, KEY_MOD_SHIFT, 0, {KEY_LEFT_SHIFT, 0x4800}},
      {true, KEY_INSERT, 0, 0, {KEY_INSERT, STATE_INSERT_MODE}},
  };
  for (const auto& c : cases) {
    SetUp();
    if (c.special) {
      on_special_key(c.code, c.modifiers, c.taken, true, true);
    } else {
      on_character_key(static_cast<unsigned char>(c.code), c.modifiers, c.taken, true, true);
    }
    EXPECT_EQ(next_key(), "") << c.code;
    EXPECT_EQ(keyboard_state.held_keys, c.held) << c.code;
    EXPECT_FALSE(keyboard_state.dispatching_typed_ahead) << c.code;
    on_character_key('b', 0, 0, true, false);
    EXPECT_EQ(next_key(), "b") << "after " << c.code;
  }
  SetUp();
  on_character_key('a', 0, 0, true, true);
  key_down(KEY_PAUSE);  // as the backend hands on a Pause typed ahead
  EXPECT_EQ(core_state.suspended.load(), 1);
  EXPECT_NE(core_state.event_pending.load(), 0u);
}

TEST_F(Keyboard, LockKeysFollowThePlatformState) {
  // Without a keyboard every lock reads as off.
  platform::select_backend(platform::Backend::headless);
  key_down(KEY_CAPS_LOCK);
  key_down(KEY_NUM_LOCK);
  key_down(KEY_SCROLL_LOCK);  // toggles Scroll Lock on
  key_up(KEY_SCROLL_LOCK);
  sync_lock_keys();
  EXPECT_TRUE(keyboard_state.held_keys.empty());
}

TEST_F(Keyboard, InkeyAndTitleDoNothingWhileAnErrorIsPending) {
  key_down('a');
  set_window_title(string_from_text("first"));
  core_state.error_pending.store(5);
  EXPECT_EQ(next_key(), "");
  set_window_title(string_from_text("second"));
  EXPECT_STREQ(keyboard_state.window_title, "first");
  core_state.error_pending.store(0);
  EXPECT_EQ(next_key(), "a");
}

TEST_F(Keyboard, WindowTitleIsStoredZeroTerminatedForTheWindowThread) {
  for (const char* title : {"Vantrel bench test", "", "x"}) {
    keyboard_state.title_changed.store(0);
    set_window_title(string_from_text(title));
    cleanup_temporaries(mark_, 0);
    ASSERT_NE(keyboard_state.window_title, nullptr);
    EXPECT_EQ(std::memcmp(keyboard_state.window_title, title, std::strlen(title) + 1), 0) << title;
    EXPECT_EQ(keyboard_state.title_changed.load(), 1u);
  }
}

}  // namespace
