#pragma once
// The list of the skinned file browser: one folder as a two-column grid (an
// icon by the kind of entry, the name), with an entry to go up, then the
// sub-folders, then the files, optionally only those of some extensions.
// Tapping a folder enters it, the up entry goes up; Enter on a file asks the
// form for "Ok". Folders that cannot be read list nothing; names that no path
// of the program could open again (bytes that are not UTF-8, a backslash)
// are left out; symbolic links to folders are entered like folders, and link
// loops are skipped by the directory walk.
#include <map>
#include <string>
#include <vector>

#include "base/file.h"
#include "skinner/controls/grid.h"

namespace file_browser {

struct FileEntry {
    enum Kind { kNone = 0, kUp = 1, kFolder = 2, kFile = 4 };
    // The full path, without a trailing separator.
    std::wstring path;
    // "..." for the up entry, else the last component of the path.
    std::wstring name;
    int kind = kNone;
};

class ControlFiles : public skinner::ControlGrid, public skinner::GridSelectionStrategySingleRow, private os::Finder {
public:
    // A fresh list shows the root folder "/".
    ControlFiles(skinner::Container* owner, const std::wstring& name, int mode);
    ~ControlFiles() override;

    // Accepts the files of one more extension: a bare extension ("kmz") or
    // anything with a dot ("*.kmz", "name.kmz"), compared without case; "*"
    // is no wildcard ("*.*" names the extension "*"). The rows are filtered
    // again; the folder is not read again.
    void add_extension(const std::wstring& text);
    // Shows a folder; one that does not exist shows the root instead. A new
    // folder starts scrolled to the top with its first row selected.
    void set_directory(const std::wstring& path);
    // Selects the row of a path (its folder shown first when change_directory
    // is set); row 0 when no row has it.
    void select_path(const std::wstring& path, bool change_directory);
    // Shows the folder above, with the folder just left selected.
    void go_up();
    bool is_root() const;
    // The entry of the selected row; an empty entry when none is selected.
    const FileEntry& current_entry() const;
    std::wstring get_current_path() const { return current_entry().path; }
    // The folder shown, without a trailing separator ("/" at the root).
    std::wstring get_directory() const;
    // Acts on a row as a tap at point (form coordinates) or, with the point
    // (0, 0), as the Enter key: a folder is entered, the up entry goes up, a
    // file chosen by key asks the form for "Ok".
    void activate_row(int row, skinner::Point point);
    // Reads the folder again.
    void refresh();

    const std::vector<FileEntry>& entries() const { return entries_; }
    const std::vector<int>& rows() const { return rows_; }
    const std::vector<std::wstring>& extensions() const { return extensions_; }
    // The entry shown in a row (the empty entry outside the rows).
    const FileEntry& entry_of_row(int row) const;
    // The picture a row's entry is drawn with in column 0.
    const skinner::Picture& icon_of(const FileEntry& entry) const;

    bool on_key_down(skinner::Key key) override;
    void reload_properties() override;
    void paint_cell(int column, int row, skinner::Canvas& canvas, skinner::Point pos, skinner::Point size,
                    bool selected, bool highlighted) override;
    void cell_click(const skinner::CellEvent& e) override;
    int get_column_width(int column) override;
    int get_row_count() override { return static_cast<int>(rows_.size()); }
    int get_column_count() override { return 2; }

private:
    bool on_file(const std::wstring& path) override;
    bool on_directory(const std::wstring& path) override;

    void load_icons();
    bool accepts(const std::wstring& path) const;
    void add_entry(const std::wstring& path, int kind);
    void rebuild_rows(const std::wstring& selected_path);
    void read_directory();

    std::vector<FileEntry> entries_;
    std::vector<std::wstring> extensions_;
    std::vector<int> rows_;
    std::wstring directory_ = L"/";
    FileEntry empty_entry_;
    int icon_width_ = 0;
    skinner::Picture icon_up_, icon_folder_, icon_file_;
    std::map<std::wstring, skinner::Picture> icon_by_extension_;
};

}  // namespace file_browser
