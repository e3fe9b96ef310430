#pragma once
// Messages the shell posts to its own windows, so that actions asked from
// inside the queue (key filter, script) run from a normal dispatch.
#include "platform/core/messages.h"
#include "platform/core/window.h"
#include "platform/shell/menubar.h"

namespace plat {

constexpr uint32_t WM_SHELL_PRESS = WM_USER + 0x301;    // bottom bar: wParam = button index
constexpr uint32_t WM_SHELL_SOFTKEY = WM_USER + 0x302;  // bottom bar: wParam = 1 left, 2 right
constexpr uint32_t WM_SHELL_CHOOSE = WM_USER + 0x303;   // menu: choose the pending caption path
constexpr uint32_t WM_SHELL_DONE = WM_USER + 0x304;     // top bar: wParam = window to send IDOK;
                                                        // message box: answer it

Window create_bottom_bar(const Rect& screen);
bool menubar_overrides_back(MenuBar bar);

}  // namespace plat
