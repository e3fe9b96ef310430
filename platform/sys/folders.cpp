#include "platform/sys/folders.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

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

std::function<bool(const std::string&, gid_t)>& group_seen() {
    static std::function<bool(const std::string&, gid_t)> hook;
    return hook;
}

// Calls look_up (a getpw*_r or getgr*_r call on the buffer) with a larger
// buffer while the entry does not fit, up to 1 MiB; its result.
template <typename LookUp>
int with_buffer(std::vector<char>& buf, LookUp look_up) {
    int rc;
    while ((rc = look_up(buf.data(), buf.size())) == ERANGE && buf.size() < (std::size_t{1} << 20))
        buf.resize(buf.size() * 2);
    return rc;
}

// Whether the group `gid` has no member but this user: the user's primary
// group or one that lists the user, no other name in its member list, and no
// other account with it as its primary group (a user-private group, which a
// umask of 002 lets write the folders the user makes). A user or group that
// cannot be looked up, or accounts that cannot be walked to the end, count as
// shared.
bool group_of_user_alone(gid_t gid) {
    const uid_t me = geteuid();
    std::vector<char> buf(4096);
    struct passwd user, *found_user = nullptr;
    if (with_buffer(buf, [&](char* b, std::size_t n) { return getpwuid_r(me, &user, b, n, &found_user); }) != 0 ||
        !found_user)
        return false;
    const std::string user_name = user.pw_name;
    bool users = user.pw_gid == gid;
    struct group group, *found_group = nullptr;
    if (with_buffer(buf, [&](char* b, std::size_t n) { return getgrgid_r(gid, &group, b, n, &found_group); }) != 0 ||
        !found_group)
        return false;
    for (char** member = group.gr_mem; member && *member; ++member) {
        if (user_name != *member) return false;
        users = true;
    }
    if (!users) return false;
    // The walk reads one list of accounts the whole process shares (setpwent
    // starts it again for everyone): one walk at a time.
    static std::mutex walking;
    std::lock_guard<std::mutex> lock(walking);
    setpwent();
    bool alone = true;
    for (;;) {
        struct passwd account, *next = nullptr;
        const int rc = with_buffer(buf, [&](char* b, std::size_t n) { return getpwent_r(&account, b, n, &next); });
        if (rc == ENOENT || (rc == 0 && !next)) break;  // the end of the list
        if (rc != 0 || (account.pw_gid == gid && account.pw_uid != me)) {
            alone = false;
            break;
        }
    }
    endpwent();
    return alone;
}

// Whether users other than this one may write the folder, by its mode:
// anyone when others may write it, the members of its group when the group
// may and is not this user's alone.
bool writable_by_others(const std::string& path, const struct stat& st) {
    if ((st.st_mode & S_IWOTH) != 0) return true;
    if ((st.st_mode & S_IWGRP) == 0) return false;
    return !(group_seen() ? group_seen()(path, st.st_gid) : group_of_user_alone(st.st_gid));
}

// Whether the folder at path (not followed if a link) is one of this user's,
// its status in st; why says what it is instead.
bool users_folder(const std::string& path, struct stat& st, std::string& why) {
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = path + " is not a folder (a link?)";
        return false;
    }
    if (owner_of(path, st) != geteuid()) {
        why = path + " belongs to another user";
        return false;
    }
    return true;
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
    if (!users_folder(path, st, why)) return false;
    if ((st.st_mode & 07777) != 0700) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why = path + " has mode " + mode + ", not 0700";
        return false;
    }
    return true;
}

// A folder on the way to the private folder, in the real path the walk has
// reached: root's or this user's, and writable by nobody else (as
// writable_by_others judges it) unless the sticky bit keeps others from
// moving what is not theirs (as in /tmp).
bool safe_on_the_way(const std::string& path, const struct stat& st, std::string& why) {
    const uid_t owner = owner_of(path, st);
    if (owner != 0 && owner != geteuid()) {
        why = path + " belongs to another user";
        return false;
    }
    if ((st.st_mode & S_ISVTX) == 0 && writable_by_others(path, st)) {
        why = path + " is writable by other users";
        return false;
    }
    return true;
}

// The folder `path` (absolute) by its real path, reached from "/" one folder
// at a time, each checked by safe_on_the_way. A link is followed only when
// this user or root put it there (it stands in a folder already checked, and
// is theirs), and its target is walked and checked the same way. Empty, with
// the reason, when a folder fails, a name on the way is missing or not a
// folder, or the links go round.
std::string checked_real_folder(const std::string& path, std::string& why) {
    std::vector<std::string> left;  // the names still to walk, the next last
    auto push_names = [&left](const std::string& p) {
        std::vector<std::string> names;
        for (size_t at = 0; at <= p.size();) {
            size_t slash = p.find('/', at);
            if (slash == std::string::npos) slash = p.size();
            if (slash > at) names.push_back(p.substr(at, slash - at));
            at = slash + 1;
        }
        left.insert(left.end(), names.rbegin(), names.rend());
    };
    struct stat st;
    if (lstat("/", &st) != 0 || !safe_on_the_way("/", st, why)) {
        if (why.empty()) why = "cannot look at /";
        return std::string();
    }
    std::string real;  // "" stands for "/"
    push_names(path);
    int links = 0;
    while (!left.empty()) {
        const std::string name = left.back();
        left.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            real = real.substr(0, real.rfind('/'));  // the folder above was checked on the way here
            continue;
        }
        const std::string next = real + "/" + name;
        if (lstat(next.c_str(), &st) != 0) {
            why = "cannot look at " + next + ": " + std::strerror(errno);
            return std::string();
        }
        if (S_ISLNK(st.st_mode)) {
            // In a folder others may write (sticky), a link of theirs could
            // point anywhere: only this user's or root's is followed.
            const uid_t owner = owner_of(next, st);
            if (owner != 0 && owner != geteuid()) {
                why = next + " is a link of another user";
                return std::string();
            }
            std::string target(4096, '\0');
            const ssize_t n = readlink(next.c_str(), target.data(), target.size());
            if (++links > 40 || n <= 0 || static_cast<size_t>(n) >= target.size()) {
                why = "cannot follow the link " + next;
                return std::string();
            }
            target.resize(static_cast<size_t>(n));
            if (target[0] == '/') real.clear();
            push_names(target);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            why = next + " is not a folder";
            return std::string();
        }
        if (!safe_on_the_way(next, st, why)) return std::string();
        real = next;
    }
    return real.empty() ? "/" : real;
}

// A folder the private folder relies on (the cache folder, wayrune/): this
// user's own, writable by nobody else, not a link.
bool own_folder(const std::string& path, std::string& why) {
    struct stat st;
    if (!users_folder(path, st, why)) return false;
    if (writable_by_others(path, st)) {
        why = path + " is writable by other users";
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
        const std::string cache = named ? cache_folder() : std::string();
        name = "run-" + host_name();
        if (cache.empty() || !make_folders(cache + "/wayrune", 0700)) {
            if (error) *error = cache.empty() ? "no home folder for locks" : "cannot make " + cache + "/wayrune";
            return std::string();
        }
        // Whoever may move or replace a folder on the way may move this
        // copy's lock away, or put their own socket in its place: every
        // folder from "/" down is checked, and the cache folder and wayrune/
        // must be this user's own. Where one fails, the program runs
        // without the rule and says why.
        std::string why;
        const std::string real_cache = checked_real_folder(cache, why);
        base = real_cache + "/wayrune";
        if (real_cache.empty() || !own_folder(real_cache, why) || !own_folder(base, why)) {
            if (error) *error = "no private folder for locks: " + why;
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

void set_runtime_group_check(std::function<bool(const std::string& path, gid_t group)> users_alone) {
    group_seen() = std::move(users_alone);
}

}  // namespace testing

}  // namespace plat
