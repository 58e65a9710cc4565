// Keyboard internals shared by keyboard.cpp, key_table.cpp and the tests:
// the key table, the keyboard's own key codes, and the cores of the key
// callbacks.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/platform/key_codes.h"

// ---- key codes ----------------------------------------------------------------

// The key codes the window backends report are in key_codes.h; these are
// the keyboard's own.
inline constexpr int32_t STATE_SCROLL_LOCK_ON = 200011;  // a state, not a key
inline constexpr int32_t STATE_INSERT_MODE = 200012;     // a state, not a key
inline constexpr int32_t KEY_CODE_ZERO = 200013;         // code 0 while held

// ---- key table ------------------------------------------------------------------

inline constexpr int KEY_TABLE_ROWS = 528;
inline constexpr int KEY_TABLE_COLUMNS = 10;
inline constexpr int KEY_EXTENDED_ROW = 256;  // row of the extended key with scan s: 256 + s
inline constexpr int KEY_KEYPAD_ROW = 512;    // keypad 0-9, point, /, *, -, +, Enter

// Columns of a row.
enum KeyColumn : int {
  KEY_COL_BASE = 0,   // the key's base code
  KEY_COL_SCAN = 1,   // its scan code
  KEY_COL_PLAIN = 2,  // results: no modifier, Shift, Ctrl, Alt
  KEY_COL_SHIFT = 3,
  KEY_COL_CTRL = 4,
  KEY_COL_ALT = 5,
  KEY_COL_PAD_PLAIN = 6,  // keypad rows only: the results with Num Lock on
  KEY_COL_PAD_SHIFT = 7,
  KEY_COL_PAD_CTRL = 8,
  KEY_COL_PAD_ALT = 9,
};

// A result of 0 queues nothing; a result with a non-zero high byte (bits
// 8-15) queues the extended entry (0, result >> 8); any other result r
// queues (r, the row's scan code). Read-only after static initialisation.
using KeyTableRow = std::array<int32_t, KEY_TABLE_COLUMNS>;
extern const std::array<KeyTableRow, KEY_TABLE_ROWS> key_table;

// ---- callbacks without GLUT -----------------------------------------------------

// A modifier released while another window had the focus sends no release
// here and would stay held. Given the true modifier bits of a key pressed
// now, drops every held Shift, Ctrl or Alt the event does not have. Window
// thread only.
void drop_stale_modifiers(int modifiers);
// The other way round: a modifier pressed while another window had the focus
// sent no press here. Given the true modifier bits of a key pressed now,
// holds Shift, Ctrl or Alt for each the event has and none of whose keys is
// held (the right key when the keyboard has only that one down, else the
// left). Only the held state changes: it neither resumes a
// paused program nor queues anything. Window thread only.
void hold_missing_modifiers(int modifiers);

// The character-key callbacks' work, given the modifier bits of the event:
// turns Ctrl's control codes back into letters (and Ctrl+Enter's 10 into
// 13), Delete's 127 into 0x5300, then calls key_down or key_up.
void character_key_event(unsigned char key, int modifiers, bool pressed);

// One step of the Alt+Enter full-screen cycle on display_state.
void step_full_screen_cycle();

// Appends (ch, sc) to the KeyBuffer unless it is full (then the key is
// lost). Window thread only (the single writer).
void queue_key(uint8_t ch, uint8_t sc);
