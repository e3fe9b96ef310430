#pragma once
// A file of fixed-size records with a write-behind buffer: appends collect in
// the buffer and reach the disk a whole buffer at a time, while reads see the
// buffered bytes at once. Track level files sit on it.
//
// Sizes and offsets are 64-bit internally; a file never grows past
// 2^31 - 1 bytes, the limit the track format promises its readers.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/stream.h"

namespace gps {

class AppendReadFile : public liba::ResourceReaderWriterBase {
public:
    static constexpr std::int64_t max_size = 0x7FFFFFFF;

    // Opens (or creates) the file for reading and writing; capacity is the
    // buffer size in bytes. A file that cannot be opened records an error and
    // starts empty: records then wait in the buffer and never reach the disk.
    AppendReadFile(const std::string& path, int capacity);
    ~AppendReadFile() override;
    AppendReadFile(const AppendReadFile&) = delete;
    AppendReadFile& operator=(const AppendReadFile&) = delete;

    // Appends n bytes behind everything stored; answers the count taken
    // (less than n when a write-out to the disk failed). Position = size after.
    int write(const void* data, int n) override;
    // Reads up to n bytes at the position, from the disk part and then from
    // the buffer; answers the count read.
    int read(void* data, int n) override;
    int skip(int n) override {
        position_ += n;
        return n;
    }
    // Sizes never pass 2^31 - 1, so the int forms are exact.
    int size() override { return static_cast<int>(size_); }
    int tell() override { return static_cast<int>(position_); }
    bool seek(int p) override { return seek64(p); }
    std::int64_t size64() const { return size_; }
    bool seek64(std::int64_t p);
    // Writes the buffered bytes to the disk and syncs. On a short write the
    // unwritten bytes stay buffered and the answer is false.
    bool flush();
    // Flushes, then sets the length to n. Position 0.
    bool truncate(std::int64_t n);

    std::int64_t buffered() const { return buffered_; }
    int capacity() const { return static_cast<int>(buffer_.size()); }
    bool is_open() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // Syncing after each write-out can be switched off for bulk work (a
    // rebuild), which then syncs once at its end.
    void set_sync(bool on) { sync_ = on; }

    // Counters for benchmarks: write-outs and syncs of this file.
    std::uint64_t write_outs() const { return write_outs_; }
    std::uint64_t syncs() const { return syncs_; }

    // Test hook: replaces the platform write (fd, data, n, offset) -> bytes
    // written or -1, for every file. Empty restores pwrite.
    using WriteHook = std::function<ssize_t(int, const void*, std::size_t, off_t)>;
    static void set_write_hook(WriteHook hook);

private:
    // Writes buffered bytes from the start of the buffer; keeps what was not
    // written. Answers true when all went out.
    bool write_out();

    std::string path_;
    int fd_ = -1;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
    std::int64_t buffered_ = 0;
    std::vector<unsigned char> buffer_;
    bool sync_ = true;
    bool unsynced_ = false;
    std::uint64_t write_outs_ = 0;
    std::uint64_t syncs_ = 0;
};

}  // namespace gps
