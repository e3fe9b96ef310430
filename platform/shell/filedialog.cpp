/*
 * Runs the open and save dialogs as a modal popup drawn by hand. run builds a Dialog from the
 * OpenFileName, shows it through open_window and spins modal_loop until finish or cancel sets
 * done, then writes the result back. Input reaches dialog_proc, which finds the Dialog through the
 * single DialogState::open pointer and passes taps, keys and typed characters to tap, key and
 * type_text; each change recomputes the Layout from the client rectangle and repaints. Answers
 * queued beforehand, or given through answer_file_dialog while the dialog runs, end it without
 * user input, and every run appends a FileDialogRecord to the log.
 */
#include "platform/shell/filedialog.h"

#include <algorithm>
#include <deque>

#include "platform/core/clock.h"
#include "platform/core/device.h"
#include "platform/core/input.h"
#include "platform/core/queue.h"
#include "util/shorten.h"
#include "util/utf.h"
#include "platform/shell/menubar.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_internal.h"
#include "platform/sys/folders.h"

namespace plat {

namespace {

using namespace shell_detail;

constexpr Color kRowBack = rgb(0xDC, 0xE4, 0xF0);
constexpr Color kTypeBack = rgb(0xF0, 0xF0, 0xF0);
constexpr Color kFolderIcon = rgb(0xF0, 0xC0, 0x40);
constexpr Color kFolderEdge = rgb(0xA0, 0x78, 0x10);
constexpr Color kScrollBack = rgb(0xE0, 0xE0, 0xE0);
constexpr Color kScrollThumb = rgb(0x90, 0x90, 0xA0);
constexpr size_t kMaxNameLength = 255;
constexpr wchar_t kNameLabel[] = L"Name:";

// An answer queued before a dialog opens; run uses them oldest first, one per dialog.
struct Answer {
    std::wstring path;
    bool cancel = false;
};

// The areas of the dialog, in client coordinates.
struct Layout {
    // Rects not set by layout stay default-constructed: name_row and name_box outside a save
    // dialog, the buttons when soft keys replace them, and the scrollbar when every entry fits.
    Rect folder_row, up_button, type_row, name_row, name_box, list, scrollbar, ok_button, cancel_button;
    int item_height = 1;
    int visible_rows = 1;
};

// selected is -1 when nothing is selected, and first is the index of the top visible row; unit
// scales every pad and border, and done ends the modal loop.
struct Dialog {
    Window window;
    bool save = false;
    std::wstring title;
    std::vector<FileFilter> filters;
    int filter = 0;
    std::wstring default_extension;
    std::string folder;
    FolderListing listing;
    int selected = -1;
    int first = 0;
    std::wstring name;
    bool name_focus = false;
    bool soft_keys = false;
    int unit = 1;
    int line_height = 12;
    Font* font = nullptr;
    bool done = false;
    std::wstring result;  // empty: cancelled
};

// open points at the Dialog on run's stack only while that dialog runs; last_folder holds the
// folder of the last chosen path and is one of the start candidates.
struct DialogState {
    std::vector<FileDialogRecord> log;
    std::deque<Answer> queued;
    Dialog* open = nullptr;
    std::string last_folder;
};

DialogState& dialogs() {
    static auto* s = new DialogState();  // leaked on purpose: used until exit
    return *s;
}

const FileFilter* current_filter(const Dialog& d) {
    // filter is kept in range by run and change_filter, so the index needs no check here.
    return d.filters.empty() ? nullptr : &d.filters[static_cast<size_t>(d.filter)];
}

int entry_count(const Dialog& d) { return static_cast<int>(d.listing.entries.size()); }

// Null for -1 or for an index past the end of the listing.
const FolderEntry* selected_entry(const Dialog& d) {
    if (d.selected < 0 || d.selected >= entry_count(d)) return nullptr;
    return &d.listing.entries[static_cast<size_t>(d.selected)];
}

// Rows stack from the top: the folder row, the type row and, when saving, the name row, each
// line_height plus a pad above and below. The buttons take the bottom unless soft keys stand in
// for them, and the list fills the space between. With unit 1 and line_height 12, pad is 3, rows
// are 18 and items 16, so a 160-pixel list shows 10 rows.
Layout layout(const Dialog& d, const Rect& client) {
    Layout l;
    const int u = d.unit;
    const int pad = 3 * u;
    const int row = d.line_height + 2 * pad;
    int y = 0;
    l.folder_row = Rect{0, y, client.right, y + row};
    const int up_width = d.line_height * 2 + 2 * pad;
    l.up_button = Rect{client.right - up_width - u, y + u, client.right - u, y + row - u};
    y += row;
    l.type_row = Rect{0, y, client.right, y + row};
    y += row;
    if (d.save) {
        l.name_row = Rect{0, y, client.right, y + row};
        // The label, with a pad on each side of it.
        const int label = std::max(d.line_height * 3, text_width(kNameLabel) + 2 * pad);
        l.name_box = Rect{label, y + u, client.right - pad, y + row - u};
        y += row;
    }
    int bottom = client.bottom;
    if (!d.soft_keys) {
        const int h = row + 2 * u;
        bottom -= h + pad;
        const int w = (client.right - 3 * pad) / 2;
        l.ok_button = Rect{pad, bottom + pad, pad + w, bottom + pad + h};
        l.cancel_button = Rect{client.right - pad - w, bottom + pad, client.right - pad, bottom + pad + h};
    }
    // The max keeps the list from getting a negative height in a very short client area.
    l.list = Rect{0, y + u, client.right, std::max(y + u, bottom)};
    l.item_height = d.line_height + 4 * u;
    l.visible_rows = std::max(1, l.list.height() / l.item_height);
    // The scrollbar appears only when not every entry fits, and it narrows the list by its own
    // width.
    if (entry_count(d) > l.visible_rows) {
        l.scrollbar = Rect{client.right - 6 * u, l.list.top, client.right, l.list.bottom};
        l.list.right = l.scrollbar.left;
    }
    return l;
}

void redraw(const Dialog& d) { invalidate_rect(d.window, nullptr); }

// Moves first just far enough to bring the selection into view, then clamps it so the last page
// stays full: with 25 entries and 10 visible rows, first stays within 0 to 15.
void scroll_into_view(Dialog& d) {
    const Layout l = layout(d, client_rect(d.window));
    const int last_first = std::max(0, entry_count(d) - l.visible_rows);
    if (d.selected >= 0) {
        if (d.selected < d.first) d.first = d.selected;
        if (d.selected >= d.first + l.visible_rows) d.first = d.selected - l.visible_rows + 1;
    }
    d.first = std::clamp(d.first, 0, last_first);
}

// Reloads the listing with the current filter and resets selection and scrolling. select_name
// reselects that entry, which is how going up keeps the folder just left highlighted. The scroll
// and repaint are skipped while the dialog has no window yet.
void load_folder(Dialog& d, const std::string& folder, const std::wstring& select_name = std::wstring()) {
    d.folder = folder;
    d.listing = list_folder(folder, current_filter(d));
    d.selected = -1;
    d.first = 0;
    for (int i = 0; i < entry_count(d); ++i)
        if (!select_name.empty() && d.listing.entries[static_cast<size_t>(i)].name == select_name) d.selected = i;
    if (d.window) {
        scroll_into_view(d);
        redraw(d);
    }
}

std::wstring extension_added(const Dialog& d, const std::wstring& name) {
    // A name with any dot keeps its own extension: "a.b" stays as it is, while "notes" with
    // default "txt" becomes "notes.txt".
    if (d.default_extension.empty() || name.find(L'.') != std::wstring::npos) return name;
    return name + L"." + d.default_extension;
}

// Finishes with a path: one that is not absolute names a file in the folder.
void finish(Dialog& d, const std::wstring& path) {
    std::string p = util::utf8_from_wide(path);
    // An empty or relative path is joined to the current folder.
    if (p.empty() || p[0] != '/') p = join_path(d.folder, p);
    const size_t slash = p.rfind('/');
    const std::wstring file = util::wide_from_utf8(p.substr(slash + 1));
    // Only save dialogs add the default extension, and only to the last part of the path.
    if (d.save) p = p.substr(0, slash + 1) + util::utf8_from_wide(extension_added(d, file));
    d.result = util::wide_from_utf8(p);
    d.done = true;
    // A no-op message to the window, so the modal loop, whose predicate reads done, has something
    // to wake on.
    if (d.window) post_message(d.window, WM_NULL, 0, 0);
}

void cancel(Dialog& d) {
    d.result.clear();
    d.done = true;
    if (d.window) post_message(d.window, WM_NULL, 0, 0);
}

void go_up(Dialog& d) {
    // The root has no parent, so nothing changes.
    if (d.folder == "/") return;
    load_folder(d, parent_folder(d.folder), util::wide_from_utf8(folder_name(d.folder)));
}

void change_filter(Dialog& d, int delta) {
    const int n = static_cast<int>(d.filters.size());
    // With fewer than two filters there is nothing to cycle through.
    if (n < 2) return;
    // Wraps both ways: with 3 filters, index 0 and delta -1 give ((-1 % 3) + 3) % 3 = 2; the
    // reload applies the new filter.
    d.filter = ((d.filter + delta) % n + n) % n;
    load_folder(d, d.folder);
}

void select(Dialog& d, int index) {
    const int n = entry_count(d);
    if (n == 0) return;
    // The clamp makes Page Up past the top land on 0 and End on the last entry; choosing a row
    // moves focus off the name box.
    d.selected = std::clamp(index, 0, n - 1);
    d.name_focus = false;
    scroll_into_view(d);
    redraw(d);
}

// OK: the selected folder opens; otherwise the file named or selected is chosen.
void confirm(Dialog& d) {
    const FolderEntry* e = selected_entry(d);
    // In a save dialog a typed name wins over the selection, and a typed name that is an existing
    // folder opens that folder instead of being chosen.
    if (d.save && !d.name.empty()) {
        const std::string typed = join_path(d.folder, util::utf8_from_wide(d.name));
        if (is_folder(typed)) {
            d.name.clear();
            load_folder(d, typed);
            return;
        }
        finish(d, d.name);
        return;
    }
    // With nothing selected and no typed name, OK does nothing.
    if (!e) return;
    if (e->folder) {
        load_folder(d, join_path(d.folder, util::utf8_from_wide(e->name)));
        return;
    }
    finish(d, e->name);
}

void backspace(Dialog& d) {
    if (d.save && !d.name.empty()) {
        d.name.pop_back();
        d.name_focus = true;
        redraw(d);
        return;
    }
    go_up(d);
}

void type_text(Dialog& d, const std::wstring& text) {
    for (wchar_t c : text) {
        // Character 8 is backspace.
        if (c == 8) {
            backspace(d);
            continue;
        }
        // Open dialogs have no name box, so only backspace acts there.
        if (!d.save) continue;
        // A file name: no control characters and no folder separator.
        if (c < 32 || c == L'/' || d.name.size() >= kMaxNameLength) continue;
        d.name += c;
        d.name_focus = true;
    }
    redraw(d);
}

void tap_list(Dialog& d, const Layout& l, Point p) {
    // The row under the point, offset by the scroll position; taps below the last entry are
    // ignored.
    const int index = d.first + (p.y - l.list.top) / l.item_height;
    if (index < 0 || index >= entry_count(d)) return;
    d.selected = index;
    const FolderEntry e = d.listing.entries[static_cast<size_t>(index)];
    // A tapped folder opens; a tapped file fills the name box in a save dialog and is chosen at
    // once in an open dialog.
    if (e.folder) {
        load_folder(d, join_path(d.folder, util::utf8_from_wide(e.name)));
    } else if (d.save) {
        d.name = e.name;
        d.name_focus = true;
        redraw(d);
    } else {
        finish(d, e.name);
    }
}

void tap(Dialog& d, Point p) {
    const Layout l = layout(d, client_rect(d.window));
    // Areas are tested in this order. The Up button lies inside the folder row, and a tap
    // elsewhere in that row does nothing.
    if (l.up_button.contains(p)) return go_up(d);
    if (l.type_row.contains(p)) return change_filter(d, 1);
    if (d.save && l.name_row.contains(p)) {
        d.name_focus = true;
        return redraw(d);
    }
    // A tap on the scrollbar pages up when it lands above the thumb's top and down otherwise, by
    // one row less than a page so one row stays in view.
    if (!l.scrollbar.empty() && l.scrollbar.contains(p)) {
        const int page = std::max(1, l.visible_rows - 1);
        const int thumb_top = l.list.top + l.list.height() * d.first / std::max(1, entry_count(d));
        d.first += p.y < thumb_top ? -page : page;
        scroll_into_view(d);
        return redraw(d);
    }
    if (l.list.contains(p)) return tap_list(d, l, p);
    if (l.ok_button.contains(p)) return confirm(d);
    if (l.cancel_button.contains(p)) return cancel(d);
}

void key(Dialog& d, int vk) {
    const Layout l = layout(d, client_rect(d.window));
    switch (vk) {
        // With no selection, Up and Down both start at the first entry, since Down goes from -1 to
        // 0.
        case VK_UP: return select(d, d.selected < 0 ? 0 : d.selected - 1);
        case VK_DOWN: return select(d, d.selected + 1);
        case VK_PRIOR: return select(d, d.selected - l.visible_rows);
        // The max treats no selection as 0, so Page Down from nothing moves a full page.
        case VK_NEXT: return select(d, std::max(0, d.selected) + l.visible_rows);
        case VK_HOME: return select(d, 0);
        case VK_END: return select(d, entry_count(d) - 1);
        case VK_LEFT: return change_filter(d, -1);
        case VK_RIGHT: return change_filter(d, 1);
        case VK_TAB:
            if (d.save) d.name_focus = !d.name_focus;
            return redraw(d);
        case VK_RETURN: {
            const FolderEntry* e = selected_entry(d);
            // Return opens a selected folder unless a save dialog's name box has focus and holds
            // text; in that case the typed name is confirmed.
            if (e && e->folder && !(d.save && d.name_focus && !d.name.empty())) {
                d.name_focus = false;
                return load_folder(d, join_path(d.folder, util::utf8_from_wide(e->name)));
            }
            return confirm(d);
        }
        case VK_ESCAPE: return cancel(d);
        default: return;
    }
}

// ---------------------------------------------------------------- painting

void frame(Dc* dc, const Rect& r, Color c, int width) {
    // Draws a border of the given width inside r as four filled strips.
    fill_rect(dc, Rect{r.left, r.top, r.right, r.top + width}, c);
    fill_rect(dc, Rect{r.left, r.bottom - width, r.right, r.bottom}, c);
    fill_rect(dc, Rect{r.left, r.top, r.left + width, r.bottom}, c);
    fill_rect(dc, Rect{r.right - width, r.top, r.right, r.bottom}, c);
}

int width_of(Dc* dc, const std::wstring& s) { return text_extent(dc, s.data(), static_cast<int>(s.size())).cx; }

// A text too wide for its place loses its end to an ellipsis, unless it is
// to be clipped (the name being typed shows its end instead).
void text(Dc* dc, const std::wstring& s, Rect r, Color c, unsigned align = DT_LEFT, bool clip = false) {
    set_text_color(dc, c);
    const std::wstring shown =
        clip ? s : util::fit_end(s, [&](const std::wstring& t) { return width_of(dc, t) <= r.width(); });
    draw_text(dc, shown, &r, align | DT_VCENTER | DT_SINGLELINE);
}

// A folder (a tabbed box) or a file (a page) of the text's height.
void icon(Dc* dc, int x, int y, int size, int u, bool folder) {
    if (folder) {
        const int top = y + size / 4;
        // The tab sits over the left half of the box's top edge; every size scales with size, and
        // the borders scale with u.
        fill_rect(dc, Rect{x, top - size / 8, x + size / 2, top + u}, kFolderEdge);
        fill_rect(dc, Rect{x, top, x + size, y + size - u}, kFolderEdge);
        fill_rect(dc, Rect{x + u, top + u, x + size - u, y + size - 2 * u}, kFolderIcon);
        return;
    }
    const Rect page{x + size / 8, y, x + size - size / 8, y + size - u};
    fill_rect(dc, page, kMenuBack);
    frame(dc, page, kMenuGrey, u);
    // Grey lines every three units stand for the page's text.
    for (int line = y + size / 3; line < page.bottom - 2 * u; line += 3 * u)
        fill_rect(dc, Rect{page.left + 3 * u, line, page.right - 3 * u, line + u}, kMenuGrey);
}

void button(Dc* dc, const Rect& r, const std::wstring& caption, int u) {
    fill_rect(dc, r, kFrame);
    fill_rect(dc, Rect{r.left + u, r.top + u, r.right - u, r.bottom - u}, kMenuBack);
    text(dc, caption, r, kMenuText, DT_CENTER);
}

// Paints with the same Layout the input handlers compute, so what is drawn lines up with where
// taps land.
void paint(Dialog& d, Dc* dc, const Rect& client) {
    select_font(dc, d.font);
    const Layout l = layout(d, client);
    const int u = d.unit;
    const int pad = 3 * u;
    const int lh = d.line_height;
    fill_rect(dc, client, kMenuBack);

    fill_rect(dc, l.folder_row, kRowBack);
    icon(dc, pad, l.folder_row.top + pad, lh, u, true);
    Rect folder_text{pad * 2 + lh, l.folder_row.top, l.up_button.left - pad, l.folder_row.bottom};
    // The folder's path, shortened in its middle when long: where it starts
    // and the folder's own name stay in view.
    const int room = folder_text.width();
    text(dc, folder_caption(d.folder, [&](const std::wstring& t) { return width_of(dc, t) <= room; }), folder_text,
         kMenuText);
    button(dc, l.up_button, L"Up", u);

    fill_rect(dc, l.type_row, kTypeBack);
    fill_rect(dc, Rect{0, l.type_row.top, client.right, l.type_row.top + u}, kMenuGrey);
    const FileFilter* f = current_filter(d);
    Rect type_text{pad, l.type_row.top, client.right - lh - 2 * pad, l.type_row.bottom};
    text(dc, L"Type: " + (f ? f->name : std::wstring(L"All files")), type_text, kMenuText);
    if (d.filters.size() > 1) {
        // A small triangle: the type can be changed.
        const int cx = client.right - pad - lh / 2, cy = (l.type_row.top + l.type_row.bottom) / 2;
        // Each step draws one row of a downward triangle, one pixel narrower on each side: lh 12
        // gives 4 rows, from 7 pixels wide down to 1.
        for (int i = 0; i <= lh / 4; ++i)
            fill_rect(dc, Rect{cx - lh / 4 + i, cy - lh / 8 + i, cx + lh / 4 - i + 1, cy - lh / 8 + i + 1}, kMenuText);
    }

    if (d.save) {
        fill_rect(dc, Rect{0, l.name_row.top, client.right, l.name_row.top + u}, kMenuGrey);
        text(dc, kNameLabel, Rect{pad, l.name_row.top, l.name_box.left, l.name_row.bottom}, kMenuText);
        frame(dc, l.name_box, d.name_focus ? kMenuHot : kMenuGrey, u);
        Rect inner{l.name_box.left + 2 * u, l.name_box.top + u, l.name_box.right - 2 * u, l.name_box.bottom - u};
        const int width = width_of(dc, d.name);
        // A long name shows its end, where typing happens.
        const unsigned align = width > inner.width() - 2 * u ? DT_RIGHT : DT_LEFT;
        Rect name_text{inner.left, inner.top, inner.right - 2 * u, inner.bottom};
        text(dc, d.name, name_text, kMenuText, align, true);
        if (d.name_focus) {
            // The caret sits at the right edge when the text is right-aligned, and just after the
            // text otherwise.
            const int x = align == DT_RIGHT ? name_text.right : inner.left + width;
            fill_rect(dc, Rect{x, inner.top + u, x + u, inner.bottom - u}, kMenuText);
        }
    }

    fill_rect(dc, Rect{0, l.list.top - u, client.right, l.list.top}, kFrame);
    if (entry_count(d) == 0) {
        Rect r{pad, l.list.top, l.list.right - pad, l.list.top + l.item_height};
        // readable tells an unreadable folder apart from an empty one.
        text(dc, d.listing.readable ? L"(empty)" : L"(cannot read this folder)", r, kMenuGrey);
    }
    for (int row = 0; row < l.visible_rows; ++row) {
        const int i = d.first + row;
        if (i >= entry_count(d)) break;
        const FolderEntry& e = d.listing.entries[static_cast<size_t>(i)];
        const Rect r{0, l.list.top + row * l.item_height, l.list.right, l.list.top + (row + 1) * l.item_height};
        const bool hot = i == d.selected;
        if (hot) fill_rect(dc, r, kMenuHot);
        icon(dc, pad, r.top + 2 * u, lh, u, e.folder);
        text(dc, e.name, Rect{pad * 2 + lh, r.top, r.right - pad, r.bottom}, hot ? kBarText : kMenuText);
    }
    if (!l.scrollbar.empty()) {
        fill_rect(dc, l.scrollbar, kScrollBack);
        const int n = std::max(1, entry_count(d));
        const int h = l.scrollbar.height();
        // The thumb spans the visible share of the entries and is at least two units tall: 100
        // entries, 10 rows, first 45 and a 200-pixel bar give a thumb from 90 to 110.
        const int top = l.scrollbar.top + h * d.first / n;
        const int bottom = l.scrollbar.top + h * std::min(n, d.first + l.visible_rows) / n;
        fill_rect(dc, Rect{l.scrollbar.left + u, top, l.scrollbar.right - u, std::max(top + 2 * u, bottom)},
                  kScrollThumb);
    }
    if (!d.soft_keys) {
        fill_rect(dc, Rect{0, l.ok_button.top - pad, client.right, client.bottom}, kTypeBack);
        button(dc, l.ok_button, L"OK", u);
        button(dc, l.cancel_button, L"Cancel", u);
    }
}

// ---------------------------------------------------------------- window

Dialog* dialog_of(Window w) {
    // Only one dialog is open at a time, so a window's dialog is the open one or none; messages
    // with no matching Dialog go to the default procedure.
    Dialog* d = dialogs().open;
    return d && d->window == w ? d : nullptr;
}

LResult dialog_proc(Window w, uint32_t message, WParam wp, LParam lp) {
    Dialog* d = dialog_of(w);
    if (!d) return def_window_proc(w, message, wp, lp);
    switch (message) {
        case WM_PAINT: paint_window(w, [&](Dc* dc, const Rect& client) { paint(*d, dc, client); }); return 0;
        case WM_LBUTTONDOWN: tap(*d, Point{param_x(lp), param_y(lp)}); return 0;
        case WM_KEYDOWN: key(*d, static_cast<int>(wp)); return 0;
        case WM_CHAR:
            // Control characters other than backspace are dropped here; keys such as Return arrive
            // as WM_KEYDOWN instead.
            if (wp == 8 || wp >= 32) type_text(*d, std::wstring(1, static_cast<wchar_t>(wp)));
            return 0;
        case WM_IME_COMPOSITION:
            // A committed IME string goes through the same typing path as single characters.
            if (lp & GCS_RESULTSTR) type_text(*d, ime_result(w));
            return 0;
        case WM_HOTKEY:  // the Smartphone's Back key
            // Only the key press counts, not its release.
            if (high_word(static_cast<uintptr_t>(lp)) == static_cast<uint32_t>(VK_TBACK) &&
                !(low_word(static_cast<uintptr_t>(lp)) & MOD_KEYUP)) {
                // Back steps back: through the typed name, then up the
                // folders; at the top it leaves the dialog.
                if ((d->save && !d->name.empty()) || d->folder != "/")
                    backspace(*d);
                else
                    cancel(*d);
            }
            return 0;
        case WM_COMMAND:
            if (low_word(wp) == IDOK) confirm(*d);
            if (low_word(wp) == IDCANCEL) cancel(*d);
            return 0;
        case WM_CLOSE: cancel(*d); return 0;
        case WM_ACTIVATE: shell_refresh(); return 0;
        // After a settings change the window is refit to the work area, and the scroll position is
        // rechecked against the new height.
        case WM_SETTINGCHANGE:
            move_window(w, work_area(), true);
            scroll_into_view(*d);
            redraw(*d);
            return 0;
        default: return def_window_proc(w, message, wp, lp);
    }
}

// Splits ofn.file at its last '/' into a folder and a proposed name, then takes the first
// candidate that is an existing folder: that folder, the initial folder, the last chosen folder,
// the documents folder, then the root. "/tmp/out.kml" proposes "out.kml" in "/tmp"; for "/x" the
// folder is "/".
std::string start_folder(const OpenFileName& ofn, std::wstring& proposed_name) {
    std::string from_file;
    const size_t slash = ofn.file.rfind(L'/');
    if (slash != std::wstring::npos) {
        from_file = util::utf8_from_wide(ofn.file.substr(0, slash == 0 ? 1 : slash));
        proposed_name = ofn.file.substr(slash + 1);
    } else {
        proposed_name = ofn.file;
    }
    for (const std::string& f : {from_file, util::utf8_from_wide(ofn.initial_folder), dialogs().last_folder,
                                 documents_folder(), std::string("/")})
        if (is_folder(f)) return f;
    return "/";
}

// Takes unit, font and line height from the shell before the window exists, and sizes the popup to
// the whole work area. When is_smartphone holds, the OK and Cancel commands go on a menu bar
// instead of drawn buttons, with the bar's Back override turned on.
void open_window(Dialog& d, Window owner) {
    d.unit = shell_unit();
    d.font = shell_font();
    d.line_height = shell_line_height();
    d.soft_keys = is_smartphone();
    WindowClass cls;
    cls.name = L"#filedialog";
    cls.proc = dialog_proc;
    cls.style = CS_DBLCLKS;
    register_class(cls);
    const Rect area = work_area();
    WindowDesc desc;
    desc.class_name = cls.name;
    desc.title = d.title;
    desc.style = WS_POPUP;
    desc.owner = owner;
    desc.x = area.left;
    desc.y = area.top;
    desc.width = area.width();
    desc.height = area.height();
    d.window = create_window(desc);
    if (d.soft_keys && d.window) {
        const MenuBar bar = menubar_create(d.window, true);
        BarButton ok;
        ok.command = IDOK;
        ok.text = L"OK";
        BarButton no;
        no.command = IDCANCEL;
        no.text = L"Cancel";
        menubar_insert_button(bar, 0, ok);
        menubar_insert_button(bar, 1, no);
        menubar_override_back(bar, true);
    }
}

// Fills a Dialog from ofn, logs it, and either answers it at once or runs it modally; on success
// ofn.file gets the path and ofn.filter_index the 1-based filter.
bool run(OpenFileName& ofn, bool save) {
    DialogState& s = dialogs();
    Dialog d;
    d.save = save;
    d.title = !ofn.title.empty() ? ofn.title : (save ? L"Save As" : L"Open");
    d.filters = ofn.filters;
    d.filter =
        ofn.filter_index >= 1 && ofn.filter_index <= static_cast<int>(d.filters.size()) ? ofn.filter_index - 1 : 0;
    d.default_extension = ofn.default_extension;
    std::wstring proposed;
    const std::string folder = start_folder(ofn, proposed);
    if (save) d.name = proposed;
    d.name_focus = save;

    FileDialogRecord record;
    record.time = tick_count();
    record.save = save;
    record.title = d.title;
    record.filters = d.filters;
    record.folder = util::wide_from_utf8(folder);
    shell_trace(std::wstring(save ? L"filedialog save '" : L"filedialog open '") + d.title + L"'");

    if (!s.queued.empty() || s.open) {
        // Answered before it shows (or a second dialog while one runs: refused).
        d.folder = folder;
        if (!s.open) {
            const Answer a = s.queued.front();
            s.queued.pop_front();
            if (a.cancel)
                cancel(d);
            else
                finish(d, a.path);
        } else {
            cancel(d);
        }
    } else {
        load_folder(d, folder);
        shell_start();
        // open points at d, which lives in this stack frame, only until it is reset below after
        // the loop ends.
        s.open = &d;
        open_window(d, ofn.owner);
        const bool owner_enabled = is_window(ofn.owner) && is_enabled(ofn.owner);
        // The owner is disabled while the dialog runs, and is re-enabled only if it was enabled
        // before and still exists.
        if (owner_enabled) enable_window(ofn.owner, false);
        if (d.window) {
            show_window(d.window, SW_SHOWNORMAL);
            set_foreground_window(d.window);
            set_focus(d.window);
        } else {
            // A failed window creation cancels at once, so the loop below finds done already set.
            cancel(d);
        }
        int quit_code = 0;
        // A false return means the application is quitting: the result is dropped, and the quit
        // code is passed on with post_quit_message once the dialog is gone.
        const bool quit = !modal_loop(
            d.window, [&] { return d.done; }, quit_code);
        s.open = nullptr;
        destroy_window(d.window);
        if (owner_enabled && is_window(ofn.owner)) {
            enable_window(ofn.owner, true);
            set_foreground_window(ofn.owner);
        }
        shell_refresh();
        if (quit) {
            d.result.clear();
            post_quit_message(quit_code);
        }
    }
    record.result = d.result;
    s.log.push_back(record);
    shell_trace(L"filedialog -> '" + d.result + L"'");
    if (d.result.empty()) return false;
    // Remembered as a start candidate for the next dialog.
    s.last_folder = parent_folder(util::utf8_from_wide(d.result));
    ofn.file = d.result;
    // Written back 1-based, and only when filters were given.
    if (!d.filters.empty()) ofn.filter_index = d.filter + 1;
    return true;
}

}  // namespace

bool get_open_file_name(OpenFileName& ofn) { return run(ofn, false); }
bool get_save_file_name(OpenFileName& ofn) { return run(ofn, true); }

const std::vector<FileDialogRecord>& file_dialog_log() { return dialogs().log; }
void clear_file_dialog_log() { dialogs().log.clear(); }

Window open_file_dialog() {
    const Dialog* d = dialogs().open;
    return d ? d->window : Window{};
}

// Ends the open dialog from outside; false when no dialog is open or it already has its answer,
// and an empty path counts as a cancel.
bool answer_file_dialog(const std::wstring& path, bool cancelled) {
    Dialog* d = dialogs().open;
    if (!d || d->done) return false;
    if (cancelled || path.empty())
        cancel(*d);
    else
        finish(*d, path);
    return true;
}

void queue_file_dialog_answer(const std::wstring& path, bool cancelled) {
    // An empty path is stored as a cancel, as in answer_file_dialog.
    dialogs().queued.push_back(Answer{path, cancelled || path.empty()});
}

int queued_file_dialog_answers() { return static_cast<int>(dialogs().queued.size()); }
void clear_file_dialog_answers() { dialogs().queued.clear(); }

}  // namespace plat
