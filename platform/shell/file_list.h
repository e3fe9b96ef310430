#pragma once
// What the open and save dialogs list: the folders and the files of one
// folder that match a filter, folders first, each in name order regardless of
// case. Hidden entries (a leading dot) are left out; a name that is not valid
// UTF-8 is listed with its bytes kept (they narrow back unchanged); at most
// kMaxFolderEntries entries are read.
#include <functional>
#include <string>
#include <vector>

namespace plat {

struct FileFilter {
    std::wstring name;                   // shown, e.g. "Google Earth ( *.kmz )"
    std::vector<std::wstring> patterns;  // "*.kmz"; "*" and "*.*" match every file
};

// The device's filter text: a display name, a NUL, the patterns separated by
// ";", a NUL, and so on, ended by an empty name. Empty patterns are dropped.
std::vector<FileFilter> parse_file_filters(const std::wstring& text);

namespace shell_detail {

constexpr size_t kMaxFolderEntries = 10000;

struct FolderEntry {
    std::wstring name;
    bool folder = false;
};

struct FolderListing {
    std::vector<FolderEntry> entries;
    bool readable = true;
};

// '*' any run of characters, '?' one character; letters compare without case.
bool match_pattern(const std::wstring& pattern, const std::wstring& name);
bool match_filter(const FileFilter* filter, const std::wstring& name);
// filter null: every file.
FolderListing list_folder(const std::string& folder, const FileFilter* filter);

bool is_folder(const std::string& path);
// The folder and a name in it; the root stays "/".
std::string join_path(const std::string& folder, const std::string& name);
// The folder above; "/" for the root.
std::string parent_folder(const std::string& folder);
// The last part of a folder path ("/" for the root).
std::string folder_name(const std::string& folder);
// The folder as the dialog's header shows it: its path, the user's home
// folder written "~", shortened in its middle as far as needed for `fits`
// to accept it (util::fit_path: its start and its own name stay).
std::wstring folder_caption(const std::string& folder, const std::function<bool(const std::wstring&)>& fits);

}  // namespace shell_detail
}  // namespace plat
