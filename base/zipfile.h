#pragma once
// A reader of stored (uncompressed) zip archives, such as skin files, by the
// walk of util/stored_zip.h over the archive file (never read whole).
//
// Once an entry is open the object reads as that entry's bytes. Names match
// as path_equal does (case-insensitive, either separator).
#include <string>

#include "base/file.h"
#include "base/stream.h"
#include "util/stored_zip.h"

namespace liba {

class ZipFile : public ResourceReaderWriterBase {
public:
    explicit ZipFile(const std::wstring& path);

    // Walks from the start; true when the entry was found and is now current.
    bool open_entry(const std::wstring& name);
    // Makes the next entry current and returns its name; empty at the end.
    std::wstring next_entry();
    // Starts the walk again from the beginning.
    void rewind();

    int read(void* buffer, int n) override;
    int skip(int n) override;
    int size() override { return size_; }
    // Positions outside 0..size are refused.
    bool seek(int pos) override;
    int tell() override { return position_; }
    int write(const void*, int) override { return 0; }
    int data_offset() const { return data_offset_; }
    // Whether the archive itself could be opened.
    bool archive_ok() const { return archive_.ok(); }

private:
    os::File archive_;
    int archive_size_ = 0;
    uint64_t next_header_ = util::kWalkStart;
    int position_ = 0;
    int data_offset_ = 0;
    int size_ = 0;
};

}  // namespace liba
