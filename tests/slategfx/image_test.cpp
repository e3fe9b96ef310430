// The image model: block layout, pixel access, the palette view, cutting,
// flipping and the row iterator.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "slategfx/image.h"
#include "slategfx_test_util.h"

namespace {

using namespace sgtest;
using sg::__image;
using sg::image_iterator;
using sg::rgb_quad;

TEST(Image, CreateLaysTheBlockOutAsADib) {
    struct {
        unsigned long w, h, bpp;
        int bits;
        unsigned colours;
        uint32_t stride;
    } cases[] = {
        {5, 3, 24, 24, 0, 16},   // 15 bytes padded to 16
        {33, 2, 1, 1, 2, 8},     // 33 bits padded to 64
        {10, 2, 2, 4, 16, 8},    // bpp 2 gives 4 bits
        {10, 2, 12, 24, 0, 32},  // bpp 12 gives 24 bits
        {256, 200, 8, 8, 256, 256}, {3, 1, 0, 1, 2, 4},
    };
    for (const auto& c : cases) {
        PixelImage img;
        unsigned char* block = img.create(c.w, c.h, c.bpp, __image::jpg);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(img.bit_count(), c.bits) << c.bpp;
        EXPECT_EQ(img.get_info().clr_used, c.colours) << c.bpp;
        EXPECT_EQ(img.get_exinfo().stride, c.stride) << c.w << " px at " << c.bpp;
        EXPECT_EQ(img.get_info().size_image, c.stride * c.h);
        EXPECT_EQ(img.size(), 40 + 4 * c.colours + c.stride * c.h);
        EXPECT_EQ(img.begin(), block + 40 + 4 * c.colours);
        // The block starts with a copy of the header.
        sg::bitmap_info_header copy;
        std::memcpy(&copy, block, 40);
        EXPECT_EQ(copy.size, 40u);
        EXPECT_EQ(copy.width, static_cast<int32_t>(c.w));
        EXPECT_EQ(copy.height, static_cast<int32_t>(c.h));
        EXPECT_EQ(copy.bit_count, c.bits);
        EXPECT_EQ(copy.planes, 1);
        for (unsigned i = 0; i < 4 * c.colours; ++i) ASSERT_EQ(block[40 + i], 0);
    }
}

TEST(Image, CreateRefusesWhatCannotBeHeld) {
    PixelImage img;
    EXPECT_EQ(img.create(70000, 70000, 24, __image::jpg), nullptr);
    EXPECT_EQ(img.begin(), nullptr);
    EXPECT_EQ(img.create(0x80000000ul, 1, 8, __image::jpg), nullptr);
}

TEST(Image, ResolutionDefaultsAndSetters) {
    PixelImage img;
    EXPECT_EQ(img.get_exinfo().x_dpi, 72);
    EXPECT_EQ(img.get_info().x_pels_per_meter, 2835);
    EXPECT_EQ(img.get_info().y_pels_per_meter, 2835);
    EXPECT_EQ(img.get_exinfo().quality, 75);
    img.set_xdpi(300);
    EXPECT_EQ(img.get_info().x_pels_per_meter, 11811);
    EXPECT_EQ(img.get_exinfo().x_dpi, 300);
}

TEST(Image, PixelAccessByBitCount) {
    // 24 bits: blue, green, red at bits + y * stride + 3x, y from the bottom.
    PixelImage rgb;
    ASSERT_TRUE(rgb.create(5, 3, 24, __image::jpg));
    rgb.set_color(4, 0, 0x00332211u);  // red 0x11, green 0x22, blue 0x33
    const unsigned char* p = rgb.begin() + 0 * 16 + 12;
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
    rgb_quad c = rgb.get_color(4, 0);
    EXPECT_EQ(c.red, 0x11);
    EXPECT_EQ(c.blue, 0x33);
    rgb.set_color(1, 1, rgb_quad{50, 100, 200, 0});
    EXPECT_EQ(rgb.get_gray(1, 1), (6000 + 5900 + 550) / 100);

    // 4 bits: even x in the high nibble; 1 bit: x mod 8 = 0 in the top bit.
    PixelImage nibble;
    ASSERT_TRUE(nibble.create(4, 1, 4, __image::jpg));
    nibble.clear();
    nibble.set_index(0, 0, 0x1A);
    nibble.set_index(1, 0, 0x05);
    EXPECT_EQ(nibble.begin()[0], 0xA5);
    EXPECT_EQ(nibble.get_index(0, 0), 0x0A);
    EXPECT_EQ(nibble.get_index(1, 0), 0x05);

    PixelImage mono;
    ASSERT_TRUE(mono.create(10, 1, 1, __image::jpg));
    mono.clear();
    mono.set_index(0, 0, 1);
    mono.set_index(9, 0, 3);  // only the low bit counts
    EXPECT_EQ(mono.begin()[0], 0x80);
    EXPECT_EQ(mono.begin()[1], 0x40);
    EXPECT_EQ(mono.get_index(9, 0), 1);
    EXPECT_EQ(mono.get_index(8, 0), 0);
}

TEST(Image, PointsOutsideReadTheBackground) {
    PixelImage img;
    ASSERT_TRUE(img.create(4, 4, 8, __image::jpg));
    img.get_palette().make_gray();
    // The background index is 0, not -1, after construction.
    EXPECT_EQ(img.get_index(4, 0), 0);
    img.get_exinfo().background_index = 7;
    EXPECT_EQ(img.get_index(4, 0), 7);
    EXPECT_EQ(img.get_index(static_cast<unsigned>(-1), 0), 7);
    EXPECT_EQ(img.get_color(0, 4).red, img.get_palette().get_color(7).red);
    img.get_exinfo().background_index = -1;
    img.get_exinfo().background_color = rgb_quad{1, 2, 3, 4};
    EXPECT_EQ(img.get_index(4, 4), 0);
    EXPECT_EQ(img.get_color(9, 9).green, 2);
    // Writes outside change nothing and stay inside the block (checked by the sanitizers).
    img.set_index(4, 0, 9);
    img.set_color(static_cast<unsigned>(-1), 0, rgb_quad{9, 9, 9, 0});
    EXPECT_FALSE(img.is_inside(4, 0));
    EXPECT_FALSE(img.is_inside(static_cast<unsigned>(-1), 0));
    EXPECT_TRUE(img.is_inside(3, 3));

    PixelImage none;  // no block at all
    none.get_exinfo().background_index = -1;
    none.get_exinfo().background_color = rgb_quad{5, 6, 7, 8};
    EXPECT_EQ(none.get_color(0, 0).blue, 5);
    EXPECT_EQ(none.get_index(0, 0), 0);
    none.set_color(0, 0, 0x123456u);
    EXPECT_EQ(none.begin(), nullptr);
}

TEST(Image, PaletteOperations) {
    PixelImage img;
    ASSERT_TRUE(img.create(2, 2, 8, __image::jpg));
    __image::palette& pal = img.get_palette();
    EXPECT_TRUE(pal.is_indexed());
    EXPECT_EQ(pal.get_size(), 1024u);

    pal.make_gray();
    EXPECT_TRUE(pal.is_gray_scale());
    pal.replace_index(0, 1, 1, 1);
    EXPECT_FALSE(pal.is_gray_scale());

    // Nearest entry: by the sum of squared differences, the first on ties.
    PixelImage two;
    ASSERT_TRUE(two.create(1, 1, 1, __image::jpg));
    two.get_palette().replace_index(1, rgb_quad{12, 12, 12, 0});
    EXPECT_EQ(two.get_palette().nearest_index(rgb_quad{10, 10, 10, 0}), 1);  // 12 against 300
    PixelImage zeros;
    ASSERT_TRUE(zeros.create(1, 1, 4, __image::jpg));
    zeros.get_palette().replace_index(5, rgb_quad{2, 2, 2, 0});
    zeros.get_palette().replace_index(9, rgb_quad{2, 2, 2, 0});
    EXPECT_EQ(zeros.get_palette().nearest_index(rgb_quad{1, 1, 1, 0}), 0);
    EXPECT_EQ(zeros.get_palette().nearest_index(rgb_quad{3, 3, 3, 0}), 5);

    const uint32_t colorref = 153u | (102u << 8) | (51u << 16);
    pal.replace(&colorref, 1);
    unsigned char r = 0, g = 0, b = 0;
    ASSERT_TRUE(pal.get_rgb(0, r, g, b));
    EXPECT_EQ(r, 153);
    EXPECT_EQ(g, 102);
    EXPECT_EQ(b, 51);
    EXPECT_FALSE(pal.get_rgb(256, r, g, b));

    const unsigned char reds[2] = {9, 8};
    pal.replace(2, reds, nullptr, nullptr);  // green and blue take red
    EXPECT_EQ(pal.get_color(1).blue, 8);
    EXPECT_FALSE(pal.is_valid());
    pal.replace_index(3, rgb_quad{0, 0, 0, 1});
    EXPECT_TRUE(pal.is_valid());

    // blend 50 % toward white, and a percent above 100 counts as 100.
    pal.replace_index(4, rgb_quad{100, 0, 200, 0});
    pal.blend(0x00FFFFFFu, 50);
    EXPECT_EQ(pal.get_color(4).blue, (100 * 50 + 255 * 50) / 100);
    EXPECT_EQ(pal.get_color(4).red, (200 * 50 + 255 * 50) / 100);
    pal.blend(0x000000FFu, 250);
    EXPECT_EQ(pal.get_color(4).red, 255);
    EXPECT_EQ(pal.get_color(4).blue, 0);

    // swap_index keeps the picture's look.
    pal.make_gray();
    img.set_index(0, 0, 10);
    img.set_index(1, 0, 20);
    img.set_index(0, 1, 30);
    const rgb_quad before = img.get_color(1, 0);
    pal.swap_index(10, 20);
    EXPECT_EQ(img.get_index(0, 0), 20);
    EXPECT_EQ(img.get_index(1, 0), 10);
    EXPECT_EQ(img.get_index(0, 1), 30);
    EXPECT_EQ(img.get_color(1, 0).red, before.red);

    // A 16-entry ramp is not a grey scale.
    PixelImage sixteen;
    ASSERT_TRUE(sixteen.create(2, 2, 4, __image::jpg));
    sixteen.get_palette().make_gray();
    EXPECT_EQ(sixteen.get_palette().get_color(15).red, 255);
    EXPECT_FALSE(sixteen.get_palette().is_gray_scale());

    PixelImage rgb;
    ASSERT_TRUE(rgb.create(2, 2, 24, __image::jpg));
    EXPECT_FALSE(rgb.get_palette().is_indexed());
    EXPECT_EQ(rgb.get_palette().nearest_index(rgb_quad{1, 2, 3, 0}), 0);
    EXPECT_EQ(rgb.get_palette().begin() == nullptr, false);  // the block exists; the table is empty
    rgb.get_palette().make_gray();                           // nothing to do, no crash
}

// Picture line y of an 8-bit image holds bytes 10 * y + x.
void fill_lines(PixelImage& img, int w, int h) {
    ASSERT_TRUE(img.create(static_cast<unsigned long>(w), static_cast<unsigned long>(h), 8, __image::jpg));
    img.get_palette().make_gray();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.line(y)[x] = static_cast<unsigned char>(10 * y + x);
}

TEST(Image, FlipAndExcise) {
    PixelImage img;
    fill_lines(img, 4, 3);
    ASSERT_TRUE(img.flip());
    EXPECT_EQ(img.line(0)[1], 21);
    EXPECT_EQ(img.line(1)[1], 11);
    EXPECT_EQ(img.line(2)[1], 1);
    ASSERT_TRUE(img.flip());
    EXPECT_EQ(img.line(0)[1], 1);
    PixelImage empty;
    EXPECT_FALSE(empty.flip());

    PixelImage big;
    fill_lines(big, 20, 10);
    big.get_exinfo().background_index = 3;
    // Corners in either order: columns 0-9, the top five picture lines.
    std::unique_ptr<sg::image> cut(big.excise(10, 0, 0, 5));
    ASSERT_NE(cut, nullptr);
    EXPECT_STREQ(cut->get_runtime_class()->name, "jpg_image");
    EXPECT_EQ(cut->width(), 10);
    EXPECT_EQ(cut->height(), 5);
    EXPECT_EQ(cut->get_exinfo().background_index, 3);
    EXPECT_TRUE(cut->get_palette().is_gray_scale());
    EXPECT_EQ(cut->get_index(0, 4), 0);  // picture line 0 is memory row 4
    EXPECT_EQ(cut->get_index(9, 0), 49);
    EXPECT_EQ(big.excise(5, 5, 5, 9), nullptr);  // empty
    std::unique_ptr<sg::image> clamped(big.excise(-5, -5, 100, 100));
    ASSERT_NE(clamped, nullptr);
    EXPECT_EQ(clamped->width(), 20);

    // 4-bit pictures go pixel by pixel.
    PixelImage nibble;
    ASSERT_TRUE(nibble.create(5, 2, 4, __image::jpg));
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 5; ++x) nibble.set_index(x, y, static_cast<unsigned char>(x + 5 * y));
    std::unique_ptr<sg::image> piece(nibble.excise(1, 0, 4, 1));  // top line = memory row 1
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->get_index(0, 0), 6);
    EXPECT_EQ(piece->get_index(2, 0), 8);
}

TEST(Image, IteratorWalksRowsAndBytes) {
    PixelImage img;
    fill_lines(img, 4, 4);
    image_iterator it(&img);
    EXPECT_EQ(it.get_row(), img.begin());
    it.begin();
    EXPECT_EQ(it.get_row_pos(), 3);
    EXPECT_EQ(*it, 0);  // the top picture row, the last in memory
    EXPECT_FALSE(it.next_row());
    EXPECT_FALSE(it.is_valid());
    it.begin();
    it.prev_row();
    it.prev_row();
    it.prev_row();
    EXPECT_EQ(it.get_row_pos(), 0);
    EXPECT_EQ(it.get_row(), img.begin());
    EXPECT_EQ(*it, 30);

    EXPECT_FALSE(it.move_to(4));
    EXPECT_FALSE(it.move_to(-1));
    EXPECT_EQ(it.get_row(2)[0], 10);

    unsigned char row[8] = {};
    it.get_row(row, 8);  // at most the stride
    EXPECT_EQ(row[3], 13);
    const unsigned char in[4] = {7, 7, 7, 7};
    it.set_row(in, 2);
    EXPECT_EQ(img.line(1)[0], 7);
    EXPECT_EQ(img.line(1)[2], 12);

    // Bytes run along a row and on to the next row up.
    it.move_to(0);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(it.next_byte());
    EXPECT_EQ(*it, 33);
    ASSERT_TRUE(it.next_byte());
    EXPECT_EQ(it.get_row_pos(), 1);
    EXPECT_EQ(*it, 20);

    // Steps: 2 bytes across, 2 rows up at the row's end.
    it.move_to(0);
    it.set_steps(2, 2);
    int dx = 0;
    it.get_steps(&dx, nullptr);
    EXPECT_EQ(dx, 2);
    EXPECT_TRUE(it.next_step());
    EXPECT_TRUE(it.next_step());
    EXPECT_EQ(it.get_row_pos(), 2);
    EXPECT_EQ(*it, 7);  // memory row 2 is picture line 1, set above
    EXPECT_TRUE(it.next_step());
    EXPECT_FALSE(it.next_step());

    image_iterator none;
    EXPECT_FALSE(none.is_valid());
    EXPECT_EQ(*none, 0);
}

TEST(Image, ByteToRgbFromSixteenAndThirtyTwoBits) {
    PixelImage img;
    ASSERT_TRUE(img.create(3, 1, 24, __image::jpg));
    // 5-6-5: pure red, green and blue.
    const unsigned char rows16[4 * 2] = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0};
    EXPECT_TRUE(img.byte2rgb(rows16, 0xF800, 0x07E0, 0x001F, 16));
    EXPECT_EQ(img.get_color(0, 0).red, 0xF8);
    EXPECT_EQ(img.get_color(0, 0).green, 0);
    EXPECT_EQ(img.get_color(1, 0).green, 0xFC);
    EXPECT_EQ(img.get_color(2, 0).blue, 0xF8);
    const unsigned char rows32[12] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    EXPECT_TRUE(img.byte2rgb(rows32, 0, 0, 0, 32));
    EXPECT_EQ(img.begin()[3], 4);
    EXPECT_EQ(img.begin()[8], 9);
}

}  // namespace
