#pragma once
// A file of fixed-size records with a write-behind buffer: appends collect in
// the buffer and reach the disk a whole buffer at a time, while reads see the
// buffered bytes at once. Track level files sit on it.
//
// A full buffer is written out when the next bytes need its room, or when the
// owner asks (write_out); written-out bytes are made durable only by sync or
// flush. The owner thus decides in which order several files reach the disk.
//
// Small reads of the written-out part of a writable file go through a
// one-block cache, kept across appends (written-out bytes never change) and
// dropped by a truncate. The writer owns its files; a read-only file may be
// another writer's and is read afresh each time.
//
// Sizes and offsets are 64-bit internally; a file never grows past
// 2^31 - 1 bytes, the limit the track format promises its readers.
#include <sys/types.h>

#include <cstdint>
#include <cstring>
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
    // read_only opens an existing file for reading only (a missing one reads
    // as empty and is not created); writes then take nothing.
    AppendReadFile(const std::string& path, int capacity, bool read_only = false);
    ~AppendReadFile() override;
    AppendReadFile(const AppendReadFile&) = delete;
    AppendReadFile& operator=(const AppendReadFile&) = delete;

    // Appends n bytes behind everything stored; answers the count taken
    // (less than n when the buffer was full and its write-out to the disk
    // failed, or the file is read-only). Position = size after.
    int write(const void* data, int n) override;
    // write() for a few bytes at a time (a record): straight into the buffer
    // while they fit (inlined, so a record of a known size is one copy).
    int append(const void* data, int n) {
        if (n > 0 && buffered_ + n <= capacity_ && !buffer_.empty() && !read_only_ && size_ + n <= max_size) {
            std::memcpy(buffer_.data() + buffered_, data, static_cast<std::size_t>(n));
            buffered_ += n;
            size_ += n;
            position_ = size_;
            return n;
        }
        return write(data, n);
    }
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
    // Writes the buffered bytes to the file, without syncing. On a short
    // write the unwritten bytes stay buffered and the answer is false.
    bool write_out();
    // Makes what was written out durable (fdatasync); true when nothing
    // waited or the sync succeeded.
    bool sync();
    // write_out, then sync.
    bool flush();
    // For an owner that syncs on another thread: whether written-out bytes
    // wait for a sync, and from now on none (the owner syncs descriptor()
    // itself; mark_unsynced() when that failed).
    bool take_unsynced() {
        const bool was = unsynced_;
        unsynced_ = false;
        return was;
    }
    void mark_unsynced() { unsynced_ = true; }
    int descriptor() const { return fd_; }
    // fdatasync of fd (or the sync hook); 0 on success. Safe on any thread.
    static int sync_descriptor(int fd);
    // Flushes, then sets the length to n. Position 0.
    bool truncate(std::int64_t n);

    std::int64_t buffered() const { return buffered_; }
    int capacity() const { return capacity_; }
    bool is_open() const { return fd_ >= 0; }
    bool read_only() const { return read_only_; }
    const std::string& path() const { return path_; }

    // Counters for benchmarks: write-outs and syncs of this file.
    std::uint64_t write_outs() const { return write_outs_; }
    std::uint64_t syncs() const { return syncs_; }

    // Test hook: replaces the platform write (fd, data, n, offset) -> bytes
    // written or -1, for every file. Empty restores pwrite.
    using WriteHook = std::function<ssize_t(int, const void*, std::size_t, off_t)>;
    static void set_write_hook(WriteHook hook);
    // Test hook: replaces the platform sync (fd) -> 0 or -1 for every file,
    // on whatever thread syncs. Set it while no file is being synced; empty
    // restores fdatasync.
    using SyncHook = std::function<int(int)>;
    static void set_sync_hook(SyncHook hook);

private:
    std::string path_;
    int fd_ = -1;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
    std::int64_t buffered_ = 0;
    int capacity_ = 1;
    std::vector<unsigned char> buffer_;  // capacity_ bytes once the first append comes
    // The last block of the disk part read, for small reads: the disk part
    // only grows at its end (until a truncate), so what was read stays true.
    static constexpr std::int64_t kCacheBlock = 4096;
    // True when bytes [from, from + n) are in the cache, their block read in
    // when they fit in one.
    bool through_cache(std::int64_t from, std::int64_t n);
    std::vector<unsigned char> cache_;
    std::int64_t cache_start_ = 0;
    std::int64_t cache_len_ = 0;
    bool read_only_ = false;
    bool unsynced_ = false;
    std::uint64_t write_outs_ = 0;
    std::uint64_t syncs_ = 0;
};

}  // namespace gps
