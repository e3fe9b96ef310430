// GIF through giflib: the first frame, drawn over the logical screen filled
// with the background colour. Transparency is ignored, as the device's
// decoder was asked to do. Only the records up to the first image are read.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codec/codec_internal.h"
#include "platform/codec/picture.h"

namespace plat {
namespace {

using codec_detail::MemoryInput;

int read_memory(GifFileType* gif, GifByteType* out, int length) {
    if (length <= 0) return 0;
    return static_cast<int>(static_cast<MemoryInput*>(gif->UserData)->read(out, static_cast<size_t>(length)));
}

struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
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

}  // namespace

Bitmap* decode_gif(const uint8_t* data, size_t size, std::string* error, const DecodeOptions& options) {
    if (!data || size < 13) return fail(error, "file too short");
    MemoryInput input{data, size, 0};
    int err = 0;
    GifFileType* gif = DGifOpen(&input, read_memory, &err);
    if (!gif) return fail(error, GifErrorString(err) ? GifErrorString(err) : "cannot open");
    GifCloser closer{gif};
    const int sw = gif->SWidth, sh = gif->SHeight;
    if (sw <= 0 || sh <= 0) return fail(error, "empty screen size");
    if (sw > options.max_width || sh > options.max_height || sw > kMaxBitmapSide || sh > kMaxBitmapSide)
        return fail(error, "picture too large");
    if (!codec_detail::data_can_fill(size, sw, sh, kGifPixelsPerByte))
        return fail(error, "data too short for the declared size");
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail(error, "damaged record");
        if (type == TERMINATE_RECORD_TYPE) return fail(error, "no image in the file");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return fail(error, "damaged extension");
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return fail(error, "damaged extension");
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return fail(error, "unknown record");
        if (DGifGetImageDesc(gif) == GIF_ERROR) return fail(error, "damaged image descriptor");
        break;
    }
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || map->ColorCount <= 0 || !map->Colors) return fail(error, "no colour table");
    if (d.Width <= 0 || d.Height <= 0 || d.Width > kMaxBitmapSide || d.Height > kMaxBitmapSide)
        return fail(error, "bad frame size");
    if (!codec_detail::data_can_fill(size, d.Width, d.Height, kGifPixelsPerByte))
        return fail(error, "data too short for the declared frame size");

    // Decode the frame's rows first (in arrival order, the buffer growing
    // with the data actually decoded), so that a tiny file claiming a huge
    // screen is refused before the screen's memory is taken and filled.
    const size_t fw = static_cast<size_t>(d.Width);
    std::vector<GifPixelType> frame;
    std::vector<int> row_of;  // picture row of each decoded row
    static const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = d.Interlace ? starts[pass] : 0, step = d.Interlace ? steps[pass] : 1;
        for (int row = start; row < d.Height; row += step) {
            frame.resize(frame.size() + fw);
            if (DGifGetLine(gif, &frame[frame.size() - fw], d.Width) == GIF_ERROR)
                return fail(error, "damaged or truncated image data");
            row_of.push_back(row);
        }
    }

    uint32_t background = 0;
    if (gif->SColorMap && gif->SBackGroundColor >= 0 && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
        const GifColorType& c = gif->SColorMap->Colors[gif->SBackGroundColor];
        background = rgb(c.Red, c.Green, c.Blue);
    }
    Bitmap* bitmap = create_bitmap(sw, sh);
    if (!bitmap) return fail(error, "out of memory");
    for (int y = 0; y < sh; ++y) std::fill_n(reinterpret_cast<uint32_t*>(bitmap->row(y)), sw, background);
    for (size_t r = 0; r < row_of.size(); ++r) {
        const int y = d.Top + row_of[r];
        if (y < 0 || y >= sh) continue;
        uint32_t* out = reinterpret_cast<uint32_t*>(bitmap->row(y));
        const GifPixelType* line = &frame[r * fw];
        for (int x = 0; x < d.Width; ++x) {
            const int tx = d.Left + x;
            if (tx < 0 || tx >= sw) continue;
            const int index = line[x];
            if (index < map->ColorCount) {
                const GifColorType& c = map->Colors[index];
                out[tx] = rgb(c.Red, c.Green, c.Blue);
            } else {
                out[tx] = 0;
            }
        }
    }
    return bitmap;
}

}  // namespace plat
