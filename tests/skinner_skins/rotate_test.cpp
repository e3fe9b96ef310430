// Rotated bitmap drawing: exact copies, winding, clipping at the edges, wrap
// and clamp, the blend formula, and random angles against a floating-point
// reference.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "skinner/core/rotate.h"

using namespace skinner;

namespace {

struct Buffer {
    std::vector<uint32_t> px;
    plat::PixelBuffer view;
    Buffer(int w, int h, uint32_t fill = 0) : px(static_cast<std::size_t>(w) * h, fill) {
        view.pixels = px.data();
        view.width = w;
        view.height = h;
        view.stride = w;
    }
    uint32_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * view.width + x]; }
};

uint32_t pattern(int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>((x * 37 + y * 11) & 0xFF) << 16 |
           static_cast<uint32_t>((x * 5 + y * 53) & 0xFF) << 8 | static_cast<uint32_t>((x ^ y) * 7 & 0xFF);
}

Buffer patterned(int w, int h) {
    Buffer b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.at(x, y) = pattern(x, y);
    return b;
}

int channel(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 0xFF); }

}  // namespace

TEST(Rotate, AngleZeroWithEqualPivotsCopiesExactly) {
    Buffer src = patterned(16, 12);
    Buffer dst(20, 20, 0x12345678);
    blit_rotated(dst.view, src.view, {2, 3}, {0, 0}, {16, 12}, {0, 0}, 0.0, false, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            bool inside = x >= 2 && x < 18 && y >= 3 && y < 15;
            ASSERT_EQ(dst.at(x, y), inside ? src.at(x - 2, y - 3) : 0x12345678u) << x << "," << y;
        }
}

TEST(Rotate, CounterClockwiseTriangleDrawsNothing) {
    Buffer src = patterned(8, 8);
    Buffer dst(16, 16, 7);
    TexturedVertex ccw[3] = {{0, 0, 0, 0, 0}, {0, 8 * 256, 0, 8 << 16, 0}, {8 * 256, 0, 8 << 16, 0, 0}};
    blit_triangle(dst.view, src.view, ccw, false, false);
    for (uint32_t p : dst.px) ASSERT_EQ(p, 7u);
    TexturedVertex cw[3] = {ccw[0], ccw[2], ccw[1]};
    blit_triangle(dst.view, src.view, cw, false, false);
    EXPECT_NE(dst.at(1, 1), 7u);
}

TEST(Rotate, HalfOutsideDrawsOnlyInsideAndNeverColumnWidth) {
    Buffer src = patterned(32, 32);
    // One extra column and row of sentinels beyond the visible 10x10 area.
    std::vector<uint32_t> big(11 * 11, 0xDEADBEEF);
    plat::PixelBuffer dst{big.data(), 10, 10, 11};
    blit_rotated(dst, src.view, {-5, -5}, {0, 0}, {32, 32}, {0, 0}, 0.0, false, false);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            uint32_t p = big[static_cast<std::size_t>(y) * 11 + x];
            if (x == 10 || y == 10)
                ASSERT_EQ(p, 0xDEADBEEFu) << x << "," << y;
            else  // the clipped edges step in fixed point: at most 1 per channel off
                for (int ch = 0; ch < 4; ++ch) ASSERT_NEAR(channel(p, ch), channel(src.at(x + 5, y + 5), ch), 1);
        }
    // A vertex exactly on the right edge x = width * 256 is inside; column 10 stays.
    TexturedVertex v[3] = {{0, 0, 0, 0, 0}, {10 * 256, 0, 10 << 16, 0, 0}, {0, 10 * 256, 0, 10 << 16, 0}};
    blit_triangle(dst, src.view, v, false, false);
    for (int y = 0; y < 11; ++y) ASSERT_EQ(big[static_cast<std::size_t>(y) * 11 + 10], 0xDEADBEEFu);
}

TEST(Rotate, WrapReadsColumnZeroAfterTheLastClampRepeatsIt) {
    Buffer src(64, 64, 0xFF000000);
    for (int y = 0; y < 64; ++y) {
        src.at(63, y) = 0xFF0000FF;
        src.at(0, y) = 0xFFFF0000;
    }
    // Shift by half a pixel: every sample mixes a column with its right neighbour.
    TexturedVertex tri[3] = {{0, 0, (63 << 16) + 0x8000, 0, 0},
                             {256, 0, (64 << 16) + 0x8000, 0, 0},
                             {0, 256, (63 << 16) + 0x8000, 1 << 16, 0}};
    Buffer wrapped(1, 1), clamped(1, 1);
    blit_triangle(wrapped.view, src.view, tri, true, false);
    blit_triangle(clamped.view, src.view, tri, false, false);
    // Sample at u = 63.5 + 0.5 - 0.5 = 63.5 texel centres: half of column 63, half of its neighbour.
    EXPECT_GT(channel(wrapped.at(0, 0), 2), 100);  // red from column 0
    EXPECT_EQ(channel(clamped.at(0, 0), 2), 0);    // column 63 repeated
    EXPECT_EQ(channel(clamped.at(0, 0), 0), 255);
}

TEST(Rotate, BlendFormula) {
    Buffer dst(4, 1, 0x80C04020);
    Buffer zero(4, 1, 0x00FFFFFF);  // alpha 0
    blit_rotated(dst.view, zero.view, {0, 0}, {0, 0}, {4, 1}, {0, 0}, 0.0, false, true);
    for (uint32_t p : dst.px) EXPECT_EQ(p, 0x80C04020u);
    Buffer full(4, 1, 0xFF000000);  // opaque black
    blit_rotated(dst.view, full.view, {0, 0}, {0, 0}, {4, 1}, {0, 0}, 0.0, false, true);
    // d + (s - d) * 255 / 256 per channel: 1/256 of the old value stays.
    uint32_t expect = (((0x80u * 256 + (0xFFu - 0x80u) * 255) >> 8) << 24) | ((0xC0u * 256 - 0xC0u * 255) >> 8) << 16 |
                      ((0x40u * 256 - 0x40u * 255) >> 8) << 8 | ((0x20u * 256 - 0x20u * 255) >> 8);
    for (uint32_t p : dst.px) EXPECT_EQ(p, expect);
}

TEST(Rotate, HalfTurnMapsACornerAsExpected) {
    Buffer src(21, 1, 0);
    src.at(20, 0) = 0xFFFFFFFF;  // the point (pivot x + 10, pivot y) with pivot (10, 0)
    Buffer dst(40, 40, 0);
    blit_rotated(dst.view, src.view, {20, 20}, {0, 0}, {21, 1}, {10, 0}, M_PI, false, false);
    // The texel centre (20.5, 0.5) lands at (20 - 10.5, 20 - 0.5).
    int brightest_x = -1, best = -1;
    for (int x = 0; x < 40; ++x)
        if (channel(dst.at(x, 19), 0) > best) {
            best = channel(dst.at(x, 19), 0);
            brightest_x = x;
        }
    EXPECT_EQ(brightest_x, 9);
}

TEST(Rotate, LargeTriangleClipsIntoTheInsidePart) {
    Buffer src(1, 1, 0xFF00FF00);
    Buffer dst(30, 20, 0);
    // Corners far beyond all four sides.
    TexturedVertex v[3] = {{-100000, -90000, 0, 0, 0}, {200000, -5000, 0, 0, 0}, {-2000, 300000, 0, 0, 0}};
    blit_triangle(dst.view, src.view, v, false, false);
    for (uint32_t p : dst.px) ASSERT_EQ(p, 0xFF00FF00u);  // the whole destination is inside the triangle
}

TEST(Rotate, DegenerateInputsDrawNothing) {
    Buffer src = patterned(8, 8);
    Buffer dst(8, 8, 5);
    blit_rotated(dst.view, src.view, {4, 4}, {3, 3}, {3, 3}, {3, 3}, 0.3, false, false);
    TexturedVertex flat[3] = {{0, 256, 0, 0, 0}, {512, 256, 0, 0, 0}, {1024, 256, 0, 0, 0}};
    blit_triangle(dst.view, src.view, flat, false, false);
    Buffer empty(0, 0);
    blit_rotated(dst.view, empty.view, {4, 4}, {0, 0}, {8, 8}, {0, 0}, 1.0, false, false);
    blit_rotated(empty.view, src.view, {4, 4}, {0, 0}, {8, 8}, {0, 0}, 1.0, false, false);
    // Non-finite angles and far pivots must not overflow.
    blit_rotated(dst.view, src.view, {2000000000, -2000000000}, {0, 0}, {8, 8}, {0, 0}, NAN, false, false);
    for (uint32_t p : dst.px) ASSERT_EQ(p, 5u);
}

TEST(Rotate, RandomAnglesMatchAFloatingPointReference) {
    const int S = 32;
    Buffer src(S, S);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x)  // smooth content so that bilinear sampling is comparable
            src.at(x, y) = 0xFF000000u | static_cast<uint32_t>(x * 8) << 16 | static_cast<uint32_t>(y * 8) << 8 |
                           static_cast<uint32_t>((x + y) * 4);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    for (int round = 0; round < 20; ++round) {
        double a = angle(rng);
        Buffer dst(64, 64, 0);
        blit_rotated(dst.view, src.view, {32, 32}, {0, 0}, {S, S}, {16, 16}, a, false, false);
        const double c = std::cos(a), s = std::sin(a);
        int checked = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Inverse mapping of the pixel centre to the source, texel centres at +0.5.
                double dx = x + 0.5 - 32, dy = y + 0.5 - 32;
                double sx = dx * c + dy * s + 16 - 0.5, sy = -dx * s + dy * c + 16 - 0.5;
                if (sx < 1 || sy < 1 || sx > S - 2 || sy > S - 2) continue;  // away from the edges
                int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
                double fx = sx - ix, fy = sy - iy;
                for (int ch = 0; ch < 3; ++ch) {
                    double top = channel(src.at(ix, iy), ch) * (1 - fx) + channel(src.at(ix + 1, iy), ch) * fx;
                    double bot = channel(src.at(ix, iy + 1), ch) * (1 - fx) + channel(src.at(ix + 1, iy + 1), ch) * fx;
                    double ref = top * (1 - fy) + bot * fy;
                    // Three truncating lerps with 8-bit weights: a bias of up to 2.5 below.
                    ASSERT_NEAR(channel(dst.at(x, y), ch), ref, 2.5) << "angle " << a << " at " << x << "," << y;
                }
                ++checked;
            }
        EXPECT_GT(checked, 300);
    }
}
