#pragma once
// The menu bar of a window, shown by the shell's bottom bar while that window
// is active: text buttons that post WM_COMMAND(command) to the owner, and
// drop-down buttons that first send WM_INITMENUPOPUP(menu, command) to the
// owner and then track their menu, whose chosen entry posts WM_COMMAND(id).
// A Smartphone soft-key bar is a bar of two buttons with the commands 18201
// (left key) and 18200 (right key).
#include <cstdint>
#include <string>

#include "platform/shell/menu.h"
#include "platform/shell/shell_window.h"

namespace plat {

using MenuBar = uint32_t;  // 0 = none; stale handles are refused

constexpr uintptr_t SOFTKEY_LEFT_COMMAND = 18201;
constexpr uintptr_t SOFTKEY_RIGHT_COMMAND = 18200;

struct BarButton {
    uintptr_t command = 0;
    std::wstring text;
    bool enabled = true;
    Menu popup = 0;          // drop-down menu; the bar owns it from insertion
    bool separator = false;  // a separator button (no command, no text)
};

// soft_keys: the buttons share the bar in halves (left and right key) instead
// of standing side by side at their text width.
MenuBar menubar_create(Window owner, bool soft_keys = false);
// Destroys the bar and the menus of its buttons. A stale handle is ignored.
bool menubar_destroy(MenuBar bar);
bool is_menubar(MenuBar bar);
MenuBar menubar_of(Window owner);
Window menubar_owner(MenuBar bar);
int menubar_button_count(MenuBar bar);
bool menubar_get_button(MenuBar bar, int index, BarButton& out);
// Deletes the button at the index and destroys its menu.
bool menubar_delete_button(MenuBar bar, int index);
bool menubar_insert_button(MenuBar bar, int index, const BarButton& button);
// Sets text and enabled state of the button with that command.
bool menubar_set_button(MenuBar bar, uintptr_t command, const std::wstring& text, bool enabled);
bool menubar_show(MenuBar bar, bool show);
bool menubar_visible(MenuBar bar);
// Back key presses and releases reach the owner as WM_HOTKEY while on.
bool menubar_override_back(MenuBar bar, bool on);

// The bar shown now: the active window's (or its owner chain's) visible bar.
MenuBar shown_menubar();
// Presses a button of the shown bar, as a tap does.
bool menubar_press(MenuBar bar, int index);
// Script helpers: press the shown bar's button with this caption / soft key 1 or 2.
bool press_menubar_caption(const std::wstring& caption);
bool press_soft_key(int index);
// One line describing the shown bar, e.g. "softkeys left='Ok' right='Menu'"
// or "menubar [View|-|Tools]"; "no bar" when none is shown.
std::wstring describe_shown_menubar();

}  // namespace plat
