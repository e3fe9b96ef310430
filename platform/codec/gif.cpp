// GIF through giflib: the first frame, drawn over the logical screen filled
// with the background colour. Transparency is ignored, as the device's
// decoder was asked to do. Only the records up to the first image are read.
// giflib is opened at run time, at the first GIF: most programs never read one.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codec/codec_internal.h"
#include "platform/codec/picture.h"
#include "platform/sys/module.h"

namespace plat {
namespace {

using codec_detail::MemoryInput;

// The giflib functions used here.
struct Giflib {
    decltype(&::DGifOpen) open = nullptr;
    decltype(&::DGifCloseFile) close = nullptr;
    decltype(&::DGifGetRecordType) record_type = nullptr;
    decltype(&::DGifGetExtension) extension = nullptr;
    decltype(&::DGifGetExtensionNext) extension_next = nullptr;
    decltype(&::DGifGetImageDesc) image_desc = nullptr;
    decltype(&::DGifGetLine) line = nullptr;
    decltype(&::GifErrorString) error_string = nullptr;
};

bool bind_giflib(Module m, Giflib& g) {
    return module_function(m, "DGifOpen", g.open) && module_function(m, "DGifCloseFile", g.close) &&
           module_function(m, "DGifGetRecordType", g.record_type) &&
           module_function(m, "DGifGetExtension", g.extension) &&
           module_function(m, "DGifGetExtensionNext", g.extension_next) &&
           module_function(m, "DGifGetImageDesc", g.image_desc) && module_function(m, "DGifGetLine", g.line) &&
           module_function(m, "GifErrorString", g.error_string);
}

int read_memory(GifFileType* gif, GifByteType* out, int length) {
    if (length <= 0) return 0;
    return static_cast<int>(static_cast<MemoryInput*>(gif->UserData)->read(out, static_cast<size_t>(length)));
}

struct GifCloser {
    const Giflib& lib;
    GifFileType* gif;
    ~GifCloser() {
        int err = 0;
        if (gif) lib.close(gif, &err);
    }
};

Bitmap* fail(std::string* error, const std::string& why) {
    codec_detail::set_error(error, "GIF: " + why);
    return nullptr;
}

// At most this many pixels a byte of GIF data describes: an LZW code of 12
// bits stands for at most 4096 pixels, and the screen around the frame is
// allowed as much as that.
constexpr long long kGifPixelsPerByte = 4096;

// Reads the records up to the first image's descriptor, passing over the
// extensions; null, or why the file is refused.
const char* seek_first_image(const Giflib& lib, GifFileType* gif) {
    for (;;) {
        GifRecordType type;
        if (lib.record_type(gif, &type) == GIF_ERROR) return "damaged record";
        if (type == TERMINATE_RECORD_TYPE) return "no image in the file";
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (lib.extension(gif, &code, &ext) == GIF_ERROR) return "damaged extension";
            while (ext) {
                if (lib.extension_next(gif, &ext) == GIF_ERROR) return "damaged extension";
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return "unknown record";
        if (lib.image_desc(gif) == GIF_ERROR) return "damaged image descriptor";
        return nullptr;
    }
}

// The rows of a frame in the order they arrive (interlaced or not), and the
// picture row each of them is.
struct FrameRows {
    std::vector<GifPixelType> pixels;  // width pixels a row
    std::vector<int> row_of;
};

// Decodes the frame's rows, the buffer growing with the data actually
// decoded, so that a tiny file claiming a huge screen is refused before the
// screen's memory is taken and filled. False when the data is damaged or
// ends early.
bool decode_frame_rows(const Giflib& lib, GifFileType* gif, FrameRows& rows) {
    const GifImageDesc& d = gif->Image;
    const size_t fw = static_cast<size_t>(d.Width);
    static const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = d.Interlace ? starts[pass] : 0, step = d.Interlace ? steps[pass] : 1;
        for (int row = start; row < d.Height; row += step) {
            rows.pixels.resize(rows.pixels.size() + fw);
            if (lib.line(gif, &rows.pixels[rows.pixels.size() - fw], d.Width) == GIF_ERROR) return false;
            rows.row_of.push_back(row);
        }
    }
    return true;
}

// The logical screen's background colour (black when the file names none).
uint32_t background_colour(const GifFileType* gif) {
    if (gif->SColorMap && gif->SBackGroundColor >= 0 && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
        const GifColorType& c = gif->SColorMap->Colors[gif->SBackGroundColor];
        return rgb(c.Red, c.Green, c.Blue);
    }
    return 0;
}

// The frame's rows drawn onto the screen bitmap at the frame's place, through
// the colour table; what falls outside the screen is left out, and an index
// past the table is black.
void draw_frame(const GifImageDesc& d, const ColorMapObject& map, const FrameRows& rows, Bitmap& screen, int sw,
                int sh) {
    const size_t fw = static_cast<size_t>(d.Width);
    for (size_t r = 0; r < rows.row_of.size(); ++r) {
        const int y = d.Top + rows.row_of[r];
        if (y < 0 || y >= sh) continue;
        uint32_t* out = reinterpret_cast<uint32_t*>(screen.row(y));
        const GifPixelType* line = &rows.pixels[r * fw];
        for (int x = 0; x < d.Width; ++x) {
            const int tx = d.Left + x;
            if (tx < 0 || tx >= sw) continue;
            const int index = line[x];
            if (index < map.ColorCount) {
                const GifColorType& c = map.Colors[index];
                out[tx] = rgb(c.Red, c.Green, c.Blue);
            } else {
                out[tx] = 0;
            }
        }
    }
}

}  // namespace

Bitmap* decode_gif(const uint8_t* data, size_t size, std::string* error, const DecodeOptions& options) {
    if (!data || size < 13) return fail(error, "file too short");
    std::string why;
    const Giflib* lib = open_library_once<Giflib>(WR_GIF_SONAME, bind_giflib, why);
    if (!lib) return fail(error, "cannot load the GIF library: " + why);
    MemoryInput input{data, size, 0};
    int err = 0;
    GifFileType* gif = lib->open(&input, read_memory, &err);
    if (!gif) return fail(error, lib->error_string(err) ? lib->error_string(err) : "cannot open");
    GifCloser closer{*lib, gif};
    const int sw = gif->SWidth, sh = gif->SHeight;
    if (sw <= 0 || sh <= 0) return fail(error, "empty screen size");
    if (sw > options.max_width || sh > options.max_height || sw > kMaxBitmapSide || sh > kMaxBitmapSide)
        return fail(error, "picture too large");
    if (!codec_detail::data_can_fill(size, sw, sh, kGifPixelsPerByte))
        return fail(error, "data too short for the declared size");
    if (const char* refusal = seek_first_image(*lib, gif)) return fail(error, refusal);
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || map->ColorCount <= 0 || !map->Colors) return fail(error, "no colour table");
    if (d.Width <= 0 || d.Height <= 0 || d.Width > kMaxBitmapSide || d.Height > kMaxBitmapSide)
        return fail(error, "bad frame size");
    if (!codec_detail::data_can_fill(size, d.Width, d.Height, kGifPixelsPerByte))
        return fail(error, "data too short for the declared frame size");
    FrameRows rows;
    if (!decode_frame_rows(*lib, gif, rows)) return fail(error, "damaged or truncated image data");

    Bitmap* bitmap = create_bitmap(sw, sh);
    if (!bitmap) return fail(error, "out of memory");
    const uint32_t background = background_colour(gif);
    for (int y = 0; y < sh; ++y) std::fill_n(reinterpret_cast<uint32_t*>(bitmap->row(y)), sw, background);
    draw_frame(d, *map, rows, *bitmap, sw, sh);
    return bitmap;
}

}  // namespace plat
