// The 32-bit key codes of key events, as the window backends report keys
// and the keyboard (runtime/display/keyboard.cpp) takes them: a character
// key's code is its character; an extended key's is its scan code times 256;
// the lock, modifier and pause keys have codes of their own from 100000.
// Constants only; nothing here depends on a platform.
#pragma once

#include <cstdint>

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

// Modifier bits of a key event.
inline constexpr int KEY_MOD_SHIFT = 1;
inline constexpr int KEY_MOD_CTRL = 2;
inline constexpr int KEY_MOD_ALT = 4;
