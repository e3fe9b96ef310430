// PNG through libpng, every colour type and depth, to 32-bit pixels with the
// alpha kept in the fourth byte (straight). Errors leave through longjmp to a
// clean refusal; sizes are limited before any pixel memory is taken.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codec/codec_internal.h"
#include "platform/codec/picture.h"

namespace plat {
namespace {

using codec_detail::MemoryInput;

void read_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (in->read(out, length) != length) png_error(png, "file ends early");
}

struct ErrorText {
    std::string text;
};

void on_error(png_structp png, png_const_charp message) {
    auto* e = static_cast<ErrorText*>(png_get_error_ptr(png));
    if (e) e->text = message ? message : "damaged file";
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

Bitmap* decode_png(const uint8_t* data, size_t size, std::string* error, const DecodeOptions& options) {
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        codec_detail::set_error(error, "PNG: not a PNG file");
        return nullptr;
    }
    ErrorText text;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &text, on_error, on_warning);
    if (!png) {
        codec_detail::set_error(error, "PNG: out of memory");
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        codec_detail::set_error(error, "PNG: out of memory");
        return nullptr;
    }
    MemoryInput input{data, size, 0};
    Bitmap* volatile bitmap = nullptr;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (bitmap) bitmap->release();
        codec_detail::set_error(error, "PNG: " + text.text);
        return nullptr;
    }
    png_set_read_fn(png, &input, read_memory);
    const int max_w = std::min(options.max_width, kMaxBitmapSide), max_h = std::min(options.max_height, kMaxBitmapSide);
    png_set_user_limits(png, kMaxBitmapSide, kMaxBitmapSide);
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
    if (w == 0 || h == 0 || w > static_cast<png_uint_32>(max_w) || h > static_cast<png_uint_32>(max_h))
        png_error(png, "picture too large");
    // The rows as stored (a filter byte each, then the samples); deflate
    // expands at most 1032 times, so the file must be large enough for them.
    const long long channels = png_get_channels(png, info);
    const long long row_bytes = 1 + (static_cast<long long>(w) * channels * depth + 7) / 8;
    if (!codec_detail::data_can_fill(size, row_bytes, h, 1032)) png_error(png, "data too short for the declared size");
    // Everything to 8-bit B, G, R, A.
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // opaque when the file has no alpha
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected row layout");
    bitmap = create_bitmap(static_cast<int>(w), static_cast<int>(h));
    if (!bitmap) png_error(png, "out of memory");
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = bitmap->row(static_cast<int>(y));
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    Bitmap* result = bitmap;
    if (!options.keep_alpha) {
        for (png_uint_32 y = 0; y < h; ++y) {
            uint32_t* p = reinterpret_cast<uint32_t*>(result->row(static_cast<int>(y)));
            for (png_uint_32 x = 0; x < w; ++x) p[x] &= 0x00FFFFFFu;
        }
    }
    return result;
}

}  // namespace plat
