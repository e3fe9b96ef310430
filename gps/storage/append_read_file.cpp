/*
 * Implements the buffered append file: write and append fill buffer_, write_out sends it with
 * pwrite at the offset where the disk part ends (size_ - buffered_), and sync makes those bytes
 * durable with fdatasync. Reads serve the disk part through pread or the one-block cache, then the
 * buffered tail. Errors go to add_error rather than stopping the file; the test hooks, once set,
 * replace pwrite and fdatasync for every file.
 */
#include "gps/storage/append_read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace gps {

namespace {

// Function-local statics, shared by every file and created on first use.
AppendReadFile::WriteHook& write_hook() {
    static AppendReadFile::WriteHook hook;
    return hook;
}

AppendReadFile::SyncHook& sync_hook() {
    static AppendReadFile::SyncHook hook;
    return hook;
}

ssize_t platform_write(int fd, const void* data, std::size_t n, off_t offset) {
    // pwrite writes at an explicit offset, independent of the descriptor's own position; an
    // interrupted call is retried.
    if (write_hook()) return write_hook()(fd, data, n, offset);
    ssize_t w;
    do {
        w = ::pwrite(fd, data, n, offset);
    } while (w < 0 && errno == EINTR);
    return w;
}

std::wstring widen_path(const std::string& path) {
    // Paths are UTF-8; error texts only need to be legible.
    return std::wstring(path.begin(), path.end());
}

}  // namespace

void AppendReadFile::set_write_hook(WriteHook hook) { write_hook() = std::move(hook); }

void AppendReadFile::set_sync_hook(SyncHook hook) { sync_hook() = std::move(hook); }

int AppendReadFile::sync_descriptor(int fd) {
    if (sync_hook()) return sync_hook()(fd);
    int r;
    do {
        r = ::fdatasync(fd);
    } while (r != 0 && errno == EINTR);
    return r;
}

AppendReadFile::AppendReadFile(const std::string& path, int capacity, bool read_only)
    : path_(path), capacity_(std::max(capacity, 1)), read_only_(read_only) {
    fd_ = read_only ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC)
                    : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        add_error(L"can't open file '" + widen_path(path) + L"'");
        return;
    }
    struct stat st;
    // When fstat fails, size_ stays 0 and appends start as if the file were empty.
    if (::fstat(fd_, &st) == 0) size_ = st.st_size;
}

AppendReadFile::~AppendReadFile() {
    flush();
    if (fd_ >= 0) ::close(fd_);
}

bool AppendReadFile::write_out() {
    if (buffered_ == 0) return true;
    if (fd_ < 0) return false;
    ++write_outs_;
    std::int64_t done = 0;
    // Buffered bytes start on disk where the written-out part ends: with size_ 1000 and 200
    // buffered, the write goes at offset 800.
    const std::int64_t disk_size = size_ - buffered_;
    while (done < buffered_) {
        ssize_t w = platform_write(fd_, buffer_.data() + done, static_cast<std::size_t>(buffered_ - done),
                                   static_cast<off_t>(disk_size + done));
        // A zero or failed write ends the attempt; whatever did go out is kept.
        if (w <= 0) {
            add_error(L"can't write file '" + widen_path(path_) + L"'");
            break;
        }
        done += w;
    }
    if (done > 0) {
        // The unwritten rest moves to the buffer's front so buffered_ still counts the tail of the
        // file; unsynced_ marks the written part for sync.
        std::memmove(buffer_.data(), buffer_.data() + done, static_cast<std::size_t>(buffered_ - done));
        buffered_ -= done;
        unsynced_ = true;
    }
    return buffered_ == 0;
}

bool AppendReadFile::sync() {
    if (!unsynced_ || fd_ < 0) return true;
    ++syncs_;
    if (sync_descriptor(fd_) != 0) {
        add_error(L"can't sync file '" + widen_path(path_) + L"'");
        return false;
    }
    unsynced_ = false;
    return true;
}

int AppendReadFile::write(const void* data, int n) {
    if (n <= 0 || read_only_) return 0;
    // Checked before any byte is taken, so a write that would pass the limit takes none.
    if (size_ + n > max_size) {
        add_error(L"file '" + widen_path(path_) + L"' would exceed the track size limit");
        return 0;
    }
    const auto* src = static_cast<const unsigned char*>(data);
    // The buffer is taken at the first append: a file only read needs none.
    if (buffer_.empty()) buffer_.resize(static_cast<std::size_t>(capacity_));
    const std::int64_t cap = capacity_;
    int done = 0;
    while (done < n) {
        // A full buffer goes out only when its room is needed.
        if (buffered_ >= cap && !write_out()) break;
        std::int64_t chunk = std::min<std::int64_t>(n - done, cap - buffered_);
        std::memcpy(buffer_.data() + buffered_, src + done, static_cast<std::size_t>(chunk));
        buffered_ += chunk;
        size_ += chunk;
        done += static_cast<int>(chunk);
    }
    position_ = size_;
    return done;
}

int AppendReadFile::read(void* data, int n) {
    if (n <= 0 || position_ < 0 || position_ >= size_) return 0;
    auto* dst = static_cast<unsigned char*>(data);
    int got = 0;
    const std::int64_t disk_size = size_ - buffered_;
    // The position may start on disk and run into the buffer; a short pread returns only what it
    // got.
    if (position_ < disk_size) {
        std::int64_t k = std::min<std::int64_t>(n, disk_size - position_);
        if (fd_ < 0) return 0;
        ssize_t r;
        if (through_cache(position_, k)) {
            std::memcpy(dst, cache_.data() + (position_ - cache_start_), static_cast<std::size_t>(k));
            r = static_cast<ssize_t>(k);
        } else {
            do {
                r = ::pread(fd_, dst, static_cast<std::size_t>(k), static_cast<off_t>(position_));
            } while (r < 0 && errno == EINTR);
        }
        if (r <= 0) return 0;
        position_ += r;
        got = static_cast<int>(r);
        if (r < k) return got;
    }
    if (got < n && position_ >= disk_size && position_ < size_) {
        std::int64_t k = std::min<std::int64_t>(n - got, size_ - position_);
        std::memcpy(dst + got, buffer_.data() + (position_ - disk_size), static_cast<std::size_t>(k));
        position_ += k;
        got += static_cast<int>(k);
    }
    return got;
}

bool AppendReadFile::through_cache(std::int64_t from, std::int64_t n) {
    // A read-only file may be another writer's: it is read afresh each time.
    if (n > kCacheBlock || read_only_) return false;
    if (from >= cache_start_ && from + n <= cache_start_ + cache_len_) return true;
    // Only reads within one block are cached: the block is read whole (as
    // far as the disk part goes).
    const std::int64_t block = from - from % kCacheBlock;
    // Example: from 5000, n 100 lies in block 4096 and is cached; from 4090, n 10 crosses into the
    // next block and is read directly.
    if (from + n > block + kCacheBlock) return false;
    if (cache_.empty()) cache_.resize(static_cast<std::size_t>(kCacheBlock));
    // The block is cut where the disk part ends, so buffered bytes never enter the cache.
    const std::int64_t len = std::min<std::int64_t>(kCacheBlock, size_ - buffered_ - block);
    cache_len_ = 0;
    ssize_t r;
    do {
        r = ::pread(fd_, cache_.data(), static_cast<std::size_t>(len), static_cast<off_t>(block));
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return false;
    cache_start_ = block;
    cache_len_ = r;
    return from + n <= cache_start_ + cache_len_;
}

bool AppendReadFile::seek64(std::int64_t p) {
    if (p < 0 || p > size_) return false;
    position_ = p;
    return true;
}

bool AppendReadFile::flush() {
    const bool written = write_out();
    return sync() && written;
}

bool AppendReadFile::truncate(std::int64_t n) {
    if (read_only_) return false;
    bool flushed = flush();
    // The position is reset before the checks, so it is 0 even when the cut is refused.
    position_ = 0;
    // After a failed flush some bytes are still only buffered, so the cut may not reach past what
    // is on the disk.
    if (fd_ < 0 || n < 0 || (!flushed && n > size_ - buffered_)) return false;
    if (::ftruncate(fd_, static_cast<off_t>(n)) != 0) {
        add_error(L"can't set the size of file '" + widen_path(path_) + L"'");
        return false;
    }
    // Bytes that never reached the disk are dropped with the cut.
    buffered_ = 0;
    // The cached block may lie beyond the new end.
    cache_len_ = 0;
    size_ = n;
    return true;
}

}  // namespace gps
