#include "util/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (S_ISREG(st.st_mode)) {
        if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
            ::close(fd);
            return fail(EFBIG);
        }
        out.reserve(static_cast<std::size_t>(st.st_size));
    }
    // Read to the end rather than to the size seen at open: pipes have none.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return fail(e);
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            ::close(fd);
            return fail(EFBIG);
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (error) *error = 0;
    return true;
}

}  // namespace util
