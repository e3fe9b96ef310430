#include "platform/sys/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "util/lines.h"
#include "util/whole_file.h"

namespace plat {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string drop_slash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string exe_path() {
    std::string buf(1024, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

bool is_dir(const std::string& p) {
    struct stat st;
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads XDG_DOCUMENTS_DIR="$HOME/..." from a user-dirs.dirs file.
std::string documents_from_user_dirs(const std::string& file) {
    // The file is a few lines; a huge one is read up to the bound.
    std::string text;
    util::read_whole_file(file, text, std::size_t{1} << 20);
    size_t at = 0;
    std::string line;
    while (util::next_line(text, at, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        size_t k = line.find_first_not_of(" \t");
        if (k == std::string::npos || line.compare(k, key.size(), key) != 0) continue;
        std::string v = line.substr(k + key.size());
        while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) v = home_folder() + v.substr(5);
        if (!v.empty() && v[0] == '/') return drop_slash(v);
    }
    return std::string();
}

}  // namespace

std::string app_full_name() {
    static const std::string exe = exe_path();
    std::string dir = env("WAYRUNE_APP_PATH");
    if (dir.empty()) return exe;
    size_t slash = exe.rfind('/');
    std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
    return drop_slash(dir) + "/" + name;
}

std::string app_path() {
    std::string full = app_full_name();
    size_t slash = full.rfind('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return full.substr(0, slash);
}

std::string app_name() {
    std::string full = app_full_name();
    size_t slash = full.rfind('/');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

std::string home_folder() {
    std::string h = env("HOME");
    return h.empty() ? std::string("/") : drop_slash(h);
}

std::string config_folder() {
    std::string c = env("XDG_CONFIG_HOME");
    if (!c.empty() && c[0] == '/') return drop_slash(c);
    return home_folder() + "/.config";
}

std::string data_folder() {
    std::string d = env("XDG_DATA_HOME");
    if (!d.empty() && d[0] == '/') return drop_slash(d);
    return home_folder() + "/.local/share";
}

std::string cache_folder() {
    std::string c = env("XDG_CACHE_HOME");
    if (!c.empty() && c[0] == '/') return drop_slash(c);
    const std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.cache";
}

std::string documents_folder() {
    std::string d = env("XDG_DOCUMENTS_DIR");
    if (d.empty() || d[0] != '/') d = documents_from_user_dirs(config_folder() + "/user-dirs.dirs");
    if (d.empty()) d = home_folder() + "/Documents";
    d = drop_slash(d);
    if (!is_dir(d)) make_folders(d, 0755);
    return d;
}

bool make_folders(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    if (is_dir(path)) return true;
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) make_folders(path.substr(0, slash), mode);
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
    return is_dir(path);
}

namespace {

std::function<uid_t(const std::string&, uid_t)>& owner_seen() {
    static std::function<uid_t(const std::string&, uid_t)> hook;
    return hook;
}

uid_t owner_of(const std::string& path, const struct stat& st) {
    return owner_seen() ? owner_seen()(path, st.st_uid) : st.st_uid;
}

// A folder no other user can have made or can change: this user's own,
// not a link, mode 0700 exactly. Made when missing.
bool private_folder(const std::string& path, std::string& why) {
    if (mkdir(path.c_str(), 0700) == 0) {
        // Made here: its mode is set whatever the umask took away.
        chmod(path.c_str(), 0700);
    } else if (errno != EEXIST) {
        why = "cannot make " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = path + " is not a folder (a link?)";
        return false;
    }
    if (owner_of(path, st) != geteuid()) {
        why = path + " belongs to another user";
        return false;
    }
    if ((st.st_mode & 07777) != 0700) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why = path + " has mode " + mode + ", not 0700";
        return false;
    }
    return true;
}

// The host's name as a file name.
std::string host_name() {
    char buf[256] = {0};
    if (gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return "host";
    std::string out;
    for (const char* c = buf; *c && out.size() < 64; ++c)
        out += (std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '.' || *c == '_') ? *c : '_';
    return out;
}

}  // namespace

std::string runtime_folder(std::string* error) {
    // $XDG_RUNTIME_DIR when it is this user's private folder; else a folder
    // in the user's own cache folder (per host: a home folder may be shared),
    // never a fixed name in a folder all users write to.
    std::string base = drop_slash(env("XDG_RUNTIME_DIR"));
    std::string name = "wayrune";
    struct stat st;
    const bool xdg_ok = !base.empty() && base[0] == '/' && lstat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                        owner_of(base, st) == geteuid() && (st.st_mode & 0022) == 0;
    if (!xdg_ok) {
        // Only a home or cache folder that is named: never "/" for want of one.
        const std::string cache_env = env("XDG_CACHE_HOME"), home_env = env("HOME");
        const bool named = (!cache_env.empty() && cache_env[0] == '/') || (!home_env.empty() && home_env[0] == '/');
        base = named ? cache_folder() + "/wayrune" : std::string();
        name = "run-" + host_name();
        if (base.empty() || !make_folders(base, 0700)) {
            if (error) *error = base.empty() ? "no home folder for locks" : "cannot make " + base;
            return std::string();
        }
    }
    // The name taken first may be spoiled (a link, another owner, a mode
    // that lets others in): the next names are tried, the same for every
    // copy of the program, so they all meet in the same folder.
    std::string why;
    for (int k = 1; k <= 8; ++k) {
        const std::string path = base + "/" + name + (k == 1 ? std::string() : "-" + std::to_string(k));
        if (private_folder(path, why)) return path;
    }
    if (error) *error = "no private folder for locks: " + why;
    return std::string();
}

namespace testing {

void set_runtime_owner_check(std::function<uid_t(const std::string& path, uid_t owner)> seen) {
    owner_seen() = std::move(seen);
}

}  // namespace testing

}  // namespace plat
