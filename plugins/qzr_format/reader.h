#pragma once
// Bounded little-endian reading of a map file, from memory or from an open
// file. Every read checks that its bytes are there before it takes them; a
// read that cannot be satisfied fails, takes nothing and leaves the reader
// failed, so a caller may test once at the end of a record. Counts taken from
// the file are checked with fits() before anything is allocated for them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qzr::format {

class Reader {
public:
    // An empty source: every read fails until open_file succeeds. A file is
    // read through a window of window_size bytes.
    explicit Reader(size_t window_size = 64 * 1024) : window_capacity_(window_size ? window_size : 1) {}
    // Reads the bytes [data, data + size); they must outlive the reader.
    Reader(const uint8_t* data, size_t size);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Opens a regular file for reading (never blocks on a FIFO or device,
    // refuses folders). False with a reason when it cannot be opened.
    bool open_file(const std::string& path, std::string* error = nullptr);

    // Where the bytes come from: the path a file was opened by (empty for
    // memory), or the memory (null for a file). Embedded layers are read
    // again from there when their frames are needed.
    const std::string& path() const { return path_; }
    const uint8_t* memory() const { return memory_; }

    uint64_t size() const { return size_; }
    uint64_t position() const { return position_; }
    uint64_t remaining() const { return size_ - position_; }
    bool failed() const { return failed_; }

    bool read_bytes(void* out, size_t count);
    bool read_u8(uint8_t& out);
    bool read_u16(uint16_t& out);
    bool read_i32(int32_t& out);
    bool read_u32(uint32_t& out);
    bool read_f64(double& out);
    // Reads count values into out (resized); count is checked against the
    // bytes left before the vector grows.
    bool read_f64s(double* out, size_t count);
    bool read_u16s(std::vector<uint16_t>& out, uint64_t count);
    bool read_u32s(std::vector<uint32_t>& out, uint64_t count);
    // Moves forward by count bytes; fails (without moving) past the end.
    bool skip(uint64_t count);

    // True when count records of at least bytes_each bytes can still follow.
    bool fits(uint64_t count, uint64_t bytes_each) const;

private:
    // count values, each read by read_one; count is checked before out grows.
    template <class T, bool (Reader::*read_one)(T&)>
    bool read_array(std::vector<T>& out, uint64_t count);
    bool fill(size_t count);  // makes count bytes at position_ available in window_
    bool fail();

    const uint8_t* memory_ = nullptr;  // memory source, or null for a file
    int fd_ = -1;
    std::string path_;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    bool failed_ = false;
    // File source: a window of the file held in memory.
    size_t window_capacity_ = 64 * 1024;
    std::vector<uint8_t> window_;
    uint64_t window_start_ = 0;
    size_t window_size_ = 0;
};

}  // namespace qzr::format
