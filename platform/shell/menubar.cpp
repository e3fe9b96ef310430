/*
 * Keeps every menu bar in one process-wide map from handle to its owner, mode and buttons, and
 * draws and hit-tests the shown bar inside the shell's bottom bar window. Most accessors go
 * through find_bar, which drops a bar whose owner window has died and destroys that bar's
 * drop-down menus. shown_menubar first reaps all such bars and then picks the visible bar of the
 * active program window. Taps, script presses (WM_SHELL_PRESS) and soft keys (WM_SHELL_SOFTKEY)
 * all reach bottom_proc and end in menubar_press, which either posts WM_COMMAND or sends
 * WM_INITMENUPOPUP and then tracks the drop-down menu. Every change calls shell_refresh so the
 * bars are re-placed and repainted.
 */
#include "platform/shell/menubar.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/core/device.h"
#include "platform/core/queue.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_internal.h"
#include "platform/shell/shell_private.h"

namespace plat {

namespace {

using namespace shell_detail;

// Per-bar state. Buttons are kept in screen order, and the bar owns each button's popup,
// destroying it with the button or with the bar.
struct BarData {
    Window owner;
    bool soft_keys = false;
    bool visible = true;
    bool override_back = false;
    std::vector<BarButton> buttons;
};

std::unordered_map<MenuBar, BarData>& bars() {
    static auto* b = new std::unordered_map<MenuBar, BarData>();  // leaked on purpose
    return *b;
}
// Handles count up from 1 and are never reused, so 0 keeps meaning none and a destroyed bar's
// handle stays stale.
MenuBar g_next_bar = 1;

// Returns the live bar or nullptr. A bar whose owner is no longer a window is erased here as a
// side effect, so even read-only queries can shrink the map.
BarData* find_bar(MenuBar bar) {
    auto it = bars().find(bar);
    if (it == bars().end()) return nullptr;
    if (!is_window(it->second.owner)) {
        // The owner died without destroying its bar: drop it now.
        for (auto& b : it->second.buttons)
            if (b.popup) destroy_menu(b.popup);
        bars().erase(it);
        return nullptr;
    }
    return &it->second;
}

// Drops the bars whose owner window died without destroying them.
void reap_dead_bars() {
    // Ids are collected first because find_bar erases from the map, and erasing inside the loop
    // would invalidate the iteration.
    std::vector<MenuBar> dead;
    for (const auto& [id, d] : bars())
        if (!is_window(d.owner)) dead.push_back(id);
    for (MenuBar id : dead) find_bar(id);
}

constexpr int kSeparatorWidth = 6;
constexpr int kEmptyButtonWidth = 24;

// Computes each button's box across the client area, in button order. Soft-key boxes fill the bar
// height and split its width. Side-by-side boxes start at x 0 and are not clipped to the client
// width.
std::vector<Rect> button_rects(const BarData& bar, const Rect& client) {
    std::vector<Rect> out;
    const int n = static_cast<int>(bar.buttons.size());
    if (bar.soft_keys) {
        // The first button takes the left half, or the whole width if it is alone, and every later
        // button takes the right half, so a third button overlaps the second. For example, with
        // client right 240, button 0 spans 0..120 and button 1 spans 120..240.
        const int half = client.right / 2;
        for (int i = 0; i < n; ++i) {
            if (i == 0)
                out.push_back(Rect{0, 0, n == 1 ? client.right : half, client.bottom});
            else
                out.push_back(Rect{half, 0, client.right, client.bottom});
        }
        return out;
    }
    int x = 0;
    for (const auto& b : bar.buttons) {
        // Separators are 6 wide, empty captions 24, and any other caption gets its text width plus
        // 12. For example, a caption 30 pixels wide gets a 42-pixel box.
        int w = b.separator ? kSeparatorWidth : (b.text.empty() ? kEmptyButtonWidth : text_width(b.text) + 12);
        out.push_back(Rect{x, 0, x + w, client.bottom});
        x += w;
    }
    return out;
}

// Paints whatever bar is shown for the active window, not a bar tied to this window. With no shown
// bar, only the background is filled.
void paint_bottom(Window w) {
    const MenuBar shown = shown_menubar();
    const BarData* bar = shown ? find_bar(shown) : nullptr;
    paint_window(w, [&](Dc* dc, const Rect& client) {
        fill_rect(dc, client, kBarBack);
        if (!bar) return;
        const auto rects = button_rects(*bar, client);
        for (size_t i = 0; i < rects.size(); ++i) {
            const BarButton& b = bar->buttons[i];
            Rect r = rects[i];
            if (b.separator) {
                // A separator is drawn as a 1-pixel grey vertical line, inset 4 pixels from the
                // top and bottom.
                fill_rect(dc, Rect{r.left + 2, r.top + 4, r.left + 3, r.bottom - 4}, kBarGrey);
                continue;
            }
            set_text_color(dc, b.enabled ? kBarText : kBarGrey);
            unsigned align = DT_CENTER;
            // Soft keys sit at the outer edges with 4 pixels of margin. The first is left-aligned
            // and every later one right-aligned.
            if (bar->soft_keys) {
                align = (i == 0) ? DT_LEFT : DT_RIGHT;
                r.left += 4;
                r.right -= 4;
            }
            draw_text(dc, b.text, &r, align | DT_VCENTER | DT_SINGLELINE);
        }
    });
}

// Every press path resolves against the bar shown when the message is handled, which may differ
// from the bar shown when it was posted.
LResult bottom_proc(Window w, uint32_t message, WParam wp, LParam lp) {
    switch (message) {
        case WM_PAINT: paint_bottom(w); return 0;
        case WM_LBUTTONUP: {
            const MenuBar shown = shown_menubar();
            const BarData* bar = shown ? find_bar(shown) : nullptr;
            if (!bar) return 0;
            const auto rects = button_rects(*bar, client_rect(w));
            const Point p{param_x(lp), param_y(lp)};
            // The first box containing the point wins, so in soft-key mode a tap on the right half
            // goes to button 1 even when later buttons overlap it.
            for (size_t i = 0; i < rects.size(); ++i)
                if (rects[i].contains(p)) {
                    menubar_press(shown, static_cast<int>(i));
                    break;
                }
            return 0;
        }
        case WM_SHELL_PRESS:
            // wp is the button index posted by press_menubar_caption. menubar_press refuses it if
            // the bar has since shrunk below that index.
            if (const MenuBar shown = shown_menubar()) menubar_press(shown, static_cast<int>(wp));
            return 0;
        case WM_SHELL_SOFTKEY: {
            const MenuBar shown = shown_menubar();
            const BarData* bar = shown ? find_bar(shown) : nullptr;
            if (!bar || bar->buttons.empty()) return 0;
            int index = -1;
            // wp 1 is the left key and any other value the right key. The last button with the
            // matching soft-key command wins. Without one, the left key falls back to the first
            // button and the right key to the last. For example, with commands 5 and 18200, left
            // presses index 0 and right presses index 1.
            const uintptr_t want = wp == 1 ? SOFTKEY_LEFT_COMMAND : SOFTKEY_RIGHT_COMMAND;
            for (size_t i = 0; i < bar->buttons.size(); ++i)
                if (bar->buttons[i].command == want) index = static_cast<int>(i);
            if (index < 0) index = wp == 1 ? 0 : static_cast<int>(bar->buttons.size()) - 1;
            shell_trace(wp == 1 ? L"softkey left" : L"softkey right");
            menubar_press(shown, index);
            return 0;
        }
        default: return def_window_proc(w, message, wp, lp);
    }
}

}  // namespace

Window create_bottom_bar(const Rect& screen) { return create_tool_window(L"#shell_bar", bottom_proc, screen, 0); }

// Returns 0 when the owner is not a window. It starts the shell so a bottom bar exists, and it
// reaps dead bars first so their menus are freed. A second bar for the same owner is accepted, and
// menubar_of then returns whichever of them the map yields first.
MenuBar menubar_create(Window owner, bool soft_keys) {
    if (!is_window(owner)) return 0;
    shell_start();
    reap_dead_bars();
    const MenuBar id = g_next_bar++;
    BarData d;
    d.owner = owner;
    d.soft_keys = soft_keys;
    bars()[id] = d;
    shell_refresh();
    return id;
}

// Looks the bar up directly rather than through find_bar, so a bar whose owner has already died is
// still destroyed and reported as true.
bool menubar_destroy(MenuBar bar) {
    auto it = bars().find(bar);
    if (it == bars().end()) return false;
    for (auto& b : it->second.buttons)
        if (b.popup) destroy_menu(b.popup);
    bars().erase(it);
    shell_refresh();
    return true;
}

bool is_menubar(MenuBar bar) { return find_bar(bar) != nullptr; }

// A linear scan that does not check whether the owner is alive. It returns 0 when no bar belongs
// to the owner.
MenuBar menubar_of(Window owner) {
    for (auto& [id, d] : bars())
        if (d.owner == owner) return id;
    return 0;
}

Window menubar_owner(MenuBar bar) {
    const BarData* d = find_bar(bar);
    return d ? d->owner : Window{};
}

int menubar_button_count(MenuBar bar) {
    const BarData* d = find_bar(bar);
    // -1 marks a stale handle, which keeps it distinct from a live bar with no buttons.
    return d ? static_cast<int>(d->buttons.size()) : -1;
}

bool menubar_get_button(MenuBar bar, int index, BarButton& out) {
    const BarData* d = find_bar(bar);
    if (!d || index < 0 || index >= static_cast<int>(d->buttons.size())) return false;
    out = d->buttons[static_cast<size_t>(index)];
    return true;
}

bool menubar_delete_button(MenuBar bar, int index) {
    BarData* d = find_bar(bar);
    if (!d || index < 0 || index >= static_cast<int>(d->buttons.size())) return false;
    // The popup handle is read before the erase, because the erase invalidates the reference to
    // the button.
    const Menu popup = d->buttons[static_cast<size_t>(index)].popup;
    d->buttons.erase(d->buttons.begin() + index);
    if (popup) destroy_menu(popup);
    shell_refresh();
    return true;
}

bool menubar_insert_button(MenuBar bar, int index, const BarButton& button) {
    BarData* d = find_bar(bar);
    if (!d) return false;
    // The index is clamped, so a negative index inserts at the front and one past the end appends.
    // From here on the bar owns button.popup.
    index = std::max(0, std::min(index, static_cast<int>(d->buttons.size())));
    d->buttons.insert(d->buttons.begin() + index, button);
    shell_refresh();
    return true;
}

bool menubar_set_button(MenuBar bar, uintptr_t command, const std::wstring& text, bool enabled) {
    BarData* d = find_bar(bar);
    if (!d) return false;
    // Only the first button carrying that command is changed. It returns false when no button has
    // it.
    for (auto& b : d->buttons)
        if (b.command == command) {
            b.text = text;
            b.enabled = enabled;
            shell_refresh();
            return true;
        }
    return false;
}

bool menubar_show(MenuBar bar, bool show) {
    BarData* d = find_bar(bar);
    if (!d) return false;
    d->visible = show;
    shell_refresh();
    return true;
}

bool menubar_visible(MenuBar bar) {
    const BarData* d = find_bar(bar);
    return d && d->visible;
}

// No refresh is needed: the flag only matters to the shell's key filter at the next Back key.
bool menubar_override_back(MenuBar bar, bool on) {
    BarData* d = find_bar(bar);
    if (!d) return false;
    d->override_back = on;
    return true;
}

bool menubar_overrides_back(MenuBar bar) {
    const BarData* d = find_bar(bar);
    return d && d->override_back;
}

// Returns 0 when there is no active program window, when it is hidden, when it has no bar, or when
// its bar is hidden.
MenuBar shown_menubar() {
    reap_dead_bars();
    const Window active = active_program_window();
    if (!active || !is_visible(active)) return 0;
    const MenuBar bar = menubar_of(active);
    return bar && menubar_visible(bar) ? bar : 0;
}

bool menubar_press(MenuBar bar, int index) {
    BarData* d = find_bar(bar);
    if (!d || index < 0 || index >= static_cast<int>(d->buttons.size())) return false;
    // The button is copied because sending WM_INITMENUPOPUP lets the owner change or destroy the
    // bar, which would leave d dangling.
    const BarButton b = d->buttons[static_cast<size_t>(index)];
    const Window owner = d->owner;
    if (b.separator || !b.enabled) return false;
    if (!b.popup) {
        // Posted rather than sent, so the command runs from the owner's message loop after the
        // press returns.
        post_message(owner, WM_COMMAND, b.command, 0);
        return true;
    }
    // Sent synchronously so the owner can fill or adjust the menu before it is checked and
    // tracked. The button's command travels in the lParam.
    send_message(owner, WM_INITMENUPOPUP, static_cast<WParam>(b.popup),
                 make_lparam(static_cast<uint32_t>(b.command), 0));
    // The owner may have rebuilt the bar meanwhile; the menu must still be ours.
    if (!is_menu(b.popup) || menu_item_count(b.popup) <= 0) return true;
    const Window bottom = shell_bottom_bar();
    const Rect br = window_rect(bottom);
    // Looked up again because the owner may have deleted or reordered buttons meanwhile. If the
    // bar or the index is gone, the menu opens at x 0, left-aligned.
    BarData* again = find_bar(bar);
    int x = 0;
    unsigned align = TPM_LEFTALIGN;
    if (again && index < static_cast<int>(again->buttons.size())) {
        const auto rects = button_rects(*again, client_rect(bottom));
        x = rects[static_cast<size_t>(index)].left;
        // Soft-key buttons after the first open right-aligned at the bottom bar's right edge, and
        // other buttons open from their left edge. TPM_BOTTOMALIGN at the bar's top makes the menu
        // rise above the bar.
        if (again->soft_keys && index > 0) {
            x = br.right;
            align = TPM_RIGHTALIGN;
        }
    }
    const int chosen = track_popup_menu(b.popup, align | TPM_BOTTOMALIGN | TPM_RETURNCMD, x, br.top, owner);
    // With TPM_RETURNCMD the chosen id is returned instead of being sent, and a dismissal returns
    // 0. So only a real choice posts WM_COMMAND.
    if (chosen != 0) post_message(owner, WM_COMMAND, static_cast<WParam>(chosen), 0);
    return true;
}

// Compares against plain_caption, which drops '&' and everything from a tab on, so 'E&xit\tF4'
// matches 'Exit'. The press is posted to the bottom bar and runs later from the message loop,
// against the bar shown then.
bool press_menubar_caption(const std::wstring& caption) {
    const MenuBar shown = shown_menubar();
    const BarData* d = shown ? find_bar(shown) : nullptr;
    if (!d) return false;
    for (size_t i = 0; i < d->buttons.size(); ++i)
        if (!d->buttons[i].separator && plain_caption(d->buttons[i].text) == caption) {
            post_message(shell_bottom_bar(), WM_SHELL_PRESS, i, 0);
            return true;
        }
    return false;
}

bool press_soft_key(int index) {
    if (!shell_bottom_bar()) return false;
    // Any index other than 1 means the right key.
    return post_message(shell_bottom_bar(), WM_SHELL_SOFTKEY, index == 1 ? 1 : 2, 0);
}

std::wstring describe_shown_menubar() {
    const MenuBar shown = shown_menubar();
    const BarData* d = shown ? find_bar(shown) : nullptr;
    if (!d) return L"no bar";
    // A soft-key bar is described by its first two buttons only, and a missing one shows as empty
    // quotes.
    if (d->soft_keys) {
        std::wstring left = d->buttons.size() > 0 ? d->buttons[0].text : L"";
        std::wstring right = d->buttons.size() > 1 ? d->buttons[1].text : L"";
        return L"softkeys left='" + left + L"' right='" + right + L"'";
    }
    std::wstring out = L"menubar [";
    for (size_t i = 0; i < d->buttons.size(); ++i) {
        if (i) out += L"|";
        out += d->buttons[i].separator ? L"-" : d->buttons[i].text;
    }
    return out + L"]";
}

}  // namespace plat
