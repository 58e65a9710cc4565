// The window backends' decisions about raw window-system events, as plain
// functions of the facts a backend reads off an event: which key event is
// Pause or Break, which modifiers are taken off a key before the windowing
// library translates it, when a window manager has taken the window out of
// the full screen the program asked of it, and where a window goes on a
// screen no window manager looks after. No window system is needed to call
// them; any thread may (they touch no state).
#pragma once

#include <cstdint>

namespace platform {

// The key code of Pause (KEY_PAUSE) or Break (KEY_BREAK) for a key event,
// or 0 for any other key. `pause_key` / `break_key`: the event's key is the
// keyboard's Pause / Break key (one physical key may be both, as on a PC
// keyboard, where Ctrl turns Pause into Break). Ctrl+Pause gives Break.
int32_t pause_or_break(bool pause_key, bool break_key, bool ctrl);

// What a backend takes off a key event before the windowing library sees it.
// The library turns Ctrl+key into control codes (Ctrl+2 into 0, Ctrl+Enter
// into 13) and Shift+Tab into a key it does not report; the key table makes
// those translations itself from the held modifiers, so character keys go
// to the library without Ctrl, and Tab without Shift.
// Returns the modifier bits taken (KEY_MOD_CTRL, KEY_MOD_SHIFT); the event's
// true modifiers are those the library then reports together with these.
int modifiers_to_take(bool character_key, bool tab_key, bool ctrl, bool shift);

// What a backend carries from the moment it reads a key event to the moment
// the library dispatches it, when the library's callback is the only road
// between the two (FreeGLUT's passes the pointer position): the modifiers
// taken, whether the key was typed ahead of a prompt, or a Pause or Break
// carried on another key's event.
struct CarriedKeyFacts {
  int taken = 0;  // modifier bits taken (modifiers_to_take)
  bool typed_ahead = false;
  int32_t hooked_key = 0;  // KEY_PAUSE or KEY_BREAK carried; 0 none
};
// The pointer x (and y) with the facts folded in, and the facts read back.
// Pointer coordinates are 16-bit: the facts sit above those bits, and a
// carried key has a x no pointer position (a negative one included) gives.
int carry_in_pointer_x(int x, const CarriedKeyFacts& facts);
int carry_in_pointer_y(int y, const CarriedKeyFacts& facts);
CarriedKeyFacts carried_key_facts(int x, int y);
// Marks a key press as typed ahead: the pointer x of a queued key event
// afterwards. A carried Pause or Break keeps acting: its x is unchanged.
int mark_typed_ahead(int x);

// Whether a window manager has taken the window out of the full screen the
// program asked of it, so that the program's full screen ends too (the next
// Alt+Enter then goes full screen instead of stepping through modes not
// shown). Checked at each reshape.
struct WindowManagerFullScreenFacts {
  bool asked_of_window_manager = false;  // the program's full screen was asked of it
  bool window_destroyed = false;
  bool smaller_than_screen = false;       // the new size
  bool in_its_full_screen_state = false;  // the window manager's state on the window
  bool framed_when_asked = false;         // the window sat in its frame when asked
  bool framed_now = false;
};
// A window manager that ended leaves its state on the window and puts the
// windows it framed back on the root window.
bool window_manager_ended_full_screen(const WindowManagerFullScreenFacts& facts);

// Where a new window goes: with a window manager running, where it places
// the window (`chosen` false); without one, at the screen's top left corner,
// so that the client area is on the screen as far as it fits, its first row
// and column included (the windowing library's own default puts it at
// (-1, -1), one pixel off the screen).
struct WindowPlacement {
  bool chosen = false;
  int x = 0;
  int y = 0;
};
WindowPlacement initial_window_placement(bool window_manager_running);

}  // namespace platform
