// The system text engine's resolutions kept across runs, trusted while the
// fonts and fontconfig's configuration are unchanged.
#include "platform/gdi/face_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/sys/folders.h"
#include "util/lines.h"
#include "util/replace_file.h"
#include "util/whole_file.h"

namespace plat::gdi_detail {
namespace {

// load() rejects the file unless its first line equals this exactly, so a file in any other layout
// is ignored, and the next save() writes a fresh one.
constexpr const char* kHeader = "wayrune fonts cache 1";
// A cache never grows near this; a larger file is not ours.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// What steers fontconfig's reading and matching besides its files.
const char* const kSettingNames[] = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG", "LC_ALL", "LC_CTYPE", "LANG", "HOME",
    "XDG_CONFIG_HOME", "XDG_DATA_HOME"};

// An unset variable and an empty one both give "", so the recorded settings cannot tell the two
// apart.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// fontconfig lets a configuration match on the program's name (the base name
// of the running executable), so resolutions are kept per program.
const std::string& program_name() {
    // Computed once, on first use. When readlink fails the name is empty, which still counts as
    // plain; a path longer than the buffer is cut short.
    static const std::string name = [] {
        char buf[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        std::string path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }();
    return name;
}

// The pairs follow the table's order. load() compares the file's set lines with this list element
// by element, so a reordered, missing or extra set line makes the file untrusted.
std::vector<std::pair<std::string, std::string>> current_settings() {
    std::vector<std::pair<std::string, std::string>> s;
    for (const char* name : kSettingNames) s.emplace_back(name, env(name));
    return s;
}

// Fields are split at spaces and records at line breaks. A tab, newline or carriage return in a
// value would break that layout. Spaces are harmless because every free-text value is the last
// field of its line.
bool plain(const std::string& s) { return s.find_first_of("\t\n\r") == std::string::npos; }

// The whole string must be a decimal number within [lo, hi]. Trailing text, overflow (errno set)
// or a value out of range fails and leaves out untouched.
bool parse_int(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
    if (s.empty() || s.size() > 20) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || end != s.c_str() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Splits "a b c rest of line" into count-1 words and the rest.
bool split(const std::string& line, size_t count, std::vector<std::string>& parts) {
    // Example: split("watch f 12 34 /a b", 5) gives "watch", "f", "12", "34" and "/a b". The last
    // part keeps its spaces, and a line with fewer than count-1 spaces fails.
    parts.clear();
    size_t at = 0;
    while (parts.size() + 1 < count) {
        const size_t sp = line.find(' ', at);
        if (sp == std::string::npos) return false;
        parts.push_back(line.substr(at, sp - at));
        at = sp + 1;
    }
    parts.push_back(line.substr(at));
    return true;
}

}  // namespace

// A path stat cannot reach keeps kind '-' with zero time and size, so a missing path is recorded
// and compared as missing. stat follows symbolic links, so the target's state is what is watched.
FaceCache::Watched FaceCache::look_at(const std::string& path) {
    Watched w;
    w.path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return w;
    w.kind = S_ISDIR(st.st_mode) ? 'd' : 'f';
    // Nanosecond precision, so a rewrite within the same second still counts as a change.
    w.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    w.size = static_cast<int64_t>(st.st_size);
    return w;
}

// Example: program "app", family "Sans", bold without italic gives "app\tSans\tb-". A face line
// stores this key, a tab and the path.
std::string FaceCache::key(const std::string& family, bool bold, bool italic) {
    return program_name() + '\t' + family + '\t' + (bold ? 'b' : '-') + (italic ? 'i' : '-');
}

// Every member is cleared first, so a failed load leaves an empty, invalid cache. Parsing fills
// locals, and only a fully checked file is moved in.
bool FaceCache::load(const std::string& file) {
    settings_.clear();
    watched_.clear();
    faces_.clear();
    valid_ = false;
    changed_ = false;
    std::string text;
    if (!util::read_whole_file(file, text, kMaxFileBytes)) return false;
    size_t at = 0;

    const auto now = current_settings();
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<Watched> watched;
    std::map<std::string, FaceFile> faces;
    std::string line;
    if (!util::next_line(text, at, line) || line != kHeader) return false;
    std::vector<std::string> p;
    while (util::next_line(text, at, line)) {
        // rfind(prefix, 0) == 0 tests whether the line starts with the prefix.
        if (line.rfind("set ", 0) == 0) {
            if (!split(line, 3, p)) return false;
            settings.emplace_back(p[1], p[2]);
        } else if (line.rfind("watch ", 0) == 0) {
            int64_t mtime = 0, size = 0;
            // The kind must be 'f', 'd' or '-', the time and size non-negative, and the path
            // non-empty.
            if (!split(line, 5, p) || p[1].size() != 1 || std::string("fd-").find(p[1][0]) == std::string::npos ||
                !parse_int(p[2], 0, INT64_MAX, mtime) || !parse_int(p[3], 0, INT64_MAX, size) || p[4].empty())
                return false;
            watched.push_back(Watched{p[4], p[1][0], mtime, size});
        } else if (line.rfind("face ", 0) == 0) {
            int64_t index = 0;
            if (!split(line, 3, p) || !parse_int(p[1], 0, 0xFFFF, index)) return false;
            // program \t family \t style \t path
            const std::string& rest = p[2];
            // The rest must hold exactly three tabs (program, family, style, then the path). A
            // fourth tab or an empty path rejects the whole file.
            size_t t1 = rest.find('\t'), t2 = t1 == std::string::npos ? t1 : rest.find('\t', t1 + 1),
                   t3 = t2 == std::string::npos ? t2 : rest.find('\t', t2 + 1);
            if (t3 == std::string::npos || rest.find('\t', t3 + 1) != std::string::npos || t3 + 1 >= rest.size())
                return false;
            // A key repeated later in the file overwrites the earlier resolution.
            faces[rest.substr(0, t3)] = FaceFile{rest.substr(t3 + 1), static_cast<int>(index)};
        } else {
            return false;
        }
    }
    // A file with no watch lines is never trusted, since nothing would tie its resolutions to the
    // installed fonts.
    if (settings != now || watched.empty()) return false;
    for (const Watched& w : watched) {
        const Watched seen = look_at(w.path);
        // Any watched path that differs in existence, kind, time or size invalidates the whole
        // cache, not only the faces on it.
        if (seen.kind != w.kind || seen.mtime_ns != w.mtime_ns || seen.size != w.size) return false;
    }
    settings_ = std::move(settings);
    watched_ = std::move(watched);
    faces_ = std::move(faces);
    valid_ = true;
    return true;
}

bool FaceCache::find(const std::string& family, bool bold, bool italic, FaceFile& out) const {
    if (!valid_) return false;
    // The key carries the current program's name, so resolutions recorded by another program are
    // not found.
    auto it = faces_.find(key(family, bold, italic));
    if (it == faces_.end()) return false;
    out = it->second;
    return true;
}

void FaceCache::rebuild(const std::vector<std::string>& paths, double read_started) {
    settings_ = current_settings();
    watched_.clear();
    faces_.clear();
    // changed_ is set so that the fresh record is saved even when no face is added afterwards.
    changed_ = true;
    valid_ = true;
    const int64_t started_ns = static_cast<int64_t>(read_started * 1e9);
    for (const std::string& path : paths) {
        // An empty or unwritable path spoils validity, but the remaining paths are still recorded.
        if (path.empty() || !plain(path)) {
            valid_ = false;
            continue;
        }
        Watched w = look_at(path);
        // Changed while (or after) fontconfig read: what it saw is unknown.
        if (w.kind != '-' && w.mtime_ns >= started_ns) valid_ = false;
        watched_.push_back(std::move(w));
    }
    // With no paths, nothing could detect a font change later.
    if (watched_.empty()) valid_ = false;
}

bool FaceCache::add(const std::string& family, bool bold, bool italic, const FaceFile& face) {
    // An invalid cache accepts nothing, so after a spoiled rebuild no resolutions are kept or
    // saved.
    if (!valid_ || !plain(family) || !plain(program_name()) || face.path.empty() || !plain(face.path)) return false;
    const std::string k = key(family, bold, italic);
    auto it = faces_.find(k);
    // The same resolution again leaves changed_ untouched, so no needless rewrite follows.
    if (it != faces_.end() && it->second.path == face.path && it->second.index == face.index) return true;
    faces_[k] = face;
    bool known = false;
    // Each path is watched once. A file already watched keeps the state recorded first.
    for (const Watched& w : watched_) known = known || w.path == face.path;
    if (!known) watched_.push_back(look_at(face.path));
    changed_ = true;
    return true;
}

bool FaceCache::save(const std::string& file) {
    if (!valid_ || file.empty()) return false;
    std::string out = std::string(kHeader) + '\n';
    for (const auto& [name, value] : settings_) {
        // Names come from the fixed table, but values come from the environment and may hold line
        // breaks; such a cache is not written.
        if (!plain(value)) return false;
        out += "set " + name + ' ' + value + '\n';
    }
    for (const Watched& w : watched_)
        out += "watch " + std::string(1, w.kind) + ' ' + std::to_string(w.mtime_ns) + ' ' + std::to_string(w.size) +
               ' ' + w.path + '\n';
    for (const auto& [k, face] : faces_)
        out += "face " + std::to_string(face.index) + ' ' + k + '\t' + face.path + '\n';
    // The cache folder and ours in it, private to the user.
    const size_t slash = file.rfind('/');
    // slash > 0 skips a file directly under the root, whose folder part would be empty.
    if (slash != std::string::npos && slash > 0) plat::make_folders(file.substr(0, slash), 0700);
    if (!util::replace_file(file, out)) return false;
    // changed_ is cleared only after the file is replaced, so a failed write leaves it set.
    changed_ = false;
    return true;
}

std::string FaceCache::default_file() {
    const std::string folder = plat::cache_folder();
    return folder.empty() ? std::string() : folder + "/wayrune/fonts.cache";
}

// When the XDG variables are unset, the defaults under HOME are used. With no HOME and no XDG
// variables, the list is empty. rebuild() records absent places as missing, so creating one later
// invalidates the cache.
std::vector<std::string> FaceCache::user_places() {
    const std::string home = env("HOME");
    std::string config = env("XDG_CONFIG_HOME"), data = env("XDG_DATA_HOME");
    if (config.empty() && !home.empty()) config = home + "/.config";
    if (data.empty() && !home.empty()) data = home + "/.local/share";
    std::vector<std::string> places;
    if (!config.empty()) {
        places.push_back(config + "/fontconfig");
        places.push_back(config + "/fontconfig/fonts.conf");
        places.push_back(config + "/fontconfig/conf.d");
    }
    if (!data.empty()) places.push_back(data + "/fonts");
    if (!home.empty()) {
        places.push_back(home + "/.fonts");
        places.push_back(home + "/.fonts.conf");
        places.push_back(home + "/.fonts.conf.d");
    }
    return places;
}

}  // namespace plat::gdi_detail
