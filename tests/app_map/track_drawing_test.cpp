// The track drawing: its coverage table, the clamp of far points, the outline
// of a segment, the blend rule, and whole fills into pixel buffers (black on
// white, overlaps, zero-length segments, clamped ends, translation).
#include "app/map/track_drawing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using map::TrackPoint;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
const skinner::Color kBlack{0, 0, 0, 0};

// A pixel buffer of one colour.
struct Pixels {
    Pixels(int w, int h, uint32_t fill = kWhite) : data(static_cast<size_t>(w * h), fill), width(w), height(h) {}
    plat::PixelBuffer buffer() { return plat::PixelBuffer{data.data(), width, height, width}; }
    uint32_t at(int x, int y) const { return data[static_cast<size_t>(y * width + x)]; }
    std::vector<uint32_t> data;
    int width, height;
};

// Fills the segments (view coordinates) into a white buffer.
// The view is 64 x 64 unless told; offset: where its corner lies in the buffer.
Pixels draw(const std::vector<std::pair<TrackPoint, TrackPoint>>& segments, double w, int width = 64, int height = 64,
            liba::Point offset = {0, 0}, liba::Point view = {64, 64}, const skinner::Color& colour = kBlack) {
    Pixels p(width, height);
    map::TrackRasterizer r;
    for (const auto& s : segments) r.add_segment(s.first, s.second, w);
    r.fill(p.buffer(), offset, view, colour);
    return p;
}

TEST(TrackCoverage, TellingRowsAndMonotone) {
    const int rows[][2] = {{0, 0},   {1, 0},    {2, 1},     {8, 4},     {16, 9},    {32, 19},   {64, 39},
                           {96, 60}, {128, 85}, {160, 116}, {192, 154}, {224, 202}, {254, 253}, {255, 255}};
    for (const auto& r : rows) EXPECT_EQ(map::track_coverage(r[0]), r[1]) << "coverage " << r[0];
    for (int c = 1; c < 256; ++c) EXPECT_LE(map::track_coverage(c - 1), map::track_coverage(c)) << c;
    // Flatter than linear below the middle, steeper above it.
    for (int c = 2; c < 128; ++c) EXPECT_LT(map::track_coverage(c), c) << c;
    EXPECT_EQ(map::track_coverage(300), 255);
    EXPECT_EQ(map::track_coverage(-5), 0);
}

TEST(TrackClamp, FarPointsMoveAlongTheirRay) {
    struct Case {
        TrackPoint in, out;
    } cases[] = {
        {{10000, 0}, {4096, 0}},
        {{10000, 5000}, {4096, 2048}},
        {{-5000, 10000}, {-2048, 4096}},
        {{-8192, -8192}, {-4096, -4096}},
        {{4096, 10}, {4096, 10}},  // on the square: moved (it stays where it is)
        {{4095.5, -4095.5}, {4095.5, -4095.5}},
        {{1e9, -1e9}, {4096, -4096}},
        {{12, -34}, {12, -34}},
    };
    for (const Case& c : cases) {
        const TrackPoint p = map::clamp_track_point(c.in);
        EXPECT_DOUBLE_EQ(p.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_DOUBLE_EQ(p.y, c.out.y) << c.in.x << "," << c.in.y;
    }
}

TEST(TrackOutline, BandWithPointedCapsAndDiamond) {
    struct Case {
        TrackPoint p1, p2;
        double w;
        TrackPoint out[6];
    } cases[] = {
        // Along x: the band from y -2 to 2, caps reaching 2 beyond each end.
        {{0, 0}, {10, 0}, 2, {{0, 2}, {10, 2}, {12, 0}, {10, -2}, {0, -2}, {-2, 0}}},
        // Along y.
        {{5, 5}, {5, 1}, 1, {{6, 5}, {6, 1}, {5, 0}, {4, 1}, {4, 5}, {5, 6}}},
        // Length 0: a diamond of half-diagonal w (two corners doubled).
        {{3, 4}, {3, 4}, 2, {{1, 4}, {1, 4}, {3, 6}, {5, 4}, {5, 4}, {3, 2}}},
    };
    for (const Case& c : cases) {
        const auto got = map::track_outline(c.p1, c.p2, c.w);
        for (int i = 0; i < 6; ++i) {
            EXPECT_DOUBLE_EQ(got[static_cast<size_t>(i)].x, c.out[i].x) << "point " << i;
            EXPECT_DOUBLE_EQ(got[static_cast<size_t>(i)].y, c.out[i].y) << "point " << i;
        }
    }
}

TEST(TrackBlend, EveryByteTowardTheColour) {
    struct Case {
        uint32_t d, s;
        int coverage;
        uint32_t out;
    } cases[] = {
        {0xFFFFFFFFu, 0xFF000000u, 255, 0xFF010101u},  // black on white: 1, not 0
        {0xFF000000u, 0xFFFFFFFFu, 255, 0xFFFDFDFDu},  // white on black: 253
        {0x00000000u, 0xFF000000u, 255, 0xFD000000u},  // the alpha byte moves too
        {0xFFFFFFFFu, 0xFF000000u, 128, 0xFFAAAAAAu},  // table 85: 255 - 85 = 170
        {0xFFFFFFFFu, 0xFF000000u, 1, 0xFFFFFFFFu},    // table 0: unchanged
        {0xFF102030u, 0xFFC81E1Eu, 0, 0xFF102030u},
        {0xFF808080u, 0xFF808080u, 200, 0xFF808080u},  // same colour: unchanged
    };
    for (const Case& c : cases)
        EXPECT_EQ(map::blend_track_pixel(c.d, c.s, c.coverage), c.out)
            << std::hex << c.d << " " << c.s << std::dec << " " << c.coverage;
}

TEST(TrackFill, BlackOnWhiteCoversTheBand) {
    // The band from y 29.5 to 34.5.
    const Pixels p = draw({{{10, 32}, {50, 32}}}, 2.5);
    // Inside: fully covered, so 1 in each colour byte.
    for (int y = 30; y <= 33; ++y) EXPECT_EQ(p.at(30, y), 0xFF010101u) << y;
    // Beyond the band and past the caps: untouched.
    EXPECT_EQ(p.at(30, 28), kWhite);
    EXPECT_EQ(p.at(30, 35), kWhite);
    EXPECT_EQ(p.at(6, 32), kWhite);
    EXPECT_EQ(p.at(53, 32), kWhite);
    // The half-covered edge rows: coverage 128 -> 85 of the table.
    EXPECT_EQ(p.at(30, 29), 0xFFAAAAAAu);
    EXPECT_EQ(p.at(30, 34), 0xFFAAAAAAu);
}

TEST(TrackFill, OverlapsAreBlendedOnce) {
    // Two crossing segments: the crossing is as dark as one band, not darker.
    const Pixels cross = draw({{{4, 32}, {60, 32}}, {{32, 4}, {32, 60}}}, 3.0);
    EXPECT_EQ(cross.at(32, 32), 0xFF010101u);
    EXPECT_EQ(cross.at(31, 31), 0xFF010101u);
    // The same segment twice, both ways: its middle gets the colour once, and
    // no pixel is darker than a fully covered one.
    const Pixels twice = draw({{{8, 8}, {50, 41}}, {{50, 41}, {8, 8}}}, 2.5);
    EXPECT_EQ(twice.at(29, 24), 0xFF010101u);
    for (uint32_t v : twice.data) ASSERT_GE(v & 0xFFu, 1u);
}

TEST(TrackFill, ZeroLengthSegmentIsADiamond) {
    const Pixels p = draw({{{20, 20}, {20, 20}}}, 5.0);
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x) {
            // Pixel centres at (x + 0.5, y + 0.5); the diamond |dx| + |dy| < 5 around (20, 20).
            const double d = std::abs(x + 0.5 - 20) + std::abs(y + 0.5 - 20);
            if (d < 3.5) {
                EXPECT_EQ(p.at(x, y), 0xFF010101u) << x << "," << y;
            } else if (d > 6.5) {
                EXPECT_EQ(p.at(x, y), kWhite) << x << "," << y;
            }
        }
    EXPECT_NE(p.at(16, 20), kWhite);
    EXPECT_EQ(p.at(20, 13), kWhite);
}

TEST(TrackFill, FarEndsDrawAsTheirClampedPoints) {
    // (10000, 5000) is drawn as (4096, 2048): the same pixels.
    const Pixels far = draw({{{2, 1}, {10000, 5000}}}, 2.0);
    const Pixels clamped = draw({{{2, 1}, {4096, 2048}}}, 2.0);
    EXPECT_EQ(far.data, clamped.data);
    EXPECT_NE(far.at(20, 10), kWhite);
    // A segment wholly outside leaves the buffer alone, however far.
    const Pixels outside = draw({{{-1e9, -1e9}, {-2e9, 5}}}, 4.0);
    EXPECT_EQ(outside.data, Pixels(64, 64).data);
}

TEST(TrackFill, NothingToFillLeavesThePixels) {
    Pixels p(16, 16, 0xFF123456u);
    map::TrackRasterizer r;
    r.fill(p.buffer(), {0, 0}, {16, 16}, kBlack);
    EXPECT_EQ(p.data, Pixels(16, 16, 0xFF123456u).data);
}

// The coordinate rule: a view placed anywhere, or cut to a repaint's part,
// gets the same pixels, translated.
TEST(TrackFill, TranslatedAndCutBuffersAgree) {
    const std::vector<std::pair<TrackPoint, TrackPoint>> track = {
        {{3, 5}, {40, 22}}, {{40, 22}, {41, 50}}, {{41, 50}, {7, 61}}, {{7, 61}, {7, 61}}};
    const Pixels whole = draw(track, 2.6, 64, 64);
    // The view at (13, 7) of a larger buffer.
    const Pixels moved = draw(track, 2.6, 90, 80, liba::Point{13, 7});
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 90; ++x)
            if (x < 13 || y < 7 || x >= 13 + 64 || y >= 7 + 64) {
                ASSERT_EQ(moved.at(x, y), kWhite) << x << "," << y;
            }
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(moved.at(x + 13, y + 7), whole.at(x, y)) << x << "," << y;
    // Only the part (20, 15) .. (50, 45) of the view, as a partial repaint has it.
    const Pixels part = draw(track, 2.6, 30, 30, liba::Point{-20, -15});
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(part.at(x, y), whole.at(x + 20, y + 15)) << x << "," << y;
}

TEST(TrackFill, HugeWidthIsHeldWithinTheLimit) {
    const Pixels p = draw({{{0, 0}, {1, 1}}}, 1e12, 16, 16, {0, 0}, {16, 16});
    EXPECT_EQ(p.at(15, 15), 0xFF010101u);
    const Pixels none = draw({{{30, 30}, {31, 31}}}, -4.0);  // no width: nothing to cover
    EXPECT_EQ(none.data, Pixels(64, 64).data);
}

}  // namespace
