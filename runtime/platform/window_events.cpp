// The window backends' event decisions; see window_events.h.
#include "runtime/platform/window_events.h"

#include "runtime/platform/key_codes.h"

namespace platform {

namespace {
// Above the 16 bits of any pointer coordinate.
constexpr int CARRY_CTRL_TAKEN = 0x100000;
constexpr int CARRY_SHIFT_TAKEN = 0x200000;
constexpr int CARRY_TYPED_AHEAD = 0x400000;
// A carried Pause or Break: no pointer position, folded or not, has this x.
constexpr int CARRY_HOOKED_KEY = -0x70000000;
}  // namespace

int32_t pause_or_break(bool pause_key, bool break_key, bool ctrl) {
  if (break_key && (!pause_key || ctrl)) return KEY_BREAK;
  if (pause_key) return ctrl ? KEY_BREAK : KEY_PAUSE;
  return 0;
}

int modifiers_to_take(bool character_key, bool tab_key, bool ctrl, bool shift) {
  return (character_key && ctrl ? KEY_MOD_CTRL : 0) | (tab_key && shift ? KEY_MOD_SHIFT : 0);
}

int carry_in_pointer_x(int x, const CarriedKeyFacts& facts) {
  if (facts.hooked_key != 0) return CARRY_HOOKED_KEY;
  int carried = x & 0xFFFF;
  if ((facts.taken & KEY_MOD_CTRL) != 0) carried |= CARRY_CTRL_TAKEN;
  if ((facts.taken & KEY_MOD_SHIFT) != 0) carried |= CARRY_SHIFT_TAKEN;
  if (facts.typed_ahead) carried |= CARRY_TYPED_AHEAD;
  return carried;
}

int carry_in_pointer_y(int y, const CarriedKeyFacts& facts) {
  return facts.hooked_key != 0 ? facts.hooked_key : y;
}

CarriedKeyFacts carried_key_facts(int x, int y) {
  CarriedKeyFacts facts;
  if (x == CARRY_HOOKED_KEY) {
    facts.hooked_key = y;
    return facts;
  }
  facts.taken = ((x & CARRY_CTRL_TAKEN) != 0 ? KEY_MOD_CTRL : 0) |
                ((x & CARRY_SHIFT_TAKEN) != 0 ? KEY_MOD_SHIFT : 0);
  facts.typed_ahead = (x & CARRY_TYPED_AHEAD) != 0;
  return facts;
}

int mark_typed_ahead(int x) { return x == CARRY_HOOKED_KEY ? x : x | CARRY_TYPED_AHEAD; }

bool window_manager_ended_full_screen(const WindowManagerFullScreenFacts& f) {
  return f.asked_of_window_manager && !f.window_destroyed && f.smaller_than_screen &&
         (!f.in_its_full_screen_state || (f.framed_when_asked && !f.framed_now));
}

WindowPlacement initial_window_placement(bool window_manager_running) {
  WindowPlacement placement;
  placement.chosen = !window_manager_running;
  return placement;
}

}  // namespace platform
