// Bitmaps, device contexts, raster operations, clipping, pixels, lines, polygons.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

using plat::Point;
using plat::Rect;
using plat::rgb;

// A memory context over a fresh 32-bit bitmap, filled with one word.
struct Canvas {
    // Owned by the Canvas and deleted in the destructor.
    plat::Bitmap* bitmap;
    plat::Dc* dc;
    // A 32-bit top-down bitmap comes from create_bitmap; every other layout comes from
    // create_dib_section. The fill goes through put so that it also works on 24-bit rows.
    Canvas(int w, int h, uint32_t fill = 0, int bpp = 32, bool top_down = true)
        : bitmap(bpp == 32 && top_down ? plat::create_bitmap(w, h) : plat::create_dib_section(w, h, bpp, top_down)),
          dc(plat::create_compatible_dc()) {
        // Selecting the bitmap makes drawing through dc land in it. The fill loop below writes the
        // rows directly and does not go through the context.
        plat::select_bitmap(dc, bitmap);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) put(x, y, fill);
    }
    // The context is deleted first so the bitmap is no longer selected when it is deleted.
    ~Canvas() {
        plat::delete_dc(dc);
        plat::delete_object(bitmap);
    }
    // Whole word at (x, y), whatever the format (24-bit reads X = 0).
    uint32_t at(int x, int y) const {
        // at and put both read row(y) and use the same byte order, so they agree with each other
        // in either row order.
        const uint8_t* r = bitmap->row(y);
        if (bitmap->bits_per_pixel() == 32) return reinterpret_cast<const uint32_t*>(r)[x];
        // Three bytes are read low byte first. Stored bytes 0x33, 0x22, 0x11 read as 0x112233, the
        // same word rgb(0x11, 0x22, 0x33) produces.
        return r[3 * x] | (r[3 * x + 1] << 8) | (r[3 * x + 2] << 16);
    }
    // On 24-bit rows the fourth byte of v is dropped, so a later at returns it as zero.
    void put(int x, int y, uint32_t v) {
        uint8_t* r = bitmap->row(y);
        if (bitmap->bits_per_pixel() == 32) {
            reinterpret_cast<uint32_t*>(r)[x] = v;
        } else {
            r[3 * x] = v & 0xFF;
            r[3 * x + 1] = (v >> 8) & 0xFF;
            r[3 * x + 2] = (v >> 16) & 0xFF;
        }
    }
    // Counts exact whole-word matches, so on 32-bit rows the fourth byte must match too.
    int count(uint32_t v) const {
        int n = 0;
        for (int y = 0; y < bitmap->height(); ++y)
            for (int x = 0; x < bitmap->width(); ++x) n += at(x, y) == v;
        return n;
    }
};

// Refused cases: zero width, negative height, one past kMaxBitmapSide, and a 16-bit section, which
// is not a supported depth.
TEST(Bitmap, SizesOutsideTheLimitsAreRefused) {
    EXPECT_EQ(plat::create_bitmap(0, 10), nullptr);
    EXPECT_EQ(plat::create_bitmap(10, -1), nullptr);
    EXPECT_EQ(plat::create_bitmap(plat::kMaxBitmapSide + 1, 1), nullptr);
    EXPECT_EQ(plat::create_dib_section(4, 4, 16, true), nullptr);
    plat::Bitmap* b = plat::create_bitmap(3, 2);
    ASSERT_NE(b, nullptr);
    // stride_bytes counts bytes (3 pixels * 4 = 12). pixels().stride counts 32-bit words (3).
    EXPECT_EQ(b->stride_bytes(), 12);
    EXPECT_EQ(b->pixels().stride, 3);
    plat::delete_object(b);
}

TEST(Bitmap, TwentyFourBitSectionIsBottomUpWithPaddedRows) {
    Canvas c(5, 3, 0, 24, false);
    EXPECT_EQ(c.bitmap->bits_per_pixel(), 24);
    // Worked example: 5 pixels * 3 bytes = 15, rounded up to 16.
    EXPECT_EQ(c.bitmap->stride_bytes(), 16);  // 15 bytes raised to a multiple of 4
    // A 24-bit bitmap has no 32-bit word view, so tests read its bytes through bits() and row()
    // instead.
    EXPECT_TRUE(c.bitmap->pixels().empty());
    plat::set_pixel(c.dc, 0, 0, rgb(0x11, 0x22, 0x33));
    // Picture row 0 is the last stored row; bytes blue, green, red.
    const uint8_t* stored = c.bitmap->bits() + 2 * 16;
    EXPECT_EQ(stored[0], 0x33);
    EXPECT_EQ(stored[1], 0x22);
    EXPECT_EQ(stored[2], 0x11);
    EXPECT_EQ(plat::get_pixel(c.dc, 0, 0), rgb(0x11, 0x22, 0x33));
}

TEST(Bitmap, ConvertedCopyKeepsPixelsInTheNewLayout) {
    Canvas c(3, 2, 0xAA102030u);
    c.put(2, 1, 0x55405060u);
    // The 24-bit bottom-up copy has rows of 3 * 3 = 9 bytes, padded to 12.
    plat::Bitmap* b24 = plat::create_bitmap_converted(*c.bitmap, 24, false);
    ASSERT_NE(b24, nullptr);
    EXPECT_EQ(b24->stride_bytes(), 12);
    const uint8_t* last = b24->bits();  // bottom-up: stored row 0 is picture row 1
    // Pixel x = 2 starts at byte 6: blue 0x60 there, red 0x40 at byte 8. The source's 0x55 fourth
    // byte is dropped.
    EXPECT_EQ(last[6], 0x60);
    EXPECT_EQ(last[8], 0x40);
    plat::Bitmap* back = plat::create_bitmap_converted(*b24, 32, true);
    // Going back to 32 bits brings a zero fourth byte, so 0x55405060 comes back as 0x405060.
    EXPECT_EQ(back->pixels().row(1)[2], 0x405060u);
    plat::Bitmap* same = plat::create_bitmap_converted(*c.bitmap, 32, true);
    // A conversion to the same layout keeps the whole word, 0xAA included.
    EXPECT_EQ(same->pixels().row(0)[0], 0xAA102030u);
    for (plat::Bitmap* b : {b24, back, same}) plat::delete_object(b);
    // 8 bits is not an accepted target depth.
    EXPECT_EQ(plat::create_bitmap_converted(*c.bitmap, 8, true), nullptr);
}

struct RopCase {
    // Raster operation code passed to bit_blt and stretch_blt.
    uint32_t rop;
    // Word expected at every destination pixel after the operation.
    uint32_t expected;
};

class BlitRop : public ::testing::TestWithParam<RopCase> {};

// Whole 32-bit words take part, the fourth byte included.
TEST_P(BlitRop, CombinesWholeWords) {
    // Source word 0xA50F00FF against destination word 0x5AFF0F0F.
    Canvas src(2, 2, 0xA50F00FFu), dst(2, 2, 0x5AFF0F0Fu);
    ASSERT_TRUE(plat::bit_blt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, GetParam().rop));
    EXPECT_EQ(dst.at(1, 1), GetParam().expected);
    // Stretching 2x2 to 4x4 must combine the words the same way as the plain blit.
    Canvas dst2(4, 4, 0x5AFF0F0Fu);
    ASSERT_TRUE(plat::stretch_blt(dst2.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, GetParam().rop));
    EXPECT_EQ(dst2.at(3, 3), GetParam().expected);
}

// Worked bytes: SRCPAINT ORs every byte (A5|5A = FF, 00|0F = 0F). SRCAND ANDs them (A5&5A = 00,
// FF&0F = 0F). SRCPAINT_COLOR ORs the three colour bytes but keeps the destination's fourth byte
// 0x5A.
INSTANTIATE_TEST_SUITE_P(Rops, BlitRop,
                         ::testing::Values(RopCase{plat::SRCCOPY, 0xA50F00FFu}, RopCase{plat::SRCPAINT, 0xFFFF0FFFu},
                                           RopCase{plat::SRCAND, 0x000F000Fu},
                                           RopCase{plat::SRCPAINT_COLOR, 0x5AFF0FFFu}));

// Each call fails on its own reason: an operation code not in the known set, a zero width, a
// negative source width, and a null destination context.
TEST(Blit, UnknownRopAndBadSizesFail) {
    Canvas a(2, 2), b(2, 2);
    EXPECT_FALSE(plat::bit_blt(a.dc, 0, 0, 2, 2, b.dc, 0, 0, 0x00330008u));
    EXPECT_FALSE(plat::bit_blt(a.dc, 0, 0, 0, 2, b.dc, 0, 0, plat::SRCCOPY));
    EXPECT_FALSE(plat::stretch_blt(a.dc, 0, 0, 2, 2, b.dc, 0, 0, -2, 2, plat::SRCCOPY));
    EXPECT_FALSE(plat::bit_blt(nullptr, 0, 0, 2, 2, b.dc, 0, 0, plat::SRCCOPY));
}

// Source cut to the source bitmap moves the destination; destination cut to the clip.
TEST(Blit, SourceAndDestinationClipping) {
    Canvas src(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.put(x, y, 0x100u * y + x + 1);
    Canvas dst(8, 8, 0xEEu);
    // Source starts 2 left of its bitmap: the first two destination columns stay untouched.
    ASSERT_TRUE(plat::bit_blt(dst.dc, 0, 0, 4, 4, src.dc, -2, 0, plat::SRCCOPY));
    EXPECT_EQ(dst.at(0, 0), 0xEEu);
    EXPECT_EQ(dst.at(1, 0), 0xEEu);
    EXPECT_EQ(dst.at(2, 0), 1u);
    EXPECT_EQ(dst.at(3, 3), 0x302u);
    // A clip keeps writes inside it; the destination partly outside the bitmap is cut too.
    Canvas d2(8, 8, 0xEEu);
    plat::set_clip_rect(d2.dc, Rect{1, 1, 3, 3});
    // The destination spans pixels -1..2 on both axes and the clip keeps 1..2, so 4 pixels change.
    // Pixel (1, 1) takes source (2, 2) = 0x203.
    ASSERT_TRUE(plat::bit_blt(d2.dc, -1, -1, 4, 4, src.dc, 0, 0, plat::SRCCOPY));
    EXPECT_EQ(d2.count(0xEEu), 64 - 4);
    EXPECT_EQ(d2.at(1, 1), 0x203u);
    EXPECT_EQ(d2.at(2, 2), 0x304u);
    Canvas d3(3, 3, 0xEEu);
    // Only destination (2, 2) lies inside the 3x3 bitmap; it takes source (0, 0). The other 8
    // pixels keep 0xEE.
    ASSERT_TRUE(plat::bit_blt(d3.dc, 2, 2, 4, 4, src.dc, 0, 0, plat::SRCCOPY));
    EXPECT_EQ(d3.at(2, 2), 1u);
    EXPECT_EQ(d3.count(0xEEu), 8);
}

TEST(Blit, OverlappingCopyWithinOneBitmapDoesNotSmear) {
    Canvas c(6, 1);
    for (int x = 0; x < 6; ++x) c.put(x, 0, x + 1);
    // Copying columns 0..4 onto 1..5 of the same row. A left-to-right copy would spread the value
    // 1 along the whole row; the expected result is x at each x.
    ASSERT_TRUE(plat::bit_blt(c.dc, 1, 0, 5, 1, c.dc, 0, 0, plat::SRCCOPY));
    for (int x = 1; x < 6; ++x) EXPECT_EQ(c.at(x, 0), static_cast<uint32_t>(x));
    // After the blit the row is 1,1,2,3,4,5. Destination column i reads source column i * 3 / 6,
    // i.e. 0,0,1,1,2,2, taken from the row as it was before the write.
    ASSERT_TRUE(plat::stretch_blt(c.dc, 0, 0, 6, 1, c.dc, 0, 0, 3, 1, plat::SRCCOPY));
    const uint32_t doubled[6] = {1, 1, 1, 1, 2, 2};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(c.at(x, 0), doubled[x]) << x;
}

TEST(Blit, ConvertsBetweenThirtyTwoAndTwentyFourBits) {
    Canvas src32(2, 2, 0xFF123456u), d24(2, 2, 0, 24, false), d32(2, 2, 0xFFFFFFFFu);
    // A 32-bit source into a 24-bit destination keeps only the three colour bytes.
    ASSERT_TRUE(plat::bit_blt(d24.dc, 0, 0, 2, 2, src32.dc, 0, 0, plat::SRCCOPY));
    EXPECT_EQ(d24.at(1, 0), 0x123456u);
    ASSERT_TRUE(plat::bit_blt(d32.dc, 0, 0, 2, 2, d24.dc, 0, 0, plat::SRCCOPY));
    EXPECT_EQ(d32.at(0, 1), 0x00123456u);  // a 24-bit source has a zero fourth byte
}

// Copies of whole rows (one block between bitmaps of one layout) and of
// parts of rows give what a copy pixel by pixel gives, in every format and
// row order, under a clip and with the source or destination moved.
struct CopyCase {
    // Test name, used by the name generator of the instantiation.
    const char* what;
    int bpp;
    bool src_top_down, dst_top_down;
    int src_w, dst_w;
    // Destination rectangle x, y, w, h, and source origin sx, sy.
    int x, y, w, h, sx, sy;
    Rect clip;  // empty: none
};

class BlitCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(BlitCopy, EqualsAPixelByPixelCopy) {
    const CopyCase& c = GetParam();
    // Both canvases are 9 rows high; the cases choose only widths and layouts.
    Canvas src(c.src_w, 9, 0, c.bpp, c.src_top_down);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < c.src_w; ++x) src.put(x, y, (0x10000u * (y + 1) + 0x101u * (x + 3)) & 0xFFFFFFu);
    // 0xABCDEF marks pixels that the copy must leave alone.
    Canvas dst(c.dst_w, 9, 0xABCDEFu, c.bpp, c.dst_top_down);
    if (!c.clip.empty()) plat::set_clip_rect(dst.dc, c.clip);
    ASSERT_TRUE(plat::bit_blt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, plat::SRCCOPY));
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < c.dst_w; ++x) {
            // fx and fy locate the source pixel that would land on destination (x, y).
            const int fx = x - c.x + c.sx, fy = y - c.y + c.sy;
            // A pixel may change only if it lies in the destination rectangle, its source pixel
            // lies in the source bitmap, and it lies in the clip when one is set.
            const bool inside =
                x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h && fx >= 0 && fx < c.src_w && fy >= 0 &&
                fy < 9 &&
                (c.clip.empty() || (x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom));
            EXPECT_EQ(dst.at(x, y), inside ? src.at(fx, fy) : 0xABCDEFu) << "(" << x << ", " << y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BlitCopy,
    ::testing::Values(CopyCase{"whole_32", 32, true, true, 7, 7, 0, 0, 7, 9, 0, 0, Rect{}},
                      CopyCase{"rows_moved_down_32", 32, true, true, 7, 7, 0, 3, 7, 9, 0, 1, Rect{}},
                      CopyCase{"rows_bottom_up_32", 32, false, false, 7, 7, 0, 2, 7, 5, 0, 3, Rect{}},
                      CopyCase{"rows_bottom_up_24", 24, false, false, 5, 5, 0, 1, 5, 6, 0, 2, Rect{}},
                      CopyCase{"rows_top_down_24", 24, true, true, 5, 5, 0, 0, 5, 9, 0, 1, Rect{}},
                      CopyCase{"rows_under_a_clip", 32, true, true, 7, 7, 0, 0, 7, 9, 0, 0, Rect{0, 2, 7, 6}},
                      CopyCase{"clip_cuts_columns", 32, true, true, 7, 7, 0, 0, 7, 9, 0, 0, Rect{1, 0, 7, 9}},
                      CopyCase{"row_orders_differ", 32, true, false, 7, 7, 0, 1, 7, 7, 0, 0, Rect{}},
                      CopyCase{"widths_differ", 32, true, true, 9, 7, 0, 0, 7, 9, 0, 0, Rect{}},
                      CopyCase{"part_of_rows", 32, true, true, 7, 7, 1, 0, 5, 9, 0, 0, Rect{}},
                      CopyCase{"source_moved_right", 32, true, true, 7, 7, 0, 0, 7, 9, 2, 0, Rect{}}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.what); });

struct StretchCase {
    int src_w, dst_w;
    // Expected source column of each destination column, with one entry per destination column.
    std::vector<int> columns;  // source column of each destination column
};

class StretchMapping : public ::testing::TestWithParam<StretchCase> {};

// Destination column i shows source column (i * sw) / dw.
TEST_P(StretchMapping, NearestNeighbourColumns) {
    const StretchCase& c = GetParam();
    Canvas src(c.src_w, 2), dst(c.dst_w, 2, 0xEEu);
    for (int x = 0; x < c.src_w; ++x) {
        src.put(x, 0, x);
        // Row 1 is offset by 0x100 so that a row mix-up also fails.
        src.put(x, 1, 0x100 + x);
    }
    ASSERT_TRUE(plat::stretch_blt(dst.dc, 0, 0, c.dst_w, 2, src.dc, 0, 0, c.src_w, 2, plat::SRCCOPY));
    for (int i = 0; i < c.dst_w; ++i) {
        EXPECT_EQ(dst.at(i, 0), static_cast<uint32_t>(c.columns[i])) << i;
        EXPECT_EQ(dst.at(i, 1), static_cast<uint32_t>(0x100 + c.columns[i])) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StretchMapping,
                         ::testing::Values(StretchCase{3, 6, {0, 0, 1, 1, 2, 2}}, StretchCase{3, 5, {0, 0, 1, 1, 2}},
                                           StretchCase{4, 2, {0, 2}}, StretchCase{5, 3, {0, 1, 3}}));

TEST(Stretch, DoublesRowsExactlyAndIsClipped) {
    Canvas src(2, 2);
    src.put(0, 0, 1);
    src.put(1, 0, 2);
    src.put(0, 1, 3);
    src.put(1, 1, 4);
    Canvas dst(4, 4, 0xEEu);
    // The clip leaves column 3 and row 3 of the doubled picture at 0xEE.
    plat::set_clip_rect(dst.dc, Rect{0, 0, 3, 3});
    ASSERT_TRUE(plat::stretch_blt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, plat::SRCCOPY));
    const uint32_t want[4][4] = {{1, 1, 2, 0xEE}, {1, 1, 2, 0xEE}, {3, 3, 4, 0xEE}, {0xEE, 0xEE, 0xEE, 0xEE}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, y), want[y][x]) << x << "," << y;
}

TEST(Stretch, SourceOutsideItsBitmapLeavesTheDestinationUntouched) {
    Canvas src(2, 2, 0x11u), dst(6, 6, 0xEEu);
    // Source columns -1..1 and rows -1..1 doubled: the first two columns and rows map outside.
    ASSERT_TRUE(plat::stretch_blt(dst.dc, 0, 0, 6, 6, src.dc, -1, -1, 3, 3, plat::SRCCOPY));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.at(x, y), (x < 2 || y < 2) ? 0xEEu : 0x11u) << x << "," << y;
}

TEST(Fill, WritesZeroFourthByteInsideTheClipOnly) {
    // The 0xFF000000 background shows that fills write a zero fourth byte.
    Canvas c(6, 6, 0xFF000000u);
    plat::intersect_clip_rect(c.dc, Rect{0, 0, 4, 4});
    // Only the part of the fill inside the 4x4 clip is written: 2..4 by 2..4, which is 4 pixels.
    ASSERT_TRUE(plat::fill_rect(c.dc, Rect{2, 2, 10, 10}, rgb(1, 2, 3)));
    EXPECT_EQ(c.count(rgb(1, 2, 3)), 4);
    EXPECT_EQ(c.at(3, 3), rgb(1, 2, 3));
    EXPECT_EQ(c.at(4, 4), 0xFF000000u);
    plat::Brush* brush = plat::create_brush(rgb(9, 9, 9));
    plat::select_clip_none(c.dc);
    // Without a clip, the brush form of fill_rect is cut to the bitmap and reaches only (0, 0).
    ASSERT_TRUE(plat::fill_rect(c.dc, Rect{-5, -5, 1, 1}, brush));
    EXPECT_EQ(c.at(0, 0), rgb(9, 9, 9));
    plat::delete_object(brush);
}

TEST(Fill, ExtremeRectanglesWithAnOriginDoNotOverflow) {
    Canvas c(4, 4);
    plat::set_viewport_origin(c.dc, Point{1000, -1000});
    // Adding the origin of 1000 to INT_MAX would overflow an int. The rectangle must still cover
    // all 16 pixels.
    ASSERT_TRUE(plat::fill_rect(c.dc, Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, rgb(1, 1, 1)));
    EXPECT_EQ(c.count(rgb(1, 1, 1)), 16);
    // Intersecting with the widest rectangle leaves a non-empty clip, so the call returns true.
    EXPECT_TRUE(plat::intersect_clip_rect(c.dc, Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}));
}

TEST(Pixels, SetAndGetRespectClipAndBounds) {
    Canvas c(4, 4, 0xAB000000u);
    // get_pixel drops the fourth byte, so 0xAB000000 reads as 0.
    EXPECT_EQ(plat::get_pixel(c.dc, 1, 1), 0u);  // RGB only
    EXPECT_EQ(plat::set_pixel(c.dc, 1, 1, rgb(5, 6, 7)), rgb(5, 6, 7));
    EXPECT_EQ(c.at(1, 1), rgb(5, 6, 7));
    // Any position outside the bitmap or the clip gives CLR_INVALID, and set_pixel then writes
    // nothing.
    EXPECT_EQ(plat::get_pixel(c.dc, 4, 0), plat::CLR_INVALID);
    EXPECT_EQ(plat::get_pixel(c.dc, -1, 0), plat::CLR_INVALID);
    EXPECT_EQ(plat::set_pixel(c.dc, 9, 9, 0), plat::CLR_INVALID);
    plat::set_clip_rect(c.dc, Rect{0, 0, 2, 2});
    EXPECT_EQ(plat::set_pixel(c.dc, 3, 3, 0), plat::CLR_INVALID);
    EXPECT_EQ(c.at(3, 3), 0xAB000000u);
}

TEST(Clip, EmptyIntersectionClipsEverythingUntilReplaced) {
    Canvas c(8, 8);
    EXPECT_TRUE(plat::set_clip_rect(c.dc, Rect{2, 2, 6, 6}));
    EXPECT_EQ(plat::clip_box(c.dc), (Rect{2, 2, 6, 6}));
    // The clip becomes empty and the call returns false. Later drawing is then cut away entirely.
    EXPECT_FALSE(plat::intersect_clip_rect(c.dc, Rect{6, 6, 9, 9}));
    plat::fill_rect(c.dc, Rect{0, 0, 8, 8}, rgb(1, 1, 1));
    EXPECT_EQ(c.count(0), 64);
    EXPECT_TRUE(plat::select_clip_none(c.dc));
    // select_clip_none brings back the whole bitmap as the clip box.
    EXPECT_EQ(plat::clip_box(c.dc), (Rect{0, 0, 8, 8}));
}

TEST(Origin, LogicalCoordinatesAreShifted) {
    Canvas c(8, 8);
    // Logical (0, 0) now lands on device (3, 2).
    plat::set_viewport_origin(c.dc, Point{3, 2});
    plat::fill_rect(c.dc, Rect{0, 0, 1, 1}, rgb(1, 1, 1));
    EXPECT_EQ(c.at(3, 2), rgb(1, 1, 1));
    EXPECT_EQ(plat::get_pixel(c.dc, 0, 0), rgb(1, 1, 1));
    plat::intersect_clip_rect(c.dc, Rect{0, 0, 2, 2});
    // clip_box reports the clip in logical coordinates.
    EXPECT_EQ(plat::clip_box(c.dc), (Rect{0, 0, 2, 2}));
    plat::fill_rect(c.dc, Rect{-3, -2, 8, 8}, rgb(2, 2, 2));
    // The fill is cut to the logical clip 0..2 by 0..2, which is 4 device pixels at 3..4 by 2..3.
    EXPECT_EQ(c.count(rgb(2, 2, 2)), 4);
}

struct LineCase {
    const char* name;
    std::vector<Point> points;
    // Must match exactly: every other pixel must keep 0.
    std::vector<Point> lit;  // exactly these pixels
};

class Polyline : public ::testing::TestWithParam<LineCase> {};

// Each segment draws its start point but not its end point, so a pair of equal points draws
// nothing. In the corner case (2, 0) is drawn once, as the start of the second segment.
TEST_P(Polyline, DrawsEveryPointButTheLast) {
    const LineCase& lc = GetParam();
    Canvas c(8, 8);
    plat::Pen* pen = plat::create_pen(rgb(255, 0, 0));
    plat::select_pen(c.dc, pen);
    plat::delete_object(pen);  // the context keeps it alive while selected
    ASSERT_TRUE(plat::polyline(c.dc, lc.points.data(), static_cast<int>(lc.points.size())));
    for (const Point& p : lc.lit) EXPECT_EQ(c.at(p.x, p.y), rgb(255, 0, 0)) << lc.name << " " << p.x << "," << p.y;
    EXPECT_EQ(c.count(rgb(255, 0, 0)), static_cast<int>(lc.lit.size())) << lc.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Polyline,
                         ::testing::Values(LineCase{"right", {{1, 1}, {4, 1}}, {{1, 1}, {2, 1}, {3, 1}}},
                                           LineCase{"left", {{4, 1}, {1, 1}}, {{4, 1}, {3, 1}, {2, 1}}},
                                           LineCase{"down", {{2, 0}, {2, 3}}, {{2, 0}, {2, 1}, {2, 2}}},
                                           LineCase{"up", {{2, 3}, {2, 0}}, {{2, 3}, {2, 2}, {2, 1}}},
                                           LineCase{"diagonal", {{0, 0}, {3, 3}}, {{0, 0}, {1, 1}, {2, 2}}},
                                           LineCase{
                                               "corner", {{0, 0}, {2, 0}, {2, 2}}, {{0, 0}, {1, 0}, {2, 0}, {2, 1}}},
                                           LineCase{"clipped",
                                                    {{-3, 5}, {20, 5}},
                                                    {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
                                           LineCase{"single_point_pair", {{3, 3}, {3, 3}}, {}}),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The pixels of one segment as the naive walk lights them: the error-term
// Bresenham step by step, every pixel tested against the clip (device
// coordinates, the end point left out).
std::vector<Point> naive_segment(Point a, Point b, const Rect& clip) {
    std::vector<Point> lit;
    const long long dx = std::llabs(static_cast<long long>(b.x) - a.x),
                    dy = -std::llabs(static_cast<long long>(b.y) - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    long long err = dx + dy;
    int x = a.x, y = a.y;
    // The loop stops on b before b can be recorded, so the end point is left out. When a equals b
    // nothing is drawn.
    while (!(x == b.x && y == b.y)) {
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom) lit.push_back(Point{x, y});
        // e2 picks the step: past dy steps x, within dx steps y, and both together make a diagonal
        // step.
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return lit;
}

// Draws a (logical) segment with the clip and origin given and compares every
// pixel of the bitmap with the naive walk's.
void expect_as_naive(Canvas& c, Point origin, const Rect& logical_clip, Point a, Point b, const std::string& what) {
    // Every pixel is repainted to paper first, so each call starts clean on the shared canvas.
    const uint32_t ink = rgb(10, 20, 30), paper = 0x00FFFFFF;
    const int w = c.bitmap->width(), h = c.bitmap->height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) c.put(x, y, paper);
    plat::set_viewport_origin(c.dc, origin);
    // The clip is reset before intersecting; otherwise clips from earlier calls would pile up.
    plat::select_clip_none(c.dc);
    plat::intersect_clip_rect(c.dc, logical_clip);
    plat::Pen* pen = plat::create_pen(ink);
    // The previous pen is selected back so that the new pen can be deleted while no longer in use.
    plat::Pen* old = plat::select_pen(c.dc, pen);
    const Point line[2] = {a, b};
    plat::polyline(c.dc, line, 2);
    plat::select_pen(c.dc, old);
    plat::delete_object(pen);
    // The logical clip is moved into device space by the origin and cut to the bitmap, the same
    // cut the drawing gets.
    const Rect clip{std::max(0, logical_clip.left + origin.x), std::max(0, logical_clip.top + origin.y),
                    std::min(w, logical_clip.right + origin.x), std::min(h, logical_clip.bottom + origin.y)};
    std::vector<uint32_t> want(static_cast<size_t>(w) * h, paper);
    for (const Point& p :
         naive_segment(Point{a.x + origin.x, a.y + origin.y}, Point{b.x + origin.x, b.y + origin.y}, clip))
        want[static_cast<size_t>(p.y) * w + p.x] = ink;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (c.at(x, y) != want[static_cast<size_t>(y) * w + x] && ++wrong <= 3)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << c.at(x, y);
}

struct ClipCase {
    // Failure label for the segment.
    const char* name;
    Point a, b;
};

// Segments against the clip 5..25 x 4..16 of a 30 x 20 bitmap: across each
// edge and corner in both directions, steep and shallow, touching an edge
// from outside, wholly off one side, degenerate and long.
const ClipCase kClipCases[] = {
    {"left_edge_shallow", {-7, 3}, {12, 9}},
    {"left_edge_back", {12, 9}, {-7, 3}},
    {"right_edge_shallow", {18, 5}, {40, 12}},
    {"right_edge_back", {40, 12}, {18, 5}},
    {"top_edge_steep", {9, -6}, {14, 11}},
    {"top_edge_back", {14, 11}, {9, -6}},
    {"bottom_edge_steep", {20, 8}, {16, 31}},
    {"bottom_edge_back", {16, 31}, {20, 8}},
    {"through_all_four", {-10, -9}, {41, 30}},
    {"anti_diagonal", {41, -9}, {-10, 30}},
    {"corner_top_left", {2, 1}, {8, 7}},
    {"corner_bottom_right", {28, 19}, {22, 13}},
    {"grazes_corner_outside", {0, 9}, {9, -1}},
    {"along_left_edge", {5, -3}, {5, 30}},
    {"just_left_of_clip", {4, -3}, {4, 30}},
    {"along_bottom_edge", {-3, 15}, {40, 15}},
    {"just_below_clip", {-3, 16}, {40, 16}},
    {"wholly_left", {-20, 2}, {3, 18}},
    {"wholly_above", {0, -5}, {29, 3}},
    {"ends_on_edge", {15, 10}, {25, 12}},
    {"starts_on_far_edge", {24, 15}, {-4, 2}},
    {"half_slope_ties", {-3, 4}, {33, 16}},
    {"inside", {7, 6}, {21, 14}},
    {"one_pixel", {10, 10}, {11, 11}},
    {"degenerate", {10, 10}, {10, 10}},
    {"huge_shallow", {-400000, -90000}, {500000, 120000}},
    {"huge_steep", {300000, -500000}, {-300000, 500000}},
};

class PolylineClip : public ::testing::TestWithParam<int> {};

// The pixels are those of the naive walk in each bitmap layout (32 or 24
// bits, top-down or bottom-up) and with a shifted origin.
TEST_P(PolylineClip, MatchesTheNaivePerPixelClip) {
    // Parameter 0..3: values below 2 give 32 bits, even values give top-down; layout_name uses the
    // same order.
    Canvas c(30, 20, 0, GetParam() < 2 ? 32 : 24, GetParam() % 2 == 0);
    const Rect clip{5, 4, 25, 16};
    for (const ClipCase& k : kClipCases) {
        expect_as_naive(c, Point{0, 0}, clip, k.a, k.b, k.name);
        // The clip is moved by the opposite of the origin (-3, 2), so in device space it stays
        // 5..25 by 4..16.
        expect_as_naive(c, Point{-3, 2}, Rect{clip.left + 3, clip.top - 2, clip.right + 3, clip.bottom - 2}, k.a, k.b,
                        std::string(k.name) + " (origin)");
    }
    // Every segment between the points of a grid around the clip.
    for (int ax = -2; ax <= 32; ax += 5)
        for (int ay = -3; ay <= 23; ay += 4)
            for (int bx = -4; bx <= 33; bx += 3)
                for (int by = -2; by <= 22; by += 3)
                    expect_as_naive(c, Point{0, 0}, clip, Point{ax, ay}, Point{bx, by},
                                    std::to_string(ax) + "," + std::to_string(ay) + " -> " + std::to_string(bx) + "," +
                                        std::to_string(by));
}

std::string layout_name(const ::testing::TestParamInfo<int>& info) {
    // Indexed by the parameter: bit depth by value < 2, row order by parity, as in the test above.
    static const char* const names[] = {"bits32_top_down", "bits32_bottom_up", "bits24_top_down", "bits24_bottom_up"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Layouts, PolylineClip, ::testing::Values(0, 1, 2, 3), layout_name);

TEST(Polygon, RectangleIsFilledAndOutlinedWithBothEdgesIncluded) {
    Canvas c(10, 10);
    plat::Pen* pen = plat::create_pen(rgb(255, 0, 0));
    plat::Brush* brush = plat::create_brush(rgb(0, 0, 255));
    plat::select_pen(c.dc, pen);
    plat::select_brush(c.dc, brush);
    const Point pts[4] = {{2, 2}, {6, 2}, {6, 5}, {2, 5}};
    // Polygon fills with the brush and draws the outline with the pen.
    ASSERT_TRUE(plat::polygon(c.dc, pts, 4));
    // Outline: the border of 2..6 x 2..5; interior 3..5 x 3..4.
    EXPECT_EQ(c.count(rgb(255, 0, 0)), 2 * 5 + 2 * 2);
    EXPECT_EQ(c.count(rgb(0, 0, 255)), 3 * 2);
    EXPECT_EQ(c.at(4, 3), rgb(0, 0, 255));
    EXPECT_EQ(c.at(6, 5), rgb(255, 0, 0));
    // The outline ends at x = 6, so the right edge is drawn but nothing beyond it.
    EXPECT_EQ(c.at(7, 5), 0u);
    plat::delete_dc(c.dc);  // releases pen and brush with the context
    // A new context over the same bitmap gives the Canvas destructor a live context to delete.
    c.dc = plat::create_compatible_dc();
    plat::select_bitmap(c.dc, c.bitmap);
    plat::delete_object(pen);
    plat::delete_object(brush);
}

TEST(Polygon, EvenOddLeavesTheCentreOfAStarOpen) {
    Canvas c(21, 21);
    plat::Brush* brush = plat::create_brush(rgb(0, 200, 0));
    plat::Pen* pen = plat::create_pen(rgb(0, 200, 0));
    plat::select_brush(c.dc, brush);
    plat::select_pen(c.dc, pen);
    // A pentagram drawn in one stroke.
    const Point star[5] = {{10, 0}, {16, 20}, {0, 7}, {20, 7}, {4, 20}};
    ASSERT_TRUE(plat::polygon(c.dc, star, 5));
    EXPECT_EQ(c.at(10, 11), 0u);             // centre pentagon: crossed twice, open
    EXPECT_EQ(c.at(10, 4), rgb(0, 200, 0));  // top point
    EXPECT_EQ(c.at(3, 8), rgb(0, 200, 0));   // left point
    EXPECT_EQ(c.at(0, 0), 0u);
    plat::delete_object(brush);
    plat::delete_object(pen);
}

TEST(Polygon, HugeCoordinatesAreClippedNotOverflowed) {
    Canvas c(8, 8);
    const Point pts[3] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}};
    ASSERT_TRUE(plat::polygon(c.dc, pts, 3));
    // The triangle covers the whole canvas after clipping. A context with no brush selected fills
    // with white, with a zero fourth byte.
    EXPECT_EQ(c.at(4, 4), 0xFFFFFFu);  // white default brush
    // Two points do not make a polygon, so the call fails.
    EXPECT_FALSE(plat::polygon(c.dc, pts, 2));
}

TEST(Objects, SelectionReturnsThePreviousAndKeepsDeletedObjectsAlive) {
    plat::Dc* dc = plat::create_compatible_dc();
    plat::Bitmap* a = plat::create_bitmap(2, 2);
    plat::Bitmap* b = plat::create_bitmap(2, 2);
    // The first selection returns the context's stock bitmap, which is 1x1.
    plat::Bitmap* stock = plat::select_bitmap(dc, a);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->width(), 1);
    EXPECT_EQ(plat::select_bitmap(dc, b), a);
    plat::delete_object(b);  // still selected: the context keeps it
    plat::fill_rect(dc, Rect{0, 0, 2, 2}, rgb(1, 2, 3));
    EXPECT_EQ(plat::get_pixel(dc, 1, 1), rgb(1, 2, 3));
    // select_object also returns the previously selected object. Here it releases b, which was
    // deleted while selected.
    EXPECT_EQ(plat::select_object(dc, a), b);  // b goes away here (ASan checks)
    // Selecting null fails and leaves a selected.
    EXPECT_EQ(plat::select_bitmap(dc, nullptr), nullptr);
    EXPECT_EQ(plat::current_bitmap(dc), a);
    plat::delete_dc(dc);
    plat::delete_object(a);
}

TEST(SurfaceDc, DrawsIntoThePixelsItWasGiven) {
    std::vector<uint32_t> px(4 * 3, 0xFF000000u);
    // 3x3 pixels over rows of 4 words, so each row has one padding word.
    plat::PixelBuffer buf{px.data(), 3, 3, 4};
    plat::Dc* dc = plat::create_surface_dc(buf);
    ASSERT_NE(dc, nullptr);
    plat::fill_rect(dc, Rect{0, 0, 10, 10}, rgb(7, 7, 7));
    // Row 1, column 2 is word 4 + 2; the fill was cut to the 3x3 area.
    EXPECT_EQ(px[4 + 2], rgb(7, 7, 7));
    EXPECT_EQ(px[3], 0xFF000000u);  // the padding column beyond the width is untouched
    plat::delete_dc(dc);
    // A default PixelBuffer is refused.
    EXPECT_EQ(plat::create_surface_dc(plat::PixelBuffer{}), nullptr);
}

}  // namespace
