#include "app/document/keep_aside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

#include "base/file.h"
#include "base/log.h"
#include "base/path.h"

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

// Copies the bytes of from into the new file to (which must not exist),
// synced; false, and nothing left at to, when that fails.
bool copy_new_file(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; done < n && ok;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0)
                ok = false;
            else
                done += w;
        }
        if (!ok) break;
    }
    if (ok && ::fsync(out) != 0) ok = false;
    if (::close(out) != 0) ok = false;
    ::close(in);
    if (!ok) ::unlink(to.c_str());
    return ok;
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
