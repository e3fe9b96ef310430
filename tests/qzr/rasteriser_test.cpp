// The software rasteriser: the exact pixels of lines, fills, circles and
// icons, and the clipped walks held against the plain ones.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "plugins/qzr/canvas.h"
#include "reference_raster.h"
#include "tests/qzr/canvas_support.h"

namespace {

using qzr::CVCanvas;
using qzr::PixelPoint;
using qzr_test::CanvasOn;

constexpr qzr::COLORREF kWhite = 0x00FFFFFF;
constexpr qzr::COLORREF kPen = qzr::rgb(200, 10, 20);
constexpr qzr::COLORREF kFill = qzr::rgb(10, 150, 30);

using Pixels = std::set<std::pair<int, int>>;

// Every pixel of the picture (padding columns included) that is not white.
Pixels painted(const CVCanvas& c) {
    Pixels out;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.stride(); ++x)
            if (c.pixel(x, y) != kWhite) out.insert({x, y});
    return out;
}

Pixels row_span(int y, int x0, int x1) {
    Pixels out;
    for (int x = x0; x <= x1; ++x) out.insert({x, y});
    return out;
}

TEST(Rasteriser, HorizontalLineIsCutToTheViewAndThePicture) {
    struct Case {
        int width;
        int last_x;  // the right end pulled in to the view's right edge, then the row's last pixel
    } cases[] = {{240, 239}, {238, 238}, {241, 241}};
    for (const auto& c : cases) {
        CanvasOn canvas(c.width, 20);
        canvas->set_pen_color(kPen);
        canvas->draw_line(-100, 5, 500, 5, 1);
        EXPECT_EQ(painted(*canvas), row_span(5, 0, c.last_x)) << "width " << c.width;
    }
}

TEST(Rasteriser, SinglePixelThickAndDiagonalLines) {
    CanvasOn canvas(40, 30);
    canvas->set_pen_color(kPen);
    canvas->draw_line(10, 10, 10, 10, 1);
    EXPECT_EQ(painted(*canvas), (Pixels{{10, 10}}));

    canvas->clear(kWhite);
    canvas->draw_line(0, 5, 9, 5, 3);  // a horizontal thick line grows downwards
    Pixels rows = row_span(5, 0, 9);
    rows.merge(row_span(6, 0, 9));
    rows.merge(row_span(7, 0, 9));
    EXPECT_EQ(painted(*canvas), rows);

    canvas->clear(kWhite);
    canvas->draw_line(2, 3, 8, 9, 1);  // 45 degrees: a diagonal step every pixel
    Pixels diagonal;
    for (int i = 0; i <= 6; ++i) diagonal.insert({2 + i, 3 + i});
    EXPECT_EQ(painted(*canvas), diagonal);

    canvas->clear(kWhite);
    canvas->draw_line(5, 5, 9, 5, 0);  // thickness 0 lays nothing
    EXPECT_TRUE(painted(*canvas).empty());
}

TEST(Rasteriser, CircleOfRadiusZeroIsOnePenPixel) {
    CanvasOn canvas(20, 20);
    canvas->set_pen_color(kPen);
    canvas->draw_circle(7, 8, 0);
    EXPECT_EQ(painted(*canvas), (Pixels{{7, 8}}));
    EXPECT_EQ(canvas->pixel(7, 8), kPen);
}

TEST(Rasteriser, Rgb565KeepsTheLowBitsZero) {
    struct Case {
        uint16_t v;
        qzr::COLORREF c;
    } cases[] = {{0xF800, qzr::rgb(248, 0, 0)},
                 {0x07E0, qzr::rgb(0, 252, 0)},
                 {0x001F, qzr::rgb(0, 0, 248)},
                 {0xFFFF, qzr::rgb(248, 252, 248)},
                 {0x0000, 0}};
    for (const auto& c : cases) EXPECT_EQ(qzr::rgb565_to_colorref(c.v), c.c) << std::hex << c.v;
}

TEST(Rasteriser, IconsAreCentredClippedAndDrawnAtTheirOwnSize) {
    std::vector<uint16_t> icon(8 * 6, 0xF800);
    CanvasOn canvas(30, 20);
    canvas->draw_icon(icon.data(), -3, 10, 8, 6);  // centre 3 pixels left of the view
    // Columns -7..0 of which only x = 0 is inside; rows 7..12.
    Pixels expect;
    for (int y = 7; y <= 12; ++y) expect.insert({0, y});
    EXPECT_EQ(painted(*canvas), expect);

    canvas->clear(kWhite);
    canvas->draw_icon(icon.data(), 30 + 4 + 1, 10, 8, 6);  // left edge beyond the width
    EXPECT_TRUE(painted(*canvas).empty());

    canvas->clear(kWhite);
    canvas->draw_icon(icon.data(), 10, 10, 8, 6);
    EXPECT_EQ(painted(*canvas).size(), 48u);
    EXPECT_EQ(canvas->pixel(6, 7), qzr::rgb(248, 0, 0));
    EXPECT_EQ(canvas->pixel(13, 12), qzr::rgb(248, 0, 0));
    EXPECT_EQ(canvas->pixel(14, 12), kWhite);
}

TEST(Rasteriser, TriangleLeavesItsApexLineAndBottomLineEmpty) {
    CanvasOn canvas(40, 40);
    canvas->set_pen_color(kPen);
    canvas->set_fill_color(kFill);
    const PixelPoint tri[] = {{10, 10}, {20, 20}, {0, 20}};
    canvas->fill_polygon(tri, 3);
    Pixels expect;
    for (int k = 1; k <= 9; ++k) expect.merge(row_span(10 + k, 10 - k, 9 + k));
    EXPECT_EQ(painted(*canvas), expect);
    EXPECT_EQ(canvas->pixel(9, 11), kFill);
    EXPECT_EQ(canvas->pen_color(), kPen);  // filling leaves the pen colour alone
}

TEST(Rasteriser, StarAsOnePathLeavesItsPentagonEmpty) {
    CanvasOn canvas(100, 100);
    canvas->set_fill_color(kFill);
    // Five outer points of a star, each joined to the next but one.
    const PixelPoint star[] = {{50, 5}, {76, 85}, {8, 35}, {92, 35}, {24, 85}};
    canvas->fill_polygon(star, 5);
    EXPECT_EQ(canvas->pixel(50, 50), kWhite);  // the inner pentagon
    EXPECT_EQ(canvas->pixel(50, 20), kFill);   // the top point
    EXPECT_EQ(canvas->pixel(20, 37), kFill);   // the left point
    EXPECT_EQ(canvas->pixel(28, 80), kFill);   // the lower left point
}

TEST(Rasteriser, PolygonsBesideTheViewDrawNothingAndOneAroundItFillsAll) {
    CanvasOn canvas(30, 20);
    canvas->set_fill_color(kFill);
    const std::vector<std::vector<PixelPoint>> outside = {
        {{30, 0}, {60, 0}, {60, 20}},    // right of the view (x >= right)
        {{-30, 0}, {0, 0}, {-5, 20}},    // left
        {{0, -30}, {30, -30}, {10, 0}},  // above
        {{0, 20}, {30, 20}, {10, 50}},   // below
    };
    for (const auto& p : outside) {
        canvas->fill_polygon(p.data(), static_cast<int32_t>(p.size()));
        EXPECT_TRUE(painted(*canvas).empty());
    }
    const PixelPoint around[] = {{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}};
    canvas->fill_polygon(around, 4);
    // The whole view, and the padding columns up to the view's right edge.
    EXPECT_EQ(painted(*canvas).size(), static_cast<size_t>(31 * 20));
}

// Random shapes, partly far outside a small view: the clipped walks write
// exactly the pixels of the plain walks, padding columns included.
TEST(Rasteriser, ClippedDrawingEqualsThePlainWalk) {
    std::mt19937 rng(18);
    struct View {
        int w, h;
    } views[] = {{97, 61}, {64, 48}, {1, 1}, {5, 300}};
    for (const auto& v : views) {
        for (int round = 0; round < 120; ++round) {
            CanvasOn canvas(v.w, v.h);
            qzr_test::RefPicture ref_pic(v.w, v.h, kWhite);
            qzr_test::RefRaster ref(ref_pic);
            canvas->set_pen_color(kPen);
            canvas->set_fill_color(kFill);
            ref.pen = kPen;
            ref.fill = kFill;
            const int spread = round < 100 ? 400 : 20000;
            std::uniform_int_distribution<int> coord(-spread, spread);
            std::uniform_int_distribution<int> thick(0, 3);
            for (int s = 0; s < 6; ++s) {
                int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng), t = thick(rng);
                if (s == 0) y2 = y1;  // horizontal and vertical lines have their own cut
                if (s == 1) x2 = x1;
                canvas->draw_line(x1, y1, x2, y2, t);
                ref.draw_line(x1, y1, x2, y2, t);
            }
            std::uniform_int_distribution<int> n(3, 12);
            std::vector<PixelPoint> poly(static_cast<size_t>(n(rng)));
            for (auto& p : poly) p = {coord(rng), coord(rng)};
            canvas->fill_polygon(poly.data(), static_cast<int32_t>(poly.size()));
            ref.fill_polygon(poly);
            for (int y = 0; y < v.h; ++y)
                for (int x = 0; x < canvas->stride(); ++x)
                    ASSERT_EQ(canvas->pixel(x, y), ref_pic.at(x, y))
                        << "view " << v.w << "x" << v.h << " round " << round << " pixel " << x << "," << y;
        }
    }
}

// Points at the 32-bit limits (far points saturate there) neither crash nor
// take time: only the view's pixels are walked.
TEST(Rasteriser, ExtremeCoordinatesStayWithinTheView) {
    CanvasOn canvas(50, 40);
    canvas->set_pen_color(kPen);
    canvas->set_fill_color(kFill);
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    canvas->draw_line(lo, lo, hi, hi, 1);
    canvas->draw_line(hi, lo, lo, hi, 2);
    const PixelPoint huge[] = {{lo, lo}, {hi, lo + 7}, {hi - 3, hi}, {lo + 11, hi - 1}};
    canvas->fill_polygon(huge, 4);
    EXPECT_EQ(canvas->pixel(25, 20), kFill);
    canvas->draw_circle(hi, hi, 5);
    std::vector<uint16_t> icon(16 * 16, 0);
    canvas->draw_icon(icon.data(), hi, hi, 16, 16);
    canvas->draw_icon(icon.data(), lo, lo, 16, 16);
}

// A borrowed back buffer whose rows are not a whole number of pixels: a line
// across the view stays inside each row (a sanitizer build sees any overrun).
TEST(Rasteriser, BorrowedRowsOfAnyWidthAreNotOverrun) {
    for (int width : {241, 242, 243, 244}) {
        CanvasOn canvas(width, 4);
        const int pitch = (width * 3 + 3) / 4 * 4;
        std::vector<uint8_t> lent(static_cast<size_t>(pitch) * 4, 0xFF);
        ASSERT_TRUE(canvas->attach_back_buffer(lent.data(), pitch, nullptr));
        canvas->clear(0);
        canvas->set_pen_color(kPen);
        canvas->draw_line(width + 10, 0, -10, 0, 1);  // right to left: not cut, relies on the bounds test
        canvas->draw_line(-10, 3, width + 10, 3, 1);
        EXPECT_EQ(canvas->pixel(width - 1, 0), kPen);
        EXPECT_EQ(canvas->pixel(0, 3), kPen);
        EXPECT_EQ(canvas->pixel(5, 1), 0u);
        EXPECT_TRUE(canvas->detach_back_buffer());
        EXPECT_EQ(canvas->pixel(0, 3), kWhite);  // its own picture again
    }
}

}  // namespace
