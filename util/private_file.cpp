#include "util/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace util {

int open_private_file(const std::string& path) {
    // Opened without truncating: what the name leads to is checked first, so
    // a link to another file (symbolic: refused by the open; hard: a second
    // name of one file) is never emptied.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

namespace {

// Writes all n bytes unless the system refuses.
bool put_bytes(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(fd, data, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        data += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

}  // namespace

BoundedPrivateFile::BoundedPrivateFile(std::string path, std::uint64_t bound, std::string header, std::size_t unit)
    : path_(std::move(path)), header_(std::move(header)), unit_(unit > 0 ? unit : 1) {
    bound_ = bound < header_.size() + unit_ ? header_.size() + unit_ : bound;
    if (path_.empty()) return;
    fd_ = open_private_file(path_);
    if (fd_ >= 0) put_bytes(fd_, header_.data(), header_.size());
    written_ = header_.size();
}

BoundedPrivateFile::~BoundedPrivateFile() { close(); }

void BoundedPrivateFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void BoundedPrivateFile::start_next_file() {
    // The file goes aside whole (a rename never follows a link at either
    // name) and a new one is opened as at the start, with every check.
    if (::rename(path_.c_str(), (path_ + ".old").c_str()) == 0) {
        ::close(fd_);
        fd_ = open_private_file(path_);
    } else if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        close();
    }
    if (fd_ >= 0) put_bytes(fd_, header_.data(), header_.size());
    written_ = header_.size();
}

bool BoundedPrivateFile::write(const char* data, std::size_t n) {
    while (n > 0) {
        if (fd_ < 0) return false;
        if (written_ > header_.size() && n > bound_ - written_) {
            start_next_file();
            continue;
        }
        std::size_t piece = n;
        if (n > bound_ - written_) piece = static_cast<std::size_t>((bound_ - written_) / unit_ * unit_);
        if (!put_bytes(fd_, data, piece)) return false;
        data += piece;
        n -= piece;
        written_ += piece;
    }
    return true;
}

}  // namespace util
