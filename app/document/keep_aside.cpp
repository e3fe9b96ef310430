#include "app/document/keep_aside.h"

#include <unistd.h>

#include <cerrno>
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

// Keeps the file at path under path + suffix, or suffix.2, suffix.3, ... (a
// bounded search for a free name: a folder full of such files must not make
// it loop for long), each tried with keep (from, to) when nothing stands
// there. The name used, expanded, or empty when none could be.
std::wstring keep_under_free_name(const std::wstring& path, const std::wstring& suffix,
                                  const std::function<Kept(const std::string&, const std::string&)>& keep) {
    const std::string from = liba::path_expanded_narrow(path);
    for (int n = 1; n <= 100; ++n) {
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
// false, and nothing left at to, when that fails.
bool copy_new_file(const std::string& from, const std::string& to) {
    std::error_code error;
    if (std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, error) && util::sync_file(to))
        return true;
    // A name taken meanwhile holds somebody else's file: that stays.
    if (error != std::errc::file_exists) ::unlink(to.c_str());
    return false;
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
            return copy_new_file(from, to) ? Kept::kYes : Kept::kFailed;
        });
    if (kept.empty())
        liba::log_stream() << L"file '" << expanded << L"' could not be kept as it was; it is not written over\n";
    else
        liba::log_stream() << L"file '" << expanded << L"' is not in the form Wayrune writes; kept as it was as '"
                           << kept << L"'\n";
    return kept;
}
