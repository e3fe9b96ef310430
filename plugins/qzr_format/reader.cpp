/*
 * Implements Reader over either a caller's memory or a regular file, with every read
 * bounds-checked against size_ - position_ and recorded in failed_ once it cannot be met. File
 * reads of less than the window capacity go through fill, which loads window_ starting at the
 * current position. Larger file reads go straight to the caller with pread_all. Values are
 * assembled byte by byte as little-endian, so the host's byte order does not matter.
 */
#include "plugins/qzr_format/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qzr::format {

namespace {

// pread until count bytes arrived; false on an error or an early end.
bool pread_all(int fd, uint8_t* out, size_t count, uint64_t offset) {
    while (count > 0) {
        ssize_t n = ::pread(fd, out, count, static_cast<off_t>(offset));
        // A read interrupted by a signal is retried; a return of 0 means the file ended before
        // count bytes arrived.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        count -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

// A null pointer gives a size of 0, so any read of one or more bytes fails.
Reader::Reader(const uint8_t* data, size_t size) : memory_(data), size_(data ? size : 0) {}

Reader::~Reader() {
    if (fd_ >= 0) ::close(fd_);
}

bool Reader::open_file(const std::string& path, std::string* error) {
    // State is reset first, so a failed open leaves an empty source rather than the previous file
    // or memory.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    memory_ = nullptr;
    path_.clear();
    size_ = position_ = 0;
    failed_ = false;
    window_size_ = 0;
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (error) *error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Rejecting non-regular files keeps st_size a meaningful byte count for size_.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error) *error = "not a regular file";
        return false;
    }
    fd_ = fd;
    path_ = path;
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
}

bool Reader::fail() {
    failed_ = true;
    return false;
}

bool Reader::fits(uint64_t count, uint64_t bytes_each) const {
    if (bytes_each == 0) return true;
    // Dividing instead of multiplying avoids overflow of count * bytes_each: with 100 bytes left
    // and 8 per record, counts up to 12 fit.
    return count <= remaining() / bytes_each;
}

bool Reader::fill(size_t count) {
    // The window is kept while the whole request lies inside it. Skips only move position_, so
    // this test finds whether the window still covers the new place.
    if (position_ >= window_start_ && position_ + count <= window_start_ + window_size_) return true;
    // The refill starts at position_ and holds at most window_capacity_ bytes, fewer near the end
    // of the file.
    uint64_t want = remaining() < window_capacity_ ? remaining() : window_capacity_;
    if (window_.size() < window_capacity_) window_.resize(window_capacity_);
    // window_size_ is cleared before reading, so a failed pread leaves no stale window to be
    // reused.
    window_size_ = 0;
    window_start_ = position_;
    if (!pread_all(fd_, window_.data(), static_cast<size_t>(want), position_)) return false;
    window_size_ = static_cast<size_t>(want);
    return count <= window_size_;
}

bool Reader::read_bytes(void* out, size_t count) {
    // Once failed, the reader refuses further reads, so a caller may test only once at the end of
    // a record.
    if (failed_ || count > remaining()) return fail();
    if (count == 0) return true;
    auto* dst = static_cast<uint8_t*>(out);
    if (memory_) {
        std::memcpy(dst, memory_ + position_, count);
    } else if (fd_ < 0) {
        return fail();
    } else if (count >= window_capacity_) {
        if (!pread_all(fd_, dst, count, position_)) return fail();
    } else {
        if (!fill(count)) return fail();
        std::memcpy(dst, window_.data() + (position_ - window_start_), count);
    }
    position_ += count;
    return true;
}

bool Reader::read_u8(uint8_t& out) { return read_bytes(&out, 1); }

bool Reader::read_u16(uint16_t& out) {
    uint8_t b[2];
    if (!read_bytes(b, 2)) return false;
    out = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool Reader::read_u32(uint32_t& out) {
    uint8_t b[4];
    if (!read_bytes(b, 4)) return false;
    out = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
          (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool Reader::read_i32(int32_t& out) {
    uint32_t u;
    if (!read_u32(u)) return false;
    out = static_cast<int32_t>(u);
    return true;
}

bool Reader::read_f64(double& out) { return read_f64s(&out, 1); }

bool Reader::read_f64s(double* out, size_t count) {
    // The total is checked before the loop, so a huge count fails before any element is written.
    if (!fits(count, 8)) return fail();
    for (size_t i = 0; i < count; ++i) {
        uint8_t b[8];
        if (!read_bytes(b, 8)) return false;
        uint64_t bits = 0;
        // Bytes are taken from the last to the first so that b[0] ends up lowest, which is
        // little-endian order.
        for (int k = 7; k >= 0; --k) bits = (bits << 8) | b[k];
        std::memcpy(&out[i], &bits, 8);
    }
    return true;
}

template <class T, bool (Reader::*read_one)(T&)>
bool Reader::read_array(std::vector<T>& out, uint64_t count) {
    if (!fits(count, sizeof(T))) return fail();
    // The vector grows only after fits has confirmed the bytes exist. A read that fails midway
    // leaves it resized with the earlier elements filled.
    out.resize(static_cast<size_t>(count));
    for (auto& v : out)
        if (!(this->*read_one)(v)) return false;
    return true;
}

bool Reader::read_u16s(std::vector<uint16_t>& out, uint64_t count) {
    return read_array<uint16_t, &Reader::read_u16>(out, count);
}

bool Reader::read_u32s(std::vector<uint32_t>& out, uint64_t count) {
    return read_array<uint32_t, &Reader::read_u32>(out, count);
}

bool Reader::skip(uint64_t count) {
    // Like read_bytes, a skip past the end marks the reader failed and leaves the position where
    // it was.
    if (failed_ || count > remaining()) return fail();
    position_ += count;
    return true;
}

}  // namespace qzr::format
