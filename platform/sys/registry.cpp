/*
 * Keeps the registry as a list of keys with ordered values, parsed from and formatted back to .reg
 * text. Reads lock cache_mutex and reuse the parsed store until the file's identity changes. Every
 * write goes through modify, which takes the file lock, reads and parses the file afresh, applies
 * a change to that fresh copy, replaces the file and drops the cache so the next read parses
 * again. Lines that are neither string nor dword values survive a rewrite as raw text.
 */
#include "platform/sys/registry.h"
#include "platform/sys/folders.h"
#include "util/replace_file.h"
#include "util/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace plat {

namespace {

// An empty name stands for the default value, written "@"; when raw is set, only raw_line is
// written back and value is ignored.
struct Value {
    std::string name;
    bool raw = false;  // a line of another type, kept as written
    std::string raw_line;
    RegValue value;
};

// Within one Store, paths are canonical and unique when compared case-insensitively; values keep
// their order in the file.
struct Key {
    std::string path;
    std::vector<Value> values;
};

struct Store {
    std::vector<Key> keys;
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// "\" separators, no doubled or trailing separator.
std::string canonical_key(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '/') c = '\\';
        // Skips a separator at the start or right after another, so "/HKCU//Soft/" becomes
        // "HKCU\Soft" once the trailing one is popped below.
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    // Empty or whitespace-only text gives the empty text.
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Reads a quoted string at s[i] (which is '"'); returns the position after the
// closing quote, or npos.
size_t read_quoted(const std::string& s, size_t i, std::string& out) {
    out.clear();
    for (++i; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') return i + 1;
        if (c == '\\' && i + 1 < s.size()) {
            c = s[++i];
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
        }
        out += c;
    }
    return std::string::npos;
}

// The inverse of read_quoted: reading the result back with read_quoted gives s again.
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

Store parse(const std::string& text) {
    Store store;
    Key* cur = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        // The "Windows Registry Editor" header line starts with none of the accepted characters
        // and is dropped at the cur check below.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // Any section line ends the current key, so values after a malformed or deletion
            // ("[-...]") header are ignored until the next good header.
            cur = nullptr;
            size_t close = line.rfind(']');
            if (close == std::string::npos || close < 2 || line[1] == '-') continue;
            std::string path = canonical_key(line.substr(1, close - 1));
            if (path.empty()) continue;
            // A repeated section joins the key already seen, so its values merge into the first
            // occurrence.
            for (Key& k : store.keys)
                if (iequal(k.path, path)) cur = &k;
            if (!cur) {
                store.keys.push_back(Key{path, {}});
                cur = &store.keys.back();
            }
            continue;
        }
        if (!cur) continue;
        Value v;
        size_t after;
        // "@" names the default value, which keeps the empty name.
        if (line[0] == '@') {
            after = 1;
        } else if (line[0] == '"') {
            after = read_quoted(line, 0, v.name);
            if (after == std::string::npos) continue;
        } else {
            continue;
        }
        while (after < line.size() && (line[after] == ' ' || line[after] == '\t')) ++after;
        if (after >= line.size() || line[after] != '=') continue;
        std::string data = trim(line.substr(after + 1));
        if (!data.empty() && data[0] == '"') {
            std::string s;
            if (read_quoted(data, 0, s) == std::string::npos) continue;
            v.value.type = RegType::string;
            v.value.text = s;
        } else if (data.rfind("dword:", 0) == 0 && data.size() > 6 && data.size() <= 14 &&
                   data.find_first_not_of("0123456789abcdefABCDEF", 6) == std::string::npos) {
            v.value.type = RegType::dword;
            v.value.dword = static_cast<uint32_t>(std::strtoul(data.c_str() + 6, nullptr, 16));
        } else {
            // Other types such as "hex:01,02" keep the whole trimmed line.
            v.raw = true;
            v.raw_line = line;
        }
        // A later line for the same name replaces the earlier one in place, keeping the first
        // spelling and position.
        bool replaced = false;
        for (Value& old : cur->values)
            if (iequal(old.name, v.name)) {
                v.name = old.name;
                old = v;
                replaced = true;
            }
        if (!replaced) cur->values.push_back(v);
    }
    return store;
}

// Always emits the header, then a blank line before each key; dwords come out as eight lower-case
// hex digits.
std::string format(const Store& store) {
    std::string out = "Windows Registry Editor Version 5.00\n";
    for (const Key& k : store.keys) {
        out += "\n[" + k.path + "]\n";
        for (const Value& v : k.values) {
            if (v.raw) {
                out += v.raw_line + "\n";
                continue;
            }
            out += v.name.empty() ? std::string("@") : quote(v.name);
            out += '=';
            if (v.value.type == RegType::dword) {
                char buf[16];
                // "dword:" plus eight digits plus the terminator is 15 bytes, within buf.
                std::snprintf(buf, sizeof buf, "dword:%08x", v.value.dword);
                out += buf;
            } else {
                out += quote(v.value.text);
            }
            out += '\n';
        }
    }
    return out;
}

// When stat fails, the defaults remain, so two looks at a missing file compare equal and the empty
// cache stays valid until the file appears.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    long long mtime_ns = -1;
    bool operator==(const FileId&) const = default;
};

FileId file_id(const std::string& path) {
    struct stat st;
    FileId id;
    if (stat(path.c_str(), &st) != 0) return id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    // Folds the modification time into one nanosecond count, e.g. 2 s and 5 ns give 2000000005.
    id.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

// A missing store reads as an empty one.
bool read_file(const std::string& path, std::string& out) {
    int error = 0;
    // Returns false for any failure other than a missing file.
    return util::read_whole_file(path, out, util::kWholeFileLimit, &error) || error == ENOENT;
}

// Every cache field is read and written only under cache_mutex; cache_valid false forces the next
// read to parse again.
std::mutex cache_mutex;
std::string cache_path;
FileId cache_id;
Store cache_store;
bool cache_valid = false;

// Under cache_mutex: the store as the file holds it now.
const Store& current_store() {
    std::string path = reg_store_path();
    FileId id = file_id(path);
    // The path is compared too, because WAYRUNE_REGISTRY can point elsewhere between calls.
    if (cache_valid && path == cache_path && id == cache_id) return cache_store;
    std::string text;
    read_file(path, text);
    cache_store = parse(text);
    cache_path = path;
    cache_id = id;
    cache_valid = true;
    return cache_store;
}

Key* find_key(Store& s, const std::string& path) {
    for (Key& k : s.keys)
        if (iequal(k.path, path)) return &k;
    return nullptr;
}

// Reuses the mutable search and never changes the store.
const Key* find_key(const Store& s, const std::string& path) { return find_key(const_cast<Store&>(s), path); }

// Changes the store under the file lock; change returns false to leave the file
// as it is.
std::atomic<std::uint64_t> write_count{0};

template <class F>
bool modify(F change) {
    // Counted before the lock, so reg_store_writes already rises while a write is waiting and also
    // when it fails.
    write_count.fetch_add(1, std::memory_order_release);
    std::lock_guard<std::mutex> guard(cache_mutex);
    std::string path = reg_store_path();
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    // Makes the parent folder with mode 0700, except for a bare file name or a file directly under
    // "/".
    if (slash != std::string::npos && slash > 0) make_folders(dir, 0700);
    // The lock is a separate file because renaming the new store over the old one would replace a
    // lock held on the store itself.
    int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return false;
    // Retries the wait while a signal interrupts it.
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {}
    std::string text;
    bool ok = read_file(path, text);
    Store store = parse(text);
    // An unreadable existing file stops the write, so a rewrite cannot throw away content that was
    // never read.
    if (ok) ok = change(store);
    // The store is private to the user: a new one is made 0600.
    if (ok) ok = util::replace_file(path, format(store), 0600);
    // Invalidated whether or not the file changed, so the next read parses again.
    cache_valid = false;
    flock(lock, LOCK_UN);
    close(lock);
    return ok;
}

}  // namespace

std::uint64_t reg_store_writes() { return write_count.load(std::memory_order_acquire); }

std::string reg_store_path() {
    const char* p = std::getenv("WAYRUNE_REGISTRY");
    // An empty WAYRUNE_REGISTRY counts as unset.
    if (p && *p) return p;
    return config_folder() + "/wayrune/registry.reg";
}

bool reg_store_read(const std::string& key, const std::string& name, RegValue& out) {
    std::lock_guard<std::mutex> guard(cache_mutex);
    // The reference from current_store stays valid only while guard is held.
    const Key* k = find_key(current_store(), canonical_key(key));
    if (!k) return false;
    for (const Value& v : k->values)
        if (!v.raw && iequal(v.name, name)) {
            out = v.value;
            return true;
        }
    return false;
}

bool reg_store_write(const std::string& key, const std::string& name, const RegValue& value) {
    std::string path = canonical_key(key);
    // A key name must fit on its section line.
    if (path.empty() || path.find_first_of("\r\n[]") != std::string::npos) return false;
    return modify([&](Store& s) {
        Key* k = find_key(s, path);
        if (!k) {
            s.keys.push_back(Key{path, {}});
            k = &s.keys.back();
        }
        // Writing over a raw line turns it into a typed value that keeps the name's first
        // spelling.
        for (Value& v : k->values)
            if (iequal(v.name, name)) {
                v.raw = false;
                v.raw_line.clear();
                v.value = value;
                return true;
            }
        Value v;
        v.name = name;
        v.value = value;
        k->values.push_back(v);
        return true;
    });
}

bool reg_store_delete_value(const std::string& key, const std::string& name) {
    std::string path = canonical_key(key);
    return modify([&](Store& s) {
        Key* k = find_key(s, path);
        // A false result leaves the file untouched, so deleting a missing value writes nothing.
        if (!k) return false;
        for (size_t i = 0; i < k->values.size(); ++i)
            if (iequal(k->values[i].name, name)) {
                k->values.erase(k->values.begin() + static_cast<long>(i));
                return true;
            }
        return false;
    });
}

bool reg_store_create_key(const std::string& key) {
    std::string path = canonical_key(key);
    if (path.empty()) return false;
    // Checks the cache without the file lock; a key that is only implied by deeper keys also
    // counts, so no section of its own is added for it.
    if (reg_store_key_exists(path)) return true;
    return modify([&](Store& s) {
        if (!find_key(s, path)) s.keys.push_back(Key{path, {}});
        return true;
    });
}

std::vector<std::string> reg_store_subkeys(const std::string& key) {
    std::string path = canonical_key(key);
    std::vector<std::string> names;
    std::lock_guard<std::mutex> guard(cache_mutex);
    for (const Key& k : current_store().keys) {
        // Only keys longer than path plus "\" match, e.g. for "HKCU\Software" the key
        // "HKCU\Software\Telka\GPS" yields "Telka". An empty path never matches, because canonical
        // paths never start with "\".
        if (k.path.size() <= path.size() + 1 || k.path[path.size()] != '\\' ||
            !iequal(k.path.substr(0, path.size()), path))
            continue;
        std::string rest = k.path.substr(path.size() + 1);
        std::string first = rest.substr(0, rest.find('\\'));
        bool seen = false;
        // Duplicates are compared case-insensitively, and the first spelling is kept.
        for (const std::string& n : names)
            if (iequal(n, first)) seen = true;
        if (!seen) names.push_back(first);
    }
    return names;
}

bool reg_store_key_exists(const std::string& key) {
    std::string path = canonical_key(key);
    std::lock_guard<std::mutex> guard(cache_mutex);
    for (const Key& k : current_store().keys) {
        if (iequal(k.path, path)) return true;
        // Checks the separator first, so "HKCU\Soft" does not match "HKCU\Software".
        if (k.path.size() > path.size() && k.path[path.size()] == '\\' && iequal(k.path.substr(0, path.size()), path))
            return true;
    }
    return false;
}

}  // namespace plat
