/*
 * Reads a skin file whole into memory and indexes its entries by walking consecutive local headers
 * from offset 0. Only entries whose two size fields agree are indexed. The walk stops at the first
 * entry that fails this or runs past the end. Lookups fold ASCII letters only, and read copies an
 * entry's bytes out of the buffer.
 */
#include "skinner/skin_archive.h"

#include <cstdio>
#include <memory>


namespace skinner {

namespace {

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The largest skin file read into memory (a skin is pictures plus a small
// property file; anything larger is not a skin).
constexpr long kMaxFileSize = 256L * 1024 * 1024;

// Encodes a wide string as UTF-8 for fopen and name comparisons, taking each wchar_t as one code
// point.
std::string narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t wc : s) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c < 0x80) out.push_back(static_cast<char>(c));
        else if (c < 0x800) { out.push_back(static_cast<char>(0xC0 | (c >> 6))); out.push_back(static_cast<char>(0x80 | (c & 0x3F))); }
        else if (c < 0x10000) { out.push_back(static_cast<char>(0xE0 | (c >> 12))); out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F))); out.push_back(static_cast<char>(0x80 | (c & 0x3F))); }
        else { out.push_back(static_cast<char>(0xF0 | (c >> 18))); out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F))); out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F))); out.push_back(static_cast<char>(0x80 | (c & 0x3F))); }
    }
    return out;
}

// Entry names are UTF-8; names are compared in UTF-8 with ASCII letters folded.
std::string lower_narrow(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

bool read_whole_file(const std::wstring& path, std::string& out) {
    out.clear();
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(narrow(path).c_str(), "rb"), &std::fclose);
    if (!f) return false;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return false;
    long size = std::ftell(f.get());
    // A size ftell cannot report, or one above the limit, fails before any allocation.
    if (size < 0 || size > kMaxFileSize) return false;
    std::rewind(f.get());
    out.resize(static_cast<std::size_t>(size));
    // An empty file reads nothing and succeeds with an empty out. A short read fails, leaving out
    // with the bytes that were read.
    std::size_t got = size > 0 ? std::fread(&out[0], 1, out.size(), f.get()) : 0;
    if (got != out.size()) {
        out.resize(got);
        return false;
    }
    return true;
}

SkinArchive::SkinArchive(const std::wstring& path) {
    if (read_whole_file(path, bytes_)) walk();
    else bytes_.clear();
}

SkinArchive SkinArchive::from_bytes(std::string bytes) {
    SkinArchive a;
    a.bytes_ = std::move(bytes);
    a.walk();
    return a;
}

void SkinArchive::walk() {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data());
    const uint64_t n = bytes_.size();
    uint64_t pos = 0;
    // Each header is 30 bytes, followed by the name, the extra field and the data. For example, a
    // header at 0 with a 9-byte name, no extra field and 100 data bytes puts the data at 39 and
    // the next header at 139.
    while (pos + 30 <= n) {
        const unsigned char* h = b + pos;
        if (le32(h) != 0x04034b50u) break;
        uint32_t csize = le32(h + 18), usize = le32(h + 22);
        uint16_t name_len = le16(h + 26), extra_len = le16(h + 28);
        if (csize != usize) break;
        uint64_t data = pos + 30 + name_len + extra_len;
        // A truncated entry ends the walk; entries found before it stay.
        if (data + csize > n) break;
        Entry e;
        e.name.assign(reinterpret_cast<const char*>(h + 30), name_len);
        e.offset = data;
        e.size = csize;
        entries_.push_back(std::move(e));
        pos = data + csize;
    }
}

int SkinArchive::find_by_extension(const std::wstring& ext) const {
    std::string want = lower_narrow(narrow(ext));
    for (int i = 0; i < count(); ++i) {
        const std::string& name = entries_[i].name;
        std::size_t slash = name.find_last_of("/\\");
        std::size_t dot = name.find_last_of('.');
        // The dot must follow the last slash, so "skin.d/readme" has no extension. ext is given
        // without its dot: L"png" matches "a/B.PNG".
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) continue;
        if (lower_narrow(name.substr(dot + 1)) == want) return i;
    }
    return -1;
}

int SkinArchive::find(const std::wstring& name) const {
    std::string want = lower_narrow(narrow(name));
    // Linear scan; among names that fold alike, the first in archive order wins.
    for (int i = 0; i < count(); ++i)
        if (lower_narrow(entries_[i].name) == want) return i;
    return -1;
}

bool SkinArchive::read(int index, std::string& out) const {
    out.clear();
    if (index < 0 || index >= count()) return false;
    const Entry& e = entries_[index];
    // The walk kept only entries whose data ends within bytes_.
    out.assign(bytes_, static_cast<std::size_t>(e.offset), e.size);
    return true;
}

}  // namespace skinner
