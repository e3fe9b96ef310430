#pragma once
// A buffered reader or writer over a file for the stored forms of the layer
// classes. Numbers are stored little-endian whatever the host: every value is
// put together or taken apart byte by byte. A failed read or write is
// remembered (ok() turns false) and later calls do nothing.
#include <cstddef>
#include <cstdint>

#include "slategfx/api.h"

namespace telka_tech::slategfx {

class file;

class SLATEGFX_API archive {
public:
    enum mode { store = 0, load = 1 };
    static constexpr size_t buffer_size = 4096;

    archive(file* f, mode m);
    ~archive();  // close()
    archive(const archive&) = delete;
    archive& operator=(const archive&) = delete;

    bool is_loading() const { return mode_ == load; }
    bool is_storing() const { return mode_ == store; }
    file* get_file() const { return file_; }
    bool ok() const { return ok_; }
    // Marks the archive failed (a caller found the stored data unusable).
    void set_failed() { ok_ = false; }
    // The position in the file of the next byte read or written.
    long long get_position() const;
    // How many bytes the file holds beyond get_position() (-1 when unknown).
    long long bytes_left() const;

    // All or nothing: false when fewer bytes were there or could be written.
    bool read(void* out, size_t count);
    bool write(const void* in, size_t count);
    bool write_zeros(size_t count);
    bool skip(size_t count);

    bool get_i32(int32_t& v);
    bool get_f64(double& v);
    bool put_i32(int32_t v);
    bool put_f64(double v);

    // Loading: gives the bytes read ahead back to the file, so the file stands
    // right after the last byte used. Storing: writes what is buffered and
    // flushes the file. Returns ok().
    bool close();

private:
    bool fill();
    bool drain();

    file* file_;
    mode mode_;
    bool ok_;
    bool closed_ = false;
    long long base_ = 0;  // file position of buffer_[0]
    size_t used_ = 0;     // bytes consumed (loading) or filled (storing)
    size_t held_ = 0;     // bytes in the buffer (loading)
    unsigned char buffer_[buffer_size];
};

}  // namespace telka_tech::slategfx
