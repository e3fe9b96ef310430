// Our own BMP reader. Every field of the headers is checked against the data
// actually present before any pixel memory is taken: header sizes, planes,
// depths, compression, masks, palette counts and the pixel offset.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/codec/codec_internal.h"
#include "platform/codec/picture.h"

namespace plat {
namespace {

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

// One colour channel given by a bit mask, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // False when the mask is not one run of set bits.
    bool set(uint32_t m) {
        mask = m;
        if (m == 0) return true;  // channel absent: reads as 0
        shift = 0;
        while (!((m >> shift) & 1)) ++shift;
        uint32_t run = m >> shift;
        bits = 0;
        while (bits < 32 && ((run >> bits) & 1)) ++bits;
        return bits == 32 || (run >> bits) == 0;
    }
    uint32_t get(uint32_t v) const {
        if (mask == 0) return 0;
        uint32_t x = (v & mask) >> shift;
        if (bits >= 8) return x >> (bits - 8);
        // Scale to 0..255 (5-bit 31 becomes 255).
        const uint32_t max = (1u << bits) - 1;
        return (x * 255 + max / 2) / max;
    }
};

Bitmap* fail(std::string* error, const char* why) {
    codec_detail::set_error(error, std::string("BMP: ") + why);
    return nullptr;
}

// At most this many pixels a byte of run-length data describes: a run paints
// 255 pixels with two bytes, and the rows and jumps it may leave untouched
// are allowed up to eight times that.
constexpr long long kRlePixelsPerByte = 1024;

// Walks run-length data (8 or 4 bits per index, bottom-up). Every run and
// every literal is checked against the data left and cut at the right edge.
// With Paint the indices' colours go into the rows of `bitmap`; without, the
// data is only checked, by the same rules, so a check and a decode refuse the
// same data. Null, or why the data is refused.
template <bool Paint>
const char* walk_rle(const uint8_t* p, size_t n, int width, int height, bool four_bit, const uint32_t* colours,
                     Bitmap* bitmap) {
    size_t i = 0;
    long long x = 0, y = 0;  // y counts up from the bottom row
    while (true) {
        if (y >= height) return nullptr;  // the rows are complete; what follows is ignored
        if (i + 2 > n) return "run-length data ends early";
        const unsigned count = p[i], value = p[i + 1];
        i += 2;
        uint32_t* row = nullptr;
        if constexpr (Paint) row = reinterpret_cast<uint32_t*>(bitmap->row(height - 1 - static_cast<int>(y)));
        if (count > 0) {  // a run, cut at the right edge
            if constexpr (Paint) {
                const long long end = std::min<long long>(x + count, width);
                if (!four_bit) {
                    if (x < end) std::fill(row + x, row + end, colours[value]);
                } else {
                    const uint32_t even = colours[value >> 4], odd = colours[value & 0x0F];
                    for (long long k = x; k < end; ++k) row[k] = (k - x) % 2 ? odd : even;
                }
            }
            x += count;
            continue;
        }
        switch (value) {
            case 0:
                x = 0;
                ++y;
                break;               // end of line
            case 1: return nullptr;  // end of picture
            case 2:                  // move right and up
                if (i + 2 > n) return "run-length data ends early";
                x += p[i];
                y += p[i + 1];
                i += 2;
                break;
            default: {  // `value` literal indices, padded to a 16-bit boundary
                const size_t bytes = four_bit ? (value + 1) / 2 : value;
                if (i + bytes > n) return "run-length data ends early";
                if constexpr (Paint) {
                    for (unsigned k = 0; k < value && x + k < width; ++k) {
                        const uint8_t byte = p[i + (four_bit ? k / 2 : k)];
                        row[x + k] = colours[four_bit ? (k % 2 ? byte & 0x0F : byte >> 4) : byte];
                    }
                }
                x += value;
                i += bytes + (bytes & 1);
                break;
            }
        }
    }
}

// Run-length pixels: pixels the data never reaches keep palette entry 0.
// Damaged data is refused, and so is data too short to describe the declared
// size.
Bitmap* decode_rle(const uint8_t* p, size_t n, int width, int height, bool four_bit, const uint32_t* palette,
                   uint32_t palette_count, std::string* error) {
    if (!codec_detail::data_can_fill(n, width, height, kRlePixelsPerByte))
        return fail(error, "run-length data too short for the declared size");
    Bitmap* bitmap = create_bitmap(width, height);
    if (!bitmap) return fail(error, "out of memory");
    // Every index a byte can hold: those beyond the palette read as 0.
    uint32_t colours[256] = {};
    std::copy_n(palette, std::min<uint32_t>(palette_count, 256), colours);
    const uint32_t blank = palette_count ? palette[0] : 0;
    for (int y = 0; y < height; ++y) std::fill_n(reinterpret_cast<uint32_t*>(bitmap->row(y)), width, blank);
    if (const char* why = walk_rle<true>(p, n, width, height, four_bit, colours, bitmap)) {
        bitmap->release();
        return fail(error, why);
    }
    return bitmap;
}

// What the file and info headers say, checked against the data present.
struct BmpInfo {
    uint32_t pixel_offset = 0;
    uint32_t header_size = 0;
    bool core = false;  // the 12-byte header of OS/2 1.x: 16-bit sizes, 3-byte palette entries
    long long width = 0;
    long long height = 0;  // positive: the sign became top_down
    bool top_down = false;
    uint16_t bpp = 0;
    uint32_t compression = BI_RGB;
    uint32_t colors_used = 0;
    size_t after_header = 0;  // the first byte behind the headers and the masks
    Channel red, green, blue;
    uint32_t palette[256] = {};
    uint32_t palette_count = 0;
};

// The file header and the info header. Null, or the reason they are refused.
const char* read_headers(const uint8_t* data, size_t size, const DecodeOptions& options, BmpInfo& b) {
    if (!data || size < 14 + 12) return "file too short";
    if (data[0] != 'B' || data[1] != 'M') return "not a BMP file";
    b.pixel_offset = u32(data + 10);
    b.header_size = u32(data + 14);
    b.core = b.header_size == 12;
    const uint32_t hs = b.header_size;
    if (!b.core && hs != 40 && hs != 52 && hs != 56 && hs != 64 && hs != 108 && hs != 124)
        return "unknown info header size";
    if (14ull + hs > size) return "truncated info header";
    const uint8_t* h = data + 14;
    uint16_t planes;
    if (b.core) {
        b.width = u16(h + 4);
        b.height = u16(h + 6);
        planes = u16(h + 8);
        b.bpp = u16(h + 10);
    } else {
        b.width = static_cast<int32_t>(u32(h + 4));
        b.height = static_cast<int32_t>(u32(h + 8));
        planes = u16(h + 12);
        b.bpp = u16(h + 14);
        b.compression = u32(h + 16);
        b.colors_used = u32(h + 32);
    }
    if (planes != 1) return "plane count is not 1";
    if (b.bpp != 1 && b.bpp != 4 && b.bpp != 8 && b.bpp != 16 && b.bpp != 24 && b.bpp != 32)
        return "unsupported bit depth";
    b.top_down = b.height < 0;
    if (b.top_down) b.height = -b.height;
    if (b.width <= 0 || b.height <= 0) return "empty or negative size";
    if (b.width > options.max_width || b.height > options.max_height || b.width > kMaxBitmapSide ||
        b.height > kMaxBitmapSide)
        return "picture too large";
    b.after_header = 14 + hs;
    return nullptr;
}

// The colour channels of the compression, with the masks after a 40-byte header.
const char* read_masks(const uint8_t* data, size_t size, BmpInfo& b) {
    if (b.header_size == 64 && b.compression != BI_RGB && b.compression != BI_RLE8 && b.compression != BI_RLE4)
        return "unsupported OS/2 compression";  // its values 3 and 4 mean other things there
    if (b.compression == BI_BITFIELDS || b.compression == BI_ALPHABITFIELDS) {
        if (b.bpp != 16 && b.bpp != 32) return "bit fields need 16 or 32 bits per pixel";
        const uint8_t* m;
        if (b.header_size == 40) {
            // The masks follow the 40-byte header (three, or four with alpha).
            const size_t n = b.compression == BI_ALPHABITFIELDS ? 16 : 12;
            if (b.after_header + n > size) return "truncated colour masks";
            m = data + b.after_header;
            b.after_header += n;
        } else {
            m = data + 14 + 40;  // inside the larger headers
        }
        if (!b.red.set(u32(m)) || !b.green.set(u32(m + 4)) || !b.blue.set(u32(m + 8)))
            return "colour mask is not one run of bits";
        if ((b.red.mask & b.green.mask) || (b.red.mask & b.blue.mask) || (b.green.mask & b.blue.mask))
            return "colour masks overlap";
        if (b.bpp == 16 && ((b.red.mask | b.green.mask | b.blue.mask) >> 16)) return "colour mask wider than the pixel";
    } else if (b.compression == BI_RGB) {
        if (b.bpp == 16) {
            b.red.set(0x7C00);
            b.green.set(0x03E0);
            b.blue.set(0x001F);
        } else if (b.bpp == 32) {
            b.red.set(0x00FF0000);
            b.green.set(0x0000FF00);
            b.blue.set(0x000000FF);
        }
    } else if ((b.compression == BI_RLE8 && b.bpp == 8) || (b.compression == BI_RLE4 && b.bpp == 4)) {
        if (b.top_down) return "run-length data must be bottom-up";
    } else {
        return "unsupported compression";
    }
    return nullptr;
}

const char* read_palette(const uint8_t* data, size_t size, BmpInfo& b) {
    const size_t entry = b.core ? 3 : 4;
    if (b.bpp <= 8) {
        const uint32_t max_colors = 1u << b.bpp;
        if (b.colors_used > max_colors) return "palette count larger than the bit depth allows";
        b.palette_count = b.colors_used;
        if (b.palette_count == 0) {
            // No count given: the full table, or as much of it as fits before the pixels.
            b.palette_count = max_colors;
            if (b.pixel_offset > b.after_header)
                b.palette_count =
                    std::min<uint32_t>(max_colors, static_cast<uint32_t>((b.pixel_offset - b.after_header) / entry));
        }
        if (b.after_header + static_cast<size_t>(b.palette_count) * entry > size) return "truncated palette";
        if (b.after_header + static_cast<size_t>(b.palette_count) * entry > b.pixel_offset)
            return "palette overlaps the pixel data";
        for (uint32_t i = 0; i < b.palette_count; ++i) {
            const uint8_t* p = data + b.after_header + i * entry;
            b.palette[i] = rgb(p[2], p[1], p[0]);
        }
    } else if (b.colors_used > 256) {
        return "palette count too large";
    }
    return nullptr;
}

// The bytes from one row of uncompressed pixels to the next.
unsigned long long row_stride(const BmpInfo& b) {
    return ((static_cast<unsigned long long>(b.width) * b.bpp + 31) / 32) * 4;
}

// Whether every row of uncompressed pixels is present, the last one possibly
// without padding: null, or why not.
const char* rows_present(size_t size, const BmpInfo& b) {
    const unsigned long long last_row = (static_cast<unsigned long long>(b.width) * b.bpp + 7) / 8;
    const unsigned long long needed =
        b.pixel_offset + row_stride(b) * static_cast<unsigned long long>(b.height - 1) + last_row;
    if (b.pixel_offset >= size || needed > size) return "pixel data truncated or offset beyond the end";
    return nullptr;
}

// Uncompressed rows.
Bitmap* decode_rows(const uint8_t* data, size_t size, const BmpInfo& b, std::string* error) {
    if (const char* why = rows_present(size, b)) return fail(error, why);
    const unsigned long long stride = row_stride(b);

    Bitmap* bitmap = create_bitmap(static_cast<int>(b.width), static_cast<int>(b.height));
    if (!bitmap) return fail(error, "out of memory");
    const int w = static_cast<int>(b.width);
    for (long long y = 0; y < b.height; ++y) {
        const uint8_t* src = data + b.pixel_offset + stride * static_cast<unsigned long long>(y);
        const int out_row = static_cast<int>(b.top_down ? y : b.height - 1 - y);
        uint32_t* out = reinterpret_cast<uint32_t*>(bitmap->row(out_row));
        switch (b.bpp) {
            case 1:
            case 4:
            case 8: {
                const int per_byte = 8 / b.bpp;
                const unsigned mask = (1u << b.bpp) - 1;
                for (int x = 0; x < w; ++x) {
                    const uint8_t byte = src[x / per_byte];
                    const int shift = 8 - b.bpp * (x % per_byte + 1);
                    const unsigned index = (byte >> shift) & mask;
                    out[x] = index < b.palette_count ? b.palette[index] : 0;
                }
                break;
            }
            case 24:
                for (int x = 0; x < w; ++x) out[x] = rgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
                break;
            case 16:
                for (int x = 0; x < w; ++x) {
                    const uint32_t v = u16(src + 2 * x);
                    out[x] = rgb(b.red.get(v), b.green.get(v), b.blue.get(v));
                }
                break;
            default:
                for (int x = 0; x < w; ++x) {
                    const uint32_t v = u32(src + 4 * x);
                    out[x] = rgb(b.red.get(v), b.green.get(v), b.blue.get(v));
                }
                break;
        }
    }
    return bitmap;
}

bool is_rle(const BmpInfo& b) { return b.compression == BI_RLE8 || b.compression == BI_RLE4; }

// The headers, the masks and the palette, read and checked, and the pixel
// offset checked against them: null, or why the picture is refused.
const char* read_all_headers(const uint8_t* data, size_t size, const DecodeOptions& options, BmpInfo& b) {
    if (const char* why = read_headers(data, size, options, b)) return why;
    if (const char* why = read_masks(data, size, b)) return why;
    if (const char* why = read_palette(data, size, b)) return why;
    if (b.pixel_offset < b.after_header) return "pixel offset inside the headers";
    if (is_rle(b) && b.pixel_offset >= size) return "pixel offset beyond the end";
    return nullptr;
}

}  // namespace

const char* codec_detail::bmp_size(const uint8_t* data, size_t size, int max_width, int max_height, int& width,
                                   int& height) {
    DecodeOptions options;
    options.max_width = max_width;
    options.max_height = max_height;
    BmpInfo b;
    if (const char* why = read_headers(data, size, options, b)) return why;
    width = static_cast<int>(b.width);
    height = static_cast<int>(b.height);
    return nullptr;
}

const char* codec_detail::check_bmp(const uint8_t* data, size_t size, const DecodeOptions& options) {
    BmpInfo b;
    if (const char* why = read_all_headers(data, size, options, b)) return why;
    if (!is_rle(b)) return rows_present(size, b);
    const size_t n = size - b.pixel_offset;
    if (!codec_detail::data_can_fill(n, b.width, b.height, kRlePixelsPerByte))
        return "run-length data too short for the declared size";
    return walk_rle<false>(data + b.pixel_offset, n, static_cast<int>(b.width), static_cast<int>(b.height),
                           b.compression == BI_RLE4, nullptr, nullptr);
}

bool codec_detail::check_bmp_head(const uint8_t* head, size_t head_size, size_t file_size, const DecodeOptions& options,
                                  const char** why) {
    // Every header test asks whether something lies within the bytes given:
    // headers that pass within the head pass within the whole file.
    BmpInfo b;
    if (head_size > file_size || read_all_headers(head, head_size, options, b) != nullptr || is_rle(b)) return false;
    *why = rows_present(file_size, b);
    return true;
}

Bitmap* decode_bmp(const uint8_t* data, size_t size, std::string* error, const DecodeOptions& options) {
    BmpInfo b;
    if (const char* why = read_all_headers(data, size, options, b)) return fail(error, why);
    if (is_rle(b))
        return decode_rle(data + b.pixel_offset, size - b.pixel_offset, static_cast<int>(b.width),
                          static_cast<int>(b.height), b.compression == BI_RLE4, b.palette, b.palette_count, error);
    return decode_rows(data, size, b, error);
}

}  // namespace plat
