// The stored-zip writer.
#include "util/stored_zip_writer.h"

#include <array>

namespace util {

namespace {

// CRC-32 (the zip polynomial, reflected), a table of the 256 byte values.
std::array<uint32_t, 256> crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // The reflected step: a set low bit shifts out and XORs in the polynomial.
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Little-endian fields appended to an archive.
struct ZipBytes {
    std::string buf;
    uint32_t pos() const { return static_cast<uint32_t>(buf.size()); }
    void u16(uint16_t v) {
        buf.push_back(static_cast<char>(v));
        buf.push_back(static_cast<char>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
};

}  // namespace

// Starts at all ones and inverts the result, so empty input gives 0.
uint32_t crc32_of(std::string_view bytes) {
    static const std::array<uint32_t, 256> table = crc_table();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Writes each local header followed by its data, then a central directory entry for each, then the
// end record. Dir keeps each local header's offset and points at the entry's name, which lives as
// long as entries does.
std::string write_stored_zip(const std::vector<ZipEntryData>& entries) {
    ZipBytes w;
    struct Dir {
        uint32_t crc, size, offset;
        const std::string* name;
    };
    std::vector<Dir> dir;
    // A fixed time stamp (1 Jan 2008, 00:00) keeps the output byte-stable.
    const uint16_t dos_time = 0, dos_date = static_cast<uint16_t>(((2008 - 1980) << 9) | (1 << 5) | 1);
    for (const ZipEntryData& e : entries) {
        uint32_t crc = crc32_of(e.data);
        // w.pos() is read before the header is appended, so it is where this local header begins.
        Dir d{crc, static_cast<uint32_t>(e.data.size()), w.pos(), &e.name};
        w.u32(0x04034b50);
        w.u16(10);  // version needed
        w.u16(0);   // flags: sizes in this header
        w.u16(0);   // stored
        w.u16(dos_time);
        w.u16(dos_date);
        w.u32(crc);
        w.u32(d.size);
        w.u32(d.size);
        w.u16(static_cast<uint16_t>(e.name.size()));
        // No extra field, so the data follows the name directly.
        w.u16(0);
        w.buf += e.name;
        w.buf += e.data;
        dir.push_back(d);
    }
    uint32_t dir_at = w.pos();
    for (const Dir& d : dir) {
        w.u32(0x02014b50);
        w.u16(20);  // made by
        // Version needed, the same 10 as in the local header.
        w.u16(10);
        w.u16(0);
        w.u16(0);
        w.u16(dos_time);
        w.u16(dos_date);
        w.u32(d.crc);
        w.u32(d.size);
        w.u32(d.size);
        w.u16(static_cast<uint16_t>(d.name->size()));
        w.u16(0);  // extra
        w.u16(0);  // comment
        w.u16(0);  // disk
        w.u16(0);  // internal attributes
        w.u32(0);  // external attributes
        w.u32(d.offset);
        w.buf += *d.name;
    }
    uint32_t dir_size = w.pos() - dir_at;
    w.u32(0x06054b50);
    w.u16(0);
    w.u16(0);
    // The entries on this disk and in total, the same since there is one disk.
    w.u16(static_cast<uint16_t>(dir.size()));
    w.u16(static_cast<uint16_t>(dir.size()));
    w.u32(dir_size);
    // The central directory's start, recorded before it was written.
    w.u32(dir_at);
    w.u16(0);
    return std::move(w.buf);
}

}  // namespace util
