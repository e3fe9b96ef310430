#include "util/stored_zip.h"

#include <algorithm>
#include <cstring>

namespace util {

namespace {

uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kDescriptor = 0x08074b50;
constexpr uint64_t kHeaderSize = 30;

// Where the next header starts behind an entry whose sizes the header left to
// a data descriptor (flag bit 3): behind the descriptor when one is there.
uint64_t skip_descriptor(ByteSource& source, uint64_t next, uint32_t csize, uint32_t usize) {
    // Sizes unknown in the header: nothing can be found behind the data.
    if (usize == 0 && csize == 0) return kWalkEnd;
    const uint64_t total = source.size();
    if (next + 12 > total) return next;
    unsigned char d[16] = {};
    const std::size_t got = source.read_at(next, d, next + 16 <= total ? 16 : 12);
    if (got >= 12 && le32(d) == kDescriptor && got == 16 && le32(d + 8) == csize && le32(d + 12) == usize)
        return next + 16;
    if (got >= 12 && le32(d + 4) == csize && le32(d + 8) == usize && le32(d) != kLocalHeader) return next + 12;
    return next;
}

}  // namespace

std::size_t MemorySource::read_at(uint64_t offset, void* buffer, std::size_t n) {
    if (offset >= bytes_.size()) return 0;
    const std::size_t k = std::min<uint64_t>(n, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, k);
    return k;
}

bool next_stored_entry(ByteSource& source, uint64_t& position, StoredEntry& entry) {
    // A failed step leaves the walk at its end: no later call reads again.
    const uint64_t here = position;
    position = kWalkEnd;
    const uint64_t total = source.size();
    if (here == kWalkEnd || here > total || total - here < kHeaderSize) return false;
    unsigned char h[kHeaderSize];
    if (source.read_at(here, h, kHeaderSize) != kHeaderSize || le32(h) != kLocalHeader) return false;
    const uint16_t flags = le16(h + 6);
    const uint16_t method = le16(h + 8);
    const uint32_t csize = le32(h + 18);
    const uint32_t usize = le32(h + 22);
    const uint16_t name_len = le16(h + 26);
    const uint16_t extra_len = le16(h + 28);
    const uint64_t data = here + kHeaderSize + name_len + extra_len;
    if (data > total) return false;
    std::string name(name_len, '\0');
    if (name_len > 0 && source.read_at(here + kHeaderSize, name.data(), name_len) != name_len) return false;
    const std::size_t zero = name.find('\0');
    if (zero != std::string::npos) name.resize(zero);
    if (method != 0 || csize != usize || usize > total - data || name.empty()) return false;
    uint64_t next = data + usize;
    if ((flags & 0x08) != 0) next = skip_descriptor(source, next, csize, usize);
    entry.name = std::move(name);
    entry.data_offset = data;
    entry.size = usize;
    // Forward progress only: the next header lies strictly behind this one.
    position = next != kWalkEnd && next > here ? next : kWalkEnd;
    return true;
}

std::vector<StoredEntry> list_stored_entries(ByteSource& source) {
    std::vector<StoredEntry> entries;
    uint64_t position = kWalkStart;
    StoredEntry e;
    while (next_stored_entry(source, position, e)) entries.push_back(e);
    return entries;
}

}  // namespace util
