// JPEG through libjpeg: greyscale, YCbCr/RGB and CMYK (Adobe's inverted form).
// Errors leave through longjmp to a clean refusal; a file that ends early is
// refused rather than shown half grey. libjpeg is opened at run time, at the
// first JPEG: most programs never read one.
#include <csetjmp>
#include <string>

#include "platform/codec/codec_internal.h"
#include "platform/codec/jpeg_steps.h"
#include "platform/codec/picture.h"
#include "platform/sys/module.h"

namespace plat {
namespace {

// The libjpeg functions used here.
struct Libjpeg {
    decltype(&::jpeg_std_error) std_error = nullptr;
    decltype(&::jpeg_CreateDecompress) create = nullptr;
    decltype(&::jpeg_destroy_decompress) destroy = nullptr;
    decltype(&::jpeg_mem_src) mem_src = nullptr;
    decltype(&::jpeg_read_header) read_header = nullptr;
    decltype(&::jpeg_start_decompress) start = nullptr;
    decltype(&::jpeg_read_scanlines) read_scanlines = nullptr;
    decltype(&::jpeg_finish_decompress) finish = nullptr;
};

bool bind_libjpeg(Module m, Libjpeg& j) {
    return module_function(m, "jpeg_std_error", j.std_error) && module_function(m, "jpeg_CreateDecompress", j.create) &&
           module_function(m, "jpeg_destroy_decompress", j.destroy) && module_function(m, "jpeg_mem_src", j.mem_src) &&
           module_function(m, "jpeg_read_header", j.read_header) &&
           module_function(m, "jpeg_start_decompress", j.start) &&
           module_function(m, "jpeg_read_scanlines", j.read_scanlines) &&
           module_function(m, "jpeg_finish_decompress", j.finish);
}

using jpeg_steps::ErrorJump;

// Why a picture of this header is refused before its memory is taken, or null.
const char* header_refusal(const jpeg_decompress_struct& cinfo, size_t size, const DecodeOptions& options) {
    const long long w = cinfo.image_width, h = cinfo.image_height;
    if (w <= 0 || h <= 0) return "empty size";
    if (w > options.max_width || h > options.max_height || w > kMaxBitmapSide || h > kMaxBitmapSide)
        return "picture too large";
    if (!jpeg_steps::components_supported(cinfo.num_components)) return "unsupported colour components";
    if (!jpeg_steps::data_can_fill(size, w, h)) return "data too short for the declared size";
    return nullptr;
}

// Adobe's CMYK and everything else (as RGB) from libjpeg; the output colour
// space to ask for. Whether it is CMYK comes back in cmyk.
J_COLOR_SPACE output_space(const jpeg_decompress_struct& cinfo, bool& cmyk) {
    cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    return cmyk ? JCS_CMYK : JCS_RGB;
}

// The started decode's rows into the bitmap, as far as libjpeg gives them.
void read_pixels(const Libjpeg& lib, jpeg_decompress_struct& cinfo, bool cmyk, Bitmap& bitmap) {
    const unsigned width = cinfo.output_width;
    jpeg_steps::read_rows(cinfo, lib.read_scanlines, [&](unsigned y, const JSAMPLE* p) {
        uint32_t* out = reinterpret_cast<uint32_t*>(bitmap.row(static_cast<int>(y)));
        for (unsigned x = 0; x < width; ++x) {
            if (cmyk) {
                const jpeg_steps::Rgb c = jpeg_steps::adobe_cmyk_to_rgb(p);
                out[x] = rgb(c.red, c.green, c.blue);
                p += 4;
            } else {
                out[x] = rgb(p[0], p[1], p[2]);
                p += 3;
            }
        }
    });
}

}  // namespace

Bitmap* decode_jpeg(const uint8_t* data, size_t size, std::string* error, const DecodeOptions& options) {
    if (!data || size < 4) {
        codec_detail::set_error(error, "JPEG: file too short");
        return nullptr;
    }
    std::string why;
    const Libjpeg* lib = open_library_once<Libjpeg>(WR_JPEG_SONAME, bind_libjpeg, why);
    if (!lib) {
        codec_detail::set_error(error, "JPEG: cannot load the JPEG library: " + why);
        return nullptr;
    }
    jpeg_decompress_struct cinfo{};
    ErrorJump err{};
    cinfo.err = lib->std_error(&err.base);
    err.catch_errors();
    // Set before setjmp and only read after it, so it keeps its value across the jump.
    Bitmap* volatile bitmap = nullptr;
    if (setjmp(err.jump)) {
        lib->destroy(&cinfo);
        if (bitmap) bitmap->release();
        codec_detail::set_error(error, std::string("JPEG: ") + err.message);
        return nullptr;
    }
    lib->create(&cinfo, JPEG_LIB_VERSION, sizeof(cinfo));
    cinfo.mem->max_memory_to_use = 256L << 20;
    lib->mem_src(&cinfo, data, static_cast<unsigned long>(size));
    lib->read_header(&cinfo, TRUE);
    if (const char* refusal = header_refusal(cinfo, size, options)) {
        lib->destroy(&cinfo);
        codec_detail::set_error(error, std::string("JPEG: ") + refusal);
        return nullptr;
    }
    bool cmyk = false;
    cinfo.out_color_space = output_space(cinfo, cmyk);
    lib->start(&cinfo);
    bitmap = create_bitmap(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height));
    if (!bitmap) {
        lib->destroy(&cinfo);
        codec_detail::set_error(error, "JPEG: out of memory");
        return nullptr;
    }
    read_pixels(*lib, cinfo, cmyk, *bitmap);
    const bool complete = cinfo.output_scanline == cinfo.output_height && !err.truncated;
    if (complete) lib->finish(&cinfo);
    lib->destroy(&cinfo);
    if (!complete) {
        bitmap->release();
        codec_detail::set_error(error, "JPEG: data ends early");
        return nullptr;
    }
    return bitmap;
}

}  // namespace plat
