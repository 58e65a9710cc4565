// The keyboard and the window title.
//
// Key events from the window thread (and the lock-key states from the
// platform) arrive as 32-bit key codes in key_down / key_up. key_down keeps
// the set of held keys, catches the combinations that pause, resume or end
// the program or switch full screen, and otherwise translates the key through
// key_table into a (character, scan) pair queued in the BIOS-style KeyBuffer,
// which inkey empties on the main module thread.
//
// The KeyBuffer has one writer (the window thread: entry, then tail) and one
// reader (the main module: head). The writer stores an entry before it
// publishes the tail that covers it (release), and the reader reads an entry
// only after it has seen that tail (acquire); the reader publishes the new
// head only after it has read the entry, so the writer never overwrites an
// entry being read. held_keys changes on the window thread and on the
// housekeeping thread (sync_lock_keys), so it has a small lock of its own.
#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/display/keyboard_internal.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

KeyboardState keyboard_state;

namespace {

constexpr uint16_t KEY_RING_FIRST = 30;
constexpr uint16_t KEY_RING_LAST = 60;

uint16_t next_offset(uint16_t offset) {
  return offset == KEY_RING_LAST ? KEY_RING_FIRST : static_cast<uint16_t>(offset + 2);
}

// ---- held keys (all under held_keys_lock) ----

// Adds code when absent; returns whether it was held already.
bool add_held(int32_t code) {
  std::lock_guard<std::mutex> guard(keyboard_state.held_keys_lock);
  std::vector<int32_t>& held = keyboard_state.held_keys;
  if (std::find(held.begin(), held.end(), code) != held.end()) return true;
  held.push_back(code);
  return false;
}

void remove_held(int32_t code) {
  std::lock_guard<std::mutex> guard(keyboard_state.held_keys_lock);
  std::vector<int32_t>& held = keyboard_state.held_keys;
  auto it = std::find(held.begin(), held.end(), code);
  if (it != held.end()) held.erase(it);
}

void toggle_held(int32_t code) {
  std::lock_guard<std::mutex> guard(keyboard_state.held_keys_lock);
  std::vector<int32_t>& held = keyboard_state.held_keys;
  auto it = std::find(held.begin(), held.end(), code);
  if (it != held.end()) {
    held.erase(it);
  } else {
    held.push_back(code);
  }
}

bool shift_held() { return is_held(KEY_LEFT_SHIFT) || is_held(KEY_RIGHT_SHIFT); }
bool ctrl_held() { return is_held(KEY_LEFT_CTRL) || is_held(KEY_RIGHT_CTRL); }
bool alt_held() { return is_held(KEY_LEFT_ALT) || is_held(KEY_RIGHT_ALT); }

// The result column for the modifiers held now; Alt beats Ctrl beats Shift.
int modifier_column() {
  int column = KEY_COL_PLAIN;
  if (shift_held()) column = KEY_COL_SHIFT;
  if (ctrl_held()) column = KEY_COL_CTRL;
  if (alt_held()) column = KEY_COL_ALT;
  return column;
}

// Queues what a table result stands for: nothing for 0, an extended entry
// for a result with a high byte, else the character with the row's scan code.
void queue_result(int32_t result, int32_t scan) {
  if (result == 0) return;
  if ((result & 0xFF00) != 0) {
    queue_key(0, static_cast<uint8_t>(result >> 8));
  } else {
    queue_key(static_cast<uint8_t>(result), static_cast<uint8_t>(scan));
  }
}

}  // namespace

void reset_keyboard_state() {
  keyboard_state.key_buffer.head.store(KEY_RING_FIRST);
  keyboard_state.key_buffer.tail.store(KEY_RING_FIRST);
  std::memset(keyboard_state.key_buffer.entries, 0, sizeof keyboard_state.key_buffer.entries);
  {
    std::lock_guard<std::mutex> guard(keyboard_state.held_keys_lock);
    keyboard_state.held_keys.clear();
  }
  {
    std::lock_guard<std::mutex> guard(keyboard_state.title_lock);
    std::free(keyboard_state.window_title);
    keyboard_state.window_title = nullptr;
  }
  keyboard_state.title_changed.store(0);
  keyboard_state.typed_ahead_fence.store(0);
  keyboard_state.dispatching_typed_ahead = false;
  // The strings belong to the string storage, which tests start over.
  keyboard_state.title_zero_byte = nullptr;
  keyboard_state.title_joined = nullptr;
}

// ---- window title ---------------------------------------------------------------

void set_window_title(ManagedString* title) {
  if (error_is_pending()) return;
  KeyboardState& k = keyboard_state;
  if (k.title_zero_byte == nullptr) {
    k.title_zero_byte = new_string(1, 0);
    k.title_zero_byte->data[0] = 0;
    k.title_joined = new_string(0, 0);
  }
  assign_string(k.title_joined, concat_strings(title, k.title_zero_byte));

  const size_t size = static_cast<size_t>(k.title_joined->length);
  char* block = static_cast<char*>(std::malloc(size));
  if (block == nullptr) {
    raise_error(ERROR_OUT_OF_MEMORY);
    return;
  }
  std::memcpy(block, k.title_joined->data, size);
  char* old = nullptr;
  {
    std::lock_guard<std::mutex> guard(k.title_lock);
    old = k.window_title;
    k.window_title = block;
  }
  std::free(old);
  // The window thread applies the title; one set before the window exists
  // is applied once it does, so it is never lost.
  k.title_changed.store(1, std::memory_order_release);
}

// ---- key buffer -----------------------------------------------------------------

void queue_key(uint8_t ch, uint8_t sc) {
  if (keyboard_state.dispatching_typed_ahead) return;
  KeyBuffer& b = keyboard_state.key_buffer;
  const uint16_t tail = b.tail.load(std::memory_order_relaxed);
  const uint16_t new_tail = next_offset(tail);
  if (new_tail == b.head.load(std::memory_order_acquire)) return;  // full: the key is lost
  b.entries[tail - KEY_RING_FIRST] = ch;
  b.entries[tail - KEY_RING_FIRST + 1] = sc;
  b.tail.store(new_tail, std::memory_order_release);
}

ManagedString* inkey() {
  if (error_is_pending()) return new_string(0, 1);
  platform::sleep_ms(0);  // a polling loop leaves room to the other threads
  ManagedString* s = new_string(2, 1);
  KeyBuffer& b = keyboard_state.key_buffer;
  const uint16_t head = b.head.load(std::memory_order_relaxed);
  if (head == b.tail.load(std::memory_order_acquire)) {
    s->length = 0;
    return s;
  }
  const uint8_t ch = b.entries[head - KEY_RING_FIRST];
  const uint8_t sc = b.entries[head - KEY_RING_FIRST + 1];
  s->data[0] = ch;
  s->data[1] = sc;
  s->length = (ch != 0 || sc == 0) ? 1 : 2;
  b.head.store(next_offset(head), std::memory_order_release);
  return s;
}

// ---- key events -----------------------------------------------------------------

bool is_held(int32_t code) {
  std::lock_guard<std::mutex> guard(keyboard_state.held_keys_lock);
  const std::vector<int32_t>& held = keyboard_state.held_keys;
  return std::find(held.begin(), held.end(), code) != held.end();
}

void step_full_screen_cycle() {
  DisplayState& d = display_state;
  int32_t r = d.full_screen_request != -1 ? d.full_screen_request : d.full_screen_mode;
  if (r == 2 && d.full_screen_smooth == 1) {
    r = 0;
  } else if (d.full_screen_smooth == 0 && r != 0) {
    d.full_screen_smooth = 1;  // the same mode, now with linear filtering
  } else {
    r = r + 1;
    d.full_screen_smooth = 0;
  }
  // A cycle that comes back to the mode in force withdraws a request still
  // pending from earlier presses.
  d.full_screen_request = r != d.full_screen_mode ? r : -1;
}

void key_down(int32_t code) {
  if (code == 0) code = KEY_CODE_ZERO;  // so that a held code 0 can be told from none
  const bool was_held = add_held(code);

  if (code == KEY_BREAK || (code == KEY_SCROLL_LOCK && ctrl_held())) {
    request_stop();
    return;
  }
  if (code == KEY_F4 && alt_held()) {
    request_stop();
    return;
  }
  if (code == KEY_PAUSE || (code == KEY_NUM_LOCK && ctrl_held())) {
    request_pause();
    return;
  }
  if (resume_if_paused()) return;  // the key that resumes the program is swallowed
  if (code == 13 && alt_held()) {
    step_full_screen_cycle();
    display_state.force_refresh.store(1);
    return;
  }
  if (code == KEY_CODE_ZERO) code = 0;

  if (code >= 0 && code <= 255) {
    const KeyTableRow& row = key_table[code];
    const int32_t scan = row[KEY_COL_SCAN];
    if (scan == 0) {
      queue_key(static_cast<uint8_t>(code), 0);
      return;
    }
    queue_result(row[modifier_column()], scan);
    return;
  }
  if (code >= 256 && code <= 65535) {
    const int32_t sc = code >> 8;
    const KeyTableRow& row = key_table[KEY_EXTENDED_ROW + sc];
    if (row[KEY_COL_PLAIN] == 0) {
      queue_key(0, static_cast<uint8_t>(sc));
      return;
    }
    if (code == KEY_INSERT && !was_held && !shift_held() && !ctrl_held() && !alt_held()) {
      toggle_held(STATE_INSERT_MODE);
    }
    queue_result(row[modifier_column()], row[KEY_COL_SCAN]);
    return;
  }
  // Lock and modifier keys only change the held state.
  if (code == KEY_SCROLL_LOCK && !was_held) toggle_held(STATE_SCROLL_LOCK_ON);
}

void key_up(int32_t code) { remove_held(code == 0 ? KEY_CODE_ZERO : code); }

// ---- lock and modifier keys from the platform ------------------------------------

namespace {
bool toggled_on(int virtual_key) { return (platform::key_state(virtual_key) & 1) != 0; }
bool is_down(int virtual_key) { return platform::key_state(virtual_key) < 0; }
}  // namespace

void read_initial_key_states() {
  if (toggled_on(platform::VK_SCROLL)) add_held(STATE_SCROLL_LOCK_ON);
  if (is_down(platform::VK_SCROLL)) key_down(KEY_SCROLL_LOCK);
  if (is_down(platform::VK_LSHIFT)) key_down(KEY_LEFT_SHIFT);
  if (is_down(platform::VK_RSHIFT)) key_down(KEY_RIGHT_SHIFT);
  if (is_down(platform::VK_LCONTROL)) key_down(KEY_LEFT_CTRL);
  if (is_down(platform::VK_RCONTROL)) key_down(KEY_RIGHT_CTRL);
  if (is_down(platform::VK_LMENU)) key_down(KEY_LEFT_ALT);
  if (is_down(platform::VK_RMENU)) key_down(KEY_RIGHT_ALT);
  if (toggled_on(platform::VK_CAPITAL)) key_down(KEY_CAPS_LOCK);
  if (toggled_on(platform::VK_NUMLOCK)) key_down(KEY_NUM_LOCK);
}

void sync_lock_keys() {
  if (toggled_on(platform::VK_SCROLL) != is_held(STATE_SCROLL_LOCK_ON)) {
    toggle_held(STATE_SCROLL_LOCK_ON);
  }
  if (toggled_on(platform::VK_CAPITAL) != is_held(KEY_CAPS_LOCK)) {
    if (is_held(KEY_CAPS_LOCK)) {
      key_up(KEY_CAPS_LOCK);
    } else {
      key_down(KEY_CAPS_LOCK);
    }
  }
  if (toggled_on(platform::VK_NUMLOCK) != is_held(KEY_NUM_LOCK)) {
    if (is_held(KEY_NUM_LOCK)) {
      key_up(KEY_NUM_LOCK);
    } else {
      // Num Lock with Ctrl pauses the program. Num Lock may have been turned
      // on in another window, where a Ctrl released sent no release here:
      // a Ctrl the keyboard has up is no longer held.
      if (!is_down(platform::VK_LCONTROL)) key_up(KEY_LEFT_CTRL);
      if (!is_down(platform::VK_RCONTROL)) key_up(KEY_RIGHT_CTRL);
      key_down(KEY_NUM_LOCK);
    }
  }
}

// ---- window callbacks -------------------------------------------------------------

void character_key_event(unsigned char key, int modifiers, bool pressed) {
  int32_t c = key;
  if ((modifiers & KEY_MOD_CTRL) != 0) {
    // The library reports Ctrl+letter as its control code: turn it back into
    // the letter; the key table's Ctrl column makes the control code again.
    if (c == 10) {
      c = 13;
    } else if (c >= 1 && c <= 26) {
      c += (modifiers & KEY_MOD_SHIFT) != 0 ? 64 : 96;
    }
  }
  if (c == 127) c = KEY_DELETE;  // the library reports Delete as 127
  if (pressed) {
    key_down(c);
  } else {
    key_up(c);
  }
}

// The event's state is the server's at the key press, so a held modifier
// missing from it was released before; a key typed quickly after a real
// modifier press still has it in its own state.
void drop_stale_modifiers(int modifiers) {
  if ((modifiers & KEY_MOD_SHIFT) == 0) {
    key_up(KEY_LEFT_SHIFT);
    key_up(KEY_RIGHT_SHIFT);
  }
  if ((modifiers & KEY_MOD_CTRL) == 0) {
    key_up(KEY_LEFT_CTRL);
    key_up(KEY_RIGHT_CTRL);
  }
  if ((modifiers & KEY_MOD_ALT) == 0) {
    key_up(KEY_LEFT_ALT);
    key_up(KEY_RIGHT_ALT);
  }
}

// The right key when the keyboard has only it down, else the left one.
void hold_missing_modifiers(int modifiers) {
  const auto side = [](int right_key, int left_key, int32_t right, int32_t left) {
    return is_down(right_key) && !is_down(left_key) ? right : left;
  };
  if ((modifiers & KEY_MOD_SHIFT) != 0 && !shift_held()) {
    add_held(side(platform::VK_RSHIFT, platform::VK_LSHIFT, KEY_RIGHT_SHIFT, KEY_LEFT_SHIFT));
  }
  if ((modifiers & KEY_MOD_CTRL) != 0 && !ctrl_held()) {
    add_held(side(platform::VK_RCONTROL, platform::VK_LCONTROL, KEY_RIGHT_CTRL, KEY_LEFT_CTRL));
  }
  if ((modifiers & KEY_MOD_ALT) != 0 && !alt_held()) {
    add_held(side(platform::VK_RMENU, platform::VK_LMENU, KEY_RIGHT_ALT, KEY_LEFT_ALT));
  }
}

namespace {
// What every key press does before its own work: the held modifiers become
// those of the event (the modifiers taken off it included), and a key typed
// ahead of a prompt is let through without queueing anything.
void begin_key_press(int modifiers, bool typed_ahead) {
  drop_stale_modifiers(modifiers);
  hold_missing_modifiers(modifiers);
  keyboard_state.dispatching_typed_ahead = typed_ahead;
}
void end_key_press() { keyboard_state.dispatching_typed_ahead = false; }
}  // namespace

void on_character_key(unsigned char key, int modifiers, int taken, bool pressed,
                      bool typed_ahead) {
  if (!pressed) {
    character_key_event(key, modifiers, false);
    return;
  }
  begin_key_press(modifiers | taken, typed_ahead);
  character_key_event(key, modifiers, true);
  end_key_press();
}

// A modifier key's own press comes before its bit is in the state: it is
// dropped here and held again by key_down.
void on_special_key(int32_t code, int modifiers, int taken, bool pressed, bool typed_ahead) {
  if (!pressed) {
    key_up(code);
    return;
  }
  begin_key_press(modifiers | taken, typed_ahead);
  key_down(code);
  end_key_press();
}
