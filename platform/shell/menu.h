#pragma once
// Native pop-up menus: trees of entries with integer ids, built by the
// program, shown by track_popup_menu (a nested loop that keeps posted
// messages and timers running) and destroyed by the program.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/shell/shell_window.h"

namespace plat {

using Menu = uint32_t;  // 0 = none; stale handles are refused

constexpr unsigned MF_STRING = 0;
constexpr unsigned MF_GRAYED = 1;
constexpr unsigned MF_CHECKED = 8;
constexpr unsigned MF_POPUP = 16;
constexpr unsigned MF_SEPARATOR = 0x800;

constexpr unsigned TPM_LEFTALIGN = 0;
constexpr unsigned TPM_CENTERALIGN = 4;
constexpr unsigned TPM_RIGHTALIGN = 8;
constexpr unsigned TPM_TOPALIGN = 0;
constexpr unsigned TPM_VCENTERALIGN = 16;
constexpr unsigned TPM_BOTTOMALIGN = 32;
constexpr unsigned TPM_RETURNCMD = 0x100;

struct MenuEntry {
    unsigned flags = 0;
    uintptr_t id = 0;   // command id (0 for separators and sub-menus)
    Menu submenu = 0;   // with MF_POPUP
    std::wstring text;  // caption, "\t" then the shortcut
};

Menu create_popup_menu();
// With MF_POPUP, id_or_submenu is the sub-menu, which the menu then owns.
bool append_menu(Menu menu, unsigned flags, uintptr_t id_or_submenu, const std::wstring& text);
// Removes the entry at a position (destroying its sub-menu); false past the end.
bool delete_menu_at(Menu menu, int position);
// Destroys the menu and its sub-menus.
bool destroy_menu(Menu menu);
bool is_menu(Menu menu);
int menu_item_count(Menu menu);
bool get_menu_entry(Menu menu, int position, MenuEntry& out);
// Live menus (tests check that nothing leaks).
int live_menu_count();

// Shows the menu at a screen point, aligned by the TPM_* flags, owned by a
// window; runs until an entry is chosen (its id) or the menu is dismissed (0).
// Posted messages and timers keep being dispatched meanwhile.
int track_popup_menu(Menu menu, unsigned flags, int x, int y, Hwnd owner);

// A caption made from a user's text (a name), shortened at its end with an
// ellipsis where needed, so that a menu holding it is no wider than the
// screen.
std::wstring fit_menu_caption(const std::wstring& text);

// The menu being tracked now (0 when none) and the script's way of choosing
// in it: by caption path ("Settings/Units"), or dismissing it.
Menu tracked_menu();
bool choose_in_tracked_menu(const std::wstring& caption_path);
bool dismiss_tracked_menu();

// The layout of the menu being tracked now: its open levels, the root
// first, in screen coordinates. Captions are drawn from text_x, left-aligned.
// Per entry: its row, the box its caption is clipped to and the box of its
// sub-menu arrow (empty for separators, and for entries without a sub-menu).
struct TrackedMenuLevel {
    Menu menu = 0;
    Rect rect;
    int text_x = 0;
    std::vector<Rect> rows;
    std::vector<Rect> captions;
    std::vector<Rect> arrows;
};
std::vector<TrackedMenuLevel> tracked_menu_levels();
// The font menus are drawn with (the shell's font at the screen's scale).
Font* menu_font();

}  // namespace plat
