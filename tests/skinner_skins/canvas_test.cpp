// The canvas: clip stack, nine-patch border shrink, one-pixel parts, masked
// and alpha pictures, Bitmap32 and draw_rotated; and a golden page drawn with
// the demo skin and the fixed test font.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/codec/picture.h"
#include "platform/codec/png.h"
#include "skin_fixture.h"
#include "skinner/controls/arrow.h"
#include "skinner/core/canvas.h"
#include "skinner/core/properties.h"
#include "tests/support/golden.h"

using namespace skinner;
namespace fs = std::filesystem;

namespace {

// A memory device context over a fresh bitmap, with a CanvasImpl on it.
struct Surface {
    // Members are initialised in this order: the bitmap, a context, the bitmap the context held
    // before, then the implementation over the context and the canvas over the implementation.
    plat::Bitmap* bitmap;
    plat::Dc* dc;
    plat::Bitmap* old;
    CanvasImpl impl;
    Canvas canvas;
    Surface(int w, int h, plat::Color fill)
        : bitmap(plat::create_bitmap(w, h)), dc(plat::create_compatible_dc()), old(plat::select_bitmap(dc, bitmap)),
          impl(dc, Point{0, 0}, Point{w, h}), canvas(&impl) {
        plat::fill_rect(dc, plat::make_rect(0, 0, w, h), fill);
    }
    // Puts the earlier bitmap back into the context before deleting, so the fresh bitmap is no
    // longer selected when it is deleted.
    ~Surface() {
        plat::select_bitmap(dc, old);
        plat::delete_dc(dc);
        plat::delete_object(bitmap);
    }
    // Masks off the top byte, so comparisons see only 0xRRGGBB, whatever the fourth byte holds.
    plat::Color at(int x, int y) const { return bitmap->pixels().row(y)[x] & 0xFFFFFFu; }
};

// Builds the demo skin, zips it into a temporary folder and loads it for a 240 x 320 screen. The
// assertion in SetUp stops the test when the skin is invalid.
class DemoCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        skin_ = wrtest::build_skin(wrtest::read_text(wrtest::demo_sks()));
        path_ = wrtest::write_zipped(dir_.path, "demo.skin", skin_);
        props_ = std::make_unique<Properties>(path_, Point{240, 320}, Point{240, 294});
        ASSERT_TRUE(props_->impl().has_header()) << props_->impl().invalid_reason();
    }
    // An empty section looks up a kind rather than a form's control.
    Picture kind_picture(const wchar_t* kind, const wchar_t* key) {
        return props_->get_picture(L"", kind, key, Picture());
    }
    Picture control_picture(const wchar_t* control, const wchar_t* key) {
        return props_->get_picture(L"FormDemo", control, key, Picture());
    }
    // Members are destroyed in reverse order, so props_ goes before the folder holding the file it
    // was loaded from.
    wrtest::TempDir dir_;
    wrtest::BuiltSkin skin_;
    std::wstring path_;
    std::unique_ptr<Properties> props_;
};

}  // namespace

// Traced cases: borders 4 and 4 into 6 give 3 and 3, and into 5 give 3 and 2, the odd pixel going
// to the first. 0 and 10 into 4 give 0 and 4. A length of 20 leaves both at 4, and a length of 0
// zeroes both.
TEST(CanvasBasics, BorderShrinkTable) {
    struct Case {
        int a, b, len, ea, eb;
    } cases[] = {{4, 4, 6, 3, 3},  {4, 4, 5, 3, 2},  {0, 10, 4, 0, 4},
                 {10, 0, 4, 4, 0}, {4, 4, 20, 4, 4}, {3, 3, 0, 0, 0}};
    for (const Case& c : cases) {
        int a = c.a, b = c.b;
        CanvasImpl::shrink_borders(a, b, c.len);
        EXPECT_EQ(a, c.ea) << c.a << "/" << c.b << " into " << c.len;
        EXPECT_EQ(b, c.eb) << c.a << "/" << c.b << " into " << c.len;
    }
}

TEST(CanvasBasics, ClipOutsideDrawsNothingUntilThePop) {
    Surface s(20, 20, 0xFFFFFF);
    s.canvas.push_clip({2, 2}, {10, 10});
    s.canvas.push_clip({15, 15}, {3, 3});                    // wholly outside the current clip
    EXPECT_EQ(s.impl.clip(), (plat::Rect{15, 15, 15, 15}));  // empty, at the intersection's top-left
    EXPECT_TRUE(s.impl.clip().empty());
    s.canvas.fill_rect({0, 0}, {20, 20}, Color{255, 0, 0, 0});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(s.at(x, y), 0xFFFFFFu);
    s.canvas.pop_clip();
    s.canvas.fill_rect({0, 0}, {20, 20}, Color{255, 0, 0, 0});
    // The pop restores the 10 x 10 clip at (2, 2), covering 2..11. So (12, 12) and (1, 5) stay
    // white.
    EXPECT_EQ(s.at(2, 2), 0xFF0000u);
    EXPECT_EQ(s.at(11, 11), 0xFF0000u);
    EXPECT_EQ(s.at(12, 12), 0xFFFFFFu);
    EXPECT_EQ(s.at(1, 5), 0xFFFFFFu);
    s.canvas.pop_clip();
    s.canvas.pop_clip();  // the first rectangle is never popped
    // The final pixel at (19, 19) lands, so the full-surface clip is back.
    s.canvas.set_pixel({19, 19}, Color{0, 0, 255, 0});
    EXPECT_EQ(s.at(19, 19), 0x0000FFu);
}

// Drawn 30 x 20 at (5, 5), the dot covers 5..34 by 5..24. Its border pixels are black and the
// whole centre takes the single green source pixel.
TEST_F(DemoCanvas, OnePixelCentreIsASolidFill) {
    Surface s(40, 40, 0xFFFFFF);
    Picture dot = kind_picture(L"Needle", L"Dot");
    dot.draw(s.canvas, {5, 5}, {30, 20});
    EXPECT_EQ(s.at(5, 5), 0x000000u);    // corner
    EXPECT_EQ(s.at(20, 15), 0x00A000u);  // centre: the one source pixel
    EXPECT_EQ(s.at(6, 23), 0x00A000u);
    EXPECT_EQ(s.at(34, 24), 0x000000u);  // bottom-right corner
    EXPECT_EQ(s.at(35, 25), 0xFFFFFFu);  // outside
}

TEST_F(DemoCanvas, MaskLeavesTheBackgroundAndAlphaBlends) {
    Surface s(64, 64, 0x336699);
    Picture btn = control_picture(L"btnOk", L"Normal");
    btn.draw(s.canvas, {0, 0}, {32, 16});
    EXPECT_EQ(s.at(0, 0), 0x336699u);   // masked corner
    EXPECT_EQ(s.at(16, 8), 0xC0C0C0u);  // inside the ellipse (colour white outside it)
    // The needle has an alpha picture: 255 in columns 2..5, 0 elsewhere.
    Picture needle = kind_picture(L"Needle", L"Arrow");
    needle.draw(s.canvas, {40, 0}, {8, 32});
    EXPECT_EQ(s.at(40, 10), 0x336699u);   // alpha 0: unchanged
    // Worked for red: (255 * (255 - 51) + 51 * 256) >> 8 = 65076 >> 8 = 254. Green and blue come
    // to 102 >> 8 and 153 >> 8, both 0, so the expected colour is 0xFE0000.
    const plat::Color got = s.at(43, 0);  // alpha 255 over 0x336699: a 1/256 trace stays
    const int d[3] = {0x33, 0x66, 0x99}, src[3] = {255, 0, 0};
    for (int c = 0; c < 3; ++c) {
        int expect = (255 * (src[c] - d[c]) + (d[c] << 8)) >> 8;
        EXPECT_EQ(static_cast<int>((got >> (16 - 8 * c)) & 0xFF), expect & 0xFF) << c;
    }
}

TEST_F(DemoCanvas, Bitmap32FromPicturesAndSnapshots) {
    Picture tiles = control_picture(L"frmText", L"Tiles");
    // The bitmap is 32 x 16 while only its top-left 20 x 10 is filled. Pixels outside are zero,
    // alpha included, and those inside are opaque.
    Bitmap32 b(tiles, Point{20, 10}, true);
    ASSERT_EQ(b.width(), 32);
    ASSERT_EQ(b.height(), 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            uint32_t p = b.row(y)[x];
            if (x >= 20 || y >= 10)
                ASSERT_EQ(p, 0u) << x << "," << y;
            else
                ASSERT_EQ(p >> 24, 0xFFu);
        }
    Picture needle = kind_picture(L"Needle", L"Arrow");
    Bitmap32 n(needle, true);
    ASSERT_EQ(n.width(), 8);
    ASSERT_EQ(n.height(), 32);
    // Needle column 0 has alpha 0, and column 3 is opaque red from the top row down.
    EXPECT_EQ(n.row(5)[0] >> 24, 0u);
    EXPECT_EQ(n.row(5)[3] >> 24, 0xFFu);
    EXPECT_EQ(n.row(0)[3] & 0xFFFFFFu, 0xFF0000u);
    Surface s(16, 16, 0x010203);
    // The snapshot copies the canvas pixels with an opaque fourth byte. The one changed word then
    // comes back through blit_to at (0, 0).
    Bitmap32 snap(s.canvas, {4, 4}, {8, 8});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(snap.row(y)[x], 0xFF010203u);
    snap.row(0)[0] = 0xFFABCDEF;
    snap.blit_to(s.canvas, {0, 0});
    EXPECT_EQ(s.at(0, 0), 0xABCDEFu);
    // A zero width gives no bitmap at all.
    Bitmap32 empty(Point{0, 5});
    EXPECT_EQ(empty.bitmap(), nullptr);
}

TEST_F(DemoCanvas, DrawRotatedFarOutsideDrawsNothing) {
    Surface s(40, 40, 0x445566);
    Picture needle = kind_picture(L"Needle", L"Arrow");
    Bitmap32 n(needle, true);
    // Rotating about (200, 200) puts the needle far outside the 40 x 40 rectangle, so every pixel
    // keeps the fill.
    draw_rotated(s.canvas, {0, 0}, {40, 40}, {200, 200}, &n, {0, 0}, {8, 32}, {4, 16}, 0.5, true, true);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(s.at(x, y), 0x445566u);
    draw_rotated(s.canvas, {0, 0}, {40, 40}, {20, 20}, &n, {0, 0}, {8, 32}, {4, 16}, 0.0, true, true);
    // At angle 0 the pivot (4, 16) sits on the centre (20, 20), so source column 3, row 0 lands at
    // (19, 4).
    EXPECT_GE(s.at(19, 4) >> 16, 0xF0u);  // the needle's red top, upright (a 1/256 trace of the background)
    // Only the return of this call with a null source is exercised; no pixel is checked after it.
    draw_rotated(s.canvas, {0, 0}, {40, 40}, {20, 20}, nullptr, {0, 0}, {8, 32}, {4, 16}, 0.0, true, true);
}

// Alpha pictures at their own size and rotated needles are drawn straight
// into a canvas over a 32-bit top-down bitmap, and through a snapshot of the
// canvas copied back through its clip into any other (here a bottom-up one,
// whose rows cannot be drawn into in place). Both give the same words, the
// fourth byte included, whatever the clip, the origin and the edges.
TEST_F(DemoCanvas, DrawingInPlaceGivesThePixelsOfDrawingThroughASnapshot) {
    const Picture needle = kind_picture(L"Needle", L"Arrow");
    // Source corners cover the full 8 x 32, so there is no border to stretch and it is drawn one
    // to one.
    const Picture whole(needle, {0, 0}, {8, 32});  // no borders: drawn at its own size
    const Picture part(needle, {1, 3}, {6, 20});
    const Bitmap32 source(needle, true);
    // Two needles share the pivot (4, 16) and sit at angles 0.7 and -2.0 radians.
    const Needle needles[2] = {{&source, {8, 32}, {4, 16}, 0.7}, {&source, {8, 32}, {4, 16}, -2.0}};
    enum class Draw { whole, part, over_edges, rotated, needles };
    const auto draw = [&](Canvas& c, Draw what) {
        switch (what) {
            case Draw::whole: whole.draw(c, {10, 5}, {8, 32}); break;
            case Draw::part: part.draw(c, {20, 8}, {6, 20}); break;
            case Draw::over_edges:
                whole.draw(c, {-3, -6}, {8, 32});
                whole.draw(c, {60, 30}, {8, 32});
                break;
            case Draw::rotated:
                draw_rotated(c, {8, 4}, {40, 40}, {28, 24}, &source, {0, 0}, {8, 32}, {4, 16}, 0.7, true, true);
                break;
            case Draw::needles: draw_needles(c, {8, 4}, {40, 40}, {20, 20}, needles, 2); break;
        }
    };
    struct Case {
        const char* name;
        Draw what;
        plat::Point origin;
        Point clip_position, clip_size;
    } cases[] = {
        {"alpha picture", Draw::whole, {0, 0}, {0, 0}, {64, 48}},
        {"part of an alpha picture", Draw::part, {0, 0}, {0, 0}, {64, 48}},
        {"alpha picture cut by the clip", Draw::whole, {0, 0}, {12, 10}, {20, 15}},
        {"alpha pictures over the edges", Draw::over_edges, {0, 0}, {0, 0}, {64, 48}},
        {"alpha picture, origin moved", Draw::whole, {5, -4}, {0, 0}, {64, 48}},
        {"rotated needle", Draw::rotated, {0, 0}, {0, 0}, {64, 48}},
        {"rotated needle cut by the clip", Draw::rotated, {0, 0}, {0, 0}, {30, 30}},
        {"needles, origin moved", Draw::needles, {-2, 3}, {0, 0}, {64, 48}},
        {"needles cut by the clip", Draw::needles, {0, 0}, {20, 0}, {44, 48}},
    };
    constexpr int kW = 64, kH = 48;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        plat::Bitmap* drawn[2] = {};
        // Each case is drawn twice, into a top-down and a bottom-up 32-bit section filled with the
        // same pattern, and the two results are then compared word for word.
        for (bool top_down : {true, false}) {
            plat::Bitmap* bitmap = plat::create_dib_section(kW, kH, 32, top_down);
            ASSERT_NE(bitmap, nullptr);
            // A pattern with every kind of fourth byte.
            for (int y = 0; y < kH; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(bitmap->row(y));
                for (int x = 0; x < kW; ++x) row[x] = static_cast<uint32_t>(x * 0x01030507u + y * 0x50403011u);
            }
            plat::Dc* dc = plat::create_compatible_dc();
            plat::Bitmap* old = plat::select_bitmap(dc, bitmap);
            // The canvas origin is the negated viewport origin, so canvas coordinates still land
            // on the same bitmap pixels.
            plat::set_viewport_origin(dc, k.origin);
            {
                // The canvas and its implementation go out of scope while the bitmap is still
                // selected into the context.
                CanvasImpl impl(dc, Point{-k.origin.x, -k.origin.y}, Point{kW, kH});
                Canvas canvas(&impl);
                canvas.push_clip(k.clip_position, k.clip_size);
                draw(canvas, k.what);
            }
            plat::select_bitmap(dc, old);
            plat::delete_dc(dc);
            drawn[top_down ? 0 : 1] = bitmap;
        }
        int changed = 0, differ = 0;
        std::string first;
        for (int y = 0; y < kH; ++y) {
            const auto* a = reinterpret_cast<const uint32_t*>(drawn[0]->row(y));
            const auto* b = reinterpret_cast<const uint32_t*>(drawn[1]->row(y));
            for (int x = 0; x < kW; ++x) {
                // The post-increment keeps the text of only the first differing pixel.
                if (a[x] != b[x] && differ++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a[x]) + " against " +
                            std::to_string(b[x]);
                // Recomputes the pattern to count every word the drawing changed.
                changed += a[x] != static_cast<uint32_t>(x * 0x01030507u + y * 0x50403011u);
            }
        }
        EXPECT_EQ(differ, 0) << "first at " << first;
        EXPECT_GT(changed, 20);  // something was drawn
        plat::delete_object(drawn[0]);
        plat::delete_object(drawn[1]);
    }
}

// The golden page: nine-patch stretch and tile, mask, alpha, one-pixel
// centre, text alignments and rotated needles, with the fixed test font.
TEST_F(DemoCanvas, GoldenPage) {
    // Draws the whole page onto one 240 x 200 surface and compares it with the stored golden
    // image. Any change to picture, text or needle drawing shows up here.
    Surface s(240, 200, 0xE0E0E0);
    Canvas& c = s.canvas;
    Picture bg = props_->get_form_picture(L"FormDemo", L"Background", Picture());
    bg.draw(c, {4, 4}, {60, 40});
    // The copy with stretch 0 tiles its centre, at the odd size 61 x 37.
    Picture bg_tiled = bg;
    bg_tiled.set_stretch(0);
    bg_tiled.draw(c, {68, 4}, {61, 37});
    control_picture(L"frmText", L"Tiles").draw(c, {134, 4}, {70, 50});
    c.fill_rect({4, 48}, {90, 28}, Color{40, 90, 160, 0});
    control_picture(L"btnOk", L"Normal").draw(c, {8, 50}, {80, 24});
    kind_picture(L"Needle", L"Dot").draw(c, {100, 48}, {30, 28});
    c.fill_rect({134, 58}, {70, 40}, Color{255, 255, 255, 0});
    kind_picture(L"Needle", L"Arrow").draw(c, {140, 60}, {8, 32});
    kind_picture(L"Needle", L"Arrow").draw(c, {160, 58}, {16, 40});
    // Text alignments in a 3x3 grid, clipped by a pushed rectangle.
    Font font = props_->get_font(L"FormDemo", L"btnOk", L"Normal", Font());
    c.fill_rect({4, 80}, {126, 60}, Color{255, 255, 240, 0});
    c.push_clip({4, 80}, {126, 60});
    const wchar_t* names[3] = {L"L", L"C", L"R"};
    // h and v run over the three horizontal and vertical alignments. Each label, such as "C1",
    // names the cell it should land in.
    for (int v = 0; v < 3; ++v)
        for (int h = 0; h < 3; ++h)
            font.draw_text(c, Color{0, 0, 128, 0}, std::wstring(names[h]) + std::to_wstring(v), {4, 80}, {126, 60}, h,
                           v);
    c.pop_clip();
    font.draw_text_ellipsis(c, Color{128, 0, 0, 0}, L"a long caption cut short", {4, 140}, {100, 14}, 0, 1);
    // Needles at 0, pi/4, pi/2 and pi about the middle of their inner rectangle.
    Picture needle = kind_picture(L"Needle", L"Arrow");
    Bitmap32 source(needle, true);
    const double angles[4] = {0.0, M_PI / 4, M_PI / 2, M_PI};
    for (int i = 0; i < 4; ++i) {
        // Centres fall at x = 26, 74, 122 and 170 on y = 177, each needle over its own 44 x 44
        // square.
        Point centre{26 + 48 * i, 177};
        c.fill_rect({centre.x - 22, centre.y - 22}, {44, 44}, Color{200, 220, 200, 0});
        draw_rotated(c, {centre.x - 22, centre.y - 22}, {44, 44}, centre, &source, {0, 0}, {8, 32}, {4, 16}, angles[i],
                     true, true);
    }
    const fs::path out = fs::path(WR_BINARY_DIR) / "skinner_canvas_page.png";
    // Writing the run's image first leaves a file to inspect at the path printed when the
    // comparison fails.
    ASSERT_TRUE(plat::write_png(out.string(), s.bitmap->pixels()));
    const fs::path golden = fs::path(WR_TEST_SOURCE_DIR) / "golden" / "canvas.png";
    ASSERT_EQ(s.bitmap->width(), 240);
    ASSERT_EQ(s.bitmap->height(), 200);
    EXPECT_TRUE(wrtest::matches_golden(s.bitmap->pixels(), golden)) << "this run: " << out;
}
