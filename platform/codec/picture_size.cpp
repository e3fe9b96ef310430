// A picture's size from its headers alone, so that a caller can lay out a
// picture it decodes later, or never.
#include <algorithm>
#include <string>

#include "platform/codec/codec_internal.h"
#include "platform/codec/picture.h"

namespace plat {

namespace {

unsigned be16(const uint8_t* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }
unsigned le16(const uint8_t* p) { return static_cast<unsigned>(p[1]) << 8 | p[0]; }
uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// GIF: the logical screen, over which the first frame is drawn.
const char* gif_size(const uint8_t* data, size_t size, long long& w, long long& h) {
    if (size < 13) return "file too short";
    w = le16(data + 6);
    h = le16(data + 8);
    return nullptr;
}

// PNG: the IHDR chunk, which must come first.
const char* png_size(const uint8_t* data, size_t size, long long& w, long long& h) {
    if (size < 8 + 8 + 13) return "file too short";
    if (be32(data + 8) != 13 || std::string(reinterpret_cast<const char*>(data + 12), 4) != "IHDR")
        return "no image header first";
    w = be32(data + 16);
    h = be32(data + 20);
    return nullptr;
}

// JPEG: the first start-of-frame marker, reached by skipping the segments
// before it by their lengths.
const char* jpeg_size(const uint8_t* data, size_t size, long long& w, long long& h) {
    size_t i = 2;  // behind the start-of-image marker
    while (true) {
        while (i < size && data[i] != 0xFF) ++i;  // bytes between segments are skipped, as the decoder does
        while (i < size && data[i] == 0xFF) ++i;  // fill bytes
        if (i >= size) return "no frame header";
        const uint8_t marker = data[i++];
        // A stuffed zero is no marker; these markers have no length.
        if (marker == 0x00 || marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA) return "no frame header before the image data";
        if (i + 2 > size) return "segment cut short";
        const size_t length = be16(data + i);
        if (length < 2) {  // skipped as the decoder skips it: the scan goes on behind the length
            i += 2;
            continue;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8 || i + 7 > size) return "frame header cut short";
            h = be16(data + i + 3);
            w = be16(data + i + 5);
            return nullptr;
        }
        i += length;
    }
}

}  // namespace

bool read_picture_size(const uint8_t* data, size_t size, int& width, int& height, std::string* error,
                       const DecodeOptions& options) {
    const int max_w = std::min(options.max_width, kMaxBitmapSide), max_h = std::min(options.max_height, kMaxBitmapSide);
    long long w = 0, h = 0;
    const char* why = nullptr;
    const PictureFormat format = sniff_picture(data, size);
    switch (format) {
        case PictureFormat::bmp: {
            int bw = 0, bh = 0;
            why = codec_detail::bmp_size(data, size, max_w, max_h, bw, bh);
            w = bw;
            h = bh;
            break;
        }
        case PictureFormat::gif: why = gif_size(data, size, w, h); break;
        case PictureFormat::jpeg: why = jpeg_size(data, size, w, h); break;
        case PictureFormat::png: why = png_size(data, size, w, h); break;
        default: codec_detail::set_error(error, "not a picture file (BMP, GIF, JPEG or PNG)"); return false;
    }
    if (why == nullptr && (w <= 0 || h <= 0)) why = "empty size";
    if (why == nullptr && (w > max_w || h > max_h)) why = "picture too large";
    if (why != nullptr) {
        codec_detail::set_error(error, std::string(picture_format_name(format)) + ": " + why);
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace plat
