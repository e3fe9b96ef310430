/*
 * Wraps the system's open and save dialogs and builds the program's file prompt on top of them.
 * FileDialog keeps its filters in a map keyed by display name, so the filter text, the 1-based
 * filter index and the default extension all follow the sorted order of the names. ask_file_path
 * picks the skinned browser or the system dialog for each request. When saving, it loops: it
 * appends the preselected filter's extension, re-opens inside a folder that was chosen, and asks
 * before replacing an existing file, re-opening at the same name when the answer is no.
 */
#include "app/dialogs/file_dialog.h"

#include "app/file_browser/explorer_dialog.h"
#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "platform/shell/filedialog.h"
#include "skinner/controls/message_form.h"
#include "skinner/core/form.h"
#include "skinner/core/properties.h"

namespace dialogs {

// ---- FileDialog ----

FileDialog::FileDialog(const std::wstring& title, int mode) : mode_(mode), title_(title) {}

FileDialog::~FileDialog() = default;

void FileDialog::add_filter(const std::wstring& name, const std::wstring& pattern) {
    // A repeated name collects its patterns under one entry, in the order they were added.
    filters_[name].push_back(pattern);
}

std::wstring FileDialog::filter_text() const {
    std::wstring text;
    for (const auto& [name, patterns] : filters_) {
        text += name;
        // The embedded NULs separate the fields; std::wstring keeps them because it tracks its own
        // length.
        text += L'\0';
        for (size_t i = 0; i < patterns.size(); ++i) {
            if (i) text += L';';
            text += patterns[i];
        }
        text += L'\0';
    }
    // The extra NUL ends the list; for example, {"KMZ": "*.kmz"} gives "KMZ\0*.kmz\0\0".
    text += L'\0';
    return text;
}

int FileDialog::filter_index(const std::wstring& name) const {
    // Counts from 1 in the map's key order, which is the order the dialog lists the filters.
    int index = 1;
    for (const auto& entry : filters_) {
        if (entry.first == name) return index;
        ++index;
    }
    return 0;
}

std::wstring FileDialog::filter_extension(const std::wstring& name) const {
    const auto it = filters_.find(name);
    if (it == filters_.end()) return std::wstring();
    for (const std::wstring& pattern : it->second) {
        // Only patterns that start with "*." qualify: "*.kmz" gives "kmz". "*.*" and "*.tar.gz"
        // fail the character check, and "*." leaves an empty rest, so all three are skipped.
        if (pattern.rfind(L"*.", 0) != 0) continue;
        const std::wstring ext = pattern.substr(2);
        if (!ext.empty() && ext.find_first_of(L"*?;/\\.") == std::wstring::npos) return ext;
    }
    return std::wstring();
}

std::wstring FileDialog::run(skinner::Form* parent, const std::wstring& preselected) {
    plat::OpenFileName ofn;
    if (parent) ofn.owner = parent->get_window();
    ofn.title = title_;
    ofn.filters = plat::parse_file_filters(filter_text());
    ofn.filter_index = filter_index(preselected);
    ofn.initial_folder = folder_;
    ofn.file = file_name_;
    // Saving: a name typed without an extension gets the type's extension.
    if (mode_ != kOpen) ofn.default_extension = filter_extension(preselected);
    // Every skinned form waits while the system's dialog is open.
    skinner::ModalDisabler disabler(nullptr);
    const bool chosen = mode_ == kOpen ? plat::get_open_file_name(ofn) : plat::get_save_file_name(ofn);
    return chosen ? ofn.file : std::wstring();
}

// ---- the program's file dialog ----

std::wstring with_default_extension(const std::wstring& path, const std::wstring& extension) {
    // An empty extension or an empty path leaves the path unchanged.
    if (extension.empty() || path.empty()) return path;
    const std::wstring name = liba::path_file_name(path);
    // Only the last component is checked, so a dot in a folder name does not count. A name ending
    // in a dot gets just the extension: "a." with "kmz" gives "a.kmz", and so does "a".
    if (name.empty() || !liba::path_extension(name).empty()) return path;
    return path + (name.back() == L'.' ? extension : L"." + extension);
}

namespace {

std::wstring translated(const FileRequest& r, const std::wstring& key, const std::wstring& def) {
    // Without properties, the built-in English default is used.
    return r.properties ? r.properties->translate_or(key, def) : def;
}

std::wstring run_browser(const FileRequest& r, const std::wstring& folder, const std::wstring& name) {
    file_browser::FileExplorerDialog dialog(r.owner, r.properties, r.title);
    file_browser::ControlFiles& files = dialog.files();
    // Only the patterns reach the browser; the display names and the preselected filter are not
    // passed to it.
    for (const auto& filter : r.filters) files.add_extension(filter.second);
    // An empty folder starts the browser in the documents folder.
    const std::wstring start = folder.empty() ? liba::path_expanded(L"%my_documents%") : folder;
    if (name.empty()) {
        files.set_directory(start);
    } else {
        // With a proposed name, the browser starts with that path selected and the name field
        // filled in.
        files.select_path(liba::path_join(start, name), true);
        dialog.name_edit().set_text(name);
    }
    return dialog.run();
}

std::wstring run_system(const FileRequest& r, const std::wstring& folder, const std::wstring& name) {
    FileDialog dialog(r.title, r.save ? FileDialog::kSave : FileDialog::kOpen);
    for (const auto& filter : r.filters) dialog.add_filter(filter.first, filter.second);
    dialog.set_folder(folder);
    dialog.set_file_name(name);
    return dialog.run(r.owner, r.preselected);
}

bool replace_confirmed(const FileRequest& r, const std::wstring& path) {
    const std::wstring caption = translated(r, L"REPLACE_FILE_CAPTION", L"Replace file");
    skinner::FormMessage question(r.owner, r.properties, caption, L"\"", liba::path_file_name(path),
                                  L"\" " + translated(r, L"REPLACE_FILE_TEXT", L"already exists. Replace it?"),
                                  skinner::FormMessage::Shorten::kPath, L"MessageYesNo");
    // Only the Yes button counts; any other result id means no.
    return skinner::run_message_form(&question) == L"btnYes";
}

}  // namespace

std::wstring ask_file_path(const FileRequest& request) {
    // This FileDialog is never run: it only supplies filter_extension over the same filters.
    FileDialog named(request.title, FileDialog::kOpen);
    for (const auto& filter : request.filters) named.add_filter(filter.first, filter.second);
    const std::wstring extension = named.filter_extension(request.preselected);
    std::wstring folder = request.folder, name;
    for (;;) {
        std::wstring path = request.smartphone ? run_browser(request, folder, name) : run_system(request, folder, name);
        // Open requests and cancellations return unchanged.
        if (path.empty() || !request.save) return path;
        path = with_default_extension(path, extension);
        const os::FileInfo info(path);
        if (info.is_directory()) {
            // A folder's name: choose again in that folder.
            folder = path;
            name.clear();
            continue;
        }
        // A path that does not exist yet is returned at once.
        if (!info.exists()) return path;
        // The question needs the skin; without one nothing is replaced.
        if (!request.properties) return std::wstring();
        if (replace_confirmed(request, path)) return path;
        liba::log_stream() << L"ask_file_path keeps '" << path << L"'\n";
        // Not replaced: choose again, from the same folder and name.
        folder = liba::path_drop_trailing_slash(liba::path_directory(path));
        name = liba::path_file_name(path);
    }
}

}  // namespace dialogs
