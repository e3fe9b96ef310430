/*
 * Replaces a file through a temporary file beside it. The temporary's name is the target's name,
 * kTempInfix, eight random letters and four check letters hashed from the target's whole file
 * name, so is_temporary_name accepts only names of that shape whose check letters match.
 * ReplacementFile's constructor removes stale temporaries of the target before it creates its own.
 * write appends through the installed DiskFaults; commit and commit_unsynced both go through
 * put_in_place, which optionally fsyncs, closes or hands over the descriptor, renames over the
 * target and syncs the folder. The first errno is kept, and abandon, which the destructor also
 * calls, unlinks the temporary of any replacement that was not committed.
 */
#include "util/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace util {

namespace {

// nullptr selects g_healthy; nothing here deletes an installed object, so the caller keeps
// ownership.
std::atomic<DiskFaults*> g_faults{nullptr};
DiskFaults g_healthy;

// The healthy default lets every byte through and allows every commit.
DiskFaults& faults() {
    DiskFaults* f = g_faults.load();
    return f ? *f : g_healthy;
}

// "d/a.kmz" gives "d", "a.kmz" gives ".", "/a.kmz" gives "/".
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An existing target's permission bits, including setuid, setgid and sticky, carry over.
// Otherwise, with create_mode 0666 and a umask of 022, the result is 0644. The umask can only be
// read by setting it, so it is set to 0 and put straight back.
mode_t mode_for(const std::string& target, mode_t create_mode) {
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return create_mode & ~mask & 07777;
}

// A folder that cannot be opened is passed over, and the fsync result is not checked.
void sync_folder(const std::string& path) {
    const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// "d/a.kmz" gives "a.kmz"; a path ending in '/' gives "".
std::string file_part(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// 36 letters, so a byte or a hash taken modulo 36 always lands on a name letter.
constexpr char kNameLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 8;
constexpr std::size_t kCheckLetters = 4;

// The check letters of a temporary name: a hash of the target's file name
// and the random letters, written in the name's letters.
std::string check_letters(const std::string& target_name, const char* random) {
    std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a, then mixed
    auto take = [&h](unsigned char c) { h = (h ^ c) * 0x100000001b3ull; };
    for (const char c : target_name) take(static_cast<unsigned char>(c));
    take('/');
    for (std::size_t i = 0; i < kRandomLetters; ++i) take(static_cast<unsigned char>(random[i]));
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    std::string out;
    for (std::size_t i = 0; i < kCheckLetters; ++i, h /= 36) out += kNameLetters[h % 36];
    return out;
}

// Random letters for a name: from the system's generator, else from the
// clock, the process and a counter (a clash only makes the caller try again).
std::string random_letters() {
    unsigned char bytes[kRandomLetters] = {};
    // getentropy returns nonzero on failure; the bytes then come from the time, the pid and a
    // counter mixed together.
    if (::getentropy(bytes, sizeof bytes) != 0) {
        static std::atomic<std::uint64_t> counter{0};
        std::uint64_t v = static_cast<std::uint64_t>(std::time(nullptr)) * 0x9E3779B97F4A7C15ull ^
                          (static_cast<std::uint64_t>(::getpid()) << 20) ^ ++counter;
        for (unsigned char& b : bytes) {
            v = (v ^ (v >> 31)) * 0xbf58476d1ce4e5b9ull;
            b = static_cast<unsigned char>(v >> 24);
        }
    }
    std::string out;
    // Each byte modulo 36 becomes one letter, giving exactly kRandomLetters letters.
    for (unsigned char b : bytes) out += kNameLetters[b % 36];
    return out;
}

bool is_name_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The longest file name the folder of path takes (its own limit when it
// tells one, never more than kLongestName).
std::size_t longest_name_in_folder_of(const std::string& path, int folder_fd = -1) {
    // With folder_fd, the limit comes from the folder already opened without following links, not
    // from the path again.
    const long n =
        folder_fd >= 0 ? ::fpathconf(folder_fd, _PC_NAME_MAX) : ::pathconf(folder_of(path).c_str(), _PC_NAME_MAX);
    // An unknown limit or an error (n <= 0) falls back to 255; for example, n = 143 gives 143.
    return n > 0 && static_cast<std::size_t>(n) < kLongestName ? static_cast<std::size_t>(n) : kLongestName;
}

// What a temporary name of target_name begins with: the whole name when the
// temporary name fits longest, else as much of its beginning as fits, not
// cut inside a UTF-8 character. The check letters are made from the whole
// name all the same, so a cut name still checks against its own target only.
std::string temporary_head(const std::string& target_name, std::size_t longest) {
    // tail is 7 + 8 + 4 = 19, so a 255-byte limit keeps names of up to 236 bytes whole. When
    // longest <= 19, nothing could fit, and the name is kept whole.
    const std::size_t tail = std::strlen(kTempInfix) + kRandomLetters + kCheckLetters;
    if (target_name.size() + tail <= longest || longest <= tail) return target_name;
    auto continues = [&target_name](std::size_t i) {
        return (static_cast<unsigned char>(target_name[i]) & 0xC0) == 0x80;
    };
    std::size_t keep = longest - tail;
    // A UTF-8 character has at most three continuation bytes; a name that
    // is no UTF-8 there is cut where it must be.
    std::size_t cut = keep;
    while (cut > 0 && keep - cut < 3 && continues(cut)) --cut;
    // Moves the cut only when it reached a lead byte; otherwise the byte-exact cut stands.
    if (cut > 0 && !continues(cut)) keep = cut;
    return target_name.substr(0, keep);
}

// Makes a file (file true) or folder with a fresh temporary name of target;
// its path, or empty with errno set.
std::string make_temporary(const std::string& target, bool file, int* fd) {
    // EEXIST means another name already holds those letters, so a new name is drawn; any other
    // errno ends the loop with errno intact. After 100 clashes, the result is empty with errno
    // EEXIST. fd is used only when file is true.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name(target);
        if (file) {
            *fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (*fd >= 0) return name;
        } else if (::mkdir(name.c_str(), 0700) == 0) {
            return name;
        }
        if (errno != EEXIST) return std::string();
    }
    return std::string();
}

// Removes a folder whose entries are all regular files, when none of them
// (nor the folder) changed after limit. Anything else in it keeps the folder.
bool remove_stale_folder(int parent, const std::string& name, const struct stat& st, std::time_t limit) {
    // A folder changed after limit is kept without being opened.
    if (st.st_mtime > limit) return false;
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    std::vector<std::string> files;
    bool plain = true;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat fs;
        // A stat failure, a non-regular entry or a file newer than limit stops the scan and keeps
        // everything.
        if (::fstatat(fd, e->d_name, &fs, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(fs.st_mode) || fs.st_mtime > limit) {
            plain = false;
            break;
        }
        files.push_back(e->d_name);
    }
    // Files are unlinked only after the whole folder proved plain; if one unlink fails, the folder
    // removal below fails too.
    if (plain)
        for (const std::string& f : files) ::unlinkat(fd, f.c_str(), 0);
    ::closedir(dir);
    return plain && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

// The folder part is kept exactly as written in target: "/d/a.kmz" gives "/d/a.kmz.wrtmp-"
// followed by 12 letters.
std::string temporary_name(const std::string& target) {
    const std::string random = random_letters();
    const std::string name = file_part(target);
    const std::string head = temporary_head(name, longest_name_in_folder_of(target));
    return target.substr(0, target.size() - name.size()) + head + kTempInfix + random +
           check_letters(name, random.c_str());
}

// The length must match exactly, and the check letters are recomputed from the name's own random
// letters, so a user file that merely shares the prefix is rejected.
bool is_temporary_name(const std::string& name, const std::string& target_name, std::size_t longest_name) {
    const std::string head = temporary_head(target_name, longest_name) + kTempInfix;
    if (target_name.empty() || name.size() != head.size() + kRandomLetters + kCheckLetters ||
        name.compare(0, head.size(), head) != 0)
        return false;
    const char* random = name.c_str() + head.size();
    for (std::size_t i = 0; i < kRandomLetters + kCheckLetters; ++i)
        if (!is_name_letter(random[i])) return false;
    return name.compare(head.size() + kRandomLetters, kCheckLetters, check_letters(target_name, random)) == 0;
}

int remove_stale_temporaries(const std::string& target, int max_age_seconds) {
    const std::string prefix = file_part(target);
    if (prefix.empty()) return 0;
    // A folder that is a link is never worked in: what it stands for is
    // somewhere else.
    const int fd = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    // Anything last modified at or before limit counts as stale; the default of 60 means a minute
    // old.
    const std::time_t limit = std::time(nullptr) - max_age_seconds;
    const std::size_t longest = longest_name_in_folder_of(target, fd);
    // Names are collected before any removal, so unlinking does not disturb the directory stream
    // while it is being read.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir))
        if (is_temporary_name(e->d_name, prefix, longest)) names.push_back(e->d_name);
    int removed = 0;
    for (const std::string& name : names) {
        struct stat st;
        // An entry gone since the listing is skipped; a symbolic link is neither regular nor a
        // folder and is left alone.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            if (st.st_mtime <= limit && ::unlinkat(fd, name.c_str(), 0) == 0) ++removed;
        } else if (S_ISDIR(st.st_mode)) {
            if (remove_stale_folder(fd, name, st, limit)) ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

void sync_folder_of(const std::string& path) { sync_folder(path); }

// An empty target or one ending in '/' names no file, so EISDIR is reported without trying. Unlike
// the constructor, this does not remove stale temporaries first.
std::string make_temporary_folder(const std::string& target, int* error) {
    std::string name;
    if (!target.empty() && target.back() != '/') name = make_temporary(target, false, nullptr);
    if (name.empty()) {
        if (error) *error = target.empty() || target.back() == '/' ? EISDIR : errno;
        return std::string();
    }
    if (error) *error = 0;
    return name;
}

std::size_t DiskFaults::writable(const std::string&, uint64_t, std::size_t n) { return n; }
bool DiskFaults::can_commit(const std::string&) { return true; }

// Returns the previous pointer so a test can restore it.
DiskFaults* set_disk_faults(DiskFaults* f) { return g_faults.exchange(f); }

// Stale temporaries are removed before this replacement's own temporary exists, so it can never be
// one of them. The file is opened 0600 and only then given its final mode. On failure, temp_ stays
// empty, so abandon unlinks nothing.
ReplacementFile::ReplacementFile(std::string target, mode_t create_mode) : target_(std::move(target)) {
    if (target_.empty() || target_.back() == '/') {
        fail(EISDIR);
        return;
    }
    remove_stale_temporaries(target_);
    std::string name = make_temporary(target_, true, &fd_);
    if (name.empty()) {
        fail(errno);
        return;
    }
    temp_ = std::move(name);
    ::fchmod(fd_, mode_for(target_, create_mode));
}

ReplacementFile::~ReplacementFile() {
    if (!done_) abandon();
}

// Only the first failure is kept; 0 becomes EIO so that ok() turns false.
void ReplacementFile::fail(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

// Loops because a write may be partial: if the faults allow 4096 of 10000 bytes, 4096 are written,
// and the faults are asked again at offset 4096. EINTR retries, and a zero-byte write counts as a
// full disk.
bool ReplacementFile::write(const void* data, std::size_t n) {
    if (!ok() || done_) return false;
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const std::size_t allowed = faults().writable(target_, written_, n);
        if (allowed == 0) {
            fail(ENOSPC);
            return false;
        }
        const ssize_t k = ::write(fd_, p, allowed < n ? allowed : n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            fail(k < 0 ? errno : ENOSPC);
            return false;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
        written_ += static_cast<uint64_t>(k);
    }
    return true;
}

bool ReplacementFile::commit(int* keep_descriptor) { return put_in_place(true, keep_descriptor); }

// On Linux only; elsewhere, and when no file is open, it does nothing.
void ReplacementFile::start_writeback() {
#ifdef __linux__
    if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool ReplacementFile::commit_unsynced() { return put_in_place(false, nullptr); }

// The order is fault check, fsync, close, rename, folder sync. A failure before the rename leaves
// the target untouched and abandon unlinks the temporary. Once done_ is set, later calls return
// false without changing error_. With keep_descriptor, the descriptor stays open across the rename
// and fd_ becomes -1, so the destructor does not close it.
bool ReplacementFile::put_in_place(bool durable, int* keep_descriptor) {
    if (keep_descriptor) *keep_descriptor = -1;
    if (done_) return false;
    if (durable && ok() && !faults().can_commit(target_)) fail(ENOSPC);
    if (durable && ok() && ::fsync(fd_) != 0) fail(errno);
    if (!keep_descriptor && fd_ >= 0) {
        if (::close(fd_) != 0) fail(errno);
        fd_ = -1;
    }
    if (ok() && std::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
    if (!ok()) {
        abandon();
        return false;
    }
    done_ = true;
    if (durable) sync_folder(target_);
    if (keep_descriptor) {
        *keep_descriptor = fd_;
        fd_ = -1;
    }
    return true;
}

// Repeated calls do nothing after the first. ECANCELED makes ok() false even without an earlier
// failure, so later writes refuse.
void ReplacementFile::abandon() {
    if (done_) return;
    done_ = true;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    if (error_ == 0) error_ = ECANCELED;
}

// Empty bytes still commit an empty file; a failed write skips the commit, and the destructor
// abandons.
bool replace_file(const std::string& target, std::string_view bytes, mode_t create_mode, int* error) {
    ReplacementFile file(target, create_mode);
    const bool ok = file.write(bytes) && file.commit();
    if (error) *error = ok ? 0 : file.error();
    return ok;
}

bool replace_file_unsynced(const std::string& target, std::string_view bytes, mode_t create_mode) {
    ReplacementFile file(target, create_mode);
    return file.write(bytes) && file.commit_unsynced();
}

// The folder is synced even when the file's fsync failed; only the file's fsync decides the
// result.
bool sync_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    sync_folder(path);
    return ok;
}

}  // namespace util
