#include "base/zipfile.h"

#include "base/path.h"
#include "base/text.h"

#include <algorithm>
#include <cstdint>

namespace liba {

namespace {

uint32_t u32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kDescriptor = 0x08074b50;

}  // namespace

ZipFile::ZipFile(const std::wstring& path) : archive_(path, 0) { archive_size_ = archive_.size(); }

void ZipFile::rewind() {
    next_header_ = 0;
    position_ = 0;
    data_offset_ = 0;
    size_ = 0;
}

std::wstring ZipFile::next_entry() {
    // A failed step leaves the walk at its end: no later call reads again.
    const int here = next_header_;
    next_header_ = -1;
    if (here < 0 || !archive_.ok()) return std::wstring();
    if (static_cast<long>(here) + 30 > archive_size_ || !archive_.seek(here)) return std::wstring();
    unsigned char h[30];
    if (archive_.read(h, 30) != 30 || u32(h) != kLocalHeader) return std::wstring();
    const uint16_t flags = u16(h + 6);
    const uint16_t method = u16(h + 8);
    const uint32_t csize = u32(h + 18);
    const uint32_t usize = u32(h + 22);
    const int name_len = u16(h + 26);
    const int extra_len = u16(h + 28);
    const long data = static_cast<long>(here) + 30 + name_len + extra_len;
    if (data > archive_size_) return std::wstring();
    std::string raw(static_cast<size_t>(name_len), '\0');
    if (name_len > 0 && archive_.read(raw.data(), name_len) != name_len) return std::wstring();
    size_t zero = raw.find('\0');
    if (zero != std::string::npos) raw.resize(zero);
    if (method != 0 || csize != usize) return std::wstring();
    if (static_cast<long>(usize) > archive_size_ - data) return std::wstring();
    if (raw.empty()) return std::wstring();
    long next = data + static_cast<long>(usize);
    if ((flags & 0x08) != 0) {
        // Sizes unknown in the header: nothing can be found behind the data.
        if (usize == 0 && csize == 0) {
            next = -1;
        } else if (next + 12 <= archive_size_ && archive_.seek(static_cast<int>(next))) {
            unsigned char d[16] = {};
            int got = archive_.read(d, next + 16 <= archive_size_ ? 16 : 12);
            if (got >= 12 && u32(d) == kDescriptor && got == 16 && u32(d + 8) == csize && u32(d + 12) == usize)
                next += 16;
            else if (got >= 12 && u32(d + 4) == csize && u32(d + 8) == usize && u32(d) != kLocalHeader)
                next += 12;
        }
    }
    data_offset_ = static_cast<int>(data);
    size_ = static_cast<int>(usize);
    position_ = 0;
    // Forward progress only: the next header lies strictly behind this one.
    next_header_ = next > here ? static_cast<int>(next) : -1;
    return to_wide(raw);
}

bool ZipFile::open_entry(const std::wstring& name) {
    rewind();
    for (;;) {
        std::wstring entry = next_entry();
        if (entry.empty()) {
            rewind();
            return false;
        }
        if (path_equal(entry, name)) return true;
    }
}

int ZipFile::read(void* buffer, int n) {
    if (n <= 0 || !buffer || position_ >= size_) return 0;
    int k = std::min(n, size_ - position_);
    if (!archive_.seek(data_offset_ + position_)) return 0;
    int got = archive_.read(buffer, k);
    position_ += got;
    return got;
}

int ZipFile::skip(int n) {
    long target = std::clamp<long>(static_cast<long>(position_) + n, 0, size_);
    int moved = static_cast<int>(target - position_);
    position_ = static_cast<int>(target);
    return moved;
}

bool ZipFile::seek(int pos) {
    if (pos < 0 || pos > size_) return false;
    position_ = pos;
    return true;
}

}  // namespace liba
