/*
 * Lists one folder as the grid's rows. refresh() walks the folder through the os::Finder callbacks
 * on_file() and on_directory(), which fill entries_ after an up entry (left out at the root). It
 * then sorts the entries by kind and by lower-case name, and rebuild_rows() maps each shown row to
 * an index into entries_ according to the extension filter. Selection, the current path and
 * painting all read entries through entry_of_row(), which checks both the row and the index.
 * set_directory(), select_path() and go_up() move between folders; activate_row() turns taps and
 * Enter into them.
 */
#include "app/file_browser/control_files.h"

#include <algorithm>
#include <utility>

#include "base/log.h"
#include "base/path.h"
#include "skinner/core/canvas.h"
#include "skinner/core/form.h"

namespace file_browser {

using skinner::Point;

namespace {

// A static picture, so the returned reference stays valid after the call; it is used for entries
// of no known kind.
const skinner::Picture& no_picture() {
    static const skinner::Picture empty;
    return empty;
}

// Widening keeps every byte (one that is not UTF-8 becomes an escape that
// narrows back to it), but "\" separates paths in the program's path
// functions: a path with one may not lead back to the file, so such an entry
// is kept only when its path is found again.
bool may_not_round_trip(const std::wstring& path) { return path.find(L'\\') != std::wstring::npos; }

}  // namespace

// directory_ starts as "/", so a new list shows the root.
ControlFiles::ControlFiles(skinner::Container* owner, const std::wstring& name, int mode)
    : skinner::ControlGrid(owner, name, mode) {
    load_icons();
    refresh();
}

ControlFiles::~ControlFiles() = default;

void ControlFiles::load_icons() {
    // Sets column 0's width through get_column_width().
    icon_width_ = get_scaled_int_property(L"IconWidth", 0);
    icon_up_ = get_picture_property(L"IconUp", skinner::Picture());
    icon_folder_ = get_picture_property(L"IconFolder", skinner::Picture());
    icon_file_ = get_picture_property(L"IconFile", skinner::Picture());
    // Each typed icon falls back to the generic file icon when the skin has none, so icon_file_
    // must be loaded first.
    const skinner::Picture audio = get_picture_property(L"IconAudio", icon_file_);
    const skinner::Picture image = get_picture_property(L"IconImage", icon_file_);
    const skinner::Picture qzr = get_picture_property(L"IconQZR", icon_file_);
    const skinner::Picture kmz = get_picture_property(L"IconKMZ", icon_file_);
    // Cleared so that a reload replaces the map instead of adding to it.
    icon_by_extension_.clear();
    for (const wchar_t* e : {L"wav", L"mp3", L"mid", L"wma"}) icon_by_extension_[e] = audio;
    for (const wchar_t* e : {L"bmp", L"jpg", L"gif", L"png"}) icon_by_extension_[e] = image;
    icon_by_extension_[L"qzr"] = qzr;
    for (const wchar_t* e : {L"kmz", L"kml"}) icon_by_extension_[e] = kmz;
}

void ControlFiles::reload_properties() {
    skinner::ControlGrid::reload_properties();
    load_icons();
}

// ---- the listing ----

bool ControlFiles::accepts(const std::wstring& path) const {
    // With no extensions added, every file is accepted.
    if (extensions_.empty()) return true;
    // For example "Track.KMZ" gives "kmz", which matches an added "kmz".
    const std::wstring ext = liba::to_lower_copy(liba::path_extension(path));
    return std::find(extensions_.begin(), extensions_.end(), ext) != extensions_.end();
}

void ControlFiles::add_entry(const std::wstring& path, int kind) {
    FileEntry e;
    // The trailing separator is dropped first, so that path_file_name() gives the last component.
    e.path = liba::path_drop_trailing_slash(path);
    e.name = liba::path_file_name(e.path);
    // The existence check runs only for paths with a backslash, for example "a\b.txt".
    if (may_not_round_trip(e.path) && !os::FileInfo(e.path).exists()) {
        liba::log_stream() << L"ControlFiles skips '" << e.path << L"'\n";
        return;
    }
    e.kind = kind;
    entries_.push_back(std::move(e));
}

bool ControlFiles::on_file(const std::wstring& path) {
    if (accepts(path)) add_entry(path, FileEntry::kFile);
    return true;
}

bool ControlFiles::on_directory(const std::wstring& path) {
    add_entry(path, FileEntry::kFolder);
    return true;
}

void ControlFiles::read_directory() { os::Finder::find(*this, directory_, L"*", L"*", false); }

void ControlFiles::refresh() {
    // Taken before entries_ is cleared, because the current path is read from entries_.
    const std::wstring selected_path = get_current_path();
    entries_.clear();
    if (!is_root()) {
        FileEntry up;
        // The up entry holds the parent folder, so go_up() can read it from the front of entries_.
        up.path = liba::path_drop_trailing_slash(liba::path_parent(directory_));
        up.name = L"...";
        up.kind = FileEntry::kUp;
        entries_.push_back(std::move(up));
    }
    read_directory();
    // Up, then folders, then files; by name without case within a kind. The
    // keys are made once: a folder may hold many thousands of entries.
    struct Keyed {
        int kind;
        std::wstring key;
        FileEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries_.size());
    // kUp=1, kFolder=2 and kFile=4 give the up-folders-files order. The entries are moved out
    // here, and entries_ is cleared below.
    for (FileEntry& e : entries_) keyed.push_back(Keyed{e.kind, liba::to_lower_copy(e.name), std::move(e)});
    // A stable sort keeps the finder's order for names that are equal without case, such as
    // "A.txt" and "a.txt".
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        return a.key < b.key;
    });
    entries_.clear();
    for (Keyed& k : keyed) entries_.push_back(std::move(k.entry));
    // Rows are rebuilt before the grid refreshes, so the grid sees the new row count.
    rebuild_rows(selected_path);
    skinner::ControlGrid::refresh();
}

void ControlFiles::rebuild_rows(const std::wstring& selected_path) {
    rows_.clear();
    rows_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].kind != FileEntry::kFile || accepts(entries_[i].path)) rows_.push_back(static_cast<int>(i));
    // Filtered rows move: the entry selected before stays selected while it is
    // shown (row 0 otherwise). Unfiltered, the row number stays.
    if (!extensions_.empty()) select_path(selected_path, false);
}

void ControlFiles::add_extension(const std::wstring& text) {
    // "name.kmz" and "*.kmz" give "kmz", "kmz" has no dot and stays as it is, and "*.*" gives "*".
    std::wstring ext = text.find(L'.') == std::wstring::npos ? text : liba::path_extension(text);
    ext = liba::to_lower_copy(ext);
    if (ext.empty()) return;
    // A duplicate is not added, but the rows are still rebuilt.
    if (std::find(extensions_.begin(), extensions_.end(), ext) == extensions_.end()) extensions_.push_back(ext);
    rebuild_rows(get_current_path());
    skinner::ControlGrid::refresh();
}

// ---- the folder and the selection ----

bool ControlFiles::is_root() const { return directory_.empty() || directory_ == L"/" || directory_ == L"\\"; }

std::wstring ControlFiles::get_directory() const { return liba::path_drop_trailing_slash(directory_); }

void ControlFiles::set_directory(const std::wstring& path) {
    const std::wstring wanted = liba::path_drop_trailing_slash(liba::expand_path_macros(path));
    // An empty path or one that is not a folder falls back to the root.
    const std::wstring next = !wanted.empty() && os::FileInfo(wanted).is_directory() ? wanted : std::wstring(L"/");
    const bool changed = next != directory_;
    directory_ = next;
    // Refreshed even when unchanged, so the folder is read again.
    refresh();
    if (!changed) return;
    // A new folder shows its top, its first row selected. Keeping the row
    // number the folder left behind had would highlight some entry of this
    // folder (or none, past its end) without putting its name into the name
    // field: Enter on a file highlighted so would answer an empty name.
    set_selected_row(rows_.empty() ? -1 : 0);
    ensure_row_visible(0);
    invalidate();
}

void ControlFiles::select_path(const std::wstring& path, bool change_directory) {
    if (change_directory) set_directory(liba::path_directory(path));
    int row = 0;
    if (!path.empty()) {
        // With no rows the selection becomes -1; otherwise it stays at row 0 unless a match is
        // found.
        if (rows_.empty()) row = -1;
        const std::wstring exact = liba::path_drop_trailing_slash(path);
        int found = -1;
        // The same path first, then one that differs only in case.
        for (int r = get_row_count() - 1; r >= 1 && found < 0; --r)
            if (entry_of_row(r).path == exact) found = r;
        // Both searches run from the last row down to row 1, so row 0 is only ever reached as the
        // default. The second search compares the path as given, using path_equal() instead of
        // exact equality.
        for (int r = get_row_count() - 1; r >= 1 && found < 0; --r)
            if (liba::path_equal(entry_of_row(r).path, path)) found = r;
        if (found >= 0) row = found;
    }
    set_selected_row(row);
    // Scrolling happens only for a row that exists.
    if (row >= 0 && row < get_row_count()) ensure_row_visible(row);
    invalidate();
}

void ControlFiles::go_up() {
    if (is_root()) return;
    // The parent is known only from the up entry at the front.
    if (entries_.empty() || entries_.front().kind != FileEntry::kUp) return;
    // Kept before set_directory() replaces it, so the folder just left gets selected: leaving
    // "/home/a" selects "a" in "/home".
    const std::wstring left = directory_;
    set_directory(entries_.front().path);
    select_path(left, false);
}

const FileEntry& ControlFiles::entry_of_row(int row) const {
    // An out-of-range row, such as -1 when nothing is selected, gives empty_entry_, whose kind is
    // kNone.
    if (row < 0 || row >= static_cast<int>(rows_.size())) return empty_entry_;
    const int index = rows_[static_cast<size_t>(row)];
    if (index < 0 || index >= static_cast<int>(entries_.size())) return empty_entry_;
    return entries_[static_cast<size_t>(index)];
}

const FileEntry& ControlFiles::current_entry() const { return entry_of_row(get_selected_row()); }

// ---- input ----

void ControlFiles::activate_row(int row, Point point) {
    if (row < 0 || row >= get_row_count()) return;
    const bool by_key = point == Point{0, 0};
    if (!by_key) {
        const Point cell = get_cell_position(0, row);
        const Point size = get_cell_size(0, row);
        // A tap counts only inside the row's height, and horizontally from the row's first cell
        // across the control's full width, which covers both columns.
        if (point.x < cell.x || point.x > cell.x + get_size().x || point.y < cell.y || point.y > cell.y + size.y)
            return;
    }
    // A copy: entering a folder replaces the entries.
    const FileEntry entry = entry_of_row(row);
    switch (entry.kind) {
        case FileEntry::kFile:
            // A tapped file does nothing here; only Enter on a file sends "Ok".
            if (by_key)
                if (skinner::Form* form = get_form()) form->on_command(L"Ok");
            break;
        case FileEntry::kFolder: set_directory(entry.path); break;
        case FileEntry::kUp: go_up(); break;
        default: break;
    }
}

void ControlFiles::cell_click(const skinner::CellEvent& e) { activate_row(get_selected_row(), e.pointer); }

bool ControlFiles::on_key_down(skinner::Key key) {
    // The grid handles the key first (moving the selection); Enter and Esc act only when it did
    // not.
    if (skinner::ControlGrid::on_key_down(key)) return true;
    if (key == skinner::Enter) {
        activate_row(get_selected_row(), Point{0, 0});
        return true;
    }
    if (key == skinner::Esc) {
        // At the root, Esc is left unhandled so that the form can act on it.
        if (is_root()) return false;
        go_up();
        return true;
    }
    return false;
}

// ---- drawing ----

int ControlFiles::get_column_width(int column) { return column == 0 ? icon_width_ : -1; }

const skinner::Picture& ControlFiles::icon_of(const FileEntry& entry) const {
    switch (entry.kind) {
        case FileEntry::kUp: return icon_up_;
        case FileEntry::kFolder: return icon_folder_;
        case FileEntry::kFile: {
            // The extension is lower-cased, so "PHOTO.JPG" gets the image icon.
            const auto it = icon_by_extension_.find(liba::to_lower_copy(liba::path_extension(entry.name)));
            return it == icon_by_extension_.end() ? icon_file_ : it->second;
        }
        // The empty entry (kind kNone) gets the empty picture.
        default: return no_picture();
    }
}

void ControlFiles::paint_cell(int column, int row, skinner::Canvas& canvas, Point pos, Point size, bool selected,
                              bool highlighted) {
    // Both columns draw the selection-dependent background first.
    const skinner::ButtonStyle& style = get_item_style(selected, highlighted);
    style.picture.draw(canvas, pos, size);
    const FileEntry& entry = entry_of_row(row);
    if (column == 0) {
        const skinner::Picture& icon = icon_of(entry);
        const Point ps = icon.get_size();
        // The icon keeps its own size and is centred in the cell: a 16-pixel icon in a 32-pixel
        // cell is drawn 8 pixels in.
        if (!icon.empty()) icon.draw(canvas, Point{pos.x + (size.x - ps.x) / 2, pos.y + (size.y - ps.y) / 2}, ps);
    } else if (column == 1) {
        const Point bmin = get_border_min(), bmax = get_border_max();
        const Point at{pos.x + bmin.x, pos.y + bmin.y};
        const Point inner{size.x - bmin.x - bmax.x, size.y - bmin.y - bmax.y};
        // The name is drawn inside the grid's borders, and only when the borders leave room for
        // it.
        if (inner.x > 0 && inner.y > 0)
            style.font.draw_text_ellipsis(canvas, style.colour, entry.name, at, inner, 0, 1);
    }
}

}  // namespace file_browser
