#include "skinner/skinfile/skin_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/stored_zip.h"
#include "util/utf.h"

namespace skinner {

namespace {

// Entry names are UTF-8; names are compared in UTF-8 with ASCII letters folded.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_narrow(std::string s) {
    for (auto& c : s) c = lower_ascii(c);
    return s;
}

// Orders names as their ASCII-folded forms would sort, without folding copies.
bool folded_less(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(lower_ascii(a[i])), y = static_cast<unsigned char>(lower_ascii(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// Bytes the archive owns.
class OwnedBytes : public util::ByteSource {
public:
    explicit OwnedBytes(std::string bytes) : bytes_(std::move(bytes)), view_(bytes_) {}
    uint64_t size() override { return bytes_.size(); }
    std::size_t read_at(uint64_t offset, void* buffer, std::size_t n) override {
        return view_.read_at(offset, buffer, n);
    }

private:
    std::string bytes_;
    util::MemorySource view_;
};

// A regular file, open for the archive's life, of the size it had when opened.
class OpenFile : public util::ByteSource {
public:
    // Null when path is no regular file that opens.
    static std::unique_ptr<OpenFile> open(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return nullptr;
        }
        return std::unique_ptr<OpenFile>(new OpenFile(fd, static_cast<uint64_t>(info.st_size)));
    }
    ~OpenFile() override { ::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    uint64_t size() override { return size_; }
    std::size_t read_at(uint64_t offset, void* buffer, std::size_t n) override {
        std::size_t got = 0;
        while (got < n && offset + got < size_) {
            const ssize_t r = ::pread(fd_, static_cast<char*>(buffer) + got, n - got, static_cast<off_t>(offset + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        return got;
    }

private:
    OpenFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    uint64_t size_;
};

// Reads the archive in windows for the walk over its local headers, which
// moves forward a few dozen bytes at a time: a window serves every header it
// holds, so the walk makes a few reads instead of two for every entry.
class ReadAhead : public util::ByteSource {
public:
    explicit ReadAhead(util::ByteSource& from) : from_(from) {}
    uint64_t size() override { return from_.size(); }
    std::size_t read_at(uint64_t offset, void* buffer, std::size_t n) override {
        if (n > kWindow) return from_.read_at(offset, buffer, n);
        if (offset < start_ || offset + n > start_ + window_.size()) {
            window_.resize(kWindow);
            window_.resize(from_.read_at(offset, window_.data(), kWindow));
            start_ = offset;
        }
        const std::size_t have = static_cast<std::size_t>(std::min<uint64_t>(n, start_ + window_.size() - offset));
        std::memcpy(buffer, window_.data() + (offset - start_), have);
        return have;
    }

private:
    static constexpr std::size_t kWindow = 64 * 1024;
    util::ByteSource& from_;
    uint64_t start_ = 0;
    std::string window_;  // the bytes from start_ on
};

}  // namespace

SkinArchive::SkinArchive() = default;
SkinArchive::SkinArchive(SkinArchive&&) noexcept = default;
SkinArchive& SkinArchive::operator=(SkinArchive&&) noexcept = default;
SkinArchive::~SkinArchive() = default;

SkinArchive::SkinArchive(const std::wstring& path) {
    if (path.empty()) return;
    source_ = OpenFile::open(util::utf8_from_wide(path));
    walk();
}

SkinArchive SkinArchive::from_bytes(std::string bytes) {
    SkinArchive a;
    a.source_ = std::make_unique<OwnedBytes>(std::move(bytes));
    a.walk();
    return a;
}

void SkinArchive::walk() {
    if (!source_) return;
    ReadAhead ahead(*source_);
    entries_ = util::list_stored_entries(ahead);
    // No entry: no archive, and nothing more is read from it.
    if (entries_.empty()) source_.reset();
    // Pictures are looked up by name many times while a skin loads: each
    // folded name maps to the first entry that carries it.
    entries_.shrink_to_fit();
    by_name_.resize(entries_.size());
    for (int i = 0; i < count(); ++i) by_name_[static_cast<std::size_t>(i)] = i;
    std::stable_sort(by_name_.begin(), by_name_.end(),
                     [this](int a, int b) { return folded_less(entries_[a].name, entries_[b].name); });
}

int SkinArchive::find_by_extension(const std::wstring& ext) const {
    std::string want = lower_narrow(util::utf8_from_wide(ext));
    for (int i = 0; i < count(); ++i) {
        const std::string& name = entries_[i].name;
        std::size_t slash = name.find_last_of("/\\");
        std::size_t dot = name.find_last_of('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) continue;
        if (lower_narrow(name.substr(dot + 1)) == want) return i;
    }
    return -1;
}

int SkinArchive::find(const std::wstring& name) const {
    const std::string want = util::utf8_from_wide(name);
    const auto found = std::lower_bound(by_name_.begin(), by_name_.end(), want, [this](int i, const std::string& w) {
        return folded_less(entries_[i].name, w);
    });
    if (found == by_name_.end() || folded_less(want, entries_[*found].name)) return -1;
    return *found;
}

bool SkinArchive::read(int index, std::string& out) const {
    return read_head(index, index >= 0 && index < count() ? entries_[index].size : 0, out);
}

bool SkinArchive::read_head(int index, std::size_t max_bytes, std::string& out) const {
    out.clear();
    if (index < 0 || index >= count() || !source_) return false;
    const util::StoredEntry& e = entries_[index];
    const std::size_t n = std::min<std::size_t>(max_bytes, e.size);
    out.resize(n);
    if (n > 0 && source_->read_at(e.data_offset, out.data(), n) != n) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace skinner
