/*
 * Keeps a fixed-size seal file beside a track's level files and checks it against them. make_seal
 * gathers, for each open level, its sealed size, inode, nanosecond modification and change times
 * and a hash of the bytes just before that size. write_seal stores these as a tag, one 40-byte
 * little-endian group per level and a trailing checksum. read_seal accepts a file only when its
 * length, tag and checksum all match. seal_fits then compares an accepted seal with the files as
 * they are now, and seal_level_files runs open, make_seal and write_seal for a whole track.
 */
#include "gps/storage/track_seal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gps {

namespace {

// Marks a seal; read_seal rejects a file whose first eight bytes differ from it.
constexpr char kSealTag[8] = {'w', 'r', 's', 'e', 'a', 'l', '0', '1'};
// The most bytes before a sealed size that are hashed; tail_hash reads them into a stack buffer of
// this size.
constexpr std::int64_t kTailBytes = 4096;

// A 64-bit hash of bytes, eight at a time (little-endian words).
std::uint64_t hash_bytes(const unsigned char* p, std::size_t n) {
    // The length n is mixed into the start value before any byte is folded in.
    std::uint64_t h = 0x243F6A8885A308D3ull ^ n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w = 0;
        // Builds the word from p[i+7] down to p[i], so p[i] ends up in the lowest byte
        // (little-endian).
        for (int k = 7; k >= 0; --k) w = (w << 8) | p[i + static_cast<std::size_t>(k)];
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 31;
    }
    // The last n % 8 bytes, which do not fill a word, are folded in one at a time.
    for (; i < n; ++i) {
        h = (h ^ p[i]) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    return h ^ (h >> 33);
}

// Little-endian store of v into p[0..7]; get_u64 is its inverse.
void put_u64(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint64_t get_u64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// One nanosecond count per timestamp, so the seal compares st_mtim and st_ctim exactly, sub-second
// part included.
std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// pread leaves the descriptor's file position alone and is retried on EINTR; end of file before n
// bytes (r == 0) or an error gives false, and n == 0 gives true.
bool read_at(int fd, unsigned char* out, std::int64_t n, std::int64_t offset) {
    std::int64_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out + got, static_cast<std::size_t>(n - got), static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += r;
    }
    return true;
}

}  // namespace

std::string seal_path(const std::string& base) { return base + ".seal"; }

bool tail_hash(int fd, std::int64_t end, std::uint64_t& out) {
    if (fd < 0 || end < 0) return false;
    // For end 10000 the hashed range is [5904, 10000); for end 300 it is [0, 300); for end 0 no
    // bytes are read and the hash is of an empty range.
    const std::int64_t from = end > kTailBytes ? end - kTailBytes : 0;
    unsigned char bytes[kTailBytes];
    if (!read_at(fd, bytes, end - from, from)) return false;
    out = hash_bytes(bytes, static_cast<std::size_t>(end - from));
    return true;
}

bool make_seal(const int fds[kTrackLevels], const std::int64_t sizes[kTrackLevels], TrackSeal& out) {
    for (int l = 0; l < kTrackLevels; ++l) {
        struct stat st;
        // Returns at the first level that has no descriptor or cannot be stat'ed, leaving out
        // filled only for the levels before it.
        if (fds[l] < 0 || ::fstat(fds[l], &st) != 0) return false;
        out.size[l] = sizes[l];
        out.inode[l] = static_cast<std::uint64_t>(st.st_ino);
        out.modified[l] = nanoseconds(st.st_mtim);
        out.changed[l] = nanoseconds(st.st_ctim);
        if (!tail_hash(fds[l], sizes[l], out.tail[l])) return false;
    }
    return true;
}

bool read_seal(const std::string& path, TrackSeal& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // Room for one byte more than a seal, so a longer file reads kSealFileSize + 1 bytes and is
    // told apart from a seal.
    unsigned char bytes[kSealFileSize + 1];
    std::int64_t got = 0;
    for (;;) {
        const ssize_t r = ::read(fd, bytes + got, sizeof bytes - static_cast<std::size_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += r;
        if (got == static_cast<std::int64_t>(sizeof bytes)) break;
    }
    ::close(fd);
    if (got != kSealFileSize || std::memcmp(bytes, kSealTag, sizeof kSealTag) != 0) return false;
    // The checksum covers the tag and every level group, so a torn or altered seal fails here.
    if (get_u64(bytes + kSealFileSize - 8) != hash_bytes(bytes, kSealFileSize - 8)) return false;
    const unsigned char* p = bytes + sizeof kSealTag;
    // Each level takes 40 bytes: size, inode, modification time, change time and tail hash, each a
    // little-endian u64.
    for (int l = 0; l < kTrackLevels; ++l, p += 40) {
        out.size[l] = static_cast<std::int64_t>(get_u64(p));
        out.inode[l] = get_u64(p + 8);
        out.modified[l] = static_cast<std::int64_t>(get_u64(p + 16));
        out.changed[l] = static_cast<std::int64_t>(get_u64(p + 24));
        out.tail[l] = get_u64(p + 32);
    }
    return true;
}

bool write_seal(const std::string& path, const TrackSeal& seal) {
    unsigned char bytes[kSealFileSize] = {};
    std::memcpy(bytes, kSealTag, sizeof kSealTag);
    unsigned char* p = bytes + sizeof kSealTag;
    for (int l = 0; l < kTrackLevels; ++l, p += 40) {
        put_u64(p, static_cast<std::uint64_t>(seal.size[l]));
        put_u64(p + 8, seal.inode[l]);
        put_u64(p + 16, static_cast<std::uint64_t>(seal.modified[l]));
        put_u64(p + 24, static_cast<std::uint64_t>(seal.changed[l]));
        put_u64(p + 32, seal.tail[l]);
    }
    put_u64(bytes + kSealFileSize - 8, hash_bytes(bytes, kSealFileSize - 8));
    // Opened without O_TRUNC, so the old seal is overwritten in place; O_NOFOLLOW refuses a
    // symbolic link as the last path component.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    std::int64_t done = 0;
    while (done < kSealFileSize) {
        const ssize_t w = ::pwrite(fd, bytes + done, static_cast<std::size_t>(kSealFileSize - done), done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += w;
    }
    bool ok = done == kSealFileSize;
    struct stat st;
    // Anything past the seal (a longer file of another kind) is cut.
    if (ok && ::fstat(fd, &st) == 0 && st.st_size != kSealFileSize) ok = ::ftruncate(fd, kSealFileSize) == 0;
    ::close(fd);
    return ok;
}

bool seal_level_files(const std::string& base) {
    int fds[kTrackLevels];
    std::int64_t sizes[kTrackLevels];
    bool ok = true;
    for (int l = 0; l < kTrackLevels; ++l) {
        fds[l] = ::open((base + "." + std::to_string(l)).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        sizes[l] = 0;
        // A failing level only marks the result false; the loop still tries every level, so each
        // descriptor that did open is closed below.
        if (fds[l] < 0 || ::fstat(fds[l], &st) != 0 || st.st_size % level_record_size(l) != 0)
            ok = false;
        else
            sizes[l] = st.st_size;
    }
    TrackSeal seal;
    // The seal is made and written only when every level opened, was stat'ed and held whole
    // records.
    ok = ok && make_seal(fds, sizes, seal) && write_seal(seal_path(base), seal);
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
    return ok;
}

// Relies on remove setting errno; ENOENT counts as success because no seal is then left.
bool remove_seal(const std::string& path) { return std::remove(path.c_str()) == 0 || errno == ENOENT; }

bool seal_fits(const TrackSeal& seal, const int fds[kTrackLevels], const std::int64_t sizes[kTrackLevels]) {
    for (int l = 0; l < kTrackLevels; ++l) {
        const std::int64_t s = seal.size[l];
        struct stat st;
        if (fds[l] < 0 || ::fstat(fds[l], &st) != 0) return false;
        // A sealed size larger than the file now means the file was cut: a file of 3200 bytes
        // against a seal of 3216 fails here, as does an inode that changed.
        if (s < 0 || s > sizes[l] || s % level_record_size(l) != 0 ||
            static_cast<std::uint64_t>(st.st_ino) != seal.inode[l])
            return false;
        const bool untouched =
            nanoseconds(st.st_mtim) == seal.modified[l] && nanoseconds(st.st_ctim) == seal.changed[l];
        // Changed times pass only when the file also grew past the sealed size; equal times pass
        // whatever the size, and both cases still need the tail check below.
        if (!untouched && sizes[l] == s) return false;
        std::uint64_t h = 0;
        // The hash of the bytes before the sealed size must match, so different data there fails
        // even when sizes and times agree.
        if (!tail_hash(fds[l], s, h) || h != seal.tail[l]) return false;
    }
    return true;
}

}  // namespace gps
