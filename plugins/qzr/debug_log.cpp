#include "plugins/qzr/debug_log.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/sys/folders.h"
#include "util/private_file.h"

namespace qzr {

std::string DebugLog::default_path() {
    const std::string cache = plat::cache_folder();
    return cache.empty() ? std::string() : cache + "/wayrune/kq_log.log";
}

DebugLog::DebugLog(const std::string& path, size_t rotate_bytes)
    : rotate_bytes_(rotate_bytes < kBufferSize ? kBufferSize : rotate_bytes) {
    if (path.empty()) return;
    std::string::size_type slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !plat::make_folders(path.substr(0, slash), 0700)) return;
    fd_ = util::open_private_file(path);
    if (fd_ >= 0) path_ = path;
}

void DebugLog::rotate() {
    // The file goes aside whole (a rename never follows a link at the old
    // name) and a new one is opened as at the start; when it cannot go aside
    // it is emptied instead, so the bound holds either way.
    if (::rename(path_.c_str(), (path_ + ".old").c_str()) == 0) {
        ::close(fd_);
        fd_ = util::open_private_file(path_);
    } else if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    written_ = 0;
}

DebugLog::~DebugLog() {
    flush();
    if (fd_ >= 0) ::close(fd_);
}

void DebugLog::flush() {
    if (buffer_.empty()) return;
    write_out(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void DebugLog::write(const char* data, size_t size) {
    if (fd_ < 0 || size == 0) return;
    if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
    if (buffer_.size() + size > kBufferSize) flush();
    if (size >= kBufferSize) {
        write_out(data, size);
        return;
    }
    buffer_.append(data, size);
}

void DebugLog::write_out(const char* data, size_t size) {
    while (size > 0 && fd_ >= 0) {
        // A block that does not fit the current file starts the next one
        // (whole when it fits one file, else in pieces of a file).
        if (written_ > 0 && written_ + size > rotate_bytes_) rotate();
        if (fd_ < 0) return;
        size_t piece = size < rotate_bytes_ - written_ ? size : rotate_bytes_ - written_;
        while (piece > 0) {
            ssize_t n = ::write(fd_, data, piece);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            data += n;
            size -= static_cast<size_t>(n);
            piece -= static_cast<size_t>(n);
            written_ += static_cast<size_t>(n);
        }
    }
}

DebugLog& DebugLog::operator<<(const char* text) {
    if (text) write(text, std::strlen(text));
    return *this;
}

DebugLog& DebugLog::operator<<(const std::string& text) {
    write(text.data(), text.size());
    return *this;
}

DebugLog& DebugLog::operator<<(int32_t value) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    write(buf, static_cast<size_t>(r.ptr - buf));
    return *this;
}

DebugLog& DebugLog::operator<<(double value) {
    char buf[400];  // "%f" of the largest double: 309 digits and six decimals
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return *this;
    write(buf, static_cast<size_t>(r.ptr - buf));
    return *this;
}

DebugLog& debug_log() {
    // Made at the first use and deliberately never destroyed: the order of
    // static destructors across shared objects at exit is not fixed.
    static DebugLog* log = [] {
        auto* made = new DebugLog(DebugLog::default_path());
        std::atexit([] { debug_log().flush(); });
        return made;
    }();
    return *log;
}

}  // namespace qzr
