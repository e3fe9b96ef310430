/*
 * Reads stored zip archives by opening the archive file once and walking its entry headers with
 * util::next_stored_entry through a FileSource adapter. next_header_ carries the walk's cursor
 * from one call to the next, and rewind resets it. Once an entry is current, reads come from its
 * data range, with position_ counted from data_offset_. open_entry always restarts the walk from
 * the beginning.
 */
#include "base/zipfile.h"

#include "base/path.h"
#include "base/text.h"

#include <algorithm>
#include <climits>

namespace liba {

namespace {

// The archive file as the stored-zip walk reads it.
class FileSource : public util::ByteSource {
public:
    FileSource(os::File& file, int size) : file_(file), size_(size) {}
    uint64_t size() override { return static_cast<uint64_t>(size_); }
    std::size_t read_at(uint64_t offset, void* buffer, std::size_t n) override {
        // An offset past the end or a failed seek reports zero bytes read.
        if (offset > static_cast<uint64_t>(size_) || !file_.seek(static_cast<int>(offset))) return 0;
        // The request is clamped to INT_MAX because the file's read takes an int count.
        const int got = file_.read(buffer, static_cast<int>(std::min<std::size_t>(n, INT_MAX)));
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }

private:
    os::File& file_;
    int size_;
};

}  // namespace

// The size is taken once here and bounds every later walk.
ZipFile::ZipFile(const std::wstring& path) : archive_(path, 0) { archive_size_ = archive_.size(); }

void ZipFile::rewind() {
    next_header_ = util::kWalkStart;
    position_ = 0;
    data_offset_ = 0;
    size_ = 0;
}

std::wstring ZipFile::next_entry() {
    if (!archive_.ok()) {
        next_header_ = util::kWalkEnd;
        return std::wstring();
    }
    FileSource source(archive_, archive_size_);
    util::StoredEntry entry;
    // At the end of the walk, the current entry's offset, size and position keep their previous
    // values.
    if (!util::next_stored_entry(source, next_header_, entry)) return std::wstring();
    data_offset_ = static_cast<int>(entry.data_offset);
    size_ = static_cast<int>(entry.size);
    position_ = 0;
    return to_wide(entry.name);
}

bool ZipFile::open_entry(const std::wstring& name) {
    rewind();
    for (;;) {
        std::wstring entry = next_entry();
        if (entry.empty()) {
            // After a failed search nothing is current: size_ is 0, so read returns 0.
            rewind();
            return false;
        }
        // With duplicate names, the first matching entry in archive order wins.
        if (path_equal(entry, name)) return true;
    }
}

int ZipFile::read(void* buffer, int n) {
    if (n <= 0 || !buffer || position_ >= size_) return 0;
    // Example: with size_ 100, position_ 90 and n 50, k is 10, so a read never runs past the
    // entry.
    int k = std::min(n, size_ - position_);
    if (!archive_.seek(data_offset_ + position_)) return 0;
    int got = archive_.read(buffer, k);
    position_ += got;
    return got;
}

int ZipFile::skip(int n) {
    // Example: at position 10, n -25 clamps the target to 0 and returns -10; the position never
    // leaves 0..size_.
    long target = std::clamp<long>(static_cast<long>(position_) + n, 0, size_);
    int moved = static_cast<int>(target - position_);
    position_ = static_cast<int>(target);
    return moved;
}

bool ZipFile::seek(int pos) {
    // pos equal to size_ is accepted and puts the position at the end of the entry.
    if (pos < 0 || pos > size_) return false;
    position_ = pos;
    return true;
}

}  // namespace liba
