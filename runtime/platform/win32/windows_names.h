// Read first by the Windows build's window, keyboard and drawing files (and
// this backend): the Windows headers, less the macros that share their names
// with the platform layer's constants (platform::VK_SCROLL, platform::MB_OK,
// platform::IDOK, ...). Those keep the same values, which are checked here.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN 1
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// GDI's FrameRect would hide the display's rectangle type of that name.
#define FrameRect WindowsFrameRect
#include <windows.h>
#undef FrameRect

namespace platform::windows_values {
inline constexpr int vk_scroll = VK_SCROLL, vk_lshift = VK_LSHIFT, vk_rshift = VK_RSHIFT,
                     vk_lcontrol = VK_LCONTROL, vk_rcontrol = VK_RCONTROL, vk_lmenu = VK_LMENU,
                     vk_rmenu = VK_RMENU, vk_capital = VK_CAPITAL, vk_numlock = VK_NUMLOCK;
inline constexpr unsigned mb_ok = MB_OK, mb_yesno = MB_YESNO, mb_systemmodal = MB_SYSTEMMODAL;
inline constexpr int id_ok = IDOK, id_yes = IDYES, id_no = IDNO;
}  // namespace platform::windows_values

#undef VK_SCROLL
#undef VK_LSHIFT
#undef VK_RSHIFT
#undef VK_LCONTROL
#undef VK_RCONTROL
#undef VK_LMENU
#undef VK_RMENU
#undef VK_CAPITAL
#undef VK_NUMLOCK
#undef MB_OK
#undef MB_YESNO
#undef MB_SYSTEMMODAL
#undef IDOK
#undef IDYES
#undef IDNO

#include "runtime/platform/platform.h"

namespace platform::windows_values {
static_assert(vk_scroll == VK_SCROLL && vk_lshift == VK_LSHIFT && vk_rshift == VK_RSHIFT &&
              vk_lcontrol == VK_LCONTROL && vk_rcontrol == VK_RCONTROL && vk_lmenu == VK_LMENU &&
              vk_rmenu == VK_RMENU && vk_capital == VK_CAPITAL && vk_numlock == VK_NUMLOCK);
static_assert(mb_ok == MB_OK && mb_yesno == MB_YESNO && mb_systemmodal == MB_SYSTEMMODAL);
static_assert(id_ok == IDOK && id_yes == IDYES && id_no == IDNO);
}  // namespace platform::windows_values
