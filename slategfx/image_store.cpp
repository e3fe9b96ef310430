// __image: the block, its header and colour table, and pixel access.
#include <cmath>
#include <cstring>
#include <new>

#include "slategfx/image.h"

namespace telka_tech::slategfx {

SLATEGFX_IMPLEMENT_DYNAMIC(__image, __image, "__image", object::classobject)

namespace {

// Converts dots per inch to dots per metre and rounds to nearest. For 72 dpi, 72 × 39.37 ≈
// 2834.65, plus 0.5 gives a floor of 2835.
int32_t pels_per_meter(unsigned dpi) { return static_cast<int32_t>(std::floor(dpi * 39.37007874015748 + 0.5)); }

}  // namespace

__image::__image(image_type type) : palette_(this) { init_image(type); }

// Only the type is taken from the other image. The header is fresh and no block is created, so the
// pixels are not copied.
__image::__image(const __image& other, bool) : object(other), palette_(this) { init_image(other.exinfo_.type); }

__image::~__image() { destroy(); }

// The header starts zeroed, with its own size filled in. Every new image then gets quality 75 and
// 72 dpi on both axes.
void __image::init_image(image_type type) {
    std::memset(&info_, 0, sizeof info_);
    info_.size = sizeof info_;
    std::memset(&exinfo_, 0, sizeof exinfo_);
    exinfo_.type = type;
    exinfo_.quality = 75;
    exinfo_.x_dpi = 72;
    exinfo_.y_dpi = 72;
    info_.x_pels_per_meter = pels_per_meter(72);
    info_.y_pels_per_meter = pels_per_meter(72);
}

unsigned char* __image::create(unsigned long width, unsigned long height, unsigned long bpp, image_type type) {
    destroy();
    unsigned bits, colours;
    // The requested depth is rounded up to a supported one. For example, 2 becomes 4 bits with 16
    // colours, and 32 becomes 24 bits with no palette.
    if (bpp <= 1)
        bits = 1, colours = 2;
    else if (bpp <= 4)
        bits = 4, colours = 16;
    else if (bpp <= 8)
        bits = 8, colours = 256;
    else
        bits = 24, colours = 0;
    // Bounding width and height first keeps the 64-bit stride and size products below overflow.
    if (width > INT32_MAX || height > INT32_MAX) return nullptr;
    // Each row is padded to a multiple of 4 bytes. For example, width 10 at 4 bits needs (40 + 31)
    // / 32 = 2 words, which is 8 bytes. Width 3 at 24 bits gives 12 bytes.
    const unsigned long long stride = ((static_cast<unsigned long long>(width) * bits + 31) / 32) * 4;
    const unsigned long long image_size = stride * height;
    // The block holds the header, then 4 bytes per palette colour, then the pixel rows. This is
    // the layout that size() recomputes.
    const unsigned long long total = sizeof(bitmap_info_header) + 4ULL * colours + image_size;
    if (total > max_block) return nullptr;
    unsigned char* block = new (std::nothrow) unsigned char[static_cast<size_t>(total)];
    if (!block) return nullptr;
    info_.width = static_cast<int32_t>(width);
    info_.height = static_cast<int32_t>(height);
    info_.planes = 1;
    info_.bit_count = static_cast<uint16_t>(bits);
    info_.compression = 0;
    info_.clr_used = colours;
    info_.clr_important = 0;
    info_.size_image = static_cast<uint32_t>(image_size);
    exinfo_.stride = static_cast<uint32_t>(stride);
    exinfo_.type = type;
    exinfo_.borrowed = 0;
    block_ = block;
    // Only the palette area is zeroed. The pixel bytes are left as allocated until clear() is
    // called.
    std::memset(block_ + sizeof(bitmap_info_header), 0, 4u * colours);
    exinfo_.bits = block_ + sizeof(bitmap_info_header) + 4u * colours;
    // The block's leading header is a copy of info_, so it must be refreshed after every change to
    // info_.
    sync_header();
    return block_;
}

void __image::sync_header() {
    if (block_) std::memcpy(block_, &info_, sizeof info_);
}

void __image::destroy() {
    // A borrowed block is not deleted. In every case the image ends up holding no block.
    if (block_ && !exinfo_.borrowed) delete[] block_;
    block_ = nullptr;
    exinfo_.bits = nullptr;
}

// Ownership of the block passes to the caller. The borrowed flag is left as it was.
unsigned char* __image::detach() {
    unsigned char* b = block_;
    block_ = nullptr;
    exinfo_.bits = nullptr;
    return b;
}

void __image::clear() {
    if (block_) std::memset(exinfo_.bits, 0, info_.size_image);
}

unsigned long __image::size() const { return info_.size_image + sizeof(bitmap_info_header) + 4ul * info_.clr_used; }

unsigned char* __image::begin() const { return block_ ? exinfo_.bits : nullptr; }

bool __image::inside(unsigned x, unsigned y) const {
    // Casting to int32_t makes coordinates of 2^31 and above negative, so they are rejected rather
    // than wrapping.
    return static_cast<int32_t>(x) >= 0 && static_cast<int32_t>(y) >= 0 && static_cast<int32_t>(x) < info_.width &&
           static_cast<int32_t>(y) < info_.height;
}

bool __image::is_inside(unsigned x, unsigned y) const { return inside(x, y); }

unsigned char __image::get_index(unsigned x, unsigned y) const {
    if (!block_ || info_.clr_used == 0) return 0;
    // A point outside the picture reads as the background index, or as 0 when that index is -1.
    if (!inside(x, y)) return exinfo_.background_index == -1 ? 0 : static_cast<unsigned char>(exinfo_.background_index);
    const unsigned char* row = row_of(y);
    switch (info_.bit_count) {
        case 8: return row[x];
        // Even x uses the high nibble. For example, x = 5 reads the low nibble of byte 2.
        case 4: return (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
        // Pixels run from the most significant bit. For example, x = 10 reads byte 1 shifted right
        // by 5.
        case 1: return (row[x / 8] >> (7 - (x % 8))) & 1;
        default: return 0;
    }
}

void __image::set_index(unsigned x, unsigned y, unsigned char i) {
    if (!block_ || info_.clr_used == 0 || !inside(x, y)) return;
    unsigned char* row = row_of(y);
    switch (info_.bit_count) {
        case 8: row[x] = i; break;
        case 4:
            if (x & 1)
                row[x / 2] = static_cast<unsigned char>((row[x / 2] & 0xF0) | (i & 0x0F));
            else
                row[x / 2] = static_cast<unsigned char>((row[x / 2] & 0x0F) | ((i & 0x0F) << 4));
            break;
        case 1: {
            const unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
            row[x / 8] = static_cast<unsigned char>((i & 1) ? (row[x / 8] | bit) : (row[x / 8] & ~bit));
            break;
        }
        default: break;
    }
}

rgb_quad __image::get_color(unsigned x, unsigned y) const {
    if (!block_ || !inside(x, y)) {
        if (exinfo_.background_index != -1 && info_.bit_count < 24)
            return palette_.get_color(static_cast<unsigned char>(exinfo_.background_index));
        return exinfo_.background_color;
    }
    // Palette images are read through their index. 24-bit images are read from the three stored
    // bytes.
    if (info_.clr_used != 0) return palette_.get_color(get_index(x, y));
    const unsigned char* p = row_of(y) + 3 * static_cast<size_t>(x);
    return rgb_quad{p[0], p[1], p[2], exinfo_.background_color.reserved};
}

unsigned char __image::get_gray(unsigned x, unsigned y) const {
    const rgb_quad c = get_color(x, y);
    // The grey value is a 30/59/11 weighted sum. For example, red 200, green 100 and blue 50 give
    // (6000 + 5900 + 550) / 100 = 124.
    return static_cast<unsigned char>((30u * c.red + 59u * c.green + 11u * c.blue) / 100u);
}

void __image::set_color(unsigned x, unsigned y, rgb_quad c) {
    if (!block_ || !inside(x, y)) return;
    if (info_.clr_used != 0) {
        // A palette image stores the index of the nearest palette entry, not the exact colour.
        set_index(x, y, palette_.nearest_index(c));
        return;
    }
    // Writes are made only to 24-bit images. The stored byte order is blue, green, red.
    if (info_.bit_count != 24) return;
    unsigned char* p = row_of(y) + 3 * static_cast<size_t>(x);
    p[0] = c.blue;
    p[1] = c.green;
    p[2] = c.red;
}

// Bits 16–23, 8–15 and 0–7 become the first three rgb_quad fields in that order, and the fourth
// field is 0.
void __image::set_color(unsigned x, unsigned y, uint32_t colorref) {
    set_color(x, y,
              rgb_quad{static_cast<uint8_t>(colorref >> 16), static_cast<uint8_t>(colorref >> 8),
                       static_cast<uint8_t>(colorref), 0});
}

void __image::set_xdpi(unsigned d) {
    exinfo_.x_dpi = static_cast<int32_t>(d);
    info_.x_pels_per_meter = pels_per_meter(d);
    // The header copy inside the block is refreshed so that it carries the new resolution.
    sync_header();
}

void __image::set_ydpi(unsigned d) {
    exinfo_.y_dpi = static_cast<int32_t>(d);
    info_.y_pels_per_meter = pels_per_meter(d);
    sync_header();
}

// Swaps the first and third byte of each whole 3-byte pixel within at most one stride. A partial
// trailing pixel is left as it is, and palette images are left untouched.
void __image::rgb2bgr(unsigned char* row, unsigned len) {
    if (!row || info_.clr_used != 0) return;
    if (len > exinfo_.stride) len = exinfo_.stride;
    for (unsigned i = 0; i + 3 <= len; i += 3) {
        const unsigned char t = row[i];
        row[i] = row[i + 2];
        row[i + 2] = t;
    }
}

namespace {

unsigned bit_count_of(unsigned v) {
    unsigned n = 0;
    // Each pass clears the lowest set bit, so the loop runs once per set bit. For example, 0xF800
    // gives 5.
    for (; v; v &= v - 1) ++n;
    return n;
}

// A negative shift count shifts right by its magnitude.
unsigned shifted(unsigned v, int left) { return left >= 0 ? (v << left) : (v >> -left); }

}  // namespace

bool __image::byte2rgb(const unsigned char* data, unsigned short red_mask, unsigned short green_mask,
                       unsigned short blue_mask, unsigned char bpp) {
    // The result is true even when nothing is converted: null data, no block, or a target that is
    // not 24-bit.
    if (!data || !block_ || info_.bit_count != 24) return true;
    const size_t w = static_cast<size_t>(info_.width);
    // 32-bit source rows are width × 4 bytes with no padding. The first three bytes of each pixel
    // are copied and the fourth is dropped.
    if (bpp == 32) {
        for (int32_t y = 0; y < info_.height; ++y) {
            const unsigned char* s = data + static_cast<size_t>(y) * w * 4;
            unsigned char* d = row_of(static_cast<unsigned>(y));
            for (size_t x = 0; x < w; ++x) std::memcpy(d + 3 * x, s + 4 * x, 3);
        }
    } else if (bpp == 16) {
        const int r = static_cast<int>(bit_count_of(red_mask)), g = static_cast<int>(bit_count_of(green_mask)),
                  b = static_cast<int>(bit_count_of(blue_mask));
        // 16-bit source rows are padded to 4 bytes. For example, width 3 gives ((3 + 1) / 2) × 4 =
        // 8 bytes.
        const size_t source_stride = ((w + 1) / 2) * 4;
        for (int32_t y = 0; y < info_.height; ++y) {
            const unsigned char* s = data + static_cast<size_t>(y) * source_stride;
            unsigned char* d = row_of(static_cast<unsigned>(y));
            for (size_t x = 0; x < w; ++x) {
                // Each 16-bit pixel is read low byte first.
                const unsigned v = s[2 * x] | (static_cast<unsigned>(s[2 * x + 1]) << 8);
                d[3 * x] = static_cast<unsigned char>(shifted(v & blue_mask, 8 - r));
                d[3 * x + 1] = static_cast<unsigned char>(shifted(v & green_mask, 8 - r - g));
                d[3 * x + 2] = static_cast<unsigned char>(shifted(v & red_mask, 8 - r - g - b));
            }
        }
    }
    return true;
}

}  // namespace telka_tech::slategfx
