/*
 * Parses the device's filter text into FileFilter lists and builds the folder listings the file
 * dialogs show. list_folder reads a directory with opendir and readdir and stats each entry to
 * tell folders from regular files. It keeps files only when match_filter accepts their names, then
 * orders everything with sort_entries. Matching and sorting both fold case through towlower. The
 * path helpers work on '/'-separated UTF-8 strings and ignore trailing slashes.
 */
#include "platform/shell/file_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cwctype>
#include <utility>

#include "platform/sys/folders.h"
#include "util/shorten.h"
#include "util/utf.h"

namespace plat {

std::vector<FileFilter> parse_file_filters(const std::wstring& text) {
    std::vector<FileFilter> out;
    size_t i = 0;
    // Takes the text from i up to the next NUL, or to the end, and moves i past that NUL:
    // "Text\0*.txt\0" gives "Text", then "*.txt", and leaves i at the end.
    auto next_part = [&](std::wstring& part) {
        const size_t end = text.find(L'\0', i);
        part = text.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i);
        i = end == std::wstring::npos ? text.size() : end + 1;
    };
    while (i < text.size()) {
        FileFilter f;
        std::wstring patterns;
        next_part(f.name);
        // An empty name ends the list, and so does running out of text.
        if (f.name.empty()) break;
        next_part(patterns);
        size_t start = 0;
        // The <= lets the part after the last ';' be taken, while the semi > start test skips
        // empty runs: "*.a;;*.b" gives "*.a" and "*.b", and an empty pattern text gives none.
        while (start <= patterns.size()) {
            size_t semi = patterns.find(L';', start);
            if (semi == std::wstring::npos) semi = patterns.size();
            if (semi > start) f.patterns.push_back(patterns.substr(start, semi - start));
            start = semi + 1;
        }
        out.push_back(std::move(f));
    }
    return out;
}

namespace shell_detail {

namespace {

wchar_t fold(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

std::wstring folded(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out) c = fold(c);
    return out;
}

// Folders first, then by name regardless of case (ties by the exact name).
void sort_entries(std::vector<FolderEntry>& entries) {
    // Each name is folded once up front rather than in every comparison.
    std::vector<std::pair<std::wstring, FolderEntry>> keyed;
    keyed.reserve(entries.size());
    for (FolderEntry& e : entries) keyed.emplace_back(folded(e.name), std::move(e));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // A folder sorts before a file, because the comparator returns true only when a is the
        // folder.
        if (a.second.folder != b.second.folder) return a.second.folder;
        if (a.first != b.first) return a.first < b.first;
        // Names that are equal once folded fall back to exact comparison, so the order is total
        // and repeatable.
        return a.second.name < b.second.name;
    });
    entries.clear();
    for (auto& k : keyed) entries.push_back(std::move(k.second));
}

}  // namespace

// A '*' is first tried as an empty run; on a later mismatch, matching restarts just after the star
// with one more name character swallowed. For "*.t?t" on "a.txt", the star records resume 0, then
// 'a' fails against '.', so n moves to 1 and ".t?t" matches ".txt".
bool match_pattern(const std::wstring& pattern, const std::wstring& name) {
    // Iterative wildcard match: remembers the last '*' to fall back to.
    size_t p = 0, n = 0, star = std::wstring::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = n;
        } else if (star != std::wstring::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

bool match_filter(const FileFilter* filter, const std::wstring& name) {
    // No filter, or a filter with no patterns, lets every name through; "*.*" is accepted
    // outright, so names without a dot match it too.
    if (!filter || filter->patterns.empty()) return true;
    for (const std::wstring& pattern : filter->patterns)
        if (pattern == L"*.*" || match_pattern(pattern, name)) return true;
    return false;
}

bool is_folder(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder; an empty path is never a
    // folder.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FolderListing list_folder(const std::string& folder, const FileFilter* filter) {
    FolderListing out;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        out.readable = false;
        return out;
    }
    size_t seen = 0;
    while (const dirent* e = readdir(dir)) {
        // seen counts every entry read, including hidden and skipped ones, so the cap limits the
        // work done rather than the number of entries shown.
        if (++seen > kMaxFolderEntries) break;
        const std::string name = e->d_name;
        // Skips ".", ".." and every other name that starts with a dot.
        if (name.empty() || name[0] == '.') continue;
        const std::wstring wide = util::wide_from_utf8(name);
        struct stat st;
        if (stat(join_path(folder, name).c_str(), &st) != 0) continue;  // a dangling link
        FolderEntry entry{wide, S_ISDIR(st.st_mode)};
        // Folders are listed whatever the filter says; anything else must be a regular file whose
        // name the filter accepts.
        if (!entry.folder && (!S_ISREG(st.st_mode) || !match_filter(filter, wide))) continue;
        out.entries.push_back(std::move(entry));
    }
    closedir(dir);
    sort_entries(out.entries);
    return out;
}

std::string join_path(const std::string& folder, const std::string& name) {
    // An empty folder yields the name alone, and a trailing slash is not doubled: join_path("/",
    // "etc") is "/etc".
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string parent_folder(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    // Trailing slashes were dropped above, but "/" keeps its one. "/a/b/" becomes "/a/b" and gives
    // "/a", while "/a" gives "/" because its slash is at 0; a path with no slash also gives "/".
    const size_t slash = f.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return f.substr(0, slash);
}

std::string folder_name(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    // For "/a/b/" the result is "b"; a path with no slash comes back whole, minus its trailing
    // slashes.
    const size_t slash = f.rfind('/');
    if (f == "/" || slash == std::string::npos) return f;
    return f.substr(slash + 1);
}

std::wstring folder_caption(const std::string& folder, const std::function<bool(const std::wstring&)>& fits) {
    std::string shown = folder;
    const std::string home = home_folder();
    // Only the home folder itself or a path inside it is shortened. With home "/home/u",
    // "/home/u/x" becomes "~/x", while "/home/ux" is left alone because the compare requires the
    // slash after home.
    if (home != "/" && (shown == home || shown.compare(0, home.size() + 1, home + "/") == 0))
        shown = "~" + shown.substr(home.size());
    return util::fit_path(util::wide_from_utf8(shown), fits);
}

}  // namespace shell_detail
}  // namespace plat
