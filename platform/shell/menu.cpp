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

namespace plat {

namespace {

struct MenuData {
    std::vector<MenuEntry> entries;
};

std::unordered_map<Menu, MenuData>& menus() {
    static auto* m = new std::unordered_map<Menu, MenuData>();  // leaked on purpose: used until exit
    return *m;
}
Menu g_next_menu = 1;

MenuData* find_menu(Menu m) {
    auto it = menus().find(m);
    return it == menus().end() ? nullptr : &it->second;
}

void destroy_entry(const MenuEntry& e) {
    if ((e.flags & MF_POPUP) && e.submenu) destroy_menu(e.submenu);
}

}  // namespace

Menu create_popup_menu() {
    const Menu m = g_next_menu++;
    menus()[m] = MenuData{};
    return m;
}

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
    const MenuEntry e = d->entries[static_cast<size_t>(position)];
    d->entries.erase(d->entries.begin() + position);
    destroy_entry(e);
    return true;
}

bool destroy_menu(Menu menu) {
    auto it = menus().find(menu);
    if (it == menus().end()) return false;
    const std::vector<MenuEntry> entries = std::move(it->second.entries);
    menus().erase(it);
    for (const auto& e : entries) destroy_entry(e);
    return true;
}

bool is_menu(Menu menu) { return find_menu(menu) != nullptr; }

int menu_item_count(Menu menu) {
    MenuData* d = find_menu(menu);
    return d ? static_cast<int>(d->entries.size()) : -1;
}

bool get_menu_entry(Menu menu, int position, MenuEntry& out) {
    MenuData* d = find_menu(menu);
    if (!d || position < 0 || position >= static_cast<int>(d->entries.size())) return false;
    out = d->entries[static_cast<size_t>(position)];
    return true;
}

int live_menu_count() { return static_cast<int>(menus().size()); }

// ------------------------------------------------------------------ tracking

namespace {

constexpr int kPad = 4;
constexpr int kCheckColumn = 12;
constexpr int kArrowColumn = 10;
constexpr int kSeparatorHeight = 5;

struct Level {
    Menu menu = 0;
    Window window;
    Rect rect;  // screen
    int hot = -1;
    std::vector<Rect> item_rects;  // client
};

struct Tracker {
    Menu root = 0;
    Window owner;
    std::vector<Level> levels;
    bool done = false;
    int result = 0;
    bool pressed = false;
};

Tracker* g_tracker = nullptr;

int item_height() { return shell_detail::shell_line_height() + 4; }

LResult CALLBACK_menu_proc(Window w, uint32_t message, WParam wp, LParam lp);
bool choose_now(const std::wstring& caption_path);
extern std::wstring g_pending_choice;

Level make_level(Menu menu, Point anchor, unsigned flags, const Rect* beside) {
    Level lv;
    lv.menu = menu;
    const int n = menu_item_count(menu);
    int width = 40, height = 2;
    for (int i = 0; i < n; ++i) {
        MenuEntry e;
        get_menu_entry(menu, i, e);
        const int h = (e.flags & MF_SEPARATOR) ? kSeparatorHeight : item_height();
        lv.item_rects.push_back(Rect{1, height - 1 + 1, 0, height - 1 + 1 + h});
        height += h;
        if (!(e.flags & MF_SEPARATOR)) {
            std::wstring caption = e.text, shortcut;
            const auto tab = caption.find(L'\t');
            if (tab != std::wstring::npos) {
                shortcut = caption.substr(tab + 1);
                caption = caption.substr(0, tab);
            }
            int tw = shell_detail::text_width(caption) + kCheckColumn + kArrowColumn + 2 * kPad;
            if (!shortcut.empty()) tw += shell_detail::text_width(shortcut) + 2 * kPad;
            width = std::max(width, tw);
        }
    }
    height += 0;
    for (auto& r : lv.item_rects) r.right = width - 1;
    const Rect screen = screen_rect();
    int x = anchor.x, y = anchor.y;
    if (beside) {
        x = beside->right;
        y = anchor.y;
        if (x + width > screen.right) x = beside->left - width;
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
    x = std::max(screen.left, std::min(x, screen.right - width));
    y = std::max(screen.top, std::min(y, screen.bottom - height));
    lv.rect = make_rect(x, y, width, height);
    lv.window = shell_detail::create_tool_window(L"#menu", CALLBACK_menu_proc, lv.rect, WS_EX_TOPMOST);
    show_window(lv.window, SW_SHOWNA);
    return lv;
}

void close_levels_from(Tracker& t, size_t from) {
    while (t.levels.size() > from) {
        destroy_window(t.levels.back().window);
        t.levels.pop_back();
    }
}

void finish(Tracker& t, int result) {
    if (t.done) return;
    t.done = true;
    t.result = result;
    // Wakes the tracking loop when the end came from outside a message.
    if (!t.levels.empty()) post_message(t.levels.front().window, WM_NULL, 0, 0);
}

// The level and item under a screen point; false outside every level.
bool hit(const Tracker& t, Point screen, size_t& level, int& item) {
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
    if (lv.hot != item) {
        lv.hot = item;
        invalidate_rect(lv.window, nullptr);
    }
}

void open_submenu(Tracker& t, size_t level, int item) {
    MenuEntry e;
    if (!get_menu_entry(t.levels[level].menu, item, e) || !(e.flags & MF_POPUP) || (e.flags & MF_GRAYED)) return;
    if (t.levels.size() > level + 1 && t.levels[level + 1].menu == e.submenu) return;
    close_levels_from(t, level + 1);
    const Rect r = t.levels[level].rect;
    const Point anchor{r.right, r.top + t.levels[level].item_rects[static_cast<size_t>(item)].top};
    Level sub = make_level(e.submenu, anchor, 0, &r);
    t.levels.push_back(std::move(sub));
}

// Acts on an item: a sub-menu opens, an enabled command ends the tracking.
void activate(Tracker& t, size_t level, int item) {
    MenuEntry e;
    if (!get_menu_entry(t.levels[level].menu, item, e)) return;
    if (e.flags & (MF_SEPARATOR | MF_GRAYED)) return;
    if (e.flags & MF_POPUP) {
        open_submenu(t, level, item);
        return;
    }
    finish(t, static_cast<int>(e.id));
}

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
            const bool hot = static_cast<int>(k) == lv->hot && !(e.flags & MF_GRAYED);
            if (hot) fill_rect(dc, r, shell_detail::kMenuHot);
            const Color c = (e.flags & MF_GRAYED) ? shell_detail::kMenuGrey
                            : hot                 ? shell_detail::kBarText
                                                  : shell_detail::kMenuText;
            set_text_color(dc, c);
            if (e.flags & MF_CHECKED) {
                const int cy = (r.top + r.bottom) / 2;
                fill_rect(dc, Rect{r.left + 3, cy - 1, r.left + 5, cy + 2}, c);
                fill_rect(dc, Rect{r.left + 5, cy + 1, r.left + 7, cy + 3}, c);
                fill_rect(dc, Rect{r.left + 7, cy - 3, r.left + 9, cy + 2}, c);
            }
            std::wstring caption = e.text, shortcut;
            const auto tab = caption.find(L'\t');
            if (tab != std::wstring::npos) {
                shortcut = caption.substr(tab + 1);
                caption = caption.substr(0, tab);
            }
            Rect tr{r.left + kCheckColumn + kPad, r.top, r.right - kArrowColumn - kPad, r.bottom};
            draw_text(dc, caption, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            if (!shortcut.empty()) draw_text(dc, shortcut, &tr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
            if (e.flags & MF_POPUP) {
                Rect ar{r.right - kArrowColumn - 2, r.top, r.right - 2, r.bottom};
                draw_text(dc, L">", &ar, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            }
        }
    });
}

LResult CALLBACK_menu_proc(Window w, uint32_t message, WParam wp, LParam lp) {
    Tracker* t = g_tracker;
    switch (message) {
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
            const Point screen = client_to_screen(w, Point{param_x(lp), param_y(lp)});
            size_t level = 0;
            int item = -1;
            const bool inside = hit(*t, screen, level, item);
            if (message == WM_MOUSEMOVE) {
                if (inside) {
                    set_hot(*t, level, item);
                    if (item >= 0 && t->pressed) open_submenu(*t, level, item);
                }
            } else if (message == WM_LBUTTONUP) {
                t->pressed = false;
                if (inside && item >= 0) activate(*t, level, item);
            } else {
                t->pressed = true;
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
                    if (!t->done && t->levels.size() > before) move_hot(*t, 1);
                }
            } else if (vk == VK_ESCAPE || vk == VK_LEFT) {
                if (t->levels.size() > 1)
                    close_levels_from(*t, t->levels.size() - 1);
                else if (vk == VK_ESCAPE)
                    finish(*t, 0);
            }
            return 0;
        }
        case WM_SHELL_CHOOSE:
            if (!choose_now(g_pending_choice)) shell_trace(L"menu: no entry '" + g_pending_choice + L"'");
            return 0;
        case WM_CAPTURECHANGED:
            if (w == root && window_from_param(lp) != root) finish(*t, 0);
            return 0;
        default: return def_window_proc(w, message, wp, lp);
    }
}

}  // namespace

int track_popup_menu(Menu menu, unsigned flags, int x, int y, Hwnd owner) {
    if (!is_menu(menu) || g_tracker) return 0;
    shell_start();
    Tracker t;
    t.root = menu;
    t.owner = owner;
    g_tracker = &t;
    t.levels.push_back(make_level(menu, Point{x, y}, flags, nullptr));
    const Window root = t.levels.front().window;
    const Window old_focus = set_focus(root);
    set_capture(root);
    {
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
    while (!t.done) {
        if (!get_message(msg)) {
            quit = true;
            quit_code = static_cast<int>(msg.wparam);
            finish(t, 0);
            break;
        }
        translate_message(msg);
        dispatch_message(msg);
    }
    g_tracker = nullptr;
    if (get_capture() == root) release_capture();
    close_levels_from(t, 0);
    if (is_window(old_focus)) set_focus(old_focus);
    if (quit) post_quit_message(quit_code);
    if (flags & TPM_RETURNCMD) return t.result;
    if (t.result == 0) return 0;
    post_message(owner, WM_COMMAND, static_cast<WParam>(t.result), 0);
    return 1;
}

Menu tracked_menu() { return g_tracker ? g_tracker->root : 0; }

namespace {
std::wstring g_pending_choice;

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

bool choose_in_tracked_menu(const std::wstring& caption_path) {
    if (!g_tracker || g_tracker->done || g_tracker->levels.empty()) return false;
    g_pending_choice = caption_path;
    return post_message(g_tracker->levels.front().window, WM_SHELL_CHOOSE, 0, 0);
}

bool dismiss_tracked_menu() {
    if (!g_tracker || g_tracker->done) return false;
    finish(*g_tracker, 0);
    return true;
}

}  // namespace plat
