#include "util/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace util {

bool read_whole_file(const std::string& path, std::string& out, std::size_t max_bytes, int* error) {
    out.clear();
    auto fail = [error](int e) {
        if (error) *error = e;
        return false;
    };
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return fail(e);
    }
    // Read straight into out, to the end rather than to the size seen at open
    // (pipes have none, a file may grow): room for a regular file's size and
    // one byte more, so its end shows in the first read's wake, else room
    // that doubles. No buffer of its own: each fresh page of memory costs.
    const std::size_t cap = max_bytes < static_cast<std::size_t>(-1) ? max_bytes + 1 : max_bytes;
    std::size_t room = 4096;
    if (S_ISREG(st.st_mode)) {
        if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
            ::close(fd);
            return fail(EFBIG);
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
            const int e = errno;
            ::close(fd);
            out.resize(used);
            return fail(e);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    if (used > max_bytes) {
        ::close(fd);
        return fail(EFBIG);
    }
    ::close(fd);
    if (error) *error = 0;
    return true;
}

bool read_file_head(const std::string& path, std::string& out, std::size_t max_bytes, std::uint64_t& file_size,
                    int* error) {
    out.clear();
    auto fail = [error](int e) {
        if (error) *error = e;
        return false;
    };
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        return fail(e);
    }
    file_size = static_cast<std::uint64_t>(st.st_size);
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file_size, max_bytes)));
    std::size_t used = 0;
    while (used < out.size()) {
        const ssize_t n = ::read(fd, &out[used], out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            out.clear();
            return fail(e);
        }
        if (n == 0) {
            file_size = used;  // it shrank since: what was read is all of it
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    ::close(fd);
    if (error) *error = 0;
    return true;
}

}  // namespace util
