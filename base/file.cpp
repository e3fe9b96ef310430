/*
 * Carries out the file layer on POSIX calls. File wraps one descriptor opened by mode, with int
 * counts and positions clamped to kMaxPos, while FileInfo and path_status each take one stat of a
 * path. Wide paths go through macro expansion to a system path first. Finder::find reads a whole
 * folder and sorts it, then reports files before sub-folders, recursing through the same listener.
 */
#include "base/file.h"

#include "base/path.h"
#include "base/text.h"
#include "util/replace_file.h"
#include "util/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace os {

namespace {

// The largest int: sizes and positions above it are clamped so the int results never overflow.
constexpr int kMaxPos = 0x7FFFFFFF;

// Milliseconds are kept as a fraction of the second: tv_nsec 123456789 gives 123 ms, so tm_sec 5
// becomes 5.123. When localtime_r fails, the DateTime is returned as default-built.
liba::DateTime local_date_time(const struct timespec& ts) {
    liba::DateTime t;
    struct tm tm;
    time_t secs = ts.tv_sec;
    if (!localtime_r(&secs, &tm)) return t;
    t.set_date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    t.set_time(tm.tm_hour, tm.tm_min, tm.tm_sec + (ts.tv_nsec / 1000000) * 0.001);
    return t;
}

// Maps errno to the codes listed for FileInfo::last_error; any other errno gives 31.
int error_code(int e) {
    switch (e) {
        case 0: return 0;
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EACCES:
        case EPERM: return 5;
        default: return 31;
    }
}

// A path for the system: macros expanded, one trailing separator dropped.
std::string system_path(const std::wstring& path) {
    return liba::path_expanded_narrow(liba::path_drop_trailing_slash(path));
}

}  // namespace

File::File(const std::wstring& path, int mode) {
    std::string p = liba::path_expanded_narrow(path);
    // O_CLOEXEC keeps the descriptor from passing to programs started by exec.
    int flags = O_CLOEXEC;
    switch (mode) {
        case 0: flags |= O_RDONLY; break;
        case 1: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case 2: flags |= O_WRONLY | O_CREAT; break;
        default: flags |= O_RDWR | O_CREAT; break;
    }
    // Retries an open that a signal interrupted.
    do {
        fd_ = ::open(p.c_str(), flags, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0) {
        struct stat st;
        // A folder can be opened read-only on POSIX, so it is rejected here and fails like any
        // path that cannot be opened.
        if (fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Append uses no O_APPEND: the position is moved to the end once, so a later seek decides
    // where writes land.
    if (fd_ >= 0 && mode == 2 && lseek(fd_, 0, SEEK_END) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // The message keeps the path as given, before macro expansion.
    if (fd_ < 0) add_error(L"can't open file '" + path + L"'");
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

int File::read(void* buffer, int n) {
    if (n <= 0 || !buffer || !ok() || fd_ < 0) return 0;
    size_t done = 0;
    // Loops until n bytes are read, end of file or an error. Asking for 100 with 40 bytes left
    // returns 40.
    while (done < static_cast<size_t>(n)) {
        ssize_t r = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(n) - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<int>(done);
}

int File::write(const void* data, int n) {
    if (n <= 0 || !data || !ok() || fd_ < 0) return 0;
    size_t done = 0;
    while (done < static_cast<size_t>(n)) {
        ssize_t r = ::write(fd_, static_cast<const char*>(data) + done, static_cast<size_t>(n) - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<int>(done);
}

// Moves relative to the current position, clamped to 0..kMaxPos, and returns the distance actually
// moved. At 10, skip(-25) targets 0 and returns -10.
int File::skip(int n) {
    if (n == 0 || !ok() || fd_ < 0) return 0;
    off_t old = lseek(fd_, 0, SEEK_CUR);
    if (old < 0) return 0;
    off_t target = old + n;
    if (target < 0) target = 0;
    if (target > kMaxPos) target = kMaxPos;
    off_t now = lseek(fd_, target, SEEK_SET);
    if (now < 0) return 0;
    return static_cast<int>(now - old);
}

// Files past kMaxPos report kMaxPos.
int File::size() {
    if (!ok() || fd_ < 0) return 0;
    struct stat st;
    if (fstat(fd_, &st) != 0) return 0;
    return st.st_size > kMaxPos ? kMaxPos : static_cast<int>(st.st_size);
}

std::int64_t File::size64() const {
    struct stat st;
    // Checks only the descriptor, not ok().
    if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool File::seek(int pos) {
    if (!ok() || fd_ < 0 || pos < 0) return false;
    return lseek(fd_, pos, SEEK_SET) == pos;
}

int File::tell() {
    if (!ok() || fd_ < 0) return 0;
    off_t p = lseek(fd_, 0, SEEK_CUR);
    if (p < 0) return 0;
    return p > kMaxPos ? kMaxPos : static_cast<int>(p);
}

// Cuts or extends the file, then places the position at its new end.
bool File::set_size(int n) {
    if (!ok() || fd_ < 0 || n < 0) return false;
    if (ftruncate(fd_, n) != 0) return false;
    return lseek(fd_, n, SEEK_SET) == n;
}

void File::flush() {
    // fdatasync forces the data, and only the metadata needed to read it back.
    if (ok() && fd_ >= 0) fdatasync(fd_);
}

FileInfo::FileInfo(const std::wstring& p) : path(p) {
    std::string sp = system_path(p);
    struct stat st;
    errno = 0;
    // An empty system path counts as not found (2) without calling stat.
    if (sp.empty() || stat(sp.c_str(), &st) != 0) {
        last_error = error_code(sp.empty() ? ENOENT : errno);
        return;
    }
    last_error = 0;
    attributes = S_ISDIR(st.st_mode) ? 0x10 : 0x80;
    // Read-only only on EACCES: other access failures leave the attribute clear.
    if (access(sp.c_str(), W_OK) != 0 && errno == EACCES) attributes |= 0x01;
    // Keeps the low 32 bits only: a 5368709120-byte file reports 1073741824.
    size = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu);
    creation_time = local_date_time(st.st_ctim);
    last_write_time = local_date_time(st.st_mtim);
}

PathStatus path_status(const std::string& system_path, bool follow_links) {
    PathStatus s;
    struct stat st {};
    // lstat when links are not followed, so a link is described as itself.
    if ((follow_links ? ::stat(system_path.c_str(), &st) : ::lstat(system_path.c_str(), &st)) != 0) return s;
    s.found = true;
    s.directory = S_ISDIR(st.st_mode);
    s.regular = S_ISREG(st.st_mode);
    s.mode = static_cast<std::uint32_t>(st.st_mode);
    s.size = static_cast<std::int64_t>(st.st_size);
    s.modified = st.st_mtime;
    // Whole nanoseconds: tv_sec 2 and tv_nsec 5 give 2000000005.
    s.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    return s;
}

PathStatus path_status(const std::wstring& path, bool follow_links) {
    return path_status(liba::path_expanded_narrow(path), follow_links);
}

bool folder_names(const std::string& system_folder, std::size_t max_names, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir(system_folder.c_str());
    if (dir == nullptr) return false;
    bool listed = true;
    while (const dirent* e = ::readdir(dir)) {
        // Checked before each name is added, so exactly max_names names still succeed. With
        // max_names 2, a third entry clears the list and fails.
        if (names.size() == max_names) {
            listed = false;
            names.clear();
            break;
        }
        names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    return listed;
}

void remove_folder_of_files(const std::string& system_folder) {
    if (DIR* dir = ::opendir(system_folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ::unlink((system_folder + "/" + e->d_name).c_str());
        ::closedir(dir);
    }
    ::rmdir(system_folder.c_str());
}

double free_disk_space(const std::wstring& path) {
    std::string sp = system_path(path);
    return sp.empty() ? 0.0 : free_disk_space(sp);
}

double free_disk_space(const std::string& system_path) {
    struct statvfs vfs;
    if (statvfs(system_path.c_str(), &vfs) != 0) return 0.0;
    // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
    // 4096000.
    return static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
}

void create_directories(const std::wstring& path) {
    std::wstring p = liba::expand_path_macros(path);
    if (p.empty()) return;
    std::wstring parent = liba::path_parent(p);
    std::wstring self = liba::path_drop_trailing_slash(p);
    std::string sp = liba::to_narrow(self);
    // The folder is there already, or only it is missing, at nearly every
    // call: the folders above are made only when it cannot be made without.
    if (!sp.empty() && (::mkdir(sp.c_str(), 0777) == 0 || errno != ENOENT)) return;
    // The recursion stops at an empty parent, or at a parent that names this same folder once the
    // trailing separator is dropped, as at a root.
    if (!parent.empty() && parent != p && liba::path_drop_trailing_slash(parent) != self) create_directories(parent);
    // Retried once the parents exist; a failure here is not reported.
    if (!sp.empty()) ::mkdir(sp.c_str(), 0777);
}

bool delete_file(const std::wstring& path) {
    std::string sp = liba::path_expanded_narrow(path);
    // An empty path is refused rather than handed to unlink.
    return !sp.empty() && ::unlink(sp.c_str()) == 0;
}

bool write_file_atomically(const std::wstring& path, const void* data, size_t size) {
    return util::replace_file(liba::path_expanded_narrow(path), std::string_view(static_cast<const char*>(data), size));
}

bool read_whole_file(const std::wstring& path, std::string& out, size_t max_bytes) {
    return util::read_whole_file(liba::path_expanded_narrow(path), out, max_bytes);
}

// The default listener accepts every file and folder.
bool Finder::on_file(const std::wstring&) { return true; }
bool Finder::on_directory(const std::wstring&) { return true; }

namespace {

struct Entry {
    std::string name;
    bool dir;
    bool link;  // a symbolic link to a folder: reported, never walked into
};

bool mask_matches(const std::string& mask, const std::string& name) {
    // "*.*" counts as "*", so names without a dot match too; other masks go to fnmatch with case
    // folded.
    if (mask == "*.*" || mask == "*") return true;
    return fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace

bool Finder::find(Finder& listener, const std::wstring& directory, const std::wstring& file_mask,
                  const std::wstring& directory_mask, bool recursive) {
    // An empty directory means the current folder; an empty system path is opened as the root
    // below.
    const std::string dir = directory.empty() ? std::string(".") : system_path(directory);
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    // A folder that cannot be opened reports nothing and still returns true.
    if (!d) return true;
    std::vector<Entry> entries;
    int dfd = dirfd(d);
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // Looked up through the open folder, so each name resolves inside it; entries gone since
        // readdir are skipped.
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        bool is_dir = S_ISDIR(st.st_mode);
        bool link = false;
        if (S_ISLNK(st.st_mode)) {
            struct stat target;
            // A link whose target cannot be found is skipped entirely.
            if (fstatat(dfd, e->d_name, &target, 0) != 0) continue;
            // A link to a folder is both dir and link; a link to a file is a file.
            is_dir = link = S_ISDIR(target.st_mode);
        }
        entries.push_back(Entry{name, is_dir, link});
    }
    closedir(d);
    // Sorted by byte value, so upper case comes first: "B" before "a".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    std::string fmask = liba::to_narrow(file_mask);
    std::string dmask = liba::to_narrow(directory_mask);
    for (const Entry& e : entries) {
        if (e.dir || !mask_matches(fmask, e.name)) continue;
        if (!listener.on_file(liba::path_join(directory, liba::to_wide(e.name)))) return true;
    }
    for (const Entry& e : entries) {
        if (!e.dir || !mask_matches(dmask, e.name)) continue;
        std::wstring sub = liba::path_join(directory, liba::to_wide(e.name));
        if (!listener.on_directory(sub)) return true;
        // The nested result is ignored: a false from a listener ends only the folder it was raised
        // in.
        if (recursive && !e.link) find(listener, sub, file_mask, directory_mask, true);
    }
    return true;
}

}  // namespace os
