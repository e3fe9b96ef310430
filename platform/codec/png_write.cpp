// PNG encoding with libpng, into memory, then to a file that is replaced safely.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codec/png.h"
#include "util/replace_file.h"

namespace plat {
namespace {

void append_to_vector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

// libpng reports errors by longjmp; the handler keeps it quiet and the caller
// returns false.
void warn_nothing(png_structp, png_const_charp) {}

bool save_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (path.empty()) return false;
    return util::replace_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

bool encode_png(const PixelBuffer& pixels, bool with_alpha, std::vector<uint8_t>& out) {
    out.clear();
    if (pixels.empty() || pixels.stride < pixels.width) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, warn_nothing);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const int channels = with_alpha ? 4 : 3;
    std::vector<png_byte> row(static_cast<size_t>(pixels.width) * channels);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, append_to_vector, flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height), 8,
                 with_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Fixed settings: the same pixels always give the same bytes.
    png_set_compression_level(png, 6);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP);
    png_write_info(png, info);
    for (int y = 0; y < pixels.height; ++y) {
        const uint32_t* src = pixels.row(y);
        png_byte* dst = row.data();
        for (int x = 0; x < pixels.width; ++x) {
            uint32_t p = src[x];
            *dst++ = static_cast<png_byte>(p >> 16);
            *dst++ = static_cast<png_byte>(p >> 8);
            *dst++ = static_cast<png_byte>(p);
            if (with_alpha) *dst++ = static_cast<png_byte>(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write_png(const std::string& path, const PixelBuffer& pixels) {
    std::vector<uint8_t> bytes;
    return encode_png(pixels, false, bytes) && save_bytes(path, bytes);
}

bool write_png_rgba(const std::string& path, const PixelBuffer& pixels) {
    std::vector<uint8_t> bytes;
    return encode_png(pixels, true, bytes) && save_bytes(path, bytes);
}

}  // namespace plat
