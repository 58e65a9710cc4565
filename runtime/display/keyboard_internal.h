// Keyboard internals shared by keyboard.cpp, key_table.cpp and the tests:
// the key table, the special key codes, and the GLUT-free cores of the key
// callbacks.
#pragma once

#include <array>
#include <cstdint>

// ---- key codes ----------------------------------------------------------------

inline constexpr int32_t KEY_INSERT = 0x5200;
inline constexpr int32_t KEY_DELETE = 0x5300;
inline constexpr int32_t KEY_F4 = 0x3E00;
inline constexpr int32_t KEY_PAUSE = 100019;
inline constexpr int32_t KEY_NUM_LOCK = 100300;
inline constexpr int32_t KEY_CAPS_LOCK = 100301;
inline constexpr int32_t KEY_SCROLL_LOCK = 100302;
inline constexpr int32_t KEY_RIGHT_SHIFT = 100303;
inline constexpr int32_t KEY_LEFT_SHIFT = 100304;
inline constexpr int32_t KEY_RIGHT_CTRL = 100305;
inline constexpr int32_t KEY_LEFT_CTRL = 100306;
inline constexpr int32_t KEY_RIGHT_ALT = 100307;
inline constexpr int32_t KEY_LEFT_ALT = 100308;
inline constexpr int32_t KEY_BREAK = 100318;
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

// Modifier bits as glutGetModifiers reports them.
inline constexpr int KEY_MOD_SHIFT = 1;
inline constexpr int KEY_MOD_CTRL = 2;
inline constexpr int KEY_MOD_ALT = 4;

// The window's event hook takes Ctrl off character keys and Shift off Tab
// before the library reads them; it records what it took in the event's
// pointer x (not used for keys here), above the 16 bits of any X coordinate.
inline constexpr int KEY_X_CTRL_TAKEN = 0x100000;
inline constexpr int KEY_X_SHIFT_TAKEN = 0x200000;
// Set on key presses typed ahead of a prompt (see discard_typed_ahead_keys).
inline constexpr int KEY_X_TYPED_AHEAD = 0x400000;

// The modifier bits a key event had before the hook took any: `modifiers`
// as the library reports them, `x` the callback's pointer x.
int modifiers_before_hook(int modifiers, int x);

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

// Key code of a FreeGLUT special key number; 0 for numbers not used.
int32_t special_key_code(int glut_key);

// One step of the Alt+Enter full-screen cycle on display_state.
void step_full_screen_cycle();

// Appends (ch, sc) to the KeyBuffer unless it is full (then the key is
// lost). Window thread only (the single writer).
void queue_key(uint8_t ch, uint8_t sc);
