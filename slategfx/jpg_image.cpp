// jpg_image through libjpeg.
//
// Every libjpeg call runs inside run_decode or run_encode. A fatal libjpeg
// error jumps (longjmp) from libjpeg's frames back to the setjmp at the top of
// those functions; everything between holds only trivially destructible
// locals, the working buffers come from libjpeg's own pools (freed by
// jpeg_destroy), and the image's block belongs to the image object, so a jump
// skips no destructor and leaks nothing.
#include "slategfx/jpg_image.h"

#include <cstdio>  // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

#include "platform/codec/jpeg_steps.h"
#include "slategfx/file.h"

namespace telka_tech::slategfx {

SLATEGFX_IMPLEMENT_DYNAMIC(jpg_image, jpg_image, "jpg_image", image::classimage)

namespace {

// This is the size of the file bridge's buffer, used both for reading and for writing.
constexpr size_t kBridgeBuffer = 4096;
// A progressive stream with more scans than this is refused (a handful is usual).
constexpr int kMaxScans = 500;
// libjpeg's own working memory for one picture (coefficients of progressive streams).
constexpr long kMaxLibjpegMemory = 384L << 20;
constexpr const char* kOnlyRgbOrGrey = "JPEG can save only RGB or GreyScale images";
// The decoding steps (the error jump, the header checks, the row reader)
// are the platform picture decoder's: both hold JPEGs to the same rules.
using plat::jpeg_steps::ErrorJump;

// The text is per thread, so concurrent decodes keep separate failures. snprintf cuts longer texts
// at 255 characters.
thread_local char g_last_failure[256];

void set_failure(const char* text) { std::snprintf(g_last_failure, sizeof g_last_failure, "%s", text); }

// libjpeg calls this hook during decoding. A stream that passes 500 scans is abandoned through the
// error jump, before it can take more work.
void on_progress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        ErrorJump::abandon(cinfo, "JPEG stream has too many scans");
}

// Source and destination over a file, through a 4096-byte buffer.
struct file_bridge {
    jpeg_source_mgr source;
    jpeg_destination_mgr destination;
    file* f;
    JOCTET* buffer;
    bool start_of_file;
};

// source is the first member of file_bridge, so the source pointer is also the bridge's address.
file_bridge* bridge_of(j_decompress_ptr cinfo) { return reinterpret_cast<file_bridge*>(cinfo->src); }
// destination is not the first member, so its offset is subtracted to recover the bridge.
file_bridge* bridge_of(j_compress_ptr cinfo) {
    return reinterpret_cast<file_bridge*>(reinterpret_cast<char*>(cinfo->dest) - offsetof(file_bridge, destination));
}

void source_init(j_decompress_ptr cinfo) { bridge_of(cinfo)->start_of_file = true; }

// An empty first read is a fatal error. An empty later read only warns and supplies a 0xFF marker
// followed by the end-of-image code, so a cut-off stream ends cleanly and still decodes.
boolean source_fill(j_decompress_ptr cinfo) {
    file_bridge* b = bridge_of(cinfo);
    size_t n = b->f->read(b->buffer, kBridgeBuffer);
    if (n == 0) {
        if (b->start_of_file) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        b->buffer[0] = 0xFF;
        b->buffer[1] = JPEG_EOI;
        n = 2;
    }
    b->source.next_input_byte = b->buffer;
    b->source.bytes_in_buffer = n;
    b->start_of_file = false;
    return TRUE;
}

// A skip longer than the buffer refills it as often as needed. The remainder is then taken from
// the newest buffer.
void source_skip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    file_bridge* b = bridge_of(cinfo);
    while (count > static_cast<long>(b->source.bytes_in_buffer)) {
        count -= static_cast<long>(b->source.bytes_in_buffer);
        source_fill(cinfo);
    }
    b->source.next_input_byte += count;
    b->source.bytes_in_buffer -= static_cast<size_t>(count);
}

void source_term(j_decompress_ptr) {}

void destination_init(j_compress_ptr cinfo) {
    file_bridge* b = bridge_of(cinfo);
    b->destination.next_output_byte = b->buffer;
    b->destination.free_in_buffer = kBridgeBuffer;
}

// libjpeg calls this only when the buffer is full, so the whole 4096 bytes are written. A failed
// write is a fatal error.
boolean destination_empty(j_compress_ptr cinfo) {
    file_bridge* b = bridge_of(cinfo);
    if (!b->f->write(b->buffer, kBridgeBuffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
    b->destination.next_output_byte = b->buffer;
    b->destination.free_in_buffer = kBridgeBuffer;
    return TRUE;
}

// Writes the partly filled tail and flushes the file. A failure here jumps out of
// jpeg_finish_compress.
void destination_term(j_compress_ptr cinfo) {
    file_bridge* b = bridge_of(cinfo);
    const size_t n = kBridgeBuffer - b->destination.free_in_buffer;
    if ((n > 0 && !b->f->write(b->buffer, n)) || !b->f->flush()) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// One decode's libjpeg state; lives in the caller's frame.
struct decode_job {
    jpeg_decompress_struct cinfo;
    ErrorJump err;
    jpeg_progress_mgr progress;
    file_bridge bridge;
    file* f;                    // set: read from the file
    const unsigned char* data;  // else: from memory
    unsigned long len;
    unsigned long long bytes;  // the stream's bytes at most: what is left of the file, or len
};

struct encode_job {
    jpeg_compress_struct cinfo;
    ErrorJump err;
    file_bridge bridge;
};

}  // namespace

// Friend of jpg_image: the two libjpeg runs.
struct jpeg_codec {
    static bool run_decode(jpg_image& img, decode_job& job);
    static bool run_encode(jpg_image& img, encode_job& job, file* f);
};

// The error manager is set before jpeg_create_decompress, so even errors during creation take the
// jump.
bool jpeg_codec::run_decode(jpg_image& img, decode_job& job) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    cinfo.err = jpeg_std_error(&job.err.base);
    job.err.catch_fatal_errors();
    // setjmp returns non-zero only when a fatal libjpeg error jumps back here. The message is
    // kept, libjpeg's memory is released, and the result is false.
    if (setjmp(job.err.jump)) {
        set_failure(job.err.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Caps libjpeg's own pools, which hold the coefficients of progressive streams.
    cinfo.mem->max_memory_to_use = kMaxLibjpegMemory;
    job.progress.progress_monitor = on_progress;
    cinfo.progress = &job.progress;
    if (job.f) {
        job.bridge.f = job.f;
        // The buffer comes from libjpeg's permanent pool, so jpeg_destroy_decompress frees it on
        // every path.
        job.bridge.buffer = static_cast<JOCTET*>(
            (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, kBridgeBuffer));
        job.bridge.source.init_source = source_init;
        job.bridge.source.fill_input_buffer = source_fill;
        job.bridge.source.skip_input_data = source_skip;
        job.bridge.source.resync_to_restart = jpeg_resync_to_restart;
        job.bridge.source.term_source = source_term;
        job.bridge.source.bytes_in_buffer = 0;
        job.bridge.source.next_input_byte = nullptr;
        cinfo.src = &job.bridge.source;
    } else {
        jpeg_mem_src(&cinfo, job.data, job.len);
    }
    // Only the header has been read at this point. The checks below run in order, the first
    // failure wins, and no pixel memory is taken before they pass. For example, limits of 640 ×
    // 480 and a stream of 800 × 600 fail with "expected 640 x 480".
    jpeg_read_header(&cinfo, TRUE);

    const jpg_image::decode_limits& limits = img.limits_;
    const long long w = cinfo.image_width, h = cinfo.image_height;
    const char* refusal = nullptr;
    char text[160];
    if (!plat::jpeg_steps::components_supported(cinfo.num_components)) {
        refusal = "JPEG stream has neither 1, 3 nor 4 colour components";
    } else if (w <= 0 || h <= 0) {
        refusal = "JPEG picture is empty";
    } else if ((limits.width > 0 && w != limits.width) || (limits.height > 0 && h != limits.height)) {
        std::snprintf(text, sizeof text, "JPEG picture is %lld x %lld, expected %d x %d", w, h, limits.width,
                      limits.height);
        refusal = text;
    } else if (w > limits.max_width || h > limits.max_height) {
        std::snprintf(text, sizeof text, "JPEG picture of %lld x %lld is larger than %d x %d", w, h, limits.max_width,
                      limits.max_height);
        refusal = text;
    } else if (!plat::jpeg_steps::data_can_fill(job.bytes, w, h)) {
        std::snprintf(text, sizeof text, "JPEG data of %llu bytes cannot fill a picture of %lld x %lld", job.bytes, w,
                      h);
        refusal = text;
    }
    if (refusal) {
        set_failure(refusal);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }

    const int components = cinfo.num_components;
    // The three-component output is blue-green-red, which matches the byte order of the image's
    // 24-bit rows.
    cinfo.out_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_EXT_BGR : JCS_CMYK;
    jpeg_start_decompress(&cinfo);
    // The depth follows the component count. 1 component gives 8 bits with a 256-entry palette, 3
    // give 24 bits, and 4 ask for 32, which create turns into 24 bits for the converted CMYK.
    if (!img.create(cinfo.output_width, cinfo.output_height, 8u * static_cast<unsigned>(components), __image::jpg)) {
        set_failure("JPEG picture does not fit in memory");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Density unit 2 is per centimetre, so it is converted to per inch. For example, 118 × 254 /
    // 100 = 299. Any other unit is taken as it stands.
    if (cinfo.density_unit == 2) {
        img.set_xdpi(cinfo.X_density * 254u / 100u);
        img.set_ydpi(cinfo.Y_density * 254u / 100u);
    } else {
        img.set_xdpi(cinfo.X_density);
        img.set_ydpi(cinfo.Y_density);
    }
    // Grey pictures get a grey palette, so each index is its own grey level.
    if (components == 1) img.get_palette().make_gray();

    const unsigned height = cinfo.output_height, width = cinfo.output_width;
    if (components == 4) {
        // Adobe's CMYK as blue-green-red rows, the top picture row (the last in memory) first.
        plat::jpeg_steps::read_rows(cinfo, jpeg_read_scanlines, [&](unsigned y, const JSAMPLE* s) {
            unsigned char* row = img.row_of(height - 1 - y);
            for (unsigned x = 0; x < width; ++x, s += 4) {
                const plat::jpeg_steps::Rgb c = plat::jpeg_steps::adobe_cmyk_to_rgb(s);
                row[3 * x] = c.blue;
                row[3 * x + 1] = c.green;
                row[3 * x + 2] = c.red;
            }
        });
    } else {
        // Straight into the image's rows, the top picture row (the last in memory) first.
        JSAMPROW rows[16];
        // Reads up to 16 rows per call. Scanline y goes into memory row height − 1 − y; for
        // example, with 100 rows scanline 0 lands in row 99.
        while (cinfo.output_scanline < height) {
            const unsigned first = cinfo.output_scanline;
            const unsigned n = std::min(16u, height - first);
            for (unsigned i = 0; i < n; ++i) rows[i] = img.row_of(height - 1 - (first + i));
            // A call that returns no rows ends the loop, so the read cannot spin forever.
            if (jpeg_read_scanlines(&cinfo, rows, n) == 0) break;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool jpeg_codec::run_encode(jpg_image& img, encode_job& job, file* f) {
    jpeg_compress_struct& cinfo = job.cinfo;
    cinfo.err = jpeg_std_error(&job.err.base);
    job.err.catch_fatal_errors();
    if (setjmp(job.err.jump)) {
        set_failure(job.err.message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    job.bridge.f = f;
    job.bridge.buffer = static_cast<JOCTET*>(
        (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, kBridgeBuffer));
    job.bridge.destination.init_destination = destination_init;
    job.bridge.destination.empty_output_buffer = destination_empty;
    job.bridge.destination.term_destination = destination_term;
    cinfo.dest = &job.bridge.destination;

    // encode has already allowed only the grey ramp or 24-bit images, so any palette here means
    // grey.
    const bool grey = img.get_info().clr_used != 0;
    cinfo.image_width = static_cast<JDIMENSION>(img.width());
    cinfo.image_height = static_cast<JDIMENSION>(img.height());
    cinfo.input_components = grey ? 1 : 3;
    // The rows are blue-green-red; libjpeg takes them as they are.
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    // The image's quality is used, which is 75 unless it was changed. TRUE keeps the quantisation
    // tables at baseline values.
    jpeg_set_quality(&cinfo, img.get_exinfo().quality, TRUE);
    // Unit 1 means dots per inch. The dpi values are cut to their low 16 bits.
    cinfo.density_unit = 1;
    cinfo.X_density = static_cast<UINT16>(img.get_exinfo().x_dpi & 0xFFFF);
    cinfo.Y_density = static_cast<UINT16>(img.get_exinfo().y_dpi & 0xFFFF);
    jpeg_start_compress(&cinfo, TRUE);
    const unsigned height = cinfo.image_height;
    while (cinfo.next_scanline < height) {
        // The top picture row is fed first, and it lives in the last memory row.
        JSAMPROW row = img.row_of(height - 1 - cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

jpg_image::jpg_image() : image(jpg) {}

jpg_image::jpg_image(const jpg_image& other) : image(other), limits_(other.limits_) {}

jpg_image::jpg_image(const unsigned char* data, unsigned long len) : image(jpg) { decode(data, len); }

image* jpg_image::clone() const { return new (std::nothrow) jpg_image; }

const char* jpg_image::last_failure() { return g_last_failure; }

bool jpg_image::decode(file* f) {
    if (!f) return false;
    decode_job job{};
    job.f = f;
    const long long length = f->get_length(), position = f->get_position();
    // A file that reports a negative position, or a length before its position, counts as 0 bytes,
    // which the fill check then refuses.
    job.bytes = length >= position && position >= 0 ? static_cast<unsigned long long>(length - position) : 0;
    if (jpeg_codec::run_decode(*this, job)) return true;
    // On failure the block is dropped, so the image is never left half decoded.
    destroy();
    return false;
}

bool jpg_image::decode(const unsigned char* data, unsigned long len) {
    // Null data is refused only when it claims bytes.
    if (!data && len) return false;
    decode_job job{};
    job.data = data;
    job.len = len;
    job.bytes = len;
    if (jpeg_codec::run_decode(*this, job)) return true;
    destroy();
    return false;
}

bool jpg_image::encode(file* f) {
    if (!f) return false;
    // Only an 8-bit image whose 256-entry palette is grey can be written as grey.
    const bool grey_ramp = info_.bit_count == 8 && palette_.is_gray_scale() && info_.clr_used == 256;
    const bool rgb = info_.bit_count == 24 && info_.clr_used == 0;
    if (!block_ || !(grey_ramp || rgb)) {
        set_failure(kOnlyRgbOrGrey);
        return false;
    }
    encode_job job{};
    return jpeg_codec::run_encode(*this, job, f);
}

bool jpg_image::encode(unsigned char*& out, unsigned long& size) {
    out = nullptr;
    // The capacity is the image's size() plus 14 bytes, which is the size of the image as a bitmap
    // file.
    const unsigned long capacity = this->size() + 14;
    unsigned char* buffer = new (std::nothrow) unsigned char[capacity];
    if (!buffer) return false;
    // The encoder writes straight into buffer through a memory file. If encoding fails, the buffer
    // is deleted and out stays null.
    mem_file target(buffer, capacity);
    if (!encode(&target)) {
        delete[] buffer;
        return false;
    }
    out = buffer;
    size = capacity;
    return true;
}

}  // namespace telka_tech::slategfx
