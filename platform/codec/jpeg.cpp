// JPEG through libjpeg: greyscale, YCbCr/RGB and CMYK (Adobe's inverted form).
// Errors leave through longjmp to a clean refusal; a file that ends early is
// refused rather than shown half grey. libjpeg is opened at run time, at the
// first JPEG: most programs never read one.
#include <cstdio>  // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <string>

#include "platform/codec/codec_internal.h"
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

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated;
    char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
    auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0) {
        if (cinfo->err->msg_code == JWRN_JPEG_EOF) e->truncated = true;
        cinfo->err->num_warnings++;
    }
}

// At most this many pixels a byte of JPEG data describes: a flat block
// costs a couple of bits in a Huffman-coded file (about 256 pixels a byte with
// colour), and arithmetic coding is allowed far more than that.
constexpr long long kJpegPixelsPerByte = 4096;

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
    ErrorManager err{};
    cinfo.err = lib->std_error(&err.base);
    err.base.error_exit = on_error;
    err.base.emit_message = on_message;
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
    const long long w = cinfo.image_width, h = cinfo.image_height;
    const char* refusal = nullptr;
    if (w <= 0 || h <= 0)
        refusal = "empty size";
    else if (w > options.max_width || h > options.max_height || w > kMaxBitmapSide || h > kMaxBitmapSide)
        refusal = "picture too large";
    else if (cinfo.num_components != 1 && cinfo.num_components != 3 && cinfo.num_components != 4)
        refusal = "unsupported colour components";
    else if (!codec_detail::data_can_fill(size, w, h, kJpegPixelsPerByte))
        refusal = "data too short for the declared size";
    if (refusal) {
        lib->destroy(&cinfo);
        codec_detail::set_error(error, std::string("JPEG: ") + refusal);
        return nullptr;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    lib->start(&cinfo);
    bitmap = create_bitmap(static_cast<int>(w), static_cast<int>(h));
    if (!bitmap) {
        lib->destroy(&cinfo);
        codec_detail::set_error(error, "JPEG: out of memory");
        return nullptr;
    }
    // The row buffer comes from libjpeg's own pool, so that an error jump
    // (which skips C++ destructors) cannot leak it: jpeg_destroy frees it.
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        if (lib->read_scanlines(&cinfo, line, 1) != 1) break;
        uint32_t* out = reinterpret_cast<uint32_t*>(bitmap->row(y));
        const JSAMPLE* p = line[0];
        for (long long x = 0; x < w; ++x) {
            if (cmyk) {
                // Adobe stores CMYK inverted: 255 means no ink.
                const unsigned c = p[0], m = p[1], yl = p[2], k = p[3];
                out[x] = rgb(c * k / 255, m * k / 255, yl * k / 255);
                p += 4;
            } else {
                out[x] = rgb(p[0], p[1], p[2]);
                p += 3;
            }
        }
    }
    const bool complete = cinfo.output_scanline == cinfo.output_height && !err.truncated;
    if (complete) lib->finish(&cinfo);
    lib->destroy(&cinfo);
    if (!complete || err.truncated) {
        bitmap->release();
        codec_detail::set_error(error, "JPEG: data ends early");
        return nullptr;
    }
    return bitmap;
}

}  // namespace plat
