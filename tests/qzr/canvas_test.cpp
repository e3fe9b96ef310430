// The canvas: its picture, copies to the host, text, pictures and borrowing.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "plugins/qzr/canvas.h"
#include "tests/qzr/canvas_support.h"

namespace {

using qzr_test::CanvasOn;

// Makes a w x h bitmap and writes fill into every pixel as a 32-bit word, row by row; the caller
// owns it and frees it with delete_object.
plat::Bitmap* target_bitmap(int w, int h, plat::Color fill) {
    plat::Bitmap* b = plat::create_bitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(b->row(y))[x] = fill;
    return b;
}

TEST(Canvas, StrideIsTheWidthRaisedToFourAndTheBlitCopiesOnlyTheView) {
    plat::Dc* host = plat::create_compatible_dc();
    plat::Bitmap* screen = target_bitmap(260, 110, plat::rgb(0, 0, 0));
    plat::select_bitmap(host, screen);
    qzr::CVCanvas canvas;
    ASSERT_TRUE(canvas.create(host, 241, 100));
    EXPECT_EQ(canvas.stride(), 244);
    canvas.clear(qzr::rgb(0, 0, 255));  // every pixel, the padding too
    EXPECT_EQ(canvas.pixel(243, 99), qzr::rgb(0, 0, 255));
    canvas.blit(host, 0, 0);
    EXPECT_EQ(plat::get_pixel(host, 240, 99), plat::rgb(0, 0, 255));
    EXPECT_EQ(plat::get_pixel(host, 241, 0), plat::rgb(0, 0, 0));  // the neighbour stays untouched
    EXPECT_EQ(plat::get_pixel(host, 0, 100), plat::rgb(0, 0, 0));
    plat::delete_dc(host);
    plat::delete_object(screen);
}

// Colours are 0x00BBGGRR, so 0x00FF0000 is blue, and the first pixel's bytes in memory run blue,
// green, red: 0xFF, 0x00, 0x00.
TEST(Canvas, ClearWritesBlueGreenRedBytes) {
    CanvasOn canvas(8, 2);
    canvas->clear(0x00FF0000);  // pure blue as 0x00BBGGRR
    const uint8_t* p = canvas->bits();
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[1], 0x00);
    EXPECT_EQ(p[2], 0x00);
}

// A zero width or a null target makes create fail and leaves no surface. The clear, blit and
// draw_line that follow run on that empty canvas and are expected to return without harm.
TEST(Canvas, ZeroSizeOrNoTargetLeavesItEmpty) {
    plat::Dc* host = plat::create_compatible_dc();
    qzr::CVCanvas canvas;
    EXPECT_FALSE(canvas.create(host, 0, 100));
    EXPECT_FALSE(canvas.has_surface());
    canvas.clear(0);
    canvas.blit(host, 0, 0);
    canvas.draw_line(0, 0, 10, 10, 1);
    EXPECT_FALSE(canvas.create(nullptr, 10, 10));
    // Re-creation for new sizes releases the old surface each time.
    for (int i = 1; i < 50; ++i) ASSERT_TRUE(canvas.create(host, i, i + 1));
    canvas.free_surface();
    EXPECT_FALSE(canvas.has_surface());
    plat::delete_dc(host);
}

// select_font(5) is out of range, so it returns 0 and the 12-pixel label font stays. draw_text
// keeps the OPAQUE mode set before it, yet fills nothing behind the glyphs, so pixel (1,1) stays
// white.
TEST(Canvas, FontSelectionAndTextKeepTheBackgroundMode) {
    CanvasOn canvas(120, 40);
    EXPECT_EQ(canvas->select_font(5), 0);  // out of range: the label font stays
    plat::set_bk_mode(canvas->memory_dc(), plat::OPAQUE);
    plat::Rect r{2, 2, 1000, 1000};
    canvas->draw_text(L"Mill Rd", 7, &r, plat::DT_CALCRECT | plat::DT_NOCLIP);
    EXPECT_EQ(r.bottom - r.top, 12);  // the 12-pixel label font
    canvas->draw_text(L"Mill Rd", 7, &r, plat::DT_NOCLIP);
    EXPECT_EQ(plat::bk_mode(canvas->memory_dc()), plat::OPAQUE);
    int dark = 0;
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < r.right; ++x) dark += canvas->pixel(x, y) == 0;
    EXPECT_GT(dark, 10);  // black text, nothing filled behind it
    EXPECT_EQ(canvas->pixel(1, 1), 0x00FFFFFFu);
}

// A scale of 1.5 on a 10 x 7 picture gives 15 x 10.5, truncated to 15 x 10. That makes exactly 150
// red pixels, from (3,4) to (17,13).
TEST(Canvas, PictureIsStretchedByATruncatedScale) {
    CanvasOn canvas(40, 30);
    plat::Bitmap* picture = target_bitmap(10, 7, plat::rgb(255, 0, 0));
    canvas->draw_picture(picture, 3, 4, 10, 7, 1.5f);
    int red = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) red += canvas->pixel(x, y) == qzr::rgb(255, 0, 0);
    EXPECT_EQ(red, 15 * 10);
    EXPECT_EQ(canvas->pixel(3, 4), qzr::rgb(255, 0, 0));
    EXPECT_EQ(canvas->pixel(17, 13), qzr::rgb(255, 0, 0));
    plat::delete_object(picture);
}

// While the canvas borrows the lender's buffer, the lender's 30-pixel font is not used, so the
// text measures 12 tall. A second detach returns false because nothing is attached any more, and
// the lender's own font is selected again.
TEST(Canvas, LabelsOnABorrowedContextUseTheLabelFont) {
    CanvasOn canvas(64, 32);
    plat::Dc* lender = plat::create_compatible_dc();
    plat::Bitmap* section = plat::create_dib_section(64, 32, 24, false);
    plat::select_bitmap(lender, section);
    plat::LogFont big;
    big.height = 30;
    plat::Font* lender_font = plat::create_font(big);
    plat::select_font(lender, lender_font);
    ASSERT_TRUE(canvas->attach_back_buffer(section->bits(), section->stride_bytes(), lender));
    plat::Rect r{0, 0, 1000, 1000};
    canvas->draw_text(L"A", 1, &r, plat::DT_CALCRECT | plat::DT_NOCLIP);
    EXPECT_EQ(r.bottom, 12);
    EXPECT_TRUE(canvas->detach_back_buffer());
    EXPECT_FALSE(canvas->detach_back_buffer());
    EXPECT_EQ(plat::current_font(lender), lender_font);  // the lender gets its own font back
    plat::delete_dc(lender);
    plat::delete_object(section);
    plat::delete_object(lender_font);
}

}  // namespace
