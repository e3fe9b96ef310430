#include "app/document/keep_aside.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "util/replace_file.h"

bool file_exists(const std::wstring& path) {
    const os::PathStatus st = os::path_status(path);
    return st.found && !st.directory;
}

namespace {

// What a try to keep the file under one free name came to.
enum class Kept { kYes, kTaken, kFailed };

// Numbers past this are not taken for copies (they could not be counted on).
constexpr std::uint64_t kHighestNumber = std::uint64_t{1} << 62;

// The highest n for which the folder of from holds from's name + suffix (n
// 1) or from's name + suffix + "." + n; 0 when it holds none.
std::uint64_t highest_taken(const std::string& from, const std::string& suffix) {
    const std::size_t slash = from.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : from.substr(0, slash);
    const std::string stem = from.substr(slash == std::string::npos ? 0 : slash + 1) + suffix;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::uint64_t highest = 0;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name.substr(0, stem.size()) != stem) continue;
        name.remove_prefix(stem.size());
        std::uint64_t n = 1;
        if (!name.empty()) {
            if (name.size() < 2 || name[0] != '.') continue;
            const auto read = std::from_chars(name.data() + 1, name.data() + name.size(), n);
            if (read.ec != std::errc() || read.ptr != name.data() + name.size() || n < 2 || n > kHighestNumber)
                continue;
        }
        highest = std::max(highest, n);
    }
    ::closedir(dir);
    return highest;
}

// Keeps the file at path under path + suffix (the first) or suffix.2,
// suffix.3, ...: the folder is looked at once for the highest number taken,
// and the next one is used; a name taken meanwhile passes on to the next.
// There is no cap on the copies a file may have, so a save is never stopped
// by their number (only a name taken again and again, by another program
// making them as fast, ends the search). Each name is tried with keep (from,
// to). The name used, expanded, or empty when none could be.
std::wstring keep_under_free_name(const std::wstring& path, const std::wstring& suffix,
                                  const std::function<Kept(const std::string&, const std::string&)>& keep) {
    const std::string from = liba::path_expanded_narrow(path);
    const std::uint64_t first = highest_taken(from, liba::to_narrow(suffix)) + 1;
    for (std::uint64_t n = first; n < first + 1000 && n <= kHighestNumber; ++n) {
        const std::wstring name = n == 1 ? suffix : suffix + L"." + std::to_wstring(n);
        const std::string to = from + liba::to_narrow(name);
        if (os::path_exists(to, false)) continue;
        const Kept kept = keep(from, to);
        if (kept == Kept::kYes) return liba::path_expanded(path) + name;
        if (kept == Kept::kFailed) break;
    }
    return std::wstring();
}

}  // namespace

std::wstring keep_aside(const std::wstring& path) {
    const std::wstring expanded = liba::path_expanded(path);
    const std::wstring kept = keep_under_free_name(path, L".bad", [](const std::string& from, const std::string& to) {
        // Never over a file that came to that name meanwhile.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Kept::kYes;
        if (errno == EEXIST) return Kept::kTaken;
        // A file system that cannot rename so: the name was free a moment ago.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return Kept::kFailed;
        return std::rename(from.c_str(), to.c_str()) == 0 ? Kept::kYes : Kept::kFailed;
    });
    if (kept.empty())
        liba::log_stream() << L"file '" << expanded << L"' could not be read nor moved aside; it is left untouched\n";
    else
        liba::log_stream() << L"file '" << expanded << L"' could not be read; kept as '" << kept << L"'\n";
    return kept;
}

namespace {

// Copies the file from to the new file to (which must not exist), synced;
// nothing left at to when that fails. A name taken meanwhile holds somebody
// else's file: that stays, and the next name is to be tried.
Kept copy_new_file(const std::string& from, const std::string& to) {
    std::error_code error;
    if (std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, error) && util::sync_file(to))
        return Kept::kYes;
    if (error == std::errc::file_exists) return Kept::kTaken;
    ::unlink(to.c_str());
    return Kept::kFailed;
}

}  // namespace

std::wstring keep_original(const std::wstring& path) {
    const std::wstring expanded = liba::path_expanded(path);
    const std::wstring kept =
        keep_under_free_name(path, L".original", [](const std::string& from, const std::string& to) {
            // A second name keeps the very bytes at no cost; the save then
            // puts a new file in place of the first name only.
            if (::link(from.c_str(), to.c_str()) == 0) return Kept::kYes;
            if (errno == EEXIST) return Kept::kTaken;
            return copy_new_file(from, to);
        });
    if (kept.empty())
        liba::log_stream() << L"file '" << expanded << L"' could not be kept as it was; it is not written over\n";
    else
        liba::log_stream() << L"file '" << expanded << L"' is not in the form Wayrune writes; kept as it was as '"
                           << kept << L"'\n";
    return kept;
}
