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

// Run-length pixels (8 or 4 bits per index), bottom-up. Every run and every
// literal is checked against the data left and cut at the right edge; pixels
// the data never reaches keep palette entry 0. Damaged data is refused.
Bitmap* decode_rle(const uint8_t* p, size_t n, int width, int height, bool four_bit, const uint32_t* palette,
                   uint32_t palette_count, std::string* error) {
    Bitmap* bitmap = create_bitmap(width, height);
    if (!bitmap) return fail(error, "out of memory");
    const uint32_t blank = palette_count ? palette[0] : 0;
    for (int y = 0; y < height; ++y) std::fill_n(reinterpret_cast<uint32_t*>(bitmap->row(y)), width, blank);
    auto put = [&](int x, int y, unsigned index) {
        if (x < width && y < height)
            reinterpret_cast<uint32_t*>(bitmap->row(height - 1 - y))[x] = index < palette_count ? palette[index] : 0;
    };
    size_t i = 0;
    long long x = 0, y = 0;  // y counts up from the bottom row
    auto bad = [&](const char* why) {
        bitmap->release();
        return fail(error, why);
    };
    while (true) {
        if (y >= height) return bitmap;  // the rows are complete; what follows is ignored
        if (i + 2 > n) return bad("run-length data ends early");
        const unsigned count = p[i], value = p[i + 1];
        i += 2;
        if (count > 0) {  // a run
            for (unsigned k = 0; k < count; ++k, ++x) {
                const unsigned index = four_bit ? (k % 2 ? value & 0x0F : value >> 4) : value;
                if (x < width) put(static_cast<int>(x), static_cast<int>(y), index);
            }
            continue;
        }
        switch (value) {
            case 0: x = 0; ++y; break;  // end of line
            case 1: return bitmap;      // end of picture
            case 2:                     // move right and up
                if (i + 2 > n) return bad("run-length data ends early");
                x += p[i];
                y += p[i + 1];
                i += 2;
                break;
            default: {  // `value` literal indices, padded to a 16-bit boundary
                const size_t bytes = four_bit ? (value + 1) / 2 : value;
                if (i + bytes > n) return bad("run-length data ends early");
                for (unsigned k = 0; k < value; ++k, ++x) {
                    const uint8_t byte = p[i + (four_bit ? k / 2 : k)];
                    const unsigned index = four_bit ? (k % 2 ? byte & 0x0F : byte >> 4) : byte;
                    if (x < width) put(static_cast<int>(x), static_cast<int>(y), index);
                }
                i += bytes + (bytes & 1);
                break;
            }
        }
    }
}

}  // namespace

Bitmap* decode_bmp(const uint8_t* data, size_t size, std::string* error, const DecodeOptions& options) {
    if (!data || size < 14 + 12) return fail(error, "file too short");
    if (data[0] != 'B' || data[1] != 'M') return fail(error, "not a BMP file");
    const uint32_t pixel_offset = u32(data + 10);
    const uint32_t header_size = u32(data + 14);
    const bool core = header_size == 12;
    if (!core && header_size != 40 && header_size != 52 && header_size != 56 && header_size != 64 &&
        header_size != 108 && header_size != 124)
        return fail(error, "unknown info header size");
    if (14ull + header_size > size) return fail(error, "truncated info header");
    const uint8_t* h = data + 14;

    long long width, height;
    uint16_t planes, bpp;
    uint32_t compression = BI_RGB, colors_used = 0;
    if (core) {
        width = u16(h + 4);
        height = u16(h + 6);
        planes = u16(h + 8);
        bpp = u16(h + 10);
    } else {
        width = static_cast<int32_t>(u32(h + 4));
        height = static_cast<int32_t>(u32(h + 8));
        planes = u16(h + 12);
        bpp = u16(h + 14);
        compression = u32(h + 16);
        colors_used = u32(h + 32);
    }
    if (planes != 1) return fail(error, "plane count is not 1");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return fail(error, "unsupported bit depth");
    const bool top_down = height < 0;
    if (top_down) height = -height;
    if (width <= 0 || height <= 0) return fail(error, "empty or negative size");
    if (width > options.max_width || height > options.max_height || width > kMaxBitmapSide ||
        height > kMaxBitmapSide)
        return fail(error, "picture too large");

    // Channel masks.
    Channel red, green, blue;
    size_t after_header = 14 + header_size;
    if (header_size == 64 && compression != BI_RGB && compression != BI_RLE8 && compression != BI_RLE4)
        return fail(error, "unsupported OS/2 compression");  // its values 3 and 4 mean other things there
    if (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) {
        if (bpp != 16 && bpp != 32) return fail(error, "bit fields need 16 or 32 bits per pixel");
        const uint8_t* m;
        if (header_size == 40) {
            // The masks follow the 40-byte header (three, or four with alpha).
            const size_t n = compression == BI_ALPHABITFIELDS ? 16 : 12;
            if (after_header + n > size) return fail(error, "truncated colour masks");
            m = data + after_header;
            after_header += n;
        } else {
            m = h + 40;  // inside the larger headers
        }
        if (!red.set(u32(m)) || !green.set(u32(m + 4)) || !blue.set(u32(m + 8)))
            return fail(error, "colour mask is not one run of bits");
        if ((red.mask & green.mask) || (red.mask & blue.mask) || (green.mask & blue.mask))
            return fail(error, "colour masks overlap");
        if (bpp == 16 && ((red.mask | green.mask | blue.mask) >> 16)) return fail(error, "colour mask wider than the pixel");
    } else if (compression == BI_RGB) {
        if (bpp == 16) {
            red.set(0x7C00);
            green.set(0x03E0);
            blue.set(0x001F);
        } else if (bpp == 32) {
            red.set(0x00FF0000);
            green.set(0x0000FF00);
            blue.set(0x000000FF);
        }
    } else if ((compression == BI_RLE8 && bpp == 8) || (compression == BI_RLE4 && bpp == 4)) {
        if (top_down) return fail(error, "run-length data must be bottom-up");
    } else {
        return fail(error, "unsupported compression");
    }

    // Palette.
    uint32_t palette[256] = {};
    uint32_t palette_count = 0;
    const size_t entry = core ? 3 : 4;
    if (bpp <= 8) {
        const uint32_t max_colors = 1u << bpp;
        if (colors_used > max_colors) return fail(error, "palette count larger than the bit depth allows");
        palette_count = colors_used;
        if (palette_count == 0) {
            // No count given: the full table, or as much of it as fits before the pixels.
            palette_count = max_colors;
            if (pixel_offset > after_header)
                palette_count = std::min<uint32_t>(max_colors, static_cast<uint32_t>((pixel_offset - after_header) / entry));
        }
        if (after_header + static_cast<size_t>(palette_count) * entry > size) return fail(error, "truncated palette");
        if (after_header + static_cast<size_t>(palette_count) * entry > pixel_offset)
            return fail(error, "palette overlaps the pixel data");
        for (uint32_t i = 0; i < palette_count; ++i) {
            const uint8_t* p = data + after_header + i * entry;
            palette[i] = rgb(p[2], p[1], p[0]);
        }
    } else if (colors_used > 256) {
        return fail(error, "palette count too large");
    }

    if (pixel_offset < after_header) return fail(error, "pixel offset inside the headers");
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        if (pixel_offset >= size) return fail(error, "pixel offset beyond the end");
        return decode_rle(data + pixel_offset, size - pixel_offset, static_cast<int>(width), static_cast<int>(height),
                          compression == BI_RLE4, palette, palette_count, error);
    }
    // Pixel data: every row present, the last one possibly without padding.
    const unsigned long long stride = ((static_cast<unsigned long long>(width) * bpp + 31) / 32) * 4;
    const unsigned long long last_row = (static_cast<unsigned long long>(width) * bpp + 7) / 8;
    const unsigned long long needed = pixel_offset + stride * static_cast<unsigned long long>(height - 1) + last_row;
    if (pixel_offset >= size || needed > size) return fail(error, "pixel data truncated or offset beyond the end");

    Bitmap* bitmap = create_bitmap(static_cast<int>(width), static_cast<int>(height));
    if (!bitmap) return fail(error, "out of memory");
    const int w = static_cast<int>(width);
    for (long long y = 0; y < height; ++y) {
        const uint8_t* src = data + pixel_offset + stride * static_cast<unsigned long long>(y);
        const int out_row = static_cast<int>(top_down ? y : height - 1 - y);
        uint32_t* out = reinterpret_cast<uint32_t*>(bitmap->row(out_row));
        switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const int per_byte = 8 / bpp;
                const unsigned mask = (1u << bpp) - 1;
                for (int x = 0; x < w; ++x) {
                    const uint8_t byte = src[x / per_byte];
                    const int shift = 8 - bpp * (x % per_byte + 1);
                    const unsigned index = (byte >> shift) & mask;
                    out[x] = index < palette_count ? palette[index] : 0;
                }
                break;
            }
            case 24:
                for (int x = 0; x < w; ++x) out[x] = rgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
                break;
            case 16:
                for (int x = 0; x < w; ++x) {
                    const uint32_t v = u16(src + 2 * x);
                    out[x] = rgb(red.get(v), green.get(v), blue.get(v));
                }
                break;
            default:
                for (int x = 0; x < w; ++x) {
                    const uint32_t v = u32(src + 4 * x);
                    out[x] = rgb(red.get(v), green.get(v), blue.get(v));
                }
                break;
        }
    }
    return bitmap;
}

}  // namespace plat
