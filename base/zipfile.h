#pragma once
// A reader of stored (uncompressed) zip archives, such as skin files.
//
// It walks the local file headers from the start of the archive; the central
// directory is never read. Each header needs the signature 50 4B 03 04,
// method 0 (stored) and equal compressed and uncompressed sizes; the walk
// ends at the first entry that is compressed, damaged, truncated or larger
// than what is left of the archive, and it only ever moves forward, so a
// hostile archive can neither loop nor make it read past the end. After an
// entry whose flag bit 3 is set, an optional data descriptor is skipped.
//
// Once an entry is open the object reads as that entry's bytes. Names match
// as path_equal does (case-insensitive, either separator).
#include <string>

#include "base/file.h"
#include "base/stream.h"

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
    int next_header_ = 0;
    int position_ = 0;
    int data_offset_ = 0;
    int size_ = 0;
};

}  // namespace liba
