// The self-test page: every raster operation, stretching, clipping, lines,
// polygons, the 24-bit section and text on one 240x320 picture. Under the
// fixed test font it must match tests/platform_gdi/golden/selftest_page.png
// pixel for pixel. Set WR_UPDATE_GOLDEN=1 to rewrite the golden picture after
// a deliberate change (and look at it before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codec/picture.h"
#include "platform/codec/png.h"
#include "platform/gdi/gdi.h"
#include "tests/support/golden.h"

namespace {

using plat::Point;
using plat::Rect;
using plat::rgb;

const std::string kGolden = std::string(WR_TEST_SOURCE_DIR) + "/golden/selftest_page.png";

struct Scratch {
    plat::Bitmap* bitmap;
    plat::Dc* dc = plat::create_compatible_dc();
    explicit Scratch(plat::Bitmap* b) : bitmap(b) { plat::select_bitmap(dc, bitmap); }
    ~Scratch() {
        plat::delete_dc(dc);
        plat::delete_object(bitmap);
    }
};

void frame(plat::Dc* dc, const Rect& r, plat::Color c) {
    plat::Pen* pen = plat::create_pen(c);
    plat::Pen* old = plat::select_pen(dc, pen);
    const Point pts[5] = {
        {r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}, {r.left, r.top}};
    plat::polyline(dc, pts, 5);
    plat::select_pen(dc, old);
    plat::delete_object(pen);
}

void shape(plat::Dc* dc, const Point* pts, int n, plat::Color pen_c, plat::Color brush_c) {
    plat::Pen* pen = plat::create_pen(pen_c);
    plat::Brush* brush = plat::create_brush(brush_c);
    plat::Pen* old_pen = plat::select_pen(dc, pen);
    plat::Brush* old_brush = plat::select_brush(dc, brush);
    plat::polygon(dc, pts, n);
    plat::select_pen(dc, old_pen);
    plat::select_brush(dc, old_brush);
    plat::delete_object(pen);
    plat::delete_object(brush);
}

// Draws the page; the rectangles text went into are added to text_boxes.
void render_page(plat::Dc* page, std::vector<Rect>& text_boxes) {
    plat::fill_rect(page, Rect{0, 0, 240, 320}, rgb(230, 230, 230));

    // A 16x16 source: a 4-pixel checker with a colour ramp, fourth byte set.
    Scratch src(plat::create_bitmap(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            src.bitmap->pixels().row(y)[x] =
                (((x / 4 + y / 4) & 1) ? rgb(x * 16, y * 16, 200) : rgb(40, 40 + x * 8, 60)) | 0x80000000u;
    plat::bit_blt(page, 8, 8, 16, 16, src.dc, 0, 0, plat::SRCCOPY);
    plat::stretch_blt(page, 28, 8, 32, 32, src.dc, 0, 0, 16, 16, plat::SRCCOPY);  // exact x2
    plat::stretch_blt(page, 64, 8, 24, 20, src.dc, 2, 2, 13, 11, plat::SRCCOPY);  // uneven
    plat::stretch_blt(page, 92, 8, 8, 8, src.dc, 0, 0, 16, 16, plat::SRCCOPY);    // shrink
    plat::bit_blt(page, 104, 8, 16, 16, src.dc, -4, -4, plat::SRCCOPY);           // source cut

    // Masked picture: mask white where opaque (a disc), colour white where transparent.
    Scratch mask(plat::create_bitmap(16, 16)), colour(plat::create_bitmap(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool in = (x - 8) * (x - 8) + (y - 8) * (y - 8) < 49;
            mask.bitmap->pixels().row(y)[x] = in ? 0xFFFFFFu : 0;
            colour.bitmap->pixels().row(y)[x] = in ? rgb(200, 30 + 10 * y, 30) : 0xFFFFFFu;
        }
    for (int i = 0; i < 2; ++i) {
        const int x = 124 + i * 20;
        plat::bit_blt(page, x, 8, 16, 16, src.dc, 0, 0, plat::SRCCOPY);
        plat::bit_blt(page, x, 8, 16, 16, mask.dc, 0, 0, plat::SRCPAINT);
        plat::bit_blt(page, x, 8, 16, 16, colour.dc, 0, 0, plat::SRCAND);
    }
    plat::stretch_blt(page, 164, 8, 32, 32, mask.dc, 0, 0, 16, 16, plat::SRCPAINT);
    plat::stretch_blt(page, 164, 8, 32, 32, colour.dc, 0, 0, 16, 16, plat::SRCAND);

    // Clipping: a fill and a polygon cut to a rectangle, then the clip removed.
    frame(page, Rect{199, 7, 233, 41}, rgb(0, 0, 0));
    plat::set_clip_rect(page, Rect{200, 8, 232, 40});
    plat::fill_rect(page, Rect{190, 0, 216, 60}, rgb(255, 200, 0));
    const Point tri[3] = {{180, 44}, {250, 0}, {240, 60}};
    shape(page, tri, 3, rgb(0, 0, 160), rgb(120, 160, 255));
    plat::select_clip_none(page);

    // Lines: a fan from one centre, both directions, and axis-parallel lines.
    plat::Pen* pen = plat::create_pen(rgb(0, 100, 0));
    plat::Pen* old_pen = plat::select_pen(page, pen);
    for (int i = 0; i <= 16; ++i) {
        const Point fan[2] = {{40, 90}, {8 + i * 4, 50 + (i % 2) * 2}};
        plat::polyline(page, fan, 2);
        const Point back[2] = {{8 + i * 4, 130 - (i % 3)}, {40, 92}};
        plat::polyline(page, back, 2);
    }
    const Point steps[6] = {{80, 50}, {110, 50}, {110, 70}, {90, 70}, {90, 60}, {100, 60}};
    plat::polyline(page, steps, 6);
    plat::select_pen(page, old_pen);
    plat::delete_object(pen);

    // Polygons: an even-odd star, a concave arrow, a sliver.
    const Point star[5] = {{150, 48}, {168, 108}, {120, 70}, {180, 70}, {132, 108}};
    shape(page, star, 5, rgb(120, 0, 0), rgb(255, 120, 120));
    const Point arrow[7] = {{190, 60}, {230, 80}, {190, 100}, {200, 84}, {184, 84}, {184, 76}, {200, 76}};
    shape(page, arrow, 7, rgb(0, 0, 0), rgb(255, 255, 0));
    const Point sliver[3] = {{118, 112}, {230, 116}, {118, 114}};
    shape(page, sliver, 3, rgb(60, 60, 60), rgb(200, 0, 200));

    // The 24-bit bottom-up section: drawn into, then copied onto the page.
    Scratch dib(plat::create_dib_section(30, 20, 24, false));
    plat::fill_rect(dib.dc, Rect{0, 0, 30, 20}, rgb(255, 255, 255));
    const Point diamond[4] = {{15, 1}, {28, 10}, {15, 19}, {2, 10}};
    shape(dib.dc, diamond, 4, rgb(0, 0, 255), rgb(0, 200, 200));
    for (int x = 0; x < 30; x += 3) plat::set_pixel(dib.dc, x, 0, rgb(255, 0, 0));
    plat::bit_blt(page, 8, 136, 30, 20, dib.dc, 0, 0, plat::SRCCOPY);
    plat::stretch_blt(page, 44, 136, 60, 40, dib.dc, 0, 0, 30, 20, plat::SRCCOPY);

    // Text: the nine placements of one line in framed boxes.
    plat::LogFont lf;
    lf.height = -16;
    lf.face = L"Tahoma";
    plat::Font* font = plat::create_font(lf);
    plat::Font* old_font = plat::select_font(page, font);
    plat::set_text_color(page, rgb(0, 0, 0));
    plat::set_bk_mode(page, plat::TRANSPARENT);
    const unsigned h_flags[3] = {plat::DT_LEFT, plat::DT_CENTER, plat::DT_RIGHT};
    const unsigned v_flags[3] = {plat::DT_TOP, plat::DT_VCENTER, plat::DT_BOTTOM};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            Rect box{112 + col * 42, 124 + row * 28, 152 + col * 42, 150 + row * 28};
            frame(page, Rect{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1}, rgb(150, 150, 150));
            plat::draw_text(page, L"Ab", 2, &box,
                            h_flags[col] | v_flags[row] | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
            text_boxes.push_back(box);
        }

    // Styles, opaque background, multi-line measure and draw, a cut line, other characters.
    const struct {
        int height, weight;
        bool italic, underline;
        const wchar_t* text;
    } styles[4] = {{-16, 700, false, false, L"Bold 123"},
                   {-16, 400, true, false, L"Italic"},
                   {-16, 400, false, true, L"Under"},
                   {-32, 400, false, false, L"Big"}};
    int y = 212;
    for (const auto& s : styles) {
        plat::LogFont l = lf;
        l.height = s.height;
        l.weight = s.weight;
        l.italic = s.italic;
        l.underline = s.underline;
        plat::Font* f = plat::create_font(l);
        plat::select_font(page, f);
        Rect box{8, y, 110, y - s.height};
        plat::draw_text(page, s.text, -1, &box, plat::DT_SINGLELINE);
        text_boxes.push_back(box);
        plat::select_font(page, font);
        plat::delete_object(f);
        y += -s.height + 2;
    }
    plat::set_bk_mode(page, plat::OPAQUE);
    plat::set_bk_color(page, rgb(255, 255, 180));
    plat::set_text_color(page, rgb(0, 0, 160));
    Rect opaque{120, 212, 232, 228};
    plat::draw_text(page, L"Opaque {x}", -1, &opaque, plat::DT_SINGLELINE | plat::DT_RIGHT);
    text_boxes.push_back(opaque);
    plat::set_bk_mode(page, plat::TRANSPARENT);

    const wchar_t* lines = L"Line one\r\nTwo\nthree";
    Rect measure{0, 0, 1, 1};
    const int h = plat::draw_text(page, lines, -1, &measure, plat::DT_CALCRECT | plat::DT_NOPREFIX | plat::DT_VCENTER);
    Rect multi{120, 232, 120 + measure.right, 232 + h};
    plat::fill_rect(page, multi, rgb(210, 255, 210));
    plat::draw_text(page, lines, -1, &multi, plat::DT_CENTER | plat::DT_NOPREFIX);
    text_boxes.push_back(multi);

    Rect cut{150, 284, 200, 300};  // text wider than its box, cut at both sides
    plat::draw_text(page, L"<<centred and cut>>", -1, &cut, plat::DT_SINGLELINE | plat::DT_CENTER);
    text_boxes.push_back(cut);
    Rect other{150, 302, 232, 318};
    plat::draw_text(page, L"\x00e9\x263a~|", -1, &other, plat::DT_SINGLELINE);
    text_boxes.push_back(other);

    plat::select_font(page, old_font);
    plat::delete_object(font);
}

std::vector<uint32_t> render(plat::TextEngine engine, std::vector<Rect>& boxes) {
    plat::set_text_engine(engine);
    std::vector<uint32_t> px(240 * 320, 0xFFFFFFFFu);
    plat::Dc* dc = plat::create_surface_dc(plat::PixelBuffer{px.data(), 240, 320, 240});
    render_page(dc, boxes);
    plat::delete_dc(dc);
    plat::set_text_engine(plat::TextEngine::fixed);
    return px;
}

TEST(SelfTestPage, MatchesTheGoldenPictureUnderTheFixedFont) {
    std::vector<Rect> boxes;
    std::vector<uint32_t> px = render(plat::TextEngine::fixed, boxes);
    plat::PixelBuffer page{px.data(), 240, 320, 240};
    // Compare the RGB the golden PNG stores (the fourth byte is not written).
    EXPECT_TRUE(wrtest::matches_golden(page, kGolden, std::string(WR_BINARY_DIR) + "/selftest_page.actual.png"));
    // The written PNG itself is byte-stable.
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(plat::encode_png(page, false, a));
    ASSERT_TRUE(plat::encode_png(page, false, b));
    EXPECT_EQ(a, b);
}

// The page drawn with FreeType text differs only inside the text rectangles:
// the system engine honours the clip to the rectangle just as the fixed one.
TEST(SelfTestPage, SystemFontChangesOnlyTheTextRectangles) {
    std::vector<Rect> fixed_boxes, system_boxes;
    std::vector<uint32_t> fixed = render(plat::TextEngine::fixed, fixed_boxes);
    std::vector<uint32_t> system = render(plat::TextEngine::system, system_boxes);
    long outside = 0, inside = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) {
            if (fixed[y * 240 + x] == system[y * 240 + x]) continue;
            bool in_text = false;
            for (const Rect& r : fixed_boxes) in_text |= r.contains(Point{x, y});
            for (const Rect& r : system_boxes) in_text |= r.contains(Point{x, y});
            (in_text ? inside : outside) += 1;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 100);
}

}  // namespace
