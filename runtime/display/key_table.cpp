// The key table: for every character code, extended scan code and keypad key,
// its scan code and what it queues with no modifier, Shift, Ctrl or Alt held.
// The table follows the PC BIOS's keyboard translation; it is built once at
// compile time and only read afterwards.
#include "runtime/display/keyboard_internal.h"

namespace {

using Table = std::array<KeyTableRow, KEY_TABLE_ROWS>;

// An extended result: queues (0, s).
constexpr int32_t x(int32_t s) { return s << 8; }

constexpr void set_results(Table& t, int row, int32_t scan, int32_t plain, int32_t shift,
                           int32_t ctrl, int32_t alt) {
  t[row][KEY_COL_SCAN] = scan;
  t[row][KEY_COL_PLAIN] = plain;
  t[row][KEY_COL_SHIFT] = shift;
  t[row][KEY_COL_CTRL] = ctrl;
  t[row][KEY_COL_ALT] = alt;
}

// A printable key with its shifted twin: both rows share the scan code and
// the Ctrl and Alt results; each row yields its own character otherwise.
constexpr void set_pair(Table& t, int plain_row, int shifted_row, int32_t scan, int32_t ctrl,
                        int32_t alt) {
  set_results(t, plain_row, scan, plain_row, plain_row, ctrl, alt);
  set_results(t, shifted_row, scan, shifted_row, shifted_row, ctrl, alt);
}

struct ExtendedKey {
  int32_t scan;  // row 256 + scan
  int32_t scan_column;
  int32_t plain, shift, ctrl, alt;
};

struct KeypadKey {
  int32_t scan;
  int32_t plain, shift, ctrl, alt;          // Num Lock off
  int32_t pad_plain, pad_shift, pad_ctrl, pad_alt;  // Num Lock on
};

constexpr Table build_key_table() {
  Table t{};
  for (int row = 0; row < KEY_TABLE_ROWS; ++row) t[row][KEY_COL_BASE] = row;
  for (int row = 'A'; row <= 'Z'; ++row) t[row][KEY_COL_BASE] = row + 32;

  // Control keys.
  set_results(t, 8, 14, 8, 8, 127, x(14));     // Backspace
  set_results(t, 9, 15, 9, x(15), x(148), 0);  // Tab
  set_results(t, 13, 28, 13, 13, 10, 0);       // Enter
  set_results(t, 27, 1, 27, 27, 27, 0);        // Esc
  set_results(t, 32, 57, 32, 32, 32, 0);       // space

  // Digits and punctuation with their shifted characters.
  set_pair(t, '1', '!', 2, 0, x(120));
  set_pair(t, '2', '@', 3, x(3), x(121));
  set_pair(t, '3', '#', 4, 0, x(122));
  set_pair(t, '4', '$', 5, 0, x(123));
  set_pair(t, '5', '%', 6, 0, x(124));
  set_pair(t, '6', '^', 7, 30, x(125));
  set_pair(t, '7', '&', 8, 0, x(126));
  set_pair(t, '8', '*', 9, 0, x(127));
  set_pair(t, '9', '(', 10, 0, x(128));
  set_pair(t, '0', ')', 11, 0, x(129));
  set_pair(t, '-', '_', 12, 31, x(130));
  set_pair(t, '=', '+', 13, 0, x(131));
  set_pair(t, '[', '{', 26, 27, x(26));
  set_pair(t, ']', '}', 27, 29, x(27));
  set_pair(t, '\\', '|', 43, 28, x(43));
  set_pair(t, ';', ':', 39, 0, x(39));
  set_pair(t, '\'', '"', 40, 0, x(40));
  set_pair(t, '`', '~', 41, 0, x(41));
  set_pair(t, ',', '<', 51, 0, x(51));
  set_pair(t, '.', '>', 52, 0, x(52));
  set_pair(t, '/', '?', 53, 0, x(53));

  // Letters: Ctrl gives the letter's place in the alphabet, Alt its scan code.
  constexpr int32_t letter_scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                       49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  for (int i = 0; i < 26; ++i) {
    set_pair(t, 'a' + i, 'A' + i, letter_scan[i], i + 1, x(letter_scan[i]));
  }

  // Function keys F1-F10: Shift, Ctrl and Alt move them up by 25, 35, 45.
  for (int32_t s = 59; s <= 68; ++s) {
    set_results(t, KEY_EXTENDED_ROW + s, s, x(s), x(s + 25), x(s + 35), x(s + 45));
  }
  constexpr ExtendedKey extended[] = {
      {133, 87, x(133), x(133), x(137), x(139)},  // F11
      {134, 88, x(134), x(134), x(138), x(140)},  // F12
      {71, 71, x(71), x(71), x(119), x(151)},     // Home
      {72, 72, x(72), x(72), x(141), x(152)},     // Up
      {73, 73, x(73), x(73), x(132), x(153)},     // Page Up
      {75, 75, x(75), x(75), x(115), x(155)},     // Left
      {77, 77, x(77), x(77), x(116), x(157)},     // Right
      {79, 79, x(79), x(79), x(117), x(159)},     // End
      {80, 80, x(80), x(80), x(145), x(160)},     // Down
      {81, 81, x(81), x(81), x(118), x(161)},     // Page Down
      {82, 82, x(82), x(82), x(146), x(162)},     // Insert
      {83, 83, x(83), x(83), x(147), x(163)},     // Delete
  };
  for (const ExtendedKey& k : extended) {
    set_results(t, KEY_EXTENDED_ROW + k.scan, k.scan_column, k.plain, k.shift, k.ctrl, k.alt);
  }

  // Keypad: with Num Lock off the digit keys move the cursor and Shift gives
  // the digit; with Num Lock on it is the other way round. The operator keys
  // and Enter are the same either way. Alt with a keypad digit composes a
  // character code on a real PC, so it queues nothing by itself.
  constexpr KeypadKey keypad[16] = {
      {82, x(82), '0', x(146), 0, '0', x(82), x(146), 0},                 // 0 / Insert
      {79, x(79), '1', x(117), 0, '1', x(79), x(117), 0},                 // 1 / End
      {80, x(80), '2', x(145), 0, '2', x(80), x(145), 0},                 // 2 / Down
      {81, x(81), '3', x(118), 0, '3', x(81), x(118), 0},                 // 3 / Page Down
      {75, x(75), '4', x(115), 0, '4', x(75), x(115), 0},                 // 4 / Left
      {76, x(76), '5', x(143), 0, '5', x(76), x(143), 0},                 // 5
      {77, x(77), '6', x(116), 0, '6', x(77), x(116), 0},                 // 6 / Right
      {71, x(71), '7', x(119), 0, '7', x(71), x(119), 0},                 // 7 / Home
      {72, x(72), '8', x(141), 0, '8', x(72), x(141), 0},                 // 8 / Up
      {73, x(73), '9', x(132), 0, '9', x(73), x(132), 0},                 // 9 / Page Up
      {83, x(83), '.', x(147), 0, '.', x(83), x(147), 0},                 // point / Delete
      {53, '/', '/', x(149), x(164), '/', '/', x(149), x(164)},           // /
      {55, '*', '*', x(150), x(55), '*', '*', x(150), x(55)},             // *
      {74, '-', '-', x(142), x(74), '-', '-', x(142), x(74)},             // -
      {78, '+', '+', x(144), x(78), '+', '+', x(144), x(78)},             // +
      {28, 13, 13, 10, x(166), 13, 13, 10, x(166)},                       // Enter
  };
  for (int i = 0; i < 16; ++i) {
    const KeypadKey& k = keypad[i];
    const int row = KEY_KEYPAD_ROW + i;
    set_results(t, row, k.scan, k.plain, k.shift, k.ctrl, k.alt);
    t[row][KEY_COL_PAD_PLAIN] = k.pad_plain;
    t[row][KEY_COL_PAD_SHIFT] = k.pad_shift;
    t[row][KEY_COL_PAD_CTRL] = k.pad_ctrl;
    t[row][KEY_COL_PAD_ALT] = k.pad_alt;
  }
  return t;
}

}  // namespace

constinit const std::array<KeyTableRow, KEY_TABLE_ROWS> key_table = build_key_table();
