// PNG encoding into memory, then to a file that is replaced safely. The rows
// are filtered one at a time and streamed through zlib into IDAT chunks
// written straight into the output; the chunks (IHDR, IDAT, IEND) are framed
// here, with zlib's CRC-32.
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/codec/png.h"
#include "util/replace_file.h"

namespace plat {
namespace {

// Every row unfiltered, compressed at zlib's fastest level. Measured on the
// dashboard's 240x320 shot (anti-aliased dials and text over flat panels): no
// filter gives the smallest file ("sub" and "up" are 30-40 % larger) in the
// least time. A 16 KiB window (a dozen rows back on a 480-pixel screen, where
// a screen's repeats are) and an 8192-entry hash keep the compressor's
// memory at about 100 KiB (a quarter of zlib's defaults) for a file 4 %
// larger in as much work (smaller tables cost more: the window slides more
// often). The image is never held whole, only the compressed output: each
// fresh page costs a fault, and a page fault costs more than compressing
// the page.
constexpr uint8_t kFilterNone = 0;
constexpr int kLevel = 1;
constexpr int kWindowBits = 14;
constexpr int kMemLevel = 6;
// The data room of each IDAT chunk.
constexpr size_t kIdatRoom = 8192;

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v >> 24);
    out[at + 1] = static_cast<uint8_t>(v >> 16);
    out[at + 2] = static_cast<uint8_t>(v >> 8);
    out[at + 3] = static_cast<uint8_t>(v);
}

// Ends the chunk opened at `start` with `length` data bytes in place after
// its header: cuts the room to the length, writes length and CRC.
void close_chunk(std::vector<uint8_t>& out, size_t start, size_t length) {
    const size_t end = start + 8 + length;
    out.resize(end + 4);
    put32(out, start, static_cast<uint32_t>(length));
    put32(out, end, static_cast<uint32_t>(crc32(0, out.data() + start + 4, static_cast<uInt>(length + 4))));
}

// Opens a chunk with room for `length` data bytes; returns where it starts.
size_t open_chunk(std::vector<uint8_t>& out, const char type[4], size_t length) {
    const size_t start = out.size();
    out.resize(start + 8 + length);
    std::memcpy(out.data() + start + 4, type, 4);
    return start;
}

// A zlib stream whose IDAT chunks go into `out` as the output fills them.
class IdatWriter {
public:
    explicit IdatWriter(std::vector<uint8_t>& out) : out_(out) {
        ok_ = deflateInit2(&z_, kLevel, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~IdatWriter() {
        if (ok_) deflateEnd(&z_);
    }
    IdatWriter(const IdatWriter&) = delete;
    IdatWriter& operator=(const IdatWriter&) = delete;

    bool ok() const { return ok_; }

    bool add(const uint8_t* data, size_t size) {
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(size);
        while (z_.avail_in > 0) {
            if (z_.avail_out == 0) next_chunk();
            if (deflate(&z_, Z_NO_FLUSH) != Z_OK) return false;
        }
        return true;
    }

    // Ends the stream and its last chunk.
    bool finish() {
        for (;;) {
            if (z_.avail_out == 0) next_chunk();
            const int r = deflate(&z_, Z_FINISH);
            if (r == Z_STREAM_END) break;
            // Z_FINISH stops short only for want of room; anything else would loop.
            if (r != Z_OK || z_.avail_out != 0) return false;
        }
        const size_t used = kIdatRoom - z_.avail_out;
        if (used == 0) {
            out_.resize(chunk_);  // the stream ended with the previous chunk
        } else {
            close_chunk(out_, chunk_, used);
        }
        return true;
    }

private:
    void next_chunk() {
        if (chunk_ != kNone) close_chunk(out_, chunk_, kIdatRoom);
        chunk_ = open_chunk(out_, "IDAT", kIdatRoom);
        z_.next_out = out_.data() + chunk_ + 8;
        z_.avail_out = static_cast<uInt>(kIdatRoom);
    }

    static constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<uint8_t>& out_;
    z_stream z_{};
    bool ok_ = false;
    size_t chunk_ = kNone;
};

bool save_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (path.empty()) return false;
    return util::replace_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

bool encode_png_rows(int width, int height, bool with_alpha, const PngRows& rows, std::vector<uint8_t>& out) {
    out.clear();
    if (width <= 0 || height <= 0 || !rows) return false;
    const size_t channels = with_alpha ? 4 : 3;
    const size_t line = static_cast<size_t>(width) * channels;
    // IHDR's sides are 31 bits; a row must fit one deflate input.
    if (line / channels != static_cast<size_t>(width) || line >= 0x7FFFFFFFu) return false;

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.reserve(8 + 25 + 12 + kIdatRoom + 12);
    out.assign(kSignature, kSignature + 8);

    const size_t at = open_chunk(out, "IHDR", 13);
    put32(out, at + 8, static_cast<uint32_t>(width));
    put32(out, at + 12, static_cast<uint32_t>(height));
    out[at + 16] = 8;                   // bits per channel
    out[at + 17] = with_alpha ? 6 : 2;  // RGBA or RGB
    out[at + 18] = 0;                   // deflate
    out[at + 19] = 0;                   // filter method 0 (a filter type per row)
    out[at + 20] = 0;                   // not interlaced
    close_chunk(out, at, 13);

    bool ok = true;
    {
        IdatWriter idat(out);
        ok = idat.ok();
        // One row as PNG wants it: a filter byte and the bytes.
        std::vector<uint8_t> filtered(ok ? line + 1 : 0);
        std::vector<uint32_t> scratch(ok ? static_cast<size_t>(width) : 0);
        for (int y = 0; ok && y < height; ++y) {
            const uint32_t* src = rows(y, scratch.data());
            if (!src) {
                ok = false;
                break;
            }
            uint8_t* dst = filtered.data();
            *dst++ = kFilterNone;
            for (int x = 0; x < width; ++x) {
                const uint32_t p = src[x];
                *dst++ = static_cast<uint8_t>(p >> 16);
                *dst++ = static_cast<uint8_t>(p >> 8);
                *dst++ = static_cast<uint8_t>(p);
                if (with_alpha) *dst++ = static_cast<uint8_t>(p >> 24);
            }
            ok = idat.add(filtered.data(), filtered.size());
        }
        ok = ok && idat.finish();
    }
    if (!ok) {
        out.clear();
        return false;
    }
    const size_t end = open_chunk(out, "IEND", 0);
    close_chunk(out, end, 0);
    return true;
}

bool encode_png(const PixelBuffer& pixels, bool with_alpha, std::vector<uint8_t>& out) {
    out.clear();
    if (pixels.empty() || pixels.stride < pixels.width) return false;
    return encode_png_rows(
        pixels.width, pixels.height, with_alpha, [&pixels](int y, uint32_t*) { return pixels.row(y); }, out);
}

bool write_png(const std::string& path, const PixelBuffer& pixels) {
    std::vector<uint8_t> bytes;
    return encode_png(pixels, false, bytes) && save_bytes(path, bytes);
}

bool write_png_rgba(const std::string& path, const PixelBuffer& pixels) {
    std::vector<uint8_t> bytes;
    return encode_png(pixels, true, bytes) && save_bytes(path, bytes);
}

bool write_png_rows(const std::string& path, int width, int height, const PngRows& rows) {
    std::vector<uint8_t> bytes;
    return encode_png_rows(width, height, false, rows, bytes) && save_bytes(path, bytes);
}

}  // namespace plat
