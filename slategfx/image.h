#pragma once
// The library's image model: a device-independent bitmap in one memory block
// laid out as the device's DIB (a 40-byte bitmap header, the colour table of
// blue-green-red-reserved entries, then the pixel rows bottom row first, each
// row padded to 4 bytes).
//
// __image is the pixel store with pixel access and a palette view; image adds
// loading and saving through a codec (jpg_image); image_iterator walks rows
// and bytes. Pixel operations outside the image, or on an image without a
// block, read the background value or do nothing; they never touch memory
// outside the block.
#include <cstddef>
#include <cstdint>
#include <string>

#include "slategfx/api.h"
#include "slategfx/object.h"

namespace telka_tech::slategfx {

class file;

// The device's BITMAPINFOHEADER, field for field (40 bytes).
struct bitmap_info_header {
    uint32_t size;
    int32_t width;
    int32_t height;  // positive: rows bottom-up
    uint16_t planes;
    uint16_t bit_count;
    uint32_t compression;
    uint32_t size_image;
    int32_t x_pels_per_meter;
    int32_t y_pels_per_meter;
    uint32_t clr_used;
    uint32_t clr_important;
};
static_assert(sizeof(bitmap_info_header) == 40, "bitmap header layout");

// One colour-table entry (the device's RGBQUAD).
struct rgb_quad {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
};
static_assert(sizeof(rgb_quad) == 4, "colour entry layout");

class SLATEGFX_API __image : public object {
    SLATEGFX_DECLARE_DYNAMIC(__image);

public:
    // The codec of an image.
    enum image_type { unknown = 0, jpg = 2 };

    struct tag_image_info {
        uint32_t stride;      // bytes per row: ((width x bits + 31) / 32) x 4
        unsigned char* bits;  // the pixel rows inside the block
        image_type type;
        rgb_quad background_color;  // reported for points outside the image
        int32_t background_index;   // likewise, for colour-table images; -1: none
        uint8_t quality;            // JPEG quality for encoding
        int32_t x_dpi;
        int32_t y_dpi;
        int32_t borrowed;  // not 0: the block belongs to someone else
    };

    // A view onto the colour table of the image that holds it. Copying a
    // palette copies nothing.
    class SLATEGFX_API palette {
    public:
        explicit palette(__image* owner) : image_(owner) {}
        virtual ~palette();
        palette(const palette&) = delete;
        palette& operator=(const palette&) { return *this; }

        unsigned get_size() const;  // bytes
        rgb_quad* begin() const;
        bool is_indexed() const;
        rgb_quad get_color(unsigned char i) const;
        bool get_rgb(unsigned i, unsigned char& r, unsigned char& g, unsigned char& b) const;
        // The entry nearest to c (sum of squared differences), the first on
        // ties; 0 without a table.
        unsigned char nearest_index(rgb_quad c) const;
        void replace(unsigned count, const unsigned char* red, const unsigned char* green, const unsigned char* blue);
        void replace(const rgb_quad* table, unsigned count);
        // Colour values 0x00BBGGRR.
        void replace(const uint32_t* colorrefs, unsigned count);
        void replace_index(unsigned char i, unsigned char red, unsigned char green, unsigned char blue);
        void replace_index(unsigned char i, rgb_quad q);
        void replace_index(unsigned char i, uint32_t colorref);
        // Exchanges two entries and the pixels that use them: the picture looks the same.
        void swap_index(unsigned char a, unsigned char b);
        // True when some entry has a reserved byte other than 0.
        bool is_valid() const;
        void blend(uint32_t colorref, long percent);
        // An even grey ramp over the table.
        void make_gray();
        // True only for the 256-entry identity ramp.
        bool is_gray_scale() const;

    private:
        unsigned colours() const;
        __image* image_;
    };

    explicit __image(image_type type);
    // An empty image of the other's type: no pixels are copied.
    __image(const __image& other, bool unused = false);
    ~__image() override;
    __image& operator=(const __image&) = delete;

    void destroy();
    // Returns the block (allocated with new[]) and forgets it: the caller owns it.
    unsigned char* detach();
    void clear();
    // The size of the block in bytes.
    unsigned long size() const;

    palette& get_palette() { return palette_; }
    const palette& get_palette() const { return palette_; }
    const bitmap_info_header& get_info() const { return info_; }
    tag_image_info& get_exinfo() { return exinfo_; }
    const tag_image_info& get_exinfo() const { return exinfo_; }
    int width() const { return info_.width; }
    int height() const { return info_.height; }
    int bit_count() const { return info_.bit_count; }

    // The pixel rows (the bottom row first), or null without a block.
    unsigned char* begin() const;
    // Rows count from the bottom row (y = 0) in every pixel operation.
    bool is_inside(unsigned x, unsigned y) const;
    unsigned char get_index(unsigned x, unsigned y) const;
    void set_index(unsigned x, unsigned y, unsigned char i);
    rgb_quad get_color(unsigned x, unsigned y) const;
    unsigned char get_gray(unsigned x, unsigned y) const;
    void set_color(unsigned x, unsigned y, rgb_quad c);
    void set_color(unsigned x, unsigned y, uint32_t colorref);
    void set_xdpi(unsigned d);
    void set_ydpi(unsigned d);

    virtual bool decode(file* f) = 0;
    virtual bool decode(const unsigned char* data, unsigned long len) = 0;
    virtual bool encode(file* f) = 0;
    virtual bool encode(unsigned char*& out, unsigned long& size) = 0;

    // Largest block create() makes (a picture of about 350 megapixels at 24 bits).
    static constexpr unsigned long long max_block = 1ULL << 30;

protected:
    void init_image(image_type type);
    // A block for width x height at bpp (rounded up to 1, 4, 8 or 24 bits),
    // colour table zeroed, rows not cleared; null (and no block) when it
    // cannot be had.
    unsigned char* create(unsigned long width, unsigned long height, unsigned long bpp, image_type type);
    // Swaps the first and third byte of every whole pixel within len (images
    // without a colour table).
    void rgb2bgr(unsigned char* row, unsigned len);
    // Fills a 24-bit image from rows of 32-bit or 16-bit pixels.
    bool byte2rgb(const unsigned char* data, unsigned short red_mask, unsigned short green_mask,
                  unsigned short blue_mask, unsigned char bpp);

    // Where pixel (x, y) lies in the block; only for points inside the image.
    unsigned char* row_of(unsigned y) const { return exinfo_.bits + static_cast<size_t>(y) * exinfo_.stride; }
    void sync_header();

    palette palette_;
    bitmap_info_header info_;
    tag_image_info exinfo_;
    unsigned char* block_ = nullptr;

private:
    bool inside(unsigned x, unsigned y) const;
};

// An image with a codec: loading and saving, flipping and cutting.
class SLATEGFX_API image : public __image {
    SLATEGFX_DECLARE_DYNAMIC(image);

public:
    explicit image(image_type type) : __image(type) {}
    image(const image& other) : __image(other) {}

    bool load(file* f) { return decode(f); }
    bool load(const wchar_t* path);
    bool load(const std::string& path);
    // Decodes bytes held in memory (what the device loaded from resources).
    bool load(const unsigned char* data, unsigned long len);
    bool save(file* f) { return encode(f); }
    // Writes a new file beside path and renames it over path.
    bool save(const wchar_t* path);
    bool save(const std::string& path);

    // Reverses the row order; false without a block.
    bool flip();
    // A new image of the same class with the pixels of columns left..right-1
    // and picture lines top..bottom-1 (lines counted from the top); the caller
    // deletes it. Null without a block or for an empty rectangle.
    image* excise(long left, long top, long right, long bottom);
    unsigned char* operator*() const { return block_; }

protected:
    // A new empty image of the same class, or null.
    virtual image* clone() const = 0;
};

// Walks the rows (bottom-up in memory) and bytes of an image.
class SLATEGFX_API image_iterator {
public:
    explicit image_iterator(__image* img = nullptr);
    image_iterator& operator=(const image_iterator&) = default;
    image_iterator(const image_iterator&) = default;
    operator __image*() const { return image_; }

    bool is_valid() const;
    void reset();
    // Row h - 1: the top picture row.
    void begin();
    bool next_row();  // one row up the picture
    bool prev_row();  // one row down the picture
    bool move_to(int r);
    unsigned char* get_row() const { return row_pointer_; }
    unsigned char* get_row(int r);
    void get_row(unsigned char* out, unsigned len) const;
    void set_row(const unsigned char* in, unsigned len);
    image_iterator& operator++();
    bool next_byte();
    image_iterator& operator--();
    bool prev_byte();
    void set_steps(int dx, int dy);
    void get_steps(int* dx, int* dy) const;
    bool next_step();
    bool prev_step();
    int get_row_pos() const { return row_; }
    int get_col_pos() const { return column_; }
    // The byte at the current position; a zero byte of the library's own when
    // there is no row.
    unsigned char& operator*() const;

private:
    int height() const;
    int stride() const;
    unsigned char* row_address(int r) const;

    int column_ = 0;
    int row_ = 0;
    int x_step_ = 0;
    int y_step_ = 0;
    unsigned char* row_pointer_ = nullptr;
    __image* image_ = nullptr;
};

}  // namespace telka_tech::slategfx
