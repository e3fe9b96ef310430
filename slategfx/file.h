#pragma once
// Files for the layer and image classes: a plain file over a descriptor, and
// the memory file below it. Failures are results (false, -1, a short count),
// never exceptions.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "slategfx/api.h"
#include "slategfx/object.h"

namespace util {
class ReplacementFile;
}

namespace telka_tech::slategfx {

class SLATEGFX_API file : public object {
public:
    // Open flags. Reading never locks the file out for others (deny-none is the
    // only sharing mode there is here); mode_create truncates an existing file.
    enum open_flags : unsigned {
        mode_read = 0x0000,
        mode_write = 0x0001,
        mode_read_write = 0x0002,
        share_deny_none = 0x0040,
        mode_create = 0x1000,
    };
    enum seek_from { begin = 0, current = 1, end = 2 };

    file();
    ~file() override;  // closes; a temporary that was never committed is removed
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    // The path is UTF-8 (or wide, converted). After a successful open the file
    // keeps the absolute path, so that it can be opened again by path later.
    bool open(const wchar_t* path, unsigned flags);
    bool open(const std::string& path, unsigned flags);
    // Creates a new temporary file beside `final_path` for writing; commit()
    // flushes it to the disk and renames it over final_path, so an existing
    // file is never left half written (util/replace_file.h). The file stays
    // open on final_path after the commit.
    bool create_temporary(const std::string& final_path);
    bool commit();

    // The new position, or -1 when the seek failed (the position is kept).
    virtual long long seek(long long offset, seek_from from);
    // Reads up to count bytes; returns how many arrived (0 at the end or on error).
    virtual size_t read(void* buffer, size_t count);
    // Writes all count bytes or returns false.
    virtual bool write(const void* buffer, size_t count);
    virtual bool flush();
    virtual void close();
    virtual long long get_position() const;
    // The length in bytes, or -1 when it cannot be told.
    virtual long long get_length() const;
    virtual bool is_open() const;
    // Absolute UTF-8 path; empty for memory files and closed files.
    const std::string& get_file_path() const { return path_; }

protected:
    std::string path_;

private:
    int fd_ = -1;
    std::unique_ptr<util::ReplacementFile> replacement_;  // while an uncommitted temporary is open
};

// A file in memory. Three kinds:
//  - mem_file(): empty and growing as it is written;
//  - mem_file(data, size): reads the given bytes (not copied, not writable);
//  - mem_file(buffer, capacity): writes into a buffer of the caller's that
//    never grows; a write that does not fit fails and writes nothing.
class SLATEGFX_API mem_file : public file {
public:
    mem_file();
    mem_file(const void* data, size_t size);
    mem_file(void* buffer, size_t capacity);

    long long seek(long long offset, seek_from from) override;
    size_t read(void* buffer, size_t count) override;
    bool write(const void* buffer, size_t count) override;
    bool flush() override { return true; }
    void close() override;
    long long get_position() const override { return static_cast<long long>(position_); }
    long long get_length() const override { return static_cast<long long>(length_); }
    bool is_open() const override { return open_; }

    // The bytes of the file (its length is get_length()).
    const unsigned char* data() const;

private:
    enum class kind { growing, reading, fixed };
    kind kind_;
    std::vector<unsigned char> grown_;
    const unsigned char* read_data_ = nullptr;
    unsigned char* fixed_data_ = nullptr;
    size_t capacity_ = 0;
    size_t length_ = 0;
    size_t position_ = 0;
    bool open_ = true;
};

}  // namespace telka_tech::slategfx
