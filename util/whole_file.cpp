#include "util/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace util {
namespace {

// Empties out, opens path for reading and asks for its kind and size: the
// descriptor, or -1 with the errno value in e (EISDIR for a folder; EINVAL
// for anything but a regular file when regular_only).
int open_for_reading(const std::string& path, std::string& out, struct stat& st, bool regular_only, int& e) {
    out.clear();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        e = errno;
        return -1;
    }
    if (::fstat(fd, &st) != 0)
        e = errno;
    else if (S_ISDIR(st.st_mode))
        e = EISDIR;
    else if (regular_only && !S_ISREG(st.st_mode))
        e = EINVAL;
    else
        return fd;
    ::close(fd);
    return -1;
}

bool report(int code, int* error) {
    if (error) *error = code;
    return code == 0;
}

// The readers below answer 0 or the errno value.
int read_whole(const std::string& path, std::string& out, std::size_t max_bytes) {
    struct stat st;
    int e = 0;
    const int fd = open_for_reading(path, out, st, false, e);
    if (fd < 0) return e;
    // Read straight into out, to the end rather than to the size seen at open
    // (pipes have none, a file may grow): room for a regular file's size and
    // one byte more, so its end shows in the first read's wake, else room
    // that doubles. No buffer of its own: each fresh page of memory costs.
    const std::size_t cap = max_bytes < static_cast<std::size_t>(-1) ? max_bytes + 1 : max_bytes;
    std::size_t room = 4096;
    if (S_ISREG(st.st_mode)) {
        if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
            ::close(fd);
            return EFBIG;
        }
        room = static_cast<std::size_t>(st.st_size) + 1;
    }
    std::size_t used = 0;
    out.resize(std::min(room, cap));
    for (;;) {
        if (used == out.size()) {
            if (used > max_bytes) break;
            out.resize(std::min(std::max(used * 2, std::size_t{4096}), cap));
        }
        const ssize_t n = ::read(fd, &out[used], out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            e = errno;
            ::close(fd);
            out.resize(used);
            return e;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    if (used > max_bytes) {
        ::close(fd);
        return EFBIG;
    }
    ::close(fd);
    return 0;
}

int read_head(const std::string& path, std::string& out, std::size_t max_bytes, std::uint64_t& file_size) {
    struct stat st;
    int e = 0;
    const int fd = open_for_reading(path, out, st, true, e);
    if (fd < 0) return e;
    file_size = static_cast<std::uint64_t>(st.st_size);
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file_size, max_bytes)));
    std::size_t used = 0;
    while (used < out.size()) {
        const ssize_t n = ::read(fd, &out[used], out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            e = errno;
            ::close(fd);
            out.clear();
            return e;
        }
        if (n == 0) {
            file_size = used;  // it shrank since: what was read is all of it
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    ::close(fd);
    return 0;
}

}  // namespace

bool read_whole_file(const std::string& path, std::string& out, std::size_t max_bytes, int* error) {
    return report(read_whole(path, out, max_bytes), error);
}

bool read_file_head(const std::string& path, std::string& out, std::size_t max_bytes, std::uint64_t& file_size,
                    int* error) {
    return report(read_head(path, out, max_bytes, file_size), error);
}

}  // namespace util
