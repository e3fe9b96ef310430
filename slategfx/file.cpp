/*
 * Wraps a POSIX descriptor as the library's file, and gives mem_file the same interface over a
 * growing vector, a read-only caller buffer or a fixed caller buffer. open() and
 * create_temporary() close any previous file first. A temporary is written through the descriptor
 * that util::ReplacementFile owns, and it becomes the final file only on commit(). Reads and
 * writes loop over short transfers and retry on EINTR.
 */
#include "slategfx/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "util/replace_file.h"
#include "util/utf.h"

namespace telka_tech::slategfx {

namespace {

std::string absolute_path(const std::string& path) {
    char resolved[PATH_MAX];
    // When realpath fails (for instance on a path that no longer resolves), the path is kept as
    // given, which may be relative.
    if (::realpath(path.c_str(), resolved)) return resolved;
    return path;
}

}  // namespace

file::file() = default;

file::~file() { close(); }

bool file::open(const wchar_t* path, unsigned flags) {
    if (!path) return false;
    return open(util::utf8_from_wide(path), flags);
}

bool file::open(const std::string& path, unsigned flags) {
    close();
    if (path.empty()) return false;
    int mode = O_RDONLY;
    // mode_read is 0, so it means O_RDONLY. mode_read_write is tested last, so a flag value with
    // both write bits opens O_RDWR.
    if (flags & mode_write) mode = O_WRONLY;
    if (flags & mode_read_write) mode = O_RDWR;
    if (flags & mode_create) mode |= O_CREAT | O_TRUNC;
    int fd;
    do {
        // The 0644 permissions apply only when O_CREAT makes a new file.
        fd = ::open(path.c_str(), mode | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st;
    // Opening a directory read-only can succeed, so directories are rejected here after the open.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = absolute_path(path);
    return true;
}

bool file::create_temporary(const std::string& final_path) {
    close();
    if (final_path.empty()) return false;
    auto replacement = std::make_unique<util::ReplacementFile>(final_path);
    if (!replacement->ok()) return false;
    fd_ = replacement->descriptor();  // owned by the replacement until the commit
    path_ = absolute_path(replacement->temp_path());
    replacement_ = std::move(replacement);
    return true;
}

bool file::commit() {
    if (fd_ < 0 || !replacement_) return false;
    int kept = -1;
    // On failure fd_ becomes whatever descriptor the replacement leaves in kept (possibly -1), and
    // the path is cleared.
    const bool ok = replacement_->commit(&kept);
    const std::string final_path = replacement_->target();
    replacement_.reset();
    fd_ = kept;
    path_ = ok ? absolute_path(final_path) : std::string();
    return ok;
}

long long file::seek(long long offset, seek_from from) {
    if (fd_ < 0) return -1;
    int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<long long>(r);
}

size_t file::read(void* buffer, size_t count) {
    if (fd_ < 0 || !buffer) return 0;
    size_t done = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < count) {
        ssize_t n = ::read(fd_, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 means end of file, so read answers a short count rather than an error.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool file::write(const void* buffer, size_t count) {
    // A null buffer is accepted only with a count of 0.
    if (fd_ < 0 || (!buffer && count)) return false;
    size_t done = 0;
    const auto* in = static_cast<const unsigned char*>(buffer);
    while (done < count) {
        ssize_t n = ::write(fd_, in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Nothing is synced to disk here; the result only reports whether a descriptor is open.
bool file::flush() { return fd_ >= 0; }

void file::close() {
    // An uncommitted temporary file is the replacement's: it closes and removes it.
    if (replacement_)
        replacement_.reset();
    else if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    path_.clear();
}

long long file::get_position() const { return fd_ < 0 ? -1 : static_cast<long long>(::lseek(fd_, 0, SEEK_CUR)); }

long long file::get_length() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

bool file::is_open() const { return fd_ >= 0; }

// ------------------------------------------------------------------ memory

mem_file::mem_file() : kind_(kind::growing) {}

// A null data pointer gives an empty file whatever size says.
mem_file::mem_file(const void* data, size_t size)
    : kind_(kind::reading), read_data_(static_cast<const unsigned char*>(data)), length_(data ? size : 0) {}

mem_file::mem_file(void* buffer, size_t capacity)
    : kind_(kind::fixed), fixed_data_(static_cast<unsigned char*>(buffer)), capacity_(buffer ? capacity : 0) {}

const unsigned char* mem_file::data() const {
    switch (kind_) {
        case kind::growing: return grown_.data();
        case kind::reading: return read_data_;
        case kind::fixed: return fixed_data_;
    }
    return nullptr;
}

long long mem_file::seek(long long offset, seek_from from) {
    if (!open_) return -1;
    long long base = from == begin     ? 0
                     : from == current ? static_cast<long long>(position_)
                                       : static_cast<long long>(length_);
    long long target = base + offset;
    // The position may reach length_ but never pass it, so a write always starts inside or at the
    // end of the existing bytes.
    if (target < 0 || target > static_cast<long long>(length_)) return -1;
    position_ = static_cast<size_t>(target);
    return target;
}

size_t mem_file::read(void* buffer, size_t count) {
    if (!open_ || !buffer || position_ >= length_) return 0;
    size_t n = std::min(count, length_ - position_);
    std::memcpy(buffer, data() + position_, n);
    position_ += n;
    return n;
}

bool mem_file::write(const void* buffer, size_t count) {
    if (!open_ || kind_ == kind::reading || (!buffer && count)) return false;
    if (count == 0) return true;
    // Guards position_ + count against wrapping around SIZE_MAX.
    if (count > SIZE_MAX - position_) return false;
    size_t end = position_ + count;
    if (kind_ == kind::fixed) {
        // No partial write: with capacity 10, position 8 and count 4, end is 12 > 10, so the call
        // fails and the buffer is left untouched.
        if (end > capacity_) return false;
        std::memcpy(fixed_data_ + position_, buffer, count);
    } else {
        // The vector only grows, and bytes past the write are kept, so overwriting the middle
        // leaves length_ unchanged.
        if (end > grown_.size()) grown_.resize(end);
        std::memcpy(grown_.data() + position_, buffer, count);
    }
    position_ = end;
    length_ = std::max(length_, end);
    return true;
}

void mem_file::close() {
    // The bytes are not freed, so data() stays valid, but every later seek, read and write fails
    // because open_ is false.
    open_ = false;
    position_ = 0;
}

}  // namespace telka_tech::slategfx
