/*
 * Converts entry trees into native menus. build_native_menu fills a menu recursively and records
 * each leaf's id and listener at the index that is its native command. show_popup_menu builds a
 * fresh menu, tracks it at a client point and maps the returned command back through those tables.
 */
#include "skinner/menus/popup_menu.h"

#include <algorithm>

#include "skinner/core/form.h"

namespace skinner {

void build_native_menu(const MenuItem& root, plat::Menu menu, std::vector<std::wstring>& ids,
                       std::vector<Listener*>* listeners) {
    const int n = root.children.size();
    for (int i = 0; i < n; ++i) {
        const MenuItem& e = root.children[i];
        unsigned flags = 0;
        if (!e.enabled) flags |= plat::MF_GRAYED;
        if (e.checked) flags |= plat::MF_CHECKED;
        std::wstring caption = e.text;
        if (!e.shortcut.empty()) caption += L"\t" + e.shortcut;
        if (e.children.empty()) {
            // The native id is the table's size before the push, so ids[command] is this entry.
            // Entries with children get a sub-menu and no id.
            plat::append_menu(menu, flags, ids.size(), caption);
            ids.push_back(e.id);
            if (listeners) listeners->push_back(e.listener);
        } else {
            const plat::Menu sub = plat::create_popup_menu();
            build_native_menu(e, sub, ids, listeners);
            plat::append_menu(menu, flags | plat::MF_POPUP, sub, caption);
        }
        // No separator follows the last child.
        if (e.separator_after && i != n - 1) plat::append_menu(menu, plat::MF_SEPARATOR, 0, std::wstring());
    }
}

std::wstring show_popup_menu(Form* form, const MenuItem& root, Point point, int h, int v, Listener** out_listener) {
    static const unsigned kH[3] = {plat::TPM_LEFTALIGN, plat::TPM_CENTERALIGN, plat::TPM_RIGHTALIGN};
    static const unsigned kV[3] = {plat::TPM_TOPALIGN, plat::TPM_VCENTERALIGN, plat::TPM_BOTTOMALIGN};
    h = std::clamp(h, 0, 2);
    v = std::clamp(v, 0, 2);
    // Slot 0 holds an empty id and no listener, so leaf commands start at 1 and a dismissed menu,
    // which returns 0, maps to an empty id.
    std::vector<std::wstring> ids(1);
    std::vector<Listener*> listeners(1, nullptr);
    const plat::Menu menu = plat::create_popup_menu();
    build_native_menu(root, menu, ids, &listeners);
    const plat::Window w = form ? form->get_window() : plat::Window{};
    const plat::Point s = w ? plat::client_to_screen(w, plat::Point{point.x, point.y}) : plat::Point{point.x, point.y};
    int chosen = plat::track_popup_menu(menu, kH[h] | kV[v] | plat::TPM_RETURNCMD, s.x, s.y, w);
    plat::destroy_menu(menu);
    // Any command outside the tables is treated as a dismissal.
    if (chosen < 0 || chosen >= static_cast<int>(ids.size())) chosen = 0;
    if (out_listener) *out_listener = listeners[static_cast<size_t>(chosen)];
    return ids[static_cast<size_t>(chosen)];
}

std::wstring show_popup_menu(Form* form, const MenuItem& root, Point point) {
    return show_popup_menu(form, root, point, LEFT, TOP, nullptr);
}

}  // namespace skinner
