// PNG encoding, into memory or straight into a file that is replaced safely.
// The rows are filtered one at a time and streamed through zlib into IDAT
// chunks; each chunk goes to its destination as soon as it is full, so a
// file is written without holding the image or the encoded file whole. The
// chunks (IHDR, IDAT, IEND) are framed here, with zlib's CRC-32.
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
// least time. An 8 KiB window (a dozen rows back on a 240-pixel screen, where
// a screen's repeats are) and a 4096-entry hash keep the compressor's memory
// at about 54 KiB, a fifth of zlib's defaults: the shot is taken while the
// screen and every picture on it are in memory, so what it needs adds to the
// program's peak. That shot is 23.6 KB, against 22.5 KB with twice the
// window and hash and 21.6 KB with zlib's defaults.
constexpr uint8_t kFilterNone = 0;
constexpr int kLevel = 1;
constexpr int kWindowBits = 13;
constexpr int kMemLevel = 5;
// The data room of each IDAT chunk.
constexpr size_t kIdatRoom = 8192;

void put32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

// Where the encoded bytes go, a piece at a time; false stops the encoding.
class PngSink {
public:
    virtual ~PngSink() = default;
    virtual bool put(const uint8_t* data, size_t size) = 0;
};

class MemorySink : public PngSink {
public:
    explicit MemorySink(std::vector<uint8_t>& out) : out_(out) {}
    bool put(const uint8_t* data, size_t size) override {
        out_.insert(out_.end(), data, data + size);
        return true;
    }

private:
    std::vector<uint8_t>& out_;
};

class FileSink : public PngSink {
public:
    explicit FileSink(util::ReplacementFile& file) : file_(file) {}
    bool put(const uint8_t* data, size_t size) override { return file_.write(data, size); }

private:
    util::ReplacementFile& file_;
};

// One chunk framed in `chunk` (12 bytes more than its data): length, type,
// the `length` data bytes already in place from byte 8, CRC; then handed to
// the sink.
bool put_chunk(PngSink& sink, uint8_t* chunk, const char type[4], size_t length) {
    put32(chunk, static_cast<uint32_t>(length));
    std::memcpy(chunk + 4, type, 4);
    put32(chunk + 8 + length, static_cast<uint32_t>(crc32(0, chunk + 4, static_cast<uInt>(length + 4))));
    return sink.put(chunk, length + 12);
}

// A zlib stream whose IDAT chunks go to the sink as the output fills them.
class IdatWriter {
public:
    explicit IdatWriter(PngSink& sink) : sink_(sink), chunk_(kIdatRoom + 12) {
        ok_ = deflateInit2(&z_, kLevel, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) == Z_OK;
        z_.next_out = chunk_.data() + 8;
        z_.avail_out = static_cast<uInt>(kIdatRoom);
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
            if (z_.avail_out == 0 && !flush_chunk()) return false;
            if (deflate(&z_, Z_NO_FLUSH) != Z_OK) return false;
        }
        return true;
    }

    // Ends the stream and its last chunk.
    bool finish() {
        for (;;) {
            if (z_.avail_out == 0 && !flush_chunk()) return false;
            const int r = deflate(&z_, Z_FINISH);
            if (r == Z_STREAM_END) break;
            // Z_FINISH stops short only for want of room; anything else would loop.
            if (r != Z_OK || z_.avail_out != 0) return false;
        }
        // Nothing in the last chunk when the stream ended with the previous one.
        return z_.avail_out == kIdatRoom || flush_chunk();
    }

private:
    // Hands the chunk filled so far to the sink and starts the next one.
    bool flush_chunk() {
        const size_t used = kIdatRoom - z_.avail_out;
        if (!put_chunk(sink_, chunk_.data(), "IDAT", used)) return false;
        z_.next_out = chunk_.data() + 8;
        z_.avail_out = static_cast<uInt>(kIdatRoom);
        return true;
    }

    PngSink& sink_;
    z_stream z_{};
    bool ok_ = false;
    std::vector<uint8_t> chunk_;
};

// Whether a picture of that size can be encoded: IHDR's sides are 31 bits and
// a row must fit one deflate input.
bool encodable(int width, int height, bool with_alpha) {
    if (width <= 0 || height <= 0) return false;
    const size_t channels = with_alpha ? 4 : 3;
    const size_t line = static_cast<size_t>(width) * channels;
    return line / channels == static_cast<size_t>(width) && line < 0x7FFFFFFFu;
}

bool encode(int width, int height, bool with_alpha, const PngRows& rows, PngSink& sink) {
    if (!encodable(width, height, with_alpha) || !rows) return false;
    const size_t line = static_cast<size_t>(width) * (with_alpha ? 4 : 3);

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t ihdr[13 + 12];
    put32(ihdr + 8, static_cast<uint32_t>(width));
    put32(ihdr + 12, static_cast<uint32_t>(height));
    ihdr[16] = 8;                   // bits per channel
    ihdr[17] = with_alpha ? 6 : 2;  // RGBA or RGB
    ihdr[18] = 0;                   // deflate
    ihdr[19] = 0;                   // filter method 0 (a filter type per row)
    ihdr[20] = 0;                   // not interlaced
    if (!sink.put(kSignature, sizeof kSignature) || !put_chunk(sink, ihdr, "IHDR", 13)) return false;

    IdatWriter idat(sink);
    if (!idat.ok()) return false;
    // One row as PNG wants it: a filter byte and the bytes.
    std::vector<uint8_t> filtered(line + 1);
    std::vector<uint32_t> scratch(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uint32_t* src = rows(y, scratch.data());
        if (!src) return false;
        uint8_t* dst = filtered.data();
        *dst++ = kFilterNone;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = src[x];
            *dst++ = static_cast<uint8_t>(p >> 16);
            *dst++ = static_cast<uint8_t>(p >> 8);
            *dst++ = static_cast<uint8_t>(p);
            if (with_alpha) *dst++ = static_cast<uint8_t>(p >> 24);
        }
        if (!idat.add(filtered.data(), filtered.size())) return false;
    }
    if (!idat.finish()) return false;
    uint8_t iend[12];
    return put_chunk(sink, iend, "IEND", 0);
}

// Encodes straight into a replacement of the file at path: a failure of the
// rows, the encoder or the disk leaves the file as it was.
bool write_rows(const std::string& path, int width, int height, bool with_alpha, const PngRows& rows) {
    if (path.empty() || !encodable(width, height, with_alpha) || !rows) return false;
    util::ReplacementFile file(path);
    FileSink sink(file);
    return file.ok() && encode(width, height, with_alpha, rows, sink) && file.commit();
}

// The rows of a buffer that holds its pixels; none for another.
PngRows rows_of(const PixelBuffer& pixels) {
    if (pixels.empty() || pixels.stride < pixels.width) return nullptr;
    return [&pixels](int y, uint32_t*) { return pixels.row(y); };
}

bool write_pixels(const std::string& path, const PixelBuffer& pixels, bool with_alpha) {
    return write_rows(path, pixels.width, pixels.height, with_alpha, rows_of(pixels));
}

}  // namespace

bool encode_png_rows(int width, int height, bool with_alpha, const PngRows& rows, std::vector<uint8_t>& out) {
    out.clear();
    MemorySink sink(out);
    if (encode(width, height, with_alpha, rows, sink)) return true;
    out.clear();
    return false;
}

bool encode_png(const PixelBuffer& pixels, bool with_alpha, std::vector<uint8_t>& out) {
    return encode_png_rows(pixels.width, pixels.height, with_alpha, rows_of(pixels), out);
}

bool write_png(const std::string& path, const PixelBuffer& pixels) { return write_pixels(path, pixels, false); }

bool write_png_rgba(const std::string& path, const PixelBuffer& pixels) { return write_pixels(path, pixels, true); }

bool write_png_rows(const std::string& path, int width, int height, const PngRows& rows) {
    return write_rows(path, width, height, false, rows);
}

}  // namespace plat
