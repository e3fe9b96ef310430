#pragma once
// The steps of a libjpeg decode that the platform's picture decoder and the
// graphics library's jpg_image share: the error jump, the header checks made
// before the picture's memory is taken, and the row-by-row read with Adobe's
// CMYK turned into RGB. Only libjpeg's types are used here, no libjpeg
// function: the caller calls libjpeg as it links it (at run time or at
// build time) and hands the row reader in.
#include <cstdio>  // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>

namespace plat::jpeg_steps {

// At most this many pixels one byte of JPEG data describes: a flat block
// costs a couple of bits in a Huffman-coded stream (about 256 pixels a byte
// in colour), and arithmetic coding is allowed far more than that.
constexpr long long kPixelsPerByte = 4096;

// Whether bytes of JPEG data can describe a width x height picture: checked
// from the header, before the picture's memory is taken, so that a stream of
// a few hundred bytes cannot claim gigabytes.
inline bool data_can_fill(unsigned long long bytes, long long width, long long height) {
    return width > 0 && height > 0 && width * height <= static_cast<long long>(bytes) * kPixelsPerByte;
}

// Grey (1), colour (3) and CMYK (4): what both decoders read.
inline bool components_supported(int components) { return components == 1 || components == 3 || components == 4; }

// libjpeg's error manager with the way back: a fatal error formats its
// message and jumps to the setjmp on jump; a warning that the data ended
// early is noted. The setjmp must stand in a frame that outlives every
// libjpeg call, and the frames between hold only trivially destructible
// locals (the jump skips destructors).
struct ErrorJump {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated;
    char message[JMSG_LENGTH_MAX];

    // Takes over the fatal errors and the warnings of a manager that
    // jpeg_std_error has filled in.
    void catch_errors() {
        base.error_exit = on_error;
        base.emit_message = on_message;
    }
    // Takes over the fatal errors only: warnings go as libjpeg's own manager
    // sends them.
    void catch_fatal_errors() { base.error_exit = on_error; }

    // Ends the decode from inside a libjpeg callback with this message.
    [[noreturn]] static void abandon(j_common_ptr cinfo, const char* text) {
        auto* e = reinterpret_cast<ErrorJump*>(cinfo->err);
        std::snprintf(e->message, sizeof e->message, "%s", text);
        std::longjmp(e->jump, 1);
    }

private:
    [[noreturn]] static void on_error(j_common_ptr cinfo) {
        auto* e = reinterpret_cast<ErrorJump*>(cinfo->err);
        (*cinfo->err->format_message)(cinfo, e->message);
        std::longjmp(e->jump, 1);
    }
    static void on_message(j_common_ptr cinfo, int level) {
        if (level >= 0) return;
        if (cinfo->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<ErrorJump*>(cinfo->err)->truncated = true;
        cinfo->err->num_warnings++;
    }
};

// Adobe's CMYK (stored inverted: 255 is no ink) of one pixel as red, green
// and blue.
struct Rgb {
    uint8_t red, green, blue;
};
inline Rgb adobe_cmyk_to_rgb(const JSAMPLE* cmyk) {
    const unsigned k = cmyk[3];
    return {static_cast<uint8_t>(cmyk[0] * k / 255), static_cast<uint8_t>(cmyk[1] * k / 255),
            static_cast<uint8_t>(cmyk[2] * k / 255)};
}

// Reads the started decode a row at a time, handing take(y, samples) each
// row in the output colour space; stops at the first row libjpeg does not
// give (the caller sees it in output_scanline). The row buffer comes from
// libjpeg's image pool, so that an error jump cannot leak it: jpeg_destroy
// frees it. read_scanlines is libjpeg's jpeg_read_scanlines as the caller
// reaches it.
template <class ReadScanlines, class Take>
void read_rows(jpeg_decompress_struct& cinfo, ReadScanlines read_scanlines, Take take) {
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const unsigned y = cinfo.output_scanline;
        if (read_scanlines(&cinfo, line, 1) != 1) break;
        take(y, static_cast<const JSAMPLE*>(line[0]));
    }
}

}  // namespace plat::jpeg_steps
