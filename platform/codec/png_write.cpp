// PNG encoding into memory, then to a file that is replaced safely. The rows
// are compressed in one go by libdeflate; the chunks (IHDR, IDAT, IEND) are
// written here with their CRCs.
#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/codec/png.h"
#include "util/replace_file.h"

namespace plat {
namespace {

// Every row unfiltered, compressed at libdeflate's fastest level. Measured on
// the dashboard's 240x320 shot (anti-aliased dials and text over flat
// panels): no filter gives the smallest file (22 KB; "sub" 27 KB, "up" 31 KB,
// libpng's adaptive choice among three at zlib level 6 27 KB) in the least
// time, and level 1 needs a third of the memory of level 6 (200 KiB instead
// of 650 KiB of tables) for a file 15 % larger.
constexpr uint8_t kFilterNone = 0;
constexpr int kLevel = 1;
// The whole image goes into one IDAT chunk, whose length field is 31 bits.
constexpr size_t kMaxChunk = 0x7FFFFFFFu;

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v >> 24);
    out[at + 1] = static_cast<uint8_t>(v >> 16);
    out[at + 2] = static_cast<uint8_t>(v >> 8);
    out[at + 3] = static_cast<uint8_t>(v);
}

// Appends a chunk of `length` data bytes that are already in place after its
// header (at `start`, where the length field goes); writes length and CRC.
void close_chunk(std::vector<uint8_t>& out, size_t start, size_t length) {
    put32(out, start, static_cast<uint32_t>(length));
    const uint32_t crc = libdeflate_crc32(0, out.data() + start + 4, length + 4);
    const size_t end = start + 8 + length;
    out.resize(end + 4);
    put32(out, end, crc);
}

size_t open_chunk(std::vector<uint8_t>& out, const char type[4], size_t length) {
    const size_t start = out.size();
    out.resize(start + 8 + length);
    std::memcpy(out.data() + start + 4, type, 4);
    return start;
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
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
    const size_t image = (line + 1) * static_cast<size_t>(height);
    if (image / static_cast<size_t>(height) != line + 1 || image > kMaxChunk) return false;

    // The image as PNG wants it: per row a filter byte and the bytes. Held in
    // plain arrays: a fresh allocation's pages cost memory only once written,
    // and the compressor writes a small part of its worst-case room.
    std::unique_ptr<uint8_t[]> filtered(new (std::nothrow) uint8_t[image]);
    if (!filtered) return false;
    std::vector<uint32_t> scratch(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uint32_t* src = rows(y, scratch.data());
        if (!src) return false;
        uint8_t* dst = filtered.get() + static_cast<size_t>(y) * (line + 1);
        *dst++ = kFilterNone;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = src[x];
            *dst++ = static_cast<uint8_t>(p >> 16);
            *dst++ = static_cast<uint8_t>(p >> 8);
            *dst++ = static_cast<uint8_t>(p);
            if (with_alpha) *dst++ = static_cast<uint8_t>(p >> 24);
        }
    }

    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(kLevel));
    if (!compressor) return false;
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), image);
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[bound]);
    if (!packed) return false;
    const size_t size = libdeflate_zlib_compress(compressor.get(), filtered.get(), image, packed.get(), bound);
    if (size == 0 || size > kMaxChunk) return false;
    compressor.reset();
    filtered.reset();

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.reserve(8 + 25 + 12 + size + 12);
    out.assign(kSignature, kSignature + 8);

    size_t at = open_chunk(out, "IHDR", 13);
    put32(out, at + 8, static_cast<uint32_t>(width));
    put32(out, at + 12, static_cast<uint32_t>(height));
    out[at + 16] = 8;                   // bits per channel
    out[at + 17] = with_alpha ? 6 : 2;  // RGBA or RGB
    out[at + 18] = 0;                   // deflate
    out[at + 19] = 0;                   // filter method 0 (a filter type per row)
    out[at + 20] = 0;                   // not interlaced
    close_chunk(out, at, 13);

    at = open_chunk(out, "IDAT", size);
    std::memcpy(out.data() + at + 8, packed.get(), size);
    close_chunk(out, at, size);

    at = open_chunk(out, "IEND", 0);
    close_chunk(out, at, 0);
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
