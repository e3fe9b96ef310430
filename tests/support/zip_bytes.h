#pragma once
// Bytes of zip archives built by hand, for tests of the stored-zip walk with
// archives no zip tool would write.
#include <cstdint>
#include <string>

namespace wrtest {

inline void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v & 0xffff));
    put16(s, static_cast<uint16_t>(v >> 16));
}

// One local file header followed by its data; the sizes default to the data's.
inline std::string local_entry(const std::string& name, const std::string& data, uint16_t method = 0,
                               uint16_t flags = 0, uint32_t csize = UINT32_MAX, uint32_t usize = UINT32_MAX,
                               const std::string& extra = "") {
    std::string s;
    put32(s, 0x04034b50);
    put16(s, 10);
    put16(s, flags);
    put16(s, method);
    put32(s, 0);
    put32(s, 0);
    put32(s, csize == UINT32_MAX ? static_cast<uint32_t>(data.size()) : csize);
    put32(s, usize == UINT32_MAX ? static_cast<uint32_t>(data.size()) : usize);
    put16(s, static_cast<uint16_t>(name.size()));
    put16(s, static_cast<uint16_t>(extra.size()));
    return s + name + extra + data;
}

// The data descriptor (with its signature) of a stored entry of size bytes.
inline std::string data_descriptor(uint32_t size) {
    std::string s;
    put32(s, 0x08074b50);
    put32(s, 0);
    put32(s, size);
    put32(s, size);
    return s;
}

}  // namespace wrtest
