/*
 * Keeps popup menus in a process-wide table keyed by integer handles, each an ordered list of
 * entries; popup entries own their sub-menus, so deleting an entry or destroying a menu takes the
 * whole sub-tree with it. track_popup_menu runs a modal loop: it opens a topmost tool window per
 * menu level, sized from its captions and placed on the screen, takes focus and capture, and pumps
 * messages until the one global Tracker is finished. Every level window shares one window
 * procedure, which reads that tracker to hit-test the pointer, move the hot entry, open sub-menus
 * and finish. The choice comes back as the return value with TPM_RETURNCMD, or else as a
 * WM_COMMAND posted to the owner. Scripts choose by caption path through a posted message, so the
 * choice runs inside the loop.
 */
#include "platform/shell/menu.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/core/device.h"
#include "platform/core/input.h"
#include "platform/core/queue.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_internal.h"
#include "platform/shell/shell_private.h"
#include "util/shorten.h"

namespace plat {

namespace {

// The entries in display order; every position used by the functions below indexes this vector.
struct MenuData {
    std::vector<MenuEntry> entries;
};

// A function-local static, built on first use, so the table exists whenever any menu call first
// runs.
std::unordered_map<Menu, MenuData>& menus() {
    static auto* m = new std::unordered_map<Menu, MenuData>();  // leaked on purpose: used until exit
    return *m;
}
// Handles count up from 1 and are not reused; 0 stands for no menu, as tracked_menu and
// Tracker::root use it.
Menu g_next_menu = 1;

MenuData* find_menu(Menu m) {
    auto it = menus().find(m);
    return it == menus().end() ? nullptr : &it->second;
}

// Only popup entries recurse, and a destroyed sub-menu destroys its own popup entries in turn, so
// the whole tree below goes.
void destroy_entry(const MenuEntry& e) {
    if ((e.flags & MF_POPUP) && e.submenu) destroy_menu(e.submenu);
}

}  // namespace

Menu create_popup_menu() {
    const Menu m = g_next_menu++;
    menus()[m] = MenuData{};
    return m;
}

// Returns false for an unknown menu, or for a popup whose sub-menu does not exist or is the menu
// itself. A separator keeps no text and no id; a popup records the sub-menu handle instead of an
// id.
bool append_menu(Menu menu, unsigned flags, uintptr_t id_or_submenu, const std::wstring& text) {
    MenuData* d = find_menu(menu);
    if (!d) return false;
    MenuEntry e;
    e.flags = flags;
    e.text = (flags & MF_SEPARATOR) ? std::wstring() : text;
    if (flags & MF_POPUP) {
        const Menu sub = static_cast<Menu>(id_or_submenu);
        if (!find_menu(sub) || sub == menu) return false;
        e.submenu = sub;
    } else if (!(flags & MF_SEPARATOR)) {
        e.id = id_or_submenu;
    }
    d->entries.push_back(e);
    return true;
}

bool delete_menu_at(Menu menu, int position) {
    MenuData* d = find_menu(menu);
    if (!d || position < 0 || position >= static_cast<int>(d->entries.size())) return false;
    // The entry is copied before the erase, and its sub-menu is destroyed only after it has left
    // the vector.
    const MenuEntry e = d->entries[static_cast<size_t>(position)];
    d->entries.erase(d->entries.begin() + position);
    destroy_entry(e);
    return true;
}

bool destroy_menu(Menu menu) {
    auto it = menus().find(menu);
    if (it == menus().end()) return false;
    // Moving the entries out and erasing the menu first means the loop walks a local vector the
    // recursive destroys cannot touch, and a menu reached again through a sub-menu is already gone
    // and just returns false.
    const std::vector<MenuEntry> entries = std::move(it->second.entries);
    menus().erase(it);
    for (const auto& e : entries) destroy_entry(e);
    return true;
}

bool is_menu(Menu menu) { return find_menu(menu) != nullptr; }

int menu_item_count(Menu menu) {
    MenuData* d = find_menu(menu);
    // -1 for an unknown menu keeps it apart from an empty menu's 0.
    return d ? static_cast<int>(d->entries.size()) : -1;
}

// On failure out is left untouched, so callers that ignore the result read whatever they
// initialised.
bool get_menu_entry(Menu menu, int position, MenuEntry& out) {
    MenuData* d = find_menu(menu);
    if (!d || position < 0 || position >= static_cast<int>(d->entries.size())) return false;
    out = d->entries[static_cast<size_t>(position)];
    return true;
}

// Counts every live menu, sub-menus included, not only the roots.
int live_menu_count() { return static_cast<int>(menus().size()); }

// ------------------------------------------------------------------ tracking

namespace {

// The columns of a menu level, in pixels at one shell unit (they grow with
// the shell font): frame | check mark | pad | caption ... pad | arrow | frame.
constexpr int kPad = 4;
// Multiplied by shell_unit() wherever used: at unit 2 the check column is 24 pixels and a pad 8.
// The separator height is not scaled.
constexpr int kCheckColumn = 12;
constexpr int kArrowColumn = 10;
constexpr int kSeparatorHeight = 5;

// One open menu window. hot is an entry position, -1 for none; item_rects span x 1 to width-1,
// inside the frame.
struct Level {
    Menu menu = 0;
    Window window;
    Rect rect;  // screen
    int hot = -1;
    std::vector<Rect> item_rects;  // client
    // Client x of the captions' box (from the check column to the arrow
    // column), of their pen and of the arrow column. The box holds the widest
    // caption's advance with a pad on either side, for ink that reaches past
    // the pen or the advance; captions are clipped to it.
    int caption_left = 0;
    int text_left = 0;
    int arrow_left = 0;
    // The pointer, held down, came into this level from outside it: a
    // release here chooses (a level that opened under the pointer is not
    // entered until the pointer leaves it and comes back).
    bool entered_by_drag = false;
};

// The state of the single running track. result 0 means nothing was chosen; press_level and
// pointer_level are compared with the level under the pointer to tell a tap from a drag.
struct Tracker {
    Menu root = 0;
    Window owner;
    std::vector<Level> levels;
    bool done = false;
    int result = 0;
    bool pressed = false;
    Window press_level;    // the level the press fell in (none: outside)
    Window pointer_level;  // the level under the pointer at its last event
    Point pointer;         // screen
};

// Points at the Tracker local to track_popup_menu, only while it runs; being non-null also refuses
// a nested track.
Tracker* g_tracker = nullptr;

int item_height() { return shell_detail::shell_line_height() + 4; }

LResult CALLBACK_menu_proc(Window w, uint32_t message, WParam wp, LParam lp);
bool choose_now(const std::wstring& caption_path);
extern std::wstring g_pending_choice;

// The text after the first tab becomes the right-aligned shortcut: "Open\tCtrl+O" gives "Open" and
// "Ctrl+O"; with no tab the shortcut is empty.
void split_caption(const std::wstring& text, std::wstring& caption, std::wstring& shortcut) {
    caption = text;
    shortcut.clear();
    const auto tab = caption.find(L'\t');
    if (tab != std::wstring::npos) {
        shortcut = caption.substr(tab + 1);
        caption = caption.substr(0, tab);
    }
}

// The wider of ten units and the ">" glyph plus 2, so the arrow fits whatever the font.
int arrow_column() { return std::max(kArrowColumn * shell_detail::shell_unit(), shell_detail::text_width(L">") + 2); }

// Where a sub-menu of the given size opens for an entry (its row in screen
// coordinates) of a parent level: beside the parent, right of it or else
// left, level with the entry. With no room beside the parent it overlaps it,
// but below the entry (or else above it), so the entry that opened it stays
// in view; only a sub-menu too tall for either covers it.
Point submenu_origin(const Rect& parent, const Rect& row, int width, int height, const Rect& screen) {
    // Placed one pixel above the row so the sub-menu's top edge sits level with the entry.
    Point at{parent.right, row.top - 1};
    if (parent.right + width <= screen.right) return at;
    at.x = parent.left - width;
    if (at.x >= screen.left) return at;
    // With no room either side it goes to the screen edge on the side of the parent with more
    // room. Screen 0..240, parent 20..220, width 100: right needs 320, left gives -80, both sides
    // have 20, so x = 240 - 100 = 140.
    at.x = screen.right - parent.right >= parent.left - screen.left ? screen.right - width : screen.left;
    if (row.bottom + height <= screen.bottom)
        at.y = row.bottom;
    else if (row.top - height >= screen.top)
        at.y = row.top - height;
    return at;
}

// Measures every entry, lays out the columns, places the level and creates its window, which is
// shown at once.
Level make_level(Menu menu, Point anchor, unsigned flags, const Rect* parent, const Rect* row) {
    Level lv;
    lv.menu = menu;
    const int unit = shell_detail::shell_unit();
    const int pad = kPad * unit;
    const int n = menu_item_count(menu);
    // height starts at 2 for the frame pixels; content becomes the widest caption, with two pads
    // and the shortcut added when there is one.
    int content = 0, height = 2;
    for (int i = 0; i < n; ++i) {
        MenuEntry e;
        get_menu_entry(menu, i, e);
        const int h = (e.flags & MF_SEPARATOR) ? kSeparatorHeight : item_height();
        // The right edge is filled in once the width is known.
        lv.item_rects.push_back(Rect{1, height, 0, height + h});
        height += h;
        if (!(e.flags & MF_SEPARATOR)) {
            std::wstring caption, shortcut;
            split_caption(e.text, caption, shortcut);
            int w = shell_detail::text_width(caption);
            if (!shortcut.empty()) w += 2 * pad + shell_detail::text_width(shortcut);
            content = std::max(content, w);
        }
    }
    lv.caption_left = 1 + kCheckColumn * unit;
    lv.text_left = lv.caption_left + pad;
    // At unit 1 with a 60-pixel caption and a 10-pixel arrow column: caption_left 13, text_left
    // 17, width max(40, 17+60+4+10+1) = 92, arrow_left 92-1-10 = 81.
    const int width = std::max(40, lv.text_left + content + pad + arrow_column() + 1);
    lv.arrow_left = width - 1 - arrow_column();
    for (auto& r : lv.item_rects) r.right = width - 1;
    const Rect screen = screen_rect();
    int x = anchor.x, y = anchor.y;
    // A sub-menu is placed beside its parent; a root level is aligned to the anchor by the TPM
    // flags.
    if (parent && row) {
        const Point at = submenu_origin(*parent, *row, width, height, screen);
        x = at.x;
        y = at.y;
    } else {
        if (flags & TPM_RIGHTALIGN)
            x -= width;
        else if (flags & TPM_CENTERALIGN)
            x -= width / 2;
        if (flags & TPM_BOTTOMALIGN)
            y -= height;
        else if (flags & TPM_VCENTERALIGN)
            y -= height / 2;
    }
    // Clamped so the whole level is on screen; one larger than the screen ends pinned to the
    // top-left.
    x = std::max(screen.left, std::min(x, screen.right - width));
    y = std::max(screen.top, std::min(y, screen.bottom - height));
    lv.rect = make_rect(x, y, width, height);
    lv.window = shell_detail::create_tool_window(L"#menu", CALLBACK_menu_proc, lv.rect, WS_EX_TOPMOST);
    // SW_SHOWNA shows without activating, so the focus stays where track_popup_menu puts it.
    show_window(lv.window, SW_SHOWNA);
    return lv;
}

// Destroys from the deepest level up, keeping levels [0, from); from 0 closes them all.
void close_levels_from(Tracker& t, size_t from) {
    while (t.levels.size() > from) {
        destroy_window(t.levels.back().window);
        t.levels.pop_back();
    }
}

void finish(Tracker& t, int result) {
    // The first end wins; any later finish is ignored.
    if (t.done) return;
    t.done = true;
    t.result = result;
    // Wakes the tracking loop when the end came from outside a message.
    if (!t.levels.empty()) post_message(t.levels.front().window, WM_NULL, 0, 0);
}

// The level and item under a screen point; false outside every level.
bool hit(const Tracker& t, Point screen, size_t& level, int& item) {
    // Searches from the deepest level down, so a sub-menu overlapping its parent takes the point;
    // item stays -1 on the frame or below the last row.
    for (size_t i = t.levels.size(); i-- > 0;) {
        const Level& lv = t.levels[i];
        if (!lv.rect.contains(screen)) continue;
        level = i;
        item = -1;
        const Point c{screen.x - lv.rect.left, screen.y - lv.rect.top};
        for (size_t k = 0; k < lv.item_rects.size(); ++k)
            if (c.y >= lv.item_rects[k].top && c.y < lv.item_rects[k].bottom) item = static_cast<int>(k);
        return true;
    }
    return false;
}

void set_hot(Tracker& t, size_t level, int item) {
    Level& lv = t.levels[level];
    // Repaints only when the hot entry changes.
    if (lv.hot != item) {
        lv.hot = item;
        invalidate_rect(lv.window, nullptr);
    }
}

void open_submenu(Tracker& t, size_t level, int item) {
    MenuEntry e;
    if (!get_menu_entry(t.levels[level].menu, item, e) || !(e.flags & MF_POPUP) || (e.flags & MF_GRAYED)) return;
    // The same sub-menu already open next is left as it is; otherwise any deeper levels (a
    // sibling's sub-menu) close first.
    if (t.levels.size() > level + 1 && t.levels[level + 1].menu == e.submenu) return;
    close_levels_from(t, level + 1);
    const Rect r = t.levels[level].rect;
    // The entry's row in screen coordinates, which submenu_origin places against.
    const Rect row = t.levels[level].item_rects[static_cast<size_t>(item)].offset(r.left, r.top);
    Level sub = make_level(e.submenu, Point{r.right, row.top}, 0, &r, &row);
    // A level that opens under the pointer has not been entered by it.
    if (sub.rect.contains(t.pointer)) t.pointer_level = sub.window;
    t.levels.push_back(std::move(sub));
}

// Acts on an item: a sub-menu opens, an enabled command ends the tracking.
void activate(Tracker& t, size_t level, int item) {
    MenuEntry e;
    if (!get_menu_entry(t.levels[level].menu, item, e)) return;
    // Separators and greyed entries do nothing.
    if (e.flags & (MF_SEPARATOR | MF_GRAYED)) return;
    if (e.flags & MF_POPUP) {
        open_submenu(t, level, item);
        return;
    }
    finish(t, static_cast<int>(e.id));
}

// Moves within the deepest level only, wrapping and skipping separators and greyed entries. With 4
// rows, Down from 3 gives (3+1+4)%4 = 0, Up from 0 gives 3; from none, Down starts at the first
// row and Up at the last.
void move_hot(Tracker& t, int delta) {
    Level& lv = t.levels.back();
    const int n = static_cast<int>(lv.item_rects.size());
    if (n == 0) return;
    int i = lv.hot;
    for (int step = 0; step < n; ++step) {
        i = i < 0 ? (delta > 0 ? 0 : n - 1) : (i + delta + n) % n;
        MenuEntry e;
        get_menu_entry(lv.menu, i, e);
        if (!(e.flags & (MF_SEPARATOR | MF_GRAYED))) break;
    }
    set_hot(t, t.levels.size() - 1, i);
}

// Finds the Level whose window is being painted, then draws the frame, the background and each
// row.
void paint_level(Window w) {
    if (!g_tracker) return;
    const Level* lv = nullptr;
    for (const auto& l : g_tracker->levels)
        if (l.window == w) lv = &l;
    if (!lv) return;
    shell_detail::paint_window(w, [&](Dc* dc, const Rect& client) {
        fill_rect(dc, client, shell_detail::kFrame);
        fill_rect(dc, Rect{1, 1, client.right - 1, client.bottom - 1}, shell_detail::kMenuBack);
        for (size_t k = 0; k < lv->item_rects.size(); ++k) {
            MenuEntry e;
            get_menu_entry(lv->menu, static_cast<int>(k), e);
            const Rect r = lv->item_rects[k];
            if (e.flags & MF_SEPARATOR) {
                fill_rect(dc, Rect{r.left + 2, r.top + 2, r.right - 2, r.top + 3}, shell_detail::kMenuGrey);
                continue;
            }
            // A greyed entry is never drawn hot, even when move_hot leaves it hot.
            const bool hot = static_cast<int>(k) == lv->hot && !(e.flags & MF_GRAYED);
            if (hot) fill_rect(dc, r, shell_detail::kMenuHot);
            const Color c = (e.flags & MF_GRAYED) ? shell_detail::kMenuGrey
                            : hot                 ? shell_detail::kBarText
                                                  : shell_detail::kMenuText;
            set_text_color(dc, c);
            if (e.flags & MF_CHECKED) {
                // A tick, two units wide per pixel of the shell's scale.
                const int u = shell_detail::shell_unit(), cy = (r.top + r.bottom) / 2, x = r.left + 3 * u;
                fill_rect(dc, Rect{x, cy - u, x + 2 * u, cy + 2 * u}, c);
                fill_rect(dc, Rect{x + 2 * u, cy + u, x + 4 * u, cy + 3 * u}, c);
                fill_rect(dc, Rect{x + 4 * u, cy - 3 * u, x + 6 * u, cy + 2 * u}, c);
            }
            std::wstring caption, shortcut;
            split_caption(e.text, caption, shortcut);
            const Rect clip = clip_box(dc);
            // Captions are clipped to the caption box and the previous clip comes back afterwards,
            // so the arrow column is drawn unclipped.
            set_clip_rect(dc, intersect(clip, Rect{lv->caption_left, r.top, lv->arrow_left, r.bottom}));
            const int pad = kPad * shell_detail::shell_unit();
            // The text box ends a pad before the arrow column, so a right-aligned shortcut keeps
            // that gap.
            Rect tr{lv->text_left, r.top, lv->arrow_left - pad, r.bottom};
            draw_text(dc, caption, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
            if (!shortcut.empty()) draw_text(dc, shortcut, &tr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
            set_clip_rect(dc, clip);
            if (e.flags & MF_POPUP) {
                Rect ar{lv->arrow_left, r.top, r.right, r.bottom};
                draw_text(dc, L">", &ar, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            }
        }
    });
}

LResult CALLBACK_menu_proc(Window w, uint32_t message, WParam wp, LParam lp) {
    Tracker* t = g_tracker;
    switch (message) {
        // Paint and erase are handled even after the track has ended; erasing is skipped because
        // the paint fills the whole client area.
        case WM_PAINT: paint_level(w); return 0;
        case WM_ERASEBKGND: return 1;
        default: break;
    }
    if (!t || t->done || t->levels.empty()) return def_window_proc(w, message, wp, lp);
    const Window root = t->levels.front().window;
    switch (message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP: {
            // Coordinates are relative to the window that got the message (the root, while it
            // holds the capture), so they go to the screen before hit-testing across levels.
            const Point screen = client_to_screen(w, Point{param_x(lp), param_y(lp)});
            size_t level = 0;
            int item = -1;
            const bool inside = hit(*t, screen, level, item);
            const Window under = inside ? t->levels[level].window : Window{};
            t->pointer = screen;
            if (message == WM_MOUSEMOVE) {
                // Held down and moving onto a level other than the one it was last over marks that
                // level as entered by drag.
                if (t->pressed && inside && under != t->pointer_level) t->levels[level].entered_by_drag = true;
                t->pointer_level = under;
                if (inside) {
                    set_hot(*t, level, item);
                    // Without a press, hovering only highlights; while held, passing over a popup
                    // entry opens it.
                    if (item >= 0 && t->pressed) open_submenu(*t, level, item);
                }
            } else if (message == WM_LBUTTONUP) {
                // An entry is chosen by a press and a release in its level,
                // or by a release after a drag into it: never by the release
                // of a tap whose press opened the level under it.
                const bool chooses = inside && (under == t->press_level || t->levels[level].entered_by_drag);
                t->pressed = false;
                t->press_level = Window{};
                t->pointer_level = under;
                // Every release clears the drag marks, so the next choice needs a fresh press or
                // drag.
                for (auto& lv : t->levels) lv.entered_by_drag = false;
                if (chooses && item >= 0) activate(*t, level, item);
            } else {
                t->pressed = true;
                t->press_level = under;
                t->pointer_level = under;
                for (auto& lv : t->levels) lv.entered_by_drag = false;
                // A press outside every level cancels; a press on a popup opens it, and the
                // release in that level later reaches activate, which finds it already open.
                if (!inside) {
                    finish(*t, 0);
                } else if (item >= 0) {
                    set_hot(*t, level, item);
                    open_submenu(*t, level, item);
                }
            }
            return 0;
        }
        case WM_KEYDOWN: {
            const int vk = static_cast<int>(wp);
            if (vk == VK_UP)
                move_hot(*t, -1);
            else if (vk == VK_DOWN)
                move_hot(*t, 1);
            else if (vk == VK_RETURN || vk == VK_RIGHT) {
                const Level& lv = t->levels.back();
                if (lv.hot >= 0) {
                    const size_t before = t->levels.size();
                    if (vk == VK_RETURN)
                        activate(*t, before - 1, lv.hot);
                    else
                        open_submenu(*t, before - 1, lv.hot);
                    // When Enter or Right opened a new level, its first enabled entry becomes hot.
                    if (!t->done && t->levels.size() > before) move_hot(*t, 1);
                }
            } else if (vk == VK_ESCAPE || vk == VK_LEFT) {
                // Escape (the Back key) and Left close one level, the last
                // one too.
                if (t->levels.size() > 1)
                    close_levels_from(*t, t->levels.size() - 1);
                else
                    finish(*t, 0);
            }
            return 0;
        }
        case WM_SHELL_CHOOSE:
            // The caption path travels in g_pending_choice, set by choose_in_tracked_menu before
            // it posts this message.
            if (!choose_now(g_pending_choice)) shell_trace(L"menu: no entry '" + g_pending_choice + L"'");
            return 0;
        case WM_CAPTURECHANGED:
            // Losing the capture to another window cancels; the capture passing back to the root
            // itself does not.
            if (w == root && window_from_param(lp) != root) finish(*t, 0);
            return 0;
        default: return def_window_proc(w, message, wp, lp);
    }
}

}  // namespace

// Shortens the text at its end until it fits the widest caption room a level can have. At unit 1
// with a 10-pixel arrow column, a 240-pixel screen leaves 240 - (1+12+8+10+1) = 208 pixels.
std::wstring fit_menu_caption(const std::wstring& text) {
    // The width a level leaves its captions on the screen: its frame, the
    // check column, the pads and the arrow column take the rest.
    const int unit = shell_detail::shell_unit();
    const int room = screen_rect().width() - (1 + kCheckColumn * unit + 2 * kPad * unit + arrow_column() + 1);
    return util::fit_end(text, [room](const std::wstring& t) { return shell_detail::text_width(t) <= room; });
}

int track_popup_menu(Menu menu, unsigned flags, int x, int y, Hwnd owner) {
    // Returns 0 at once for an unknown menu or while another track is running.
    if (!is_menu(menu) || g_tracker) return 0;
    shell_start();
    Tracker t;
    t.root = menu;
    t.owner = owner;
    g_tracker = &t;
    t.levels.push_back(make_level(menu, Point{x, y}, flags, nullptr, nullptr));
    const Window root = t.levels.front().window;
    const Window old_focus = set_focus(root);
    // Focus brings the keys to the root's procedure; capture brings it pointer events from outside
    // every level, which is how a press there cancels.
    set_capture(root);
    {
        // Traces the root level's entries with their states, before any input is handled.
        std::wstring items = L"menu items=[";
        for (int i = 0; i < menu_item_count(menu); ++i) {
            MenuEntry e;
            get_menu_entry(menu, i, e);
            if (i) items += L",";
            items += (e.flags & MF_SEPARATOR) ? std::wstring(L"-") : shell_detail::plain_caption(e.text);
            if (e.flags & MF_GRAYED) items += L"(grey)";
            if (e.flags & MF_CHECKED) items += L"(checked)";
            if (e.flags & MF_POPUP) items += L">";
        }
        shell_trace(items + L"]");
    }
    Message msg;
    bool quit = false;
    int quit_code = 0;
    // Taken before the loop, so only a hide after the start ends the menu; an owner already hidden
    // does not.
    const bool owner_shown = owner && is_visible(owner);
    while (!t.done) {
        // get_message fails on a quit message; its exit code is kept and the quit is posted again
        // after cleanup, so the outer loop still sees it.
        if (!get_message(msg)) {
            quit = true;
            quit_code = static_cast<int>(msg.wparam);
            finish(t, 0);
            break;
        }
        translate_message(msg);
        dispatch_message(msg);
        // The owner was closed (hidden) or destroyed meanwhile: the menu goes
        // with it, so the loop that waits for the owner's end gets it back.
        if (owner && (!is_window(owner) || (owner_shown && !is_visible(owner)))) finish(t, 0);
    }
    // Cleared before the windows are destroyed, so the procedure and painting see no tracker
    // during teardown.
    g_tracker = nullptr;
    if (get_capture() == root) release_capture();
    close_levels_from(t, 0);
    if (is_window(old_focus)) set_focus(old_focus);
    if (quit) post_quit_message(quit_code);
    if (flags & TPM_RETURNCMD) return t.result;
    // Without TPM_RETURNCMD the choice goes to the owner as WM_COMMAND with the id; a cancel posts
    // nothing and returns 0.
    if (t.result == 0) return 0;
    post_message(owner, WM_COMMAND, static_cast<WParam>(t.result), 0);
    return 1;
}

Menu tracked_menu() { return g_tracker ? g_tracker->root : 0; }

// Reports every open level in screen coordinates: each row, its caption box (empty for a
// separator) and its arrow column (empty unless a popup).
std::vector<TrackedMenuLevel> tracked_menu_levels() {
    std::vector<TrackedMenuLevel> out;
    if (!g_tracker) return out;
    for (const Level& lv : g_tracker->levels) {
        TrackedMenuLevel t;
        t.menu = lv.menu;
        t.rect = lv.rect;
        t.text_x = lv.rect.left + lv.text_left;
        for (size_t k = 0; k < lv.item_rects.size(); ++k) {
            MenuEntry e;
            get_menu_entry(lv.menu, static_cast<int>(k), e);
            const Rect r = lv.item_rects[k];
            t.rows.push_back(r.offset(lv.rect.left, lv.rect.top));
            const bool text = !(e.flags & MF_SEPARATOR);
            t.captions.push_back(
                text ? Rect{lv.caption_left, r.top, lv.arrow_left, r.bottom}.offset(lv.rect.left, lv.rect.top)
                     : Rect{});
            t.arrows.push_back((e.flags & MF_POPUP)
                                   ? Rect{lv.arrow_left, r.top, r.right, r.bottom}.offset(lv.rect.left, lv.rect.top)
                                   : Rect{});
        }
        out.push_back(std::move(t));
    }
    return out;
}

Font* menu_font() { return shell_detail::shell_font(); }

namespace {
// Holds the caption path between choose_in_tracked_menu posting and the procedure handling the
// message; a later call replaces it.
std::wstring g_pending_choice;

// Splits the path on '/' ("File/Recent/a.txt" gives three parts, an empty path one empty part) and
// walks one level per part, matching the first entry with that plain caption. A greyed entry
// fails; a popup opens and the walk goes down into it, left open when it is the last part; a
// command must be the last part, and finishes with its id.
bool choose_now(const std::wstring& caption_path) {
    if (!g_tracker || g_tracker->done) return false;
    Tracker& t = *g_tracker;
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (true) {
        const size_t slash = caption_path.find(L'/', start);
        parts.push_back(caption_path.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start));
        if (slash == std::wstring::npos) break;
        start = slash + 1;
    }
    size_t level = 0;
    for (size_t p = 0; p < parts.size(); ++p) {
        // Fails when the level for this part is not open.
        if (level >= t.levels.size()) return false;
        const Menu m = t.levels[level].menu;
        int found = -1;
        for (int i = 0; i < menu_item_count(m); ++i) {
            MenuEntry e;
            get_menu_entry(m, i, e);
            if (!(e.flags & MF_SEPARATOR) && shell_detail::plain_caption(e.text) == parts[p]) {
                found = i;
                break;
            }
        }
        if (found < 0) return false;
        MenuEntry e;
        get_menu_entry(m, found, e);
        if (e.flags & MF_GRAYED) return false;
        set_hot(t, level, found);
        if (e.flags & MF_POPUP) {
            open_submenu(t, level, found);
            ++level;
            if (p + 1 == parts.size()) return true;  // left open
        } else {
            if (p + 1 != parts.size()) return false;
            finish(t, static_cast<int>(e.id));
            return true;
        }
    }
    return true;
}
}  // namespace

// The choice runs inside the tracking loop through a posted message; the result only says whether
// the post went out, not whether the path matched.
bool choose_in_tracked_menu(const std::wstring& caption_path) {
    if (!g_tracker || g_tracker->done || g_tracker->levels.empty()) return false;
    g_pending_choice = caption_path;
    return post_message(g_tracker->levels.front().window, WM_SHELL_CHOOSE, 0, 0);
}

bool dismiss_tracked_menu() {
    if (!g_tracker || g_tracker->done) return false;
    // finish posts WM_NULL to the root level, which wakes the loop so it ends.
    finish(*g_tracker, 0);
    return true;
}

}  // namespace plat
