/*
 * Text operations on wide-string paths, plus macro expansion, folder lookups and launching a
 * browser. expand_path_macros replaces one leading macro with the value of a platform folder
 * function and turns every backslash into a slash. path_normalise and path_equal build on it,
 * lowering case through lower_case and dropping one trailing separator so that two spellings of a
 * path compare equal. The split, join, directory and extension helpers treat both slashes as
 * separators and work on the text alone. open_url hands only http and https addresses without
 * control characters to xdg-open, spawned directly and reaped on a detached thread.
 */
#include "base/path.h"

#include "base/log.h"
#include "base/lower_case.h"
#include "base/text.h"
#include "platform/sys/folders.h"

#include <algorithm>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// posix_spawnp is given this process's environ, so xdg-open inherits the current environment.
extern char** environ;

namespace liba {

namespace {

bool is_sep(wchar_t c) { return c == L'/' || c == L'\\'; }

size_t last_sep(const std::wstring& p) { return p.find_last_of(L"/\\"); }

// Each macro text is paired with a function that computes its value at expansion time, so a folder
// is looked up afresh on every call.
struct Macro {
    const wchar_t* name;
    std::string (*value)();
};

std::string empty_value() { return std::string(); }
std::string startup_value() { return plat::config_folder() + "/autostart"; }
std::string programs_value() { return plat::data_folder() + "/applications"; }
std::string program_files_value() { return "/opt"; }

// Every name starts and ends with '%' and has none in between, so no name is a prefix of another
// and the order of entries does not change which one matches.
const Macro macros[] = {
    {L"%app_full_name%", plat::app_full_name},
    {L"%app_path%", plat::app_path},
    {L"%app_name%", plat::app_name},
    {L"%my_documents%", plat::documents_folder},
    {L"%windows%", empty_value},
    {L"%startup%", startup_value},
    {L"%programs%", programs_value},
    {L"%start_menu%", programs_value},
    {L"%program_files%", program_files_value},
};

}  // namespace

std::wstring expand_path_macros(const std::wstring& path) {
    std::wstring out;
    size_t used = 0;
    for (const Macro& m : macros) {
        std::wstring name = m.name;
        // compare reads at most name.size() characters, and a shorter path compares unequal.
        // Example: "%app_path%\data" matches with used = 10, out becomes the program folder, and
        // the loop below appends "\data" as "/data".
        if (path.compare(0, name.size(), name) == 0) {
            out = to_wide(m.value());
            used = name.size();
            break;
        }
    }
    // Only the text after the macro is copied; with no macro, used stays 0 and the whole path is
    // copied with slashes converted.
    for (size_t i = used; i < path.size(); ++i) out += path[i] == L'\\' ? L'/' : path[i];
    return out;
}

std::wstring path_expanded(const std::wstring& path) { return expand_path_macros(path); }

std::string path_expanded_narrow(const std::wstring& path) { return to_narrow(expand_path_macros(path)); }

std::wstring module_file_name() { return to_wide(plat::app_full_name()); }

// 2 and 11 both give the applications folder; 36 falls to the default and gives empty text, as
// %windows% does.
std::wstring special_folder_path(int csidl) {
    switch (csidl) {
        case 5: return to_wide(plat::documents_folder());
        case 7: return to_wide(startup_value());
        case 2:
        case 11: return to_wide(programs_value());
        case 38: return to_wide(program_files_value());
        default: return std::wstring();
    }
}

std::wstring to_lower_copy(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out) c = lower_case(c);
    return out;
}

std::wstring path_to_forward_slashes(const std::wstring& path) {
    std::wstring out = path;
    for (wchar_t& c : out)
        if (c == L'\\') c = L'/';
    return out;
}

std::wstring path_drop_trailing_slash(const std::wstring& path) {
    // The size check keeps a lone "/" as it is; "/a/" becomes "/a", and only one trailing
    // separator is removed.
    if (path.size() > 1 && is_sep(path.back())) return path.substr(0, path.size() - 1);
    return path;
}

std::wstring path_directory(const std::wstring& path) {
    size_t s = last_sep(path);
    // The result keeps the separator: "a/b.txt" gives "a/", and a path with no separator gives
    // empty text.
    return s == std::wstring::npos ? std::wstring() : path.substr(0, s + 1);
}

std::wstring path_file_name(const std::wstring& path) {
    size_t s = last_sep(path);
    return s == std::wstring::npos ? path : path.substr(s + 1);
}

int path_extension_dot(const std::wstring& path) {
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return -1;
    size_t s = last_sep(path);
    // A dot before the last separator belongs to a folder: "a.d/b" gives -1, while "a/.profile"
    // gives the index of its dot and so the extension "profile".
    if (s != std::wstring::npos && s > dot) return -1;
    return static_cast<int>(dot);
}

std::wstring path_extension(const std::wstring& path) {
    int dot = path_extension_dot(path);
    return dot < 0 ? std::wstring() : path.substr(static_cast<size_t>(dot) + 1);
}

std::wstring path_without_extension(const std::wstring& path) {
    int dot = path_extension_dot(path);
    return dot < 0 ? path : path.substr(0, static_cast<size_t>(dot));
}

std::wstring path_base_name(const std::wstring& path) { return path_without_extension(path_file_name(path)); }

// The trailing separator is dropped first so that "/a/b/" gives "/a/" rather than "/a/b/".
std::wstring path_parent(const std::wstring& path) { return path_directory(path_drop_trailing_slash(path)); }

std::wstring path_join(const std::wstring& directory, const std::wstring& name) {
    if (directory.empty()) return name;
    std::wstring d = path_drop_trailing_slash(directory);
    // Joining onto the root gives "/x" rather than "//x"; a directory of "//" also reduces to this
    // case.
    if (d.size() == 1 && is_sep(d[0])) return L"/" + name;
    return d + L"/" + name;
}

std::wstring path_normalise(const std::wstring& path) {
    // Macros are expanded first so that their output and the slash conversion are lowered and
    // trimmed too.
    return to_lower_copy(path_drop_trailing_slash(expand_path_macros(path)));
}

bool path_equal(const std::wstring& a, const std::wstring& b) { return path_normalise(a) == path_normalise(b); }

std::vector<std::wstring> path_split(const std::wstring& path) {
    std::vector<std::wstring> out;
    // Example: "/x/y/z" matches only the single "/" at 0, so the first component is "/", the loop
    // yields "x" and "y", and "z", with no separator after it, is never a component.
    const wchar_t* firsts[] = {L"\\\\", L"//", L"\\", L"/"};
    size_t best = std::wstring::npos;
    bool two = false;
    for (int i = 0; i < 4; ++i) {
        size_t p = path.find(firsts[i]);
        if (p == std::wstring::npos) continue;
        // best ends as the largest of the first-match positions of the four separator texts.
        if (best == std::wstring::npos || p > best) {
            best = p;
        }
    }
    // The first component ends at the largest of those positions, one further
    // when the path holds a doubled separator anywhere.
    if (best == std::wstring::npos) return out;
    two = path.find(firsts[0]) != std::wstring::npos || path.find(firsts[1]) != std::wstring::npos;
    // The first component takes one extra character when a doubled separator occurs anywhere in
    // the path.
    size_t end = two ? best + 2 : best + 1;
    out.push_back(path.substr(0, end));
    size_t pos = end;
    for (;;) {
        size_t a = path.find(L'\\', pos);
        size_t b = path.find(L'/', pos);
        if (a == std::wstring::npos && b == std::wstring::npos) break;
        size_t p;
        if (a == std::wstring::npos)
            p = b;
        else if (b == std::wstring::npos)
            p = a;
        else
            p = std::max(a, b);
        // Each component is the text between pos and the chosen separator; text after the last
        // separator is left out.
        out.push_back(path.substr(pos, p - pos));
        pos = p + 1;
    }
    return out;
}

std::wstring path_relative(const std::wstring& base, const std::wstring& target) {
    // Both paths are expanded and converted to forward slashes, so path_split meets only one kind
    // of separator.
    std::vector<std::wstring> b = path_split(path_to_forward_slashes(expand_path_macros(base)));
    std::wstring t_path = path_to_forward_slashes(expand_path_macros(target));
    std::vector<std::wstring> t = path_split(t_path);
    size_t common = 0;
    while (common < b.size() && common < t.size() && to_lower_copy(b[common]) == to_lower_copy(t[common])) ++common;
    // Paths that differ in their first component, such as "/a" and "c:/a", give empty text.
    if (common == 0) return std::wstring();
    std::wstring out;
    // Example: base "/a/b/f.txt" and target "/a/c/g.txt" split to {"/","a","b"} and {"/","a","c"},
    // common is 2, and out goes "..", "../c", then "../c/g.txt" once the file name is appended.
    for (size_t i = common; i < b.size(); ++i) out = path_join(out, L"..");
    for (size_t i = common; i < t.size(); ++i) out = path_join(out, t[i]);
    return path_join(out, path_file_name(target));
}

bool open_url(const std::wstring& address) {
    std::wstring lower = to_lower_copy(address);
    bool web = lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0;
    for (wchar_t c : address)
        if (c < 0x20 || c == 0x7f) web = false;
    if (!web) {
        log_stream() << L"open_url refused '" << address << L"'\n";
        return false;
    }
    std::string url = to_narrow(address);
    char prog[] = "xdg-open";
    // argv points into the local prog array and into url, both alive until posix_spawnp returns.
    char* argv[] = {prog, url.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ);
    if (rc != 0) {
        log_stream() << L"open_url can't start xdg-open for '" << address << L"'\n";
        return false;
    }
    // Reap the browser starter so that no zombie is left behind.
    std::thread([pid] {
        int status = 0;
        // waitpid is retried while a signal interrupts it, and the thread ends once the child has
        // been collected.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

}  // namespace liba
