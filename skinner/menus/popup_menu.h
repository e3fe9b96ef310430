#pragma once
// Turns a menu-entry tree into the platform's native menus: filling a menu
// the shell opens by itself (a menu-bar drop-down) and showing a context or
// soft-key menu at a point of a form, returning the chosen entry's id.
#include <string>
#include <vector>

#include "platform/shell/menu.h"
#include "skinner/menus/menu_item.h"

namespace skinner {

class Form;

// Horizontal LEFT 0, CENTER 1, RIGHT 2; vertical TOP 0, VCENTER 1, BOTTOM 2.
enum HAlignment { LEFT = 0, HCENTER = 1, RIGHT = 2 };
enum VAlignment { TOP = 0, VCENTER = 1, BOTTOM = 2 };

// Appends the root's children to the menu; each entry without children gets
// the native id = the id table's size, and its id (and listener) is appended.
void build_native_menu(const MenuItem& root, plat::Menu menu, std::vector<std::wstring>& ids,
                       std::vector<Listener*>* listeners);

// Shows the root's children at a point of the form's client area; returns the
// chosen entry's id, empty when dismissed. Alignments outside 0..2 are
// clamped.
std::wstring show_popup_menu(Form* form, const MenuItem& root, Point point, int h_alignment, int v_alignment,
                             Listener** out_listener = nullptr);
std::wstring show_popup_menu(Form* form, const MenuItem& root, Point point);

}  // namespace skinner
