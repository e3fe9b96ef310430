#pragma once
// Picture decoding: BMP (own reader), GIF (first frame), JPEG and PNG.
//
// Every decoder returns a 32-bit top-down bitmap (platform/gdi/gdi.h), owned
// by the caller (release it with plat::delete_object), or nullptr with a short
// English reason in *error. The fourth byte of each pixel is 0, except for PNG,
// which keeps its alpha there (straight, not premultiplied) unless the options
// drop it. Input is outside data: every size, count and offset is checked, a
// damaged or hostile file is refused and never read past its end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gdi/gdi.h"

namespace plat {

enum class PictureFormat { unknown, bmp, gif, jpeg, png };

struct DecodeOptions {
    // Pictures wider or higher than this are refused before any pixel memory
    // is taken (the device's decoder used 10000 x 10000).
    int max_width = 10000;
    int max_height = 10000;
    // False: PNG alpha is dropped too (fourth byte 0), as for a picture
    // decoded at 24 bits per pixel (the "_8" alpha pictures).
    bool keep_alpha = true;
};

// The format by its signature bytes.
PictureFormat sniff_picture(const uint8_t* data, size_t size);
const char* picture_format_name(PictureFormat format);

// Decodes any of the four formats, chosen by signature.
Bitmap* decode_picture(const uint8_t* data, size_t size, std::string* error = nullptr,
                       const DecodeOptions& options = DecodeOptions());
// Reads a whole file (at most 64 MiB) and decodes it.
Bitmap* load_picture_file(const std::string& path, std::string* error = nullptr,
                          const DecodeOptions& options = DecodeOptions());

// The width and height a picture's headers give, read without decoding it:
// the size decode_picture gives the picture when it decodes. BMP, GIF and PNG
// need no more than their first kPictureHeadBytes bytes; JPEG is walked from
// marker to marker up to its frame header. False, with a short English reason
// in *error, when the headers are cut short or damaged or give a size the
// options or the platform refuse. The pixels are not checked: a picture whose
// size reads may still fail to decode.
constexpr size_t kPictureHeadBytes = 256;
bool read_picture_size(const uint8_t* data, size_t size, int& width, int& height, std::string* error = nullptr,
                       const DecodeOptions& options = DecodeOptions());

// Whether decode_picture decodes the picture, found without keeping its
// pixels: a BMP is checked by the decoder's rules without taking pixel memory
// (the cheap check a skin makes of every picture it names); the other
// formats are decoded and let go. False with the reason in *error.
bool check_picture(const uint8_t* data, size_t size, std::string* error = nullptr,
                   const DecodeOptions& options = DecodeOptions());
// check_picture for a file of file_size bytes of which only the first
// head_size are at hand. An uncompressed BMP whose headers lie in the head is
// judged by them and the file's length, as check_picture judges it; any other
// picture needs the whole file (needs_whole) unless the head is all of it.
enum class HeadCheck { decodes, fails, needs_whole };
HeadCheck check_picture_head(const uint8_t* head, size_t head_size, size_t file_size, std::string* error = nullptr,
                             const DecodeOptions& options = DecodeOptions());

// One format each.
// BMP: file header + info header of 40, 52, 56, 64, 108 or 124 bytes (or the
//   12-byte core header); 1, 4, 8, 16, 24 and 32 bits per pixel; BI_RGB or
//   BI_BITFIELDS, top-down or bottom-up; run-length 4 and 8 bits.
// GIF: the first frame over the logical screen in the background colour
//   (transparency ignored).
// JPEG: greyscale, RGB and CMYK.
// PNG: every colour type and depth, alpha kept.
Bitmap* decode_bmp(const uint8_t* data, size_t size, std::string* error = nullptr,
                   const DecodeOptions& options = DecodeOptions());
Bitmap* decode_gif(const uint8_t* data, size_t size, std::string* error = nullptr,
                   const DecodeOptions& options = DecodeOptions());
Bitmap* decode_jpeg(const uint8_t* data, size_t size, std::string* error = nullptr,
                    const DecodeOptions& options = DecodeOptions());
Bitmap* decode_png(const uint8_t* data, size_t size, std::string* error = nullptr,
                   const DecodeOptions& options = DecodeOptions());

}  // namespace plat
