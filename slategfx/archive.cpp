/*
 * Buffers reads or writes of a file through a 4096-byte block. base_ is the file position of the
 * block's first byte and used_ counts bytes consumed or filled, so the current position is base_ +
 * used_. Loading refills the block with fill and storing empties it with drain. The typed getters
 * and putters build little-endian values byte by byte. Any failure sets ok_ to false, and every
 * later read or write then fails. close hands read-ahead bytes back or flushes what was written,
 * and the destructor calls it.
 */
#include "slategfx/archive.h"

#include <algorithm>
#include <cstring>

#include "slategfx/file.h"

namespace telka_tech::slategfx {

archive::archive(file* f, mode m) : file_(f), mode_(m), ok_(f != nullptr) {
    if (ok_) {
        base_ = f->get_position();
        // A negative starting position from the file marks the archive failed from the start.
        ok_ = base_ >= 0;
    }
}

archive::~archive() { close(); }

long long archive::get_position() const { return base_ + static_cast<long long>(used_); }

long long archive::bytes_left() const {
    if (!file_) return -1;
    const long long length = file_->get_length();
    return length < 0 ? -1 : std::max(0LL, length - get_position());
}

bool archive::fill() {
    // Moves base_ past the whole previous block: if held_ was 4096 at base 0, base_ becomes 4096.
    // A read of zero bytes reports false.
    base_ += static_cast<long long>(held_);
    used_ = 0;
    held_ = file_->read(buffer_, buffer_size);
    return held_ > 0;
}

bool archive::drain() {
    if (used_ > 0 && !file_->write(buffer_, used_)) return false;
    base_ += static_cast<long long>(used_);
    used_ = 0;
    return true;
}

bool archive::read(void* out, size_t count) {
    // Using the wrong mode or a closed archive also fails it for good.
    if (!ok_ || closed_ || mode_ != load) return ok_ = false;
    auto* dst = static_cast<unsigned char*>(out);
    while (count > 0) {
        if (used_ == held_ && !fill()) return ok_ = false;
        size_t n = std::min(count, held_ - used_);
        // A null out only advances the position, which lets skip reuse this loop.
        if (dst) {
            std::memcpy(dst, buffer_ + used_, n);
            dst += n;
        }
        used_ += n;
        count -= n;
    }
    return true;
}

bool archive::skip(size_t count) { return read(nullptr, count); }

bool archive::write(const void* in, size_t count) {
    if (!ok_ || closed_ || mode_ != store) return ok_ = false;
    const auto* src = static_cast<const unsigned char*>(in);
    while (count > 0) {
        if (used_ == buffer_size && !drain()) return ok_ = false;
        size_t n = std::min(count, buffer_size - used_);
        if (src) {
            std::memcpy(buffer_ + used_, src, n);
            src += n;
        } else {
            std::memset(buffer_ + used_, 0, n);
        }
        used_ += n;
        count -= n;
    }
    return true;
}

bool archive::write_zeros(size_t count) { return write(nullptr, count); }

bool archive::get_i32(int32_t& v) {
    unsigned char b[4];
    if (!read(b, 4)) return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                             (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
    return true;
}

bool archive::get_f64(double& v) {
    unsigned char b[8];
    if (!read(b, 8)) return false;
    uint64_t bits = 0;
    // Bytes are taken from b[7] down to b[0], so b[0] becomes the lowest byte of the bits.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
    std::memcpy(&v, &bits, sizeof v);
    return true;
}

bool archive::put_i32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    return write(b, 4);
}

bool archive::put_f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(bits >> (8 * i));
    return write(b, 8);
}

bool archive::close() {
    // A second close, or one with no file, only reports the remembered state.
    if (closed_ || !file_) return ok_;
    closed_ = true;
    if (mode_ == load) {
        // Give back what was read ahead.
        if (held_ > used_ && file_->seek(get_position(), file::begin) < 0) ok_ = false;
    } else if (ok_) {
        // A failed storing archive is only marked closed; its buffered bytes are not written.
        if (!drain() || !file_->flush()) ok_ = false;
    }
    return ok_;
}

}  // namespace telka_tech::slategfx
