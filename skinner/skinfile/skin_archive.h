#pragma once
// The stored-zip container of a skin, as the skin reader needs it: the entries
// of the archive's walk (util/stored_zip.h), found by name or extension
// without regard to ASCII case. A file that is not such an archive has no
// entries.
//
// An archive on disk is not read into memory: the walk reads the local
// headers only, and an entry's bytes are read from the file when they are
// asked for. The file stays open while the archive lives, so the entries read
// are those of the file that was walked even when it is replaced later.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/stored_zip.h"

namespace skinner {

class SkinArchive {
public:
    explicit SkinArchive(const std::wstring& path);
    // Over bytes already in memory (tests, the fuzz target).
    static SkinArchive from_bytes(std::string bytes);
    SkinArchive(SkinArchive&&) noexcept;
    SkinArchive& operator=(SkinArchive&&) noexcept;
    ~SkinArchive();

    bool is_archive() const { return !entries_.empty(); }
    int count() const { return static_cast<int>(entries_.size()); }
    const std::string& name(int index) const { return entries_[index].name; }
    // The size of the entry's bytes.
    std::size_t size(int index) const { return entries_[index].size; }
    // Index of the first entry whose extension equals ext (no dot), any case; -1 when none.
    int find_by_extension(const std::wstring& ext) const;
    // Index of the entry of that name, any case; -1 when none.
    int find(const std::wstring& name) const;
    // The entry's bytes; false when the read comes up short (the file
    // shrank or cannot be read).
    bool read(int index, std::string& out) const;
    // The first bytes of the entry, at most max_bytes of them; false as read.
    bool read_head(int index, std::size_t max_bytes, std::string& out) const;

private:
    SkinArchive();
    void walk();
    std::unique_ptr<util::ByteSource> source_;
    std::vector<util::StoredEntry> entries_;
    // Entry indices ordered by folded name, the first entry of a name first.
    std::vector<int> by_name_;
};

}  // namespace skinner
